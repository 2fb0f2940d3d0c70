#include "syntax/operators.h"

#include <array>

namespace lv::syntax {

// Every multi-character operator of the language, longest first: a prefix of a
// three-character one is always a two-character one, so the first match is the
// compiler's greedy glue.
static constexpr std::array<std::string_view, 25> kMultiChar = {
    "<<=", ">>=", "...", "..=",                                            //
    "::",  "->",  "<-",  "=>",  "==", "!=", "<=", ">=", "&&", "||", "<<",  //
    ">>",  "+=",  "-=",  "*=",  "/=", "%=", "^=", "&=", "|=", "..",
};

// Storage for the single-character answers: index = the character.
static constexpr std::array<char, 128> kAscii = [] {
  std::array<char, 128> chars{};
  for (size_t i = 0; i < chars.size(); ++i) chars[i] = static_cast<char>(i);
  return chars;
}();

std::string_view peek_operator(const Cursor& c) {
  if (!c.is_punct()) return {};
  char first = c.buf->punct(c.index());
  if (c.buf->joint(c.index())) {
    for (std::string_view op : kMultiChar) {
      if (op[0] == first && c.is_op(op)) return op;
    }
  }
  auto code = static_cast<unsigned char>(first);
  if (code >= kAscii.size()) return {};
  return std::string_view(&kAscii[code], 1);
}

}  // namespace lv::syntax
