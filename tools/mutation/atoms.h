// Token text for mutation tools: a token buffer as a list of atoms, each a token
// (a lifetime's `'` and name together) or a group's opening or closing
// delimiter, which edits can delete, repeat, move and put in; and the atoms
// rendered back as text that this lexer and the compiler's read alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/tokens.h"

namespace lv::mutation {

struct Atom {
  enum Kind : uint8_t { Token, Open, Close } kind = Token;
  std::string text;
  bool punct = false;  // a single punctuation character
  bool joint = false;  // punct: written against the punctuation after it
  // Token: what it is, for replacing it with another of its kind.
  enum Class : uint8_t { Word, Literal, Lifetime, Mark } cls = Mark;
  uint32_t partner = 0;  // Open: index of its Close atom
  uint32_t braces = 0;   // the brace groups around it (a brace's own not counted)
};

using Atoms = std::vector<Atom>;

// The atoms of the tokens of `range`.
Atoms atoms_of(const host::TokenBuffer& buf, host::TokenRange range);

// The atoms as text: a space between atoms, except inside multi-character
// operators (a joint punctuation followed by punctuation). `//`, `/*` and `*/`
// are always split, so no comment can appear.
std::string render(const Atoms& atoms);

// splitmix64: small, fast and the same everywhere.
struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number below `n`; 0 when `n` is 0.
  size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }
};

}  // namespace lv::mutation
