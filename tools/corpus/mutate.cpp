#include "mutate.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace lv::corpus {

using host::TokenIndex;
using host::TokenKind;

namespace {

// One unit of editing: a token (a lifetime's `'` and name together), or a
// group's opening or closing delimiter.
struct Atom {
  enum Kind : uint8_t { Token, Open, Close } kind = Token;
  std::string text;
  bool punct = false;    // a single punctuation character
  bool joint = false;    // punct: joint with the next character
  uint32_t partner = 0;  // Open: index of its Close atom
  uint32_t braces = 0;   // the brace groups around it (a brace's own not counted)
};

std::vector<Atom> atoms_of(const host::TokenBuffer& buf, host::TokenRange range) {
  static constexpr std::string_view kOpens = "({[";
  static constexpr std::string_view kCloses = ")}]";
  std::vector<Atom> out;
  std::vector<uint32_t> opens;
  uint32_t braces = 0;
  for (uint32_t i = range.begin.v; i < range.end.v; ++i) {
    TokenIndex t{i};
    const host::Token& k = buf[t];
    Atom a;
    auto d = static_cast<size_t>(buf.delim(t));
    bool brace = (k.kind == TokenKind::Open || k.kind == TokenKind::Close) && buf.delim(t) == host::Delim::Brace;
    if (k.kind == TokenKind::Close && brace) --braces;
    a.braces = braces;
    if (k.kind == TokenKind::Open && brace) ++braces;
    switch (k.kind) {
      case TokenKind::Ident:
        a.text = (buf.is_raw(t) ? "r#" : "") + std::string(buf.text(t));
        break;
      case TokenKind::Literal:
        a.text = std::string(buf.text(t));
        break;
      case TokenKind::Punct:
        if (buf.punct(t) == '\'' && i + 1 < range.end.v && buf[TokenIndex{i + 1}].kind == TokenKind::Ident) {
          a.text = "'" + std::string(buf.text(TokenIndex{i + 1}));
          ++i;
        } else {
          a.text = std::string(1, buf.punct(t));
          a.punct = true;
          a.joint = buf.joint(t);
        }
        break;
      case TokenKind::Open:
        a.kind = Atom::Open;
        a.text = d < 3 ? std::string(1, kOpens[d]) : "";
        opens.push_back(static_cast<uint32_t>(out.size()));
        break;
      case TokenKind::Close:
        a.kind = Atom::Close;
        a.text = d < 3 ? std::string(1, kCloses[d]) : "";
        if (!opens.empty()) {
          out[opens.back()].partner = static_cast<uint32_t>(out.size());
          opens.pop_back();
        }
        break;
    }
    out.push_back(std::move(a));
  }
  return out;
}

bool comment_pair(const Atom& a, const Atom& b) {
  return (a.text == "/" && (b.text == "/" || b.text == "*")) || (a.text == "*" && b.text == "/");
}

std::string render_atoms(const std::vector<Atom>& atoms) {
  std::string out;
  for (size_t i = 0; i < atoms.size(); ++i) {
    out += atoms[i].text;
    if (i + 1 == atoms.size()) break;
    const Atom& next = atoms[i + 1];
    bool glue = atoms[i].punct && atoms[i].joint && next.punct && !comment_pair(atoms[i], next);
    if (!glue) out += ' ';
  }
  return out;
}

// splitmix64: small, fast and the same everywhere.
struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t below(size_t n) { return static_cast<uint32_t>(next() % n); }
};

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
  uint32_t i = rnd.below(n);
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
      uint32_t at = i + 1 == n && rnd.below(2) == 0 ? i + 1 : i;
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
  return render_atoms(atoms_of(buf, range));
}

std::vector<std::string> mutants(const host::TokenBuffer& buf, host::TokenRange range, uint32_t count, uint64_t seed,
                                 uint32_t max_brace_depth) {
  const std::vector<Atom> original = atoms_of(buf, range);
  const std::string original_text = render_atoms(original);
  Random rnd{seed};
  std::vector<std::string> out;
  for (uint32_t attempt = 0; attempt < count * 20 && out.size() < count; ++attempt) {
    std::vector<Atom> atoms = original;
    // Partners are indices into the original; an edit is made on a fresh copy.
    if (!edit(atoms, rnd, max_brace_depth)) continue;
    std::string text = render_atoms(atoms);
    if (text == original_text || std::find(out.begin(), out.end(), text) != out.end()) continue;
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace lv::corpus
