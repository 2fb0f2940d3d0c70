// Operator tokens as the compiler reads them. The token model keeps one
// punctuation character per token and a joint flag; the compiler glues joint
// characters into its multi-character operators, greedily from the left: `<<=`
// is one token, `&&=` is `&&` followed by `=`, and `a<-b` holds the arrow `<-`,
// which no expression continues with. Parsers that must stop exactly where the
// compiler stops decide on the glued operator.
#pragma once

#include <string_view>

#include "syntax/common.h"

namespace lv::syntax {

// The operator token at the cursor: the longest of Rust's multi-character
// operators whose characters are there and joint, else the single character.
// Empty when the next token is no punctuation (or at the scope's end). The view
// points into static storage.
//   ^<<= 1     ^&& x     ^..= 9     ^::<u8>
std::string_view peek_operator(const Cursor& c);

// Steps over the operator `op` that peek_operator returned, one token per
// character.
inline void advance_operator(Cursor& c, std::string_view op) { c.advance_chars(static_cast<uint32_t>(op.size())); }

}  // namespace lv::syntax
