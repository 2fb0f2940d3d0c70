// Rust text of an expansion laid out for reading, close to what rustfmt gives:
//
//   impl ::lor_vex::NamedRule for Ws {
//       fn name(&self) -> Option<&'static str> {
//           Some(stringify!(Ws))
//       }
//   }
//
// One item, statement, match arm or field per line, indented by four spaces per
// brace group; a short block without statements (`{ Ws }`, `{ .. }`) stays on
// its line. It works on tokens alone, guessing from their neighbours whether a
// `<` opens generics, whether a `&` is a reference or a binary operator and
// whether a brace group is a body; a wrong guess costs only looks, never
// tokens: lexing the text gives back the tokens of `buf` with the exceptions
// that source::to_rust_text states. Lines are not wrapped.
#pragma once

#include <string>

#include "host/tokens.h"

namespace lv::expand {

std::string pretty_rust(const host::TokenBuffer& buf);

}  // namespace lv::expand
