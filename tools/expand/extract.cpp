#include "extract.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace lv::expand {

using host::Delim;
using host::Token;
using host::TokenBuffer;
using host::TokenIndex;
using host::TokenKind;

namespace {

// Copies the token trees [begin, end) of `from` into `to`, keeping span ids.
void copy_trees(const TokenBuffer& from, uint32_t begin, uint32_t end, TokenBuffer& to) {
  for (uint32_t i = begin; i < end; ++i) to.push_copy(from, TokenIndex{i});
}

bool is_punct(const TokenBuffer& b, uint32_t i, uint32_t end, char c) {
  return i < end && b[TokenIndex{i}].kind == TokenKind::Punct && static_cast<char>(b[TokenIndex{i}].a) == c;
}

bool is_ident(const TokenBuffer& b, uint32_t i, uint32_t end, std::string_view text) {
  return i < end && b[TokenIndex{i}].kind == TokenKind::Ident && b.text(TokenIndex{i}) == text;
}

bool is_open(const TokenBuffer& b, uint32_t i, uint32_t end, std::optional<Delim> d = std::nullopt) {
  return i < end && b[TokenIndex{i}].kind == TokenKind::Open && (!d || b.delim(TokenIndex{i}) == *d);
}

// `#[...]` at i: an outer attribute.
bool is_outer_attribute(const TokenBuffer& b, uint32_t i, uint32_t end) {
  return is_punct(b, i, end, '#') && is_open(b, i + 1, end, Delim::Bracket);
}

// `#![...]` at i: an inner attribute.
bool is_inner_attribute(const TokenBuffer& b, uint32_t i, uint32_t end) {
  return is_punct(b, i, end, '#') && is_punct(b, i + 1, end, '!') && is_open(b, i + 2, end, Delim::Bracket);
}

// The first token of the path that ends with the identifier at `last`, no
// earlier than `begin`: `lor_vex::define` and `::lor_vex::define` start at their
// first `lor_vex` or `::`.
uint32_t path_start(const TokenBuffer& b, uint32_t begin, uint32_t last) {
  uint32_t start = last;
  auto colons_before = [&](uint32_t at) {
    return at >= begin + 2 && is_punct(b, at - 2, at, ':') && b.joint(TokenIndex{at - 2}) &&
           is_punct(b, at - 1, at, ':');
  };
  while (colons_before(start) && start >= begin + 3 && b[TokenIndex{start - 3}].kind == TokenKind::Ident) start -= 3;
  if (colons_before(start)) start -= 2;
  return start;
}

// The `NamedRule` of a bracket group `[derive(..., NamedRule, ...)]` at `open`
// (also written as a path, `lor_vex::NamedRule`), or nothing.
std::optional<uint32_t> derived_named_rule(const TokenBuffer& b, uint32_t open) {
  uint32_t end = b[TokenIndex{open}].a;
  uint32_t i = open + 1;
  if (!is_ident(b, i, end, "derive") || !is_open(b, i + 1, end, Delim::Paren)) return std::nullopt;
  uint32_t inner_end = b[TokenIndex{i + 1}].a;
  for (uint32_t k = i + 2; k < inner_end; ++k) {
    if (is_ident(b, k, inner_end, "NamedRule") && !is_punct(b, k + 1, inner_end, ':')) return k;
  }
  return std::nullopt;
}

// The index just past the item whose first token after its attributes is at
// `i`: a struct, enum or union ends with its brace group, or with `;` for unit
// and tuple structs.
uint32_t item_end(const TokenBuffer& b, uint32_t i, uint32_t end) {
  while (i < end) {
    const Token& t = b[TokenIndex{i}];
    if (t.kind == TokenKind::Open && static_cast<Delim>(t.flags) == Delim::Brace) return t.a + 1;
    if (t.kind == TokenKind::Punct && static_cast<char>(t.a) == ';') return i + 1;
    i = b.next_tree(TokenIndex{i}).v;
  }
  return end;
}

// The derive's input: the item [begin, end) as the compiler hands it over, its
// leading attributes without the derives that name NamedRule.
TokenBuffer derive_input(const TokenBuffer& b, uint32_t begin, uint32_t end) {
  TokenBuffer input;
  uint32_t k = begin;
  while (is_outer_attribute(b, k, end)) {
    uint32_t next = b[TokenIndex{k + 1}].a + 1;
    if (!derived_named_rule(b, k + 1)) copy_trees(b, k, next, input);
    k = next;
  }
  copy_trees(b, k, end, input);
  return input;
}

void scan(const TokenBuffer& b, std::vector<Invocation>& found) {
  // Explicit stack of scopes: nesting depth never reaches the native stack.
  std::vector<std::pair<uint32_t, uint32_t>> scopes{{0, b.size()}};
  while (!scopes.empty()) {
    const auto [begin, stop] = scopes.back();
    scopes.pop_back();
    // Where the item being read began: after the last `;`, brace group, inner
    // attribute or invocation of this scope.
    uint32_t item_start = begin;
    std::optional<host::SpanId> derive_site;
    uint32_t i = begin;
    auto enter_groups = [&](uint32_t from, uint32_t to) {
      for (uint32_t k = from; k < to; k = b.next_tree(TokenIndex{k}).v) {
        if (b[TokenIndex{k}].kind == TokenKind::Open) scopes.emplace_back(k + 1, b[TokenIndex{k}].a);
      }
    };
    while (i < stop) {
      const Token& t = b[TokenIndex{i}];
      // `define ! (group)`
      if (is_ident(b, i, stop, "define") && is_punct(b, i + 1, stop, '!') && is_open(b, i + 2, stop)) {
        uint32_t open = i + 2;
        Invocation inv{MacroKind::Define, {}, b[TokenIndex{path_start(b, item_start, i)}].span};
        copy_trees(b, open + 1, b[TokenIndex{open}].a, inv.input);
        found.push_back(std::move(inv));
        i = b[TokenIndex{open}].a + 1;
        item_start = i;
        derive_site.reset();
        continue;
      }
      // `macro_rules! name { ... }`: invocations in its rules are templates of
      // the code it expands to, not invocations.
      if (is_ident(b, i, stop, "macro_rules") && is_punct(b, i + 1, stop, '!') && i + 2 < stop &&
          b[TokenIndex{i + 2}].kind == TokenKind::Ident && is_open(b, i + 3, stop)) {
        i = b[TokenIndex{i + 3}].a + 1;
        item_start = i;
        derive_site.reset();
        continue;
      }
      if (is_inner_attribute(b, i, stop)) {
        i = b[TokenIndex{i + 2}].a + 1;
        item_start = i;
        continue;
      }
      if (is_outer_attribute(b, i, stop)) {
        if (!derive_site) {
          if (std::optional<uint32_t> named = derived_named_rule(b, i + 1)) {
            derive_site = b[TokenIndex{path_start(b, i + 4, *named)}].span;
          }
        }
        i = b[TokenIndex{i + 1}].a + 1;
        continue;
      }
      if (derive_site) {
        uint32_t last = item_end(b, i, stop);
        found.push_back(Invocation{MacroKind::DeriveNamed, derive_input(b, item_start, last), *derive_site});
        // What stands in the item's own tokens is no outer attribute of another
        // item; its groups may still hold items.
        enter_groups(i, last);
        i = last;
        item_start = i;
        derive_site.reset();
        continue;
      }
      uint32_t next = b.next_tree(TokenIndex{i}).v;
      enter_groups(i, next);
      i = next;
      if ((t.kind == TokenKind::Punct && static_cast<char>(t.a) == ';') ||
          (t.kind == TokenKind::Open && static_cast<Delim>(t.flags) == Delim::Brace)) {
        item_start = i;
      }
    }
  }
}

}  // namespace

std::vector<Invocation> find_invocations(const TokenBuffer& file) {
  std::vector<Invocation> found;
  scan(file, found);
  // The lexer numbers spans in source order, and a site is a token of its own
  // invocation: sort back into source order.
  std::stable_sort(found.begin(), found.end(),
                   [](const Invocation& a, const Invocation& b) { return a.site.v < b.site.v; });
  return found;
}

}  // namespace lv::expand
