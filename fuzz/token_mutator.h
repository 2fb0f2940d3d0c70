// Mutation of fuzz inputs at the level of tokens. A fuzz input is Rust text that
// lexes (the tokens a macro is handed); a byte-level mutation mostly gives text
// that does not lex, which the macro never sees. These edits work on the
// input's token trees instead, keep its delimiters balanced and render the
// trees back as text, so that what comes out lexes again:
//   - delete, repeat or move a token tree; swap two neighbouring ones;
//   - delete or repeat an item of a list (what a lone `,`, `;` or `:` ends:
//     an element, a rule, an alternative), or swap it with the next;
//   - replace an identifier, literal or lifetime with another one;
//   - put in a token or a small phrase of the grammar language (`->`, `:`,
//     `from(..)`, `where T: Copy`, `<'a, T>`, `pub(crate)`, keywords, literals);
//   - replace a token with such a phrase;
//   - wrap neighbouring trees in a new group, or drop a group's delimiters;
//   - splice in a token tree of another input;
//   - join or part two punctuation characters (`: :` and `::`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lv::fuzz {

// `text` after one to a few edits, as text that lexes and is at most
// `max_size` bytes long; `donor` gives token trees to splice in (text that does
// not lex gives none). The same arguments give the same result. Nothing when
// `text` does not lex, or no edit gave text that lexes within `max_size`.
std::optional<std::string> mutate_tokens(std::string_view text, std::string_view donor, uint64_t seed, size_t max_size);

// A token tree of `donor` put into `text` (or in place of one of its trees),
// under the same terms as mutate_tokens.
std::optional<std::string> cross_tokens(std::string_view text, std::string_view donor, uint64_t seed, size_t max_size);

}  // namespace lv::fuzz
