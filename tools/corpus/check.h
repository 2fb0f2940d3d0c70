// Runs the syntax layer's parse function for a fragment over exactly the
// fragment's tokens and tells whether it read all of them without an error,
// into a value whose range is the whole fragment. For derive inputs and types
// the value's structure is held against the tokens too: the keyword and name,
// the form of a struct's fields, the number of an enum's variants, and whether
// a parenthesised type is a tuple and of how many elements.
#pragma once

#include <string>

#include "extract.h"
#include "host/tokens.h"

namespace lv::corpus {

struct CheckResult {
  bool ok = false;
  // When !ok: the parser's error message, what it left unread, or
  // "structure: ..." where the value disagrees with the tokens.
  std::string message;
  // When !ok: where the error or the unread rest starts (a span of the file).
  host::SpanId at;
};

// `tokens` is the fragment alone (see copy_range).
CheckResult check_fragment(const host::TokenBuffer& tokens, FragmentParser parser);

// The tokens of `range` as one line of Rust text: a space between tokens, none
// after joint punctuation, after an opening or before a closing delimiter.
std::string fragment_text(const host::TokenBuffer& buf, host::TokenRange range);

}  // namespace lv::corpus
