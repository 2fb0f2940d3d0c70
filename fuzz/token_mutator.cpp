#include "token_mutator.h"

#include <array>
#include <utility>
#include <variant>
#include <vector>

#include "atoms.h"
#include "source/lexer.h"

namespace lv::fuzz {

namespace {

using host::TokenIndex;
using mutation::Atom;
using mutation::Atoms;
using mutation::Random;
using mutation::render;

// The atoms of `text`; nothing when it does not lex.
std::optional<Atoms> atoms_of(std::string_view text) {
  auto lexed = source::lex(text);
  if (!std::holds_alternative<source::Lexed>(lexed)) return std::nullopt;
  const host::TokenBuffer& buf = std::get<source::Lexed>(lexed).tokens;
  return mutation::atoms_of(buf, host::TokenRange{TokenIndex{0}, TokenIndex{buf.size()}});
}

// Phrases of the grammar language and of the Rust fragments it holds: the
// pieces whose presence, absence or order the parsers decide on.
constexpr std::string_view kPhrases[] = {
    "grammar",
    "pub",
    "pub(crate)",
    "pub(in a::b)",
    "pub(self)",
    "from",
    "try_from",
    "from(|x| x)",
    "try_from(|s: &str| s.parse::<u8>())",
    "where",
    "where T: Copy",
    "where 'a: 'b,",
    "_",
    ":",
    ",",
    ";",
    "=",
    "->",
    "<",
    ">",
    "::",
    "<T>",
    "<'a, T: Clone + 'a, const N: usize = 3>",
    "<T = u8>",
    "'input",
    "'a",
    "'a'",
    "\"s\"",
    "r#type",
    "r#R",
    "0",
    "1usize",
    "-1",
    "1.5e3f32",
    "b'x'",
    "b\"x\"",
    "'0'..='9'",
    "..",
    "..=",
    "&",
    "*",
    "!",
    "?",
    "#",
    "$x",
    "@",
    "|",
    "||",
    "+",
    "&&",
    "(char, char)",
    "()",
    "(u8,)",
    "[u8]",
    "&'a [u8; 4]",
    "{}",
    "[]",
    "{ f: T }",
    "{ f: T, g: u8, }",
    "#[doc = \"x\"]",
    "#[a]",
    "#![a]",
    "/// d\n",
    "R",
    "A",
    "T",
    "str",
    "self",
    "Self",
    "super",
    "crate",
    "fn",
    "type",
    "struct",
    "enum",
    "union",
    "impl",
    "dyn",
    "mut",
    "move",
    "async",
    "match x { _ => 1 }",
    "if a { b } else { c }",
    "|x: &u8| *x > 1",
    "lor_vex::many0(R)",
    "R::<u8>",
    "R { f: 1 }",
    "<T as Tr>::X",
    "x.0",
    "f(a, b)",
    "[a; 2]",
    "struct S;",
    "struct S(u8, T);",
    "enum E { A, B(u8), C { x: u8 } }",
    "union U { a: u8 }",
    "A = 1",
    "A(u8) = 2",
};

// Whole items of lists, each ending with its separator: rules, alternatives,
// elements, fields, variants, generic parameters, where predicates. Put in
// after a separator of the same kind, they mostly keep the input well formed,
// so that the code behind the parser is reached too.
constexpr std::string_view kItems[] = {
    "R -> u8 = 'x';",
    "pub r#S<T> { f: T } -> () from(|_| ()) = _ 'a';",
    "X -> (u8, u8) = a, b : c, d;",
    "Y<'a, T: Copy> -> &'a T where T: 'a = x;",
    "Z -> u8 try_from(|c: char| u8::try_from(c)) = 'z';",
    "#[doc = \"r\"] pub(crate) W -> () = _ W, _ 'w';",
    "'z' :",
    "_ 'q', R :",
    "R::<u8> { f: 1 } :",
    "_ 'a',",
    "lor_vex::many0('x'),",
    "R,",
    "'0'..='9',",
    "T: Clone,",
    "'a,",
    "const N: usize,",
    "f: u8,",
    "pub g: Vec<T>,",
    "A,",
    "B(u8, T),",
    "C { x: u8 },",
    "#[a] D = 4,",
};

struct Phrases {
  std::vector<Atoms> atoms;
  std::vector<Atoms> items;
  Phrases() {
    for (std::string_view p : kPhrases) {
      if (std::optional<Atoms> a = atoms_of(p)) atoms.push_back(std::move(*a));
    }
    for (std::string_view p : kItems) {
      if (std::optional<Atoms> a = atoms_of(p)) items.push_back(std::move(*a));
    }
  }
};

const Phrases& phrases() {
  static const Phrases p;
  return p;
}

// For every atom, the index just past the token tree it starts (for a Close,
// the index after it).
std::vector<size_t> tree_ends(const Atoms& atoms) {
  std::vector<size_t> end(atoms.size());
  std::vector<size_t> opens;
  for (size_t i = 0; i < atoms.size(); ++i) {
    end[i] = i + 1;
    if (atoms[i].kind == Atom::Open) opens.push_back(i);
    if (atoms[i].kind == Atom::Close && !opens.empty()) {
      end[opens.back()] = i + 1;
      opens.pop_back();
    }
  }
  return end;
}

// The first atom of a tree, chosen at random: a token or a group's opening.
std::optional<size_t> random_tree(const Atoms& atoms, Random& rnd) {
  if (atoms.empty()) return std::nullopt;
  for (int tries = 0; tries < 8; ++tries) {
    size_t i = rnd.below(atoms.size());
    if (atoms[i].kind != Atom::Close) return i;
  }
  return std::nullopt;
}

Atoms slice(const Atoms& atoms, size_t begin, size_t end) {
  return Atoms(atoms.begin() + static_cast<std::ptrdiff_t>(begin), atoms.begin() + static_cast<std::ptrdiff_t>(end));
}

void insert(Atoms& atoms, size_t at, const Atoms& piece) {
  atoms.insert(atoms.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(), piece.end());
}

void erase(Atoms& atoms, size_t begin, size_t end) {
  atoms.erase(atoms.begin() + static_cast<std::ptrdiff_t>(begin), atoms.begin() + static_cast<std::ptrdiff_t>(end));
}

// A random token tree of `donor`, or nothing.
std::optional<Atoms> donor_tree(const std::optional<Atoms>& donor, Random& rnd) {
  if (!donor || donor->empty()) return std::nullopt;
  std::optional<size_t> i = random_tree(*donor, rnd);
  if (!i) return std::nullopt;
  return slice(*donor, *i, tree_ends(*donor)[*i]);
}

// A lone `,`, `;` or `:` (not part of `::`): what separates the items of
// lists, the rules of a grammar and its alternatives.
bool is_separator(const Atoms& atoms, size_t i) {
  const Atom& a = atoms[i];
  if (!a.punct || a.joint || (i > 0 && atoms[i - 1].punct && atoms[i - 1].joint)) return false;
  return a.text == "," || a.text == ";" || a.text == ":";
}

// The list item that ends with the separator at `sep`: the sibling trees
// after the previous separator of the same kind in its group (or from the
// group's start) up to and including `sep`. And the item after it, if one
// ends with the same separator.
struct Items {
  size_t begin, sep, next_sep;
};
Items items_at(const Atoms& atoms, const std::vector<size_t>& end, size_t sep) {
  // The start of the group holding `sep`: back over sibling trees.
  size_t depth = 0, start = sep;
  while (start > 0) {
    const Atom& a = atoms[start - 1];
    if (a.kind == Atom::Close) ++depth;
    if (a.kind == Atom::Open) {
      if (depth == 0) break;
      --depth;
    }
    --start;
  }
  Items items{start, sep, atoms.size()};
  for (size_t k = start; k < sep; k = end[k]) {
    if (is_separator(atoms, k) && atoms[k].text == atoms[sep].text) items.begin = k + 1;
  }
  for (size_t k = sep + 1; k < atoms.size() && atoms[k].kind != Atom::Close; k = end[k]) {
    if (is_separator(atoms, k) && atoms[k].text == atoms[sep].text) {
      items.next_sep = k;
      break;
    }
  }
  return items;
}

std::optional<size_t> random_separator(const Atoms& atoms, Random& rnd) {
  std::vector<size_t> found;
  for (size_t i = 0; i < atoms.size(); ++i) {
    if (is_separator(atoms, i)) found.push_back(i);
  }
  if (found.empty()) return std::nullopt;
  return found[rnd.below(found.size())];
}

// Another token of the same class as the one at `i`: from the phrases or from
// the input itself.
std::optional<Atom> same_class(const Atoms& atoms, size_t i, Random& rnd) {
  for (int tries = 0; tries < 16; ++tries) {
    const Atoms& pool = rnd.below(2) == 0 ? atoms : phrases().atoms[rnd.below(phrases().atoms.size())];
    if (pool.empty()) continue;
    const Atom& a = pool[rnd.below(pool.size())];
    if (a.kind == Atom::Token && a.cls == atoms[i].cls && a.text != atoms[i].text) return a;
  }
  return std::nullopt;
}

// One edit; false when the chosen edit does not apply at the chosen place.
bool edit(Atoms& atoms, const std::optional<Atoms>& donor, Random& rnd) {
  const std::vector<size_t> end = tree_ends(atoms);
  const size_t n = atoms.size();
  // Where to put something: before any atom (inside a group before its
  // Close), or at the very end.
  const size_t at = rnd.below(n + 1);
  const std::optional<size_t> tree = random_tree(atoms, rnd);
  const Atoms& phrase = phrases().atoms[rnd.below(phrases().atoms.size())];
  // Edits 0 to 9 change the structure and mostly break it; 10 to 17 mostly
  // keep the input well formed.
  switch (rnd.below(18)) {
    case 0:
      if (!tree) return false;
      erase(atoms, *tree, end[*tree]);
      return true;
    case 1:
      if (!tree) return false;
      insert(atoms, end[*tree], slice(atoms, *tree, end[*tree]));
      return true;
    case 2: {
      if (!tree || end[*tree] >= n || atoms[end[*tree]].kind == Atom::Close) return false;
      const size_t second = end[*tree];
      Atoms b = slice(atoms, second, end[second]);
      Atoms a = slice(atoms, *tree, second);
      erase(atoms, *tree, end[second]);
      insert(atoms, *tree, a);
      insert(atoms, *tree, b);
      return true;
    }
    case 3:
    case 4:
      insert(atoms, at, phrase);
      return true;
    case 5:
      if (!tree) return false;
      erase(atoms, *tree, end[*tree]);
      insert(atoms, *tree, phrase);
      return true;
    case 6: {
      // Wrap the trees from `tree` up to a later sibling in a new group.
      if (!tree) return false;
      size_t stop = end[*tree];
      for (size_t more = rnd.below(4); more > 0 && stop < n && atoms[stop].kind != Atom::Close; --more) {
        stop = end[stop];
      }
      static constexpr std::pair<std::string_view, std::string_view> kGroups[] = {{"(", ")"}, {"{", "}"}, {"[", "]"}};
      const auto& g = kGroups[rnd.below(3)];
      atoms.insert(atoms.begin() + static_cast<std::ptrdiff_t>(stop), Atom{Atom::Close, std::string(g.second)});
      atoms.insert(atoms.begin() + static_cast<std::ptrdiff_t>(*tree), Atom{Atom::Open, std::string(g.first)});
      return true;
    }
    case 7:
      if (!tree || atoms[*tree].kind != Atom::Open) return false;
      erase(atoms, end[*tree] - 1, end[*tree]);
      erase(atoms, *tree, *tree + 1);
      return true;
    case 8: {
      std::optional<Atoms> piece = donor_tree(donor, rnd);
      if (!piece) piece = donor_tree(atoms, rnd);
      if (!piece) return false;
      insert(atoms, at, *piece);
      return true;
    }
    case 9: {
      if (!tree || !atoms[*tree].punct || *tree + 1 >= n || !atoms[*tree + 1].punct) return false;
      atoms[*tree].joint = !atoms[*tree].joint;
      return true;
    }
    case 10:
    case 11:
    case 12: {
      if (!tree || atoms[*tree].kind != Atom::Token || atoms[*tree].cls == Atom::Mark) return false;
      std::optional<Atom> other = same_class(atoms, *tree, rnd);
      if (!other) return false;
      atoms[*tree] = *other;
      return true;
    }
    case 13:
    case 14: {
      // A new item after a separator, of the kind that separator ends.
      const std::optional<size_t> sep = random_separator(atoms, rnd);
      if (!sep) return false;
      for (int tries = 0; tries < 8; ++tries) {
        const Atoms& item = phrases().items[rnd.below(phrases().items.size())];
        if (item.back().text == atoms[*sep].text) {
          insert(atoms, *sep + 1, item);
          return true;
        }
      }
      return false;
    }
    default: {
      // Items of a list: delete one, repeat one, or swap it with the next.
      const std::optional<size_t> sep = random_separator(atoms, rnd);
      if (!sep) return false;
      const Items items = items_at(atoms, end, *sep);
      const Atoms item = slice(atoms, items.begin, items.sep + 1);
      switch (rnd.below(3)) {
        case 0:
          erase(atoms, items.begin, items.sep + 1);
          return true;
        case 1:
          insert(atoms, items.sep + 1, item);
          return true;
        default: {
          if (items.next_sep == atoms.size()) return false;
          const Atoms next = slice(atoms, items.sep + 1, items.next_sep + 1);
          erase(atoms, items.begin, items.next_sep + 1);
          insert(atoms, items.begin, item);
          insert(atoms, items.begin, next);
          return true;
        }
      }
    }
  }
}

template <class Edit>
std::optional<std::string> edited(std::string_view text, uint64_t seed, size_t max_size, Edit&& one_edit) {
  const std::optional<Atoms> original = atoms_of(text);
  if (!original) return std::nullopt;
  Random rnd{seed};
  for (int attempt = 0; attempt < 16; ++attempt) {
    Atoms atoms = *original;
    bool changed = false;
    // Mostly one edit: each edit is likelier to break the input than to
    // make it mean something new.
    const size_t edits = rnd.below(4) == 0 ? 2 + rnd.below(2) : 1;
    for (size_t k = 0; k < edits; ++k) changed = one_edit(atoms, rnd) || changed;
    // Too long: cut trees away until it fits.
    std::string out = render(atoms);
    for (int cuts = 0; out.size() > max_size && !atoms.empty() && cuts < 64; ++cuts) {
      const std::vector<size_t> end = tree_ends(atoms);
      if (std::optional<size_t> t = random_tree(atoms, rnd)) erase(atoms, *t, end[*t]);
      out = render(atoms);
      changed = true;
    }
    if (!changed || out.size() > max_size || out == text) continue;
    if (atoms_of(out)) return out;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> mutate_tokens(std::string_view text, std::string_view donor, uint64_t seed,
                                         size_t max_size) {
  const std::optional<Atoms> donor_atoms = atoms_of(donor);
  return edited(text, seed, max_size, [&](Atoms& atoms, Random& rnd) { return edit(atoms, donor_atoms, rnd); });
}

std::optional<std::string> cross_tokens(std::string_view text, std::string_view donor, uint64_t seed, size_t max_size) {
  const std::optional<Atoms> donor_atoms = atoms_of(donor);
  return edited(text, seed, max_size, [&](Atoms& atoms, Random& rnd) {
    std::optional<Atoms> piece = donor_tree(donor_atoms, rnd);
    if (!piece) return false;
    const std::vector<size_t> end = tree_ends(atoms);
    const std::optional<size_t> tree = random_tree(atoms, rnd);
    if (tree && rnd.below(2) == 0) {
      erase(atoms, *tree, end[*tree]);
      insert(atoms, *tree, *piece);
    } else {
      insert(atoms, rnd.below(atoms.size() + 1), *piece);
    }
    return true;
  });
}

}  // namespace lv::fuzz
