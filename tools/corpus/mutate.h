// Mutants of real fragments for the differential check against the compiler:
// small edits of a fragment's tokens (a token deleted, repeated, swapped with
// its neighbour, a token put in, a whole group deleted) that keep delimiters
// balanced, rendered as text that this lexer and the compiler's read alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/tokens.h"

namespace lv::corpus {

// The tokens of `range` as text: a space between tokens, except inside
// multi-character operators (a joint punctuation followed by punctuation) and
// lifetimes. `//`, `/*` and `*/` are always split, so no comment can appear.
std::string render_spaced(const host::TokenBuffer& buf, host::TokenRange range);

// Up to `count` distinct mutants of the fragment `range`, none equal to the
// fragment itself; the same `seed` gives the same mutants. Edits are made only
// inside at most `max_brace_depth` brace groups of the fragment (a brace group
// at that depth may still be deleted whole): a parser that leaves block
// bodies to the compiler is given no edit in a block with 0.
std::vector<std::string> mutants(const host::TokenBuffer& buf, host::TokenRange range, uint32_t count, uint64_t seed,
                                 uint32_t max_brace_depth);

}  // namespace lv::corpus
