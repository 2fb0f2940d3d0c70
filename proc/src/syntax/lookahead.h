// One-token lookahead that remembers what it was asked about, so that a failed
// choice can say what would have fitted: "expected `;`", "expected `(` or `[`",
// "expected one of: `struct`, `enum`, `union`".
//
//   Lookahead la(c);
//   if (la.punct('(')) ... else if (la.keyword("fn")) ... else return la.error();
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "syntax/common.h"

namespace lv::syntax {

class Lookahead {
 public:
  explicit Lookahead(const Cursor& c) : c_(c) {}

  // Each test looks at the next token only, consumes nothing and records the
  // alternative under the name the failure message uses.
  bool punct(char ch);                  // "`ch`"
  bool op(std::string_view chars);      // "`chars`"
  bool keyword(std::string_view word);  // "`word`"; a raw identifier never matches
  bool group(host::Delim d);            // "parentheses", "curly braces", "square brackets"
  bool lifetime();                      // "lifetime"
  // Records `name` for a test the caller makes itself and returns `matches`.
  bool other(bool matches, std::string_view name);

  // "expected A", "expected A or B" or "expected one of: A, B, C" at the next
  // token (with the end-of-input prefix at the end of the scope).
  Error error() const;

 private:
  const Cursor& c_;
  std::vector<std::string> names_;
};

// The name a failure message gives a delimiter.
std::string_view delim_name(host::Delim d);

}  // namespace lv::syntax
