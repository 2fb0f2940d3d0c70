#include "extract.h"

#include <algorithm>
#include <string_view>

namespace lv::expand {

using host::Delim;
using host::Spacing;
using host::Token;
using host::TokenBuffer;
using host::TokenIndex;
using host::TokenKind;

namespace {

// Copies the token trees [begin, end) of `from` into `to`, keeping span ids.
void copy_trees(const TokenBuffer& from, uint32_t begin, uint32_t end, TokenBuffer& to) {
  for (uint32_t i = begin; i < end; ++i) {
    const Token& t = from[TokenIndex{i}];
    switch (t.kind) {
      case TokenKind::Ident:
        to.push_ident(from.text(TokenIndex{i}), t.flags != 0, t.span);
        break;
      case TokenKind::Punct:
        to.push_punct(static_cast<char>(t.a), t.flags != 0 ? Spacing::Joint : Spacing::Alone, t.span);
        break;
      case TokenKind::Literal:
        to.push_literal(from.text(TokenIndex{i}), t.span);
        break;
      case TokenKind::Open:
        to.open_group(static_cast<Delim>(t.flags), t.span, host::SpanId{t.b});
        break;
      case TokenKind::Close:
        to.close_group(t.span);
        break;
    }
  }
}

bool is_punct(const TokenBuffer& b, uint32_t i, uint32_t end, char c) {
  return i < end && b[TokenIndex{i}].kind == TokenKind::Punct && static_cast<char>(b[TokenIndex{i}].a) == c;
}

bool is_ident(const TokenBuffer& b, uint32_t i, uint32_t end, std::string_view text) {
  return i < end && b[TokenIndex{i}].kind == TokenKind::Ident && b.text(TokenIndex{i}) == text;
}

// True when the bracket group at `open` is `derive(...)` naming NamedRule.
bool derives_named(const TokenBuffer& b, uint32_t open) {
  uint32_t end = b[TokenIndex{open}].a;
  uint32_t i = open + 1;
  if (!is_ident(b, i, end, "derive") || i + 1 >= end || b[TokenIndex{i + 1}].kind != TokenKind::Open) return false;
  uint32_t inner_end = b[TokenIndex{i + 1}].a;
  for (uint32_t k = i + 2; k < inner_end; ++k) {
    if (is_ident(b, k, inner_end, "NamedRule")) return true;
  }
  return false;
}

// The index just past the item starting at `i` (after its attributes): a
// struct, enum or union ends with its brace group, or with `;` for unit and tuple
// structs.
uint32_t item_end(const TokenBuffer& b, uint32_t i, uint32_t end) {
  while (i < end) {
    const Token& t = b[TokenIndex{i}];
    if (t.kind == TokenKind::Open && static_cast<Delim>(t.flags) == Delim::Brace) return t.a + 1;
    if (t.kind == TokenKind::Punct && static_cast<char>(t.a) == ';') return i + 1;
    i = b.next_tree(TokenIndex{i}).v;
  }
  return end;
}

void scan(const TokenBuffer& b, uint32_t begin, uint32_t end, std::vector<Invocation>& found) {
  // Explicit stack of scopes: nesting depth never reaches the native stack.
  std::vector<std::pair<uint32_t, uint32_t>> scopes{{begin, end}};
  while (!scopes.empty()) {
    auto [i, stop] = scopes.back();
    scopes.pop_back();
    uint32_t item_start = i;
    bool derive_pending = false;
    host::SpanId derive_site;
    while (i < stop) {
      const Token& t = b[TokenIndex{i}];
      // `define ! (group)`
      if (is_ident(b, i, stop, "define") && is_punct(b, i + 1, stop, '!') && i + 2 < stop &&
          b[TokenIndex{i + 2}].kind == TokenKind::Open) {
        uint32_t open = i + 2;
        Invocation inv{MacroKind::Define, {}, t.span};
        copy_trees(b, open + 1, b[TokenIndex{open}].a, inv.input);
        found.push_back(std::move(inv));
        i = b[TokenIndex{open}].a + 1;
        item_start = i;
        continue;
      }
      // `# [derive(..)]` before an item: the item runs from its first attribute.
      if (is_punct(b, i, stop, '#') && i + 1 < stop && b[TokenIndex{i + 1}].kind == TokenKind::Open &&
          static_cast<Delim>(b[TokenIndex{i + 1}].flags) == Delim::Bracket) {
        if (!derive_pending) item_start = i;
        if (derives_named(b, i + 1)) {
          derive_pending = true;
          derive_site = b[TokenIndex{i + 1}].span;
        }
        i = b[TokenIndex{i + 1}].a + 1;
        continue;
      }
      if (derive_pending) {
        uint32_t last = item_end(b, i, stop);
        Invocation inv{MacroKind::DeriveNamed, {}, derive_site};
        // The compiler hands over the item without the derive attribute itself.
        for (uint32_t k = item_start; k < last;) {
          if (is_punct(b, k, last, '#') && k + 1 < last && b[TokenIndex{k + 1}].kind == TokenKind::Open &&
              derives_named(b, k + 1)) {
            k = b[TokenIndex{k + 1}].a + 1;
            continue;
          }
          uint32_t next = b.next_tree(TokenIndex{k}).v;
          copy_trees(b, k, next, inv.input);
          k = next;
        }
        found.push_back(std::move(inv));
        derive_pending = false;
        // Look inside the item too (a derive inside a module's braces).
      }
      if (t.kind == TokenKind::Open) {
        scopes.emplace_back(i + 1, t.a);
        i = t.a + 1;
      } else {
        ++i;
      }
      if (t.kind == TokenKind::Punct && (static_cast<char>(t.a) == ';' || static_cast<char>(t.a) == '}'))
        item_start = i;
    }
  }
}

}  // namespace

std::vector<Invocation> find_invocations(const TokenBuffer& file) {
  std::vector<Invocation> found;
  scan(file, 0, file.size(), found);
  // The lexer numbers spans in source order: sort back into it.
  std::stable_sort(found.begin(), found.end(),
                   [](const Invocation& a, const Invocation& b) { return a.site.v < b.site.v; });
  return found;
}

}  // namespace lv::expand
