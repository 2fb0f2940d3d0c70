/*
 * Turns a range of a token buffer into a flat list of atoms, and such a list back into text.
 * atoms_of makes one pass, with a counter for brace depth and a stack of open groups waiting for
 * their partner. render reads just the text, punct and joint of each atom, so an edited list still
 * prints when its partner indices and brace counts are stale.
 */
#include "atoms.h"

#include <string_view>
#include <utility>

namespace lv::mutation {

using host::TokenIndex;
using host::TokenKind;

Atoms atoms_of(const host::TokenBuffer& buf, host::TokenRange range) {
  // Indexed by the numeric value of host::Delim, so the entries must keep that enum's order.
  static constexpr std::string_view kOpens[] = {"(", "{", "[", ""};
  static constexpr std::string_view kCloses[] = {")", "}", "]", ""};
  Atoms out;
  std::vector<uint32_t> opens;
  uint32_t braces = 0;
  for (uint32_t i = range.begin.v; i < range.end.v; ++i) {
    const TokenIndex t{i};
    const host::Token& k = buf[t];
    const bool brace = (k.kind == TokenKind::Open || k.kind == TokenKind::Close) && buf.delim(t) == host::Delim::Brace;
    // Lowered before the count is stored and raised after, so both braces of a pair carry the
    // outer depth: `a { b }` gives 0, 0, 1, 0.
    if (k.kind == TokenKind::Close && brace) --braces;
    Atom a;
    a.braces = braces;
    if (k.kind == TokenKind::Open && brace) ++braces;
    switch (k.kind) {
      case TokenKind::Ident:
        a.text = (buf.is_raw(t) ? "r#" : "") + std::string(buf.text(t));
        a.cls = Atom::Word;
        break;
      case TokenKind::Literal:
        a.text = std::string(buf.text(t));
        a.cls = Atom::Literal;
        break;
      case TokenKind::Punct:
        if (buf.punct(t) == '\'' && i + 1 < range.end.v && buf[TokenIndex{i + 1}].kind == TokenKind::Ident) {
          a.text = "'" + std::string(buf.text(TokenIndex{i + 1}));
          a.cls = Atom::Lifetime;
          // Skips the name just taken. From here atom and token indices differ, which is why
          // partners are recorded with out.size() and not i.
          ++i;
        } else {
          a.text = std::string(1, buf.punct(t));
          a.punct = true;
          a.joint = buf.joint(t);
        }
        break;
      case TokenKind::Open:
        a.kind = Atom::Open;
        a.text = std::string(kOpens[static_cast<size_t>(buf.delim(t))]);
        opens.push_back(static_cast<uint32_t>(out.size()));
        break;
      case TokenKind::Close:
        a.kind = Atom::Close;
        a.text = std::string(kCloses[static_cast<size_t>(buf.delim(t))]);
        // The stack is empty when the group was opened before the range.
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

// `//`, `/*` and `*/` would start or end a comment.
static bool comment_pair(const Atom& a, const Atom& b) {
  return (a.text == "/" && (b.text == "/" || b.text == "*")) || (a.text == "*" && b.text == "/");
}

std::string render(const Atoms& atoms) {
  std::string out;
  for (size_t i = 0; i < atoms.size(); ++i) {
    out += atoms[i].text;
    if (i + 1 == atoms.size()) break;
    const Atom& next = atoms[i + 1];
    // `-` joint with `>` gives `->`, but `&` before `'a` gets a space, since a lifetime atom isn't
    // punct.
    const bool glue = atoms[i].punct && atoms[i].joint && next.punct && !comment_pair(atoms[i], next);
    if (!glue) out += ' ';
  }
  return out;
}

}  // namespace lv::mutation
