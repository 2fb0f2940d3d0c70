// Turning output back into plain tokens, and tokens into Rust text. The
// expansion tool prints expansions with them; tests, the fuzz targets and the
// corpus tool compare with them. No macro entry calls them: inside the compiler
// the Rust boundary rebuilds the output itself (proc/src/host.rs), and
// materialize follows what it does, token for token.
#pragma once

#include <string>

#include "host/output.h"
#include "host/tokens.h"

namespace lv::source {

// The tokens `out` stands for, as a plain buffer: fresh tokens as written (an
// Open gets its group's span as both its whole and its opening span, its Close
// the same span), each Copy replaced by the input token tree it names with the
// input's spans (a copied group with all its contents), String-form literals as
// escaped string literal text and Usize-form literals as digits followed by
// `usize`. Requires `out` to have no open group and every copy to name a token
// of `input`; throws std::logic_error otherwise.
host::TokenBuffer materialize(const host::TokenWriter& out, const host::TokenBuffer& input);

// Rust text for `buf`: tokens separated by one space, except none after joint
// punctuation (so `'a`, `::`, `+=` print as written), none inside a delimiter,
// none before `,` or `;` that follow something other than punctuation
// (`f (a, b);`, `{}`), raw identifiers with `r#`, literals as their text. A
// none-delimited group prints its contents only. Lexing the text gives back the
// same tokens and jointness, with two exceptions: punctuation marked joint
// before something that is no operator character comes back alone (`'` before
// an identifier excepted, a lifetime), and a joint `/` before `/` or `*` is
// printed apart so as not to start a comment.
std::string to_rust_text(const host::TokenBuffer& buf);

// One token as it reads in Rust text: `foo`, `r#foo`, `+`, `"lit"`, `(`, `)`.
std::string token_text(const host::TokenBuffer& buf, host::TokenIndex i);

}  // namespace lv::source
