/*
 * Builds the "expected ..." message of a failed choice from the tests made on the way. Each test
 * stores its name before it asks the cursor, so the list follows the order of the calls. The
 * cursor is held by reference: error() reports where it stands at that moment, so it must not move
 * between the tests and the error.
 */
#include "syntax/lookahead.h"

namespace lv::syntax {

std::string_view delim_name(host::Delim d) {
  switch (d) {
    case host::Delim::Paren:
      return "parentheses";
    case host::Delim::Brace:
      return "curly braces";
    case host::Delim::Bracket:
      return "square brackets";
    case host::Delim::None:
      return "invisible group";
  }
  return "group";
}

static std::string quoted(std::string_view s) { return "`" + std::string(s) + "`"; }

bool Lookahead::punct(char ch) {
  // The view covers the local `ch` and is good only during this call; quoted() copies the
  // character into the stored string.
  names_.push_back(quoted(std::string_view(&ch, 1)));
  return c_.is_punct(ch);
}

bool Lookahead::op(std::string_view chars) {
  names_.push_back(quoted(chars));
  return c_.is_op(chars);
}

bool Lookahead::keyword(std::string_view word) {
  names_.push_back(quoted(word));
  return c_.is_ident(word);
}

bool Lookahead::group(host::Delim d) {
  names_.emplace_back(delim_name(d));
  return c_.is_group(d);
}

bool Lookahead::lifetime() {
  names_.emplace_back("lifetime");
  return c_.is_lifetime();
}

bool Lookahead::other(bool matches, std::string_view name) {
  names_.emplace_back(name);
  return matches;
}

Error Lookahead::error() const {
  std::string msg = "expected ";
  if (names_.size() == 1) {
    msg += names_[0];
  } else if (names_.size() == 2) {
    msg += names_[0] + " or " + names_[1];
  } else {
    msg += "one of: ";
    for (size_t i = 0; i < names_.size(); ++i) {
      if (i > 0) msg += ", ";
      msg += names_[i];
    }
  }
  return c_.error(msg);
}

}  // namespace lv::syntax
