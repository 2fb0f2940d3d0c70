#include "mutate.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "atoms.h"

namespace lv::corpus {

namespace {

using mutation::Atom;
using mutation::Random;

// Tokens to put in: operators, keywords and small groups that often make a
// fragment wrong in a way a parser must notice (or right in a new way).
constexpr std::array<std::string_view, 32> kInserts = {
    ",", ";",  ":",  "::",  "+",   "-",    "*",  "&",     "|",   "<",  ">", "=", "..", "?",    "!",  "#",
    "@", "->", "=>", "mut", "dyn", "impl", "as", "where", "for", "'a", "_", "1", "x",  "Self", "()", "[]",
};

// One edit of `atoms`; false when the chosen edit does not apply there.
bool edit(std::vector<Atom>& atoms, Random& rnd, uint32_t max_braces) {
  if (atoms.empty()) return false;
  size_t n = atoms.size();
  const auto i = static_cast<uint32_t>(rnd.below(n));
  if (atoms[i].braces > max_braces) return false;
  switch (rnd.below(5)) {
    case 0:
      if (atoms[i].kind != Atom::Token) return false;
      atoms.erase(atoms.begin() + i);
      return true;
    case 1:
      if (atoms[i].kind != Atom::Token) return false;
      {
        Atom copy = atoms[i];
        atoms.insert(atoms.begin() + i, std::move(copy));
      }
      return true;
    case 2:
      if (i + 1 >= n || atoms[i].kind != Atom::Token || atoms[i + 1].kind != Atom::Token) return false;
      std::swap(atoms[i], atoms[i + 1]);
      return true;
    case 3: {
      // Before a `}` is inside its group.
      if (atoms[i].kind == Atom::Close && atoms[i].text == "}" && atoms[i].braces + 1 > max_braces) return false;
      // Before atom i, or at the very end.
      const uint32_t at = i + 1 == n && rnd.below(2) == 0 ? i + 1 : i;
      Atom a;
      a.text = std::string(kInserts[rnd.below(kInserts.size())]);
      a.braces = atoms[i].braces;
      atoms.insert(atoms.begin() + at, std::move(a));
      return true;
    }
    default: {
      if (atoms[i].kind != Atom::Open) return false;
      atoms.erase(atoms.begin() + i, atoms.begin() + atoms[i].partner + 1);
      return true;
    }
  }
}

}  // namespace

std::string render_spaced(const host::TokenBuffer& buf, host::TokenRange range) {
  return mutation::render(mutation::atoms_of(buf, range));
}

std::vector<std::string> mutants(const host::TokenBuffer& buf, host::TokenRange range, uint32_t count, uint64_t seed,
                                 uint32_t max_brace_depth) {
  const std::vector<Atom> original = mutation::atoms_of(buf, range);
  const std::string original_text = mutation::render(original);
  Random rnd{seed};
  std::vector<std::string> out;
  for (uint32_t attempt = 0; attempt < count * 20 && out.size() < count; ++attempt) {
    std::vector<Atom> atoms = original;
    // Partners are indices into the original; an edit is made on a fresh copy.
    if (!edit(atoms, rnd, max_brace_depth)) continue;
    std::string text = mutation::render(atoms);
    if (text == original_text || std::find(out.begin(), out.end(), text) != out.end()) continue;
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace lv::corpus
