// Every boundary test below works on whole token trees of one level (a scope):
// `i` is always the index of a tree's first token inside the scope, and the
// tree before it starts at prev_tree(i). Operators arrive as single characters,
// so `::`, `->`, `=>`, `==` and `..=` are recognised from jointness.
#include "extract.h"

#include <algorithm>
#include <optional>

#include "syntax/ident.h"

namespace lv::corpus {

using host::Delim;
using host::Spacing;
using host::Token;
using host::TokenBuffer;
using host::TokenIndex;
using host::TokenKind;
using host::TokenRange;

namespace {

// The token trees [begin, end) of one nesting level.
struct Scope {
  uint32_t begin;
  uint32_t end;
};

const Token& tok(const TokenBuffer& b, uint32_t i) { return b[TokenIndex{i}]; }

bool is_punct(const TokenBuffer& b, const Scope& s, uint32_t i, char c) {
  return i >= s.begin && i < s.end && tok(b, i).kind == TokenKind::Punct && b.punct(TokenIndex{i}) == c;
}

bool is_joint_punct(const TokenBuffer& b, const Scope& s, uint32_t i, char c) {
  return is_punct(b, s, i, c) && b.joint(TokenIndex{i});
}

// An identifier written exactly so (not raw): a keyword test.
bool is_word(const TokenBuffer& b, const Scope& s, uint32_t i, std::string_view w) {
  return i >= s.begin && i < s.end && tok(b, i).kind == TokenKind::Ident && !b.is_raw(TokenIndex{i}) &&
         b.text(TokenIndex{i}) == w;
}

// An identifier that names something: raw, or not a keyword (`_` included).
bool is_name(const TokenBuffer& b, const Scope& s, uint32_t i) {
  if (i < s.begin || i >= s.end || tok(b, i).kind != TokenKind::Ident) return false;
  return b.is_raw(TokenIndex{i}) || !syntax::is_keyword(b.text(TokenIndex{i}));
}

bool is_open(const TokenBuffer& b, const Scope& s, uint32_t i, Delim d) {
  return i >= s.begin && i < s.end && tok(b, i).kind == TokenKind::Open && b.delim(TokenIndex{i}) == d;
}

uint32_t next_tree(const TokenBuffer& b, uint32_t i) { return b.next_tree(TokenIndex{i}).v; }

// The first token of the tree before the one at i. Requires i > s.begin.
uint32_t prev_tree(const TokenBuffer& b, uint32_t i) {
  const Token& t = tok(b, i - 1);
  return t.kind == TokenKind::Close ? t.a : i - 1;
}

// A `=` that is an assignment-like `=` of its own: not the start of `==` or
// `=>`.
bool is_lone_eq(const TokenBuffer& b, const Scope& s, uint32_t i) {
  if (!is_punct(b, s, i, '=')) return false;
  return !(b.joint(TokenIndex{i}) && (is_punct(b, s, i + 1, '=') || is_punct(b, s, i + 1, '>')));
}

// The `:` before a type: not either half of `::`.
bool is_type_colon(const TokenBuffer& b, const Scope& s, uint32_t i) {
  if (!is_punct(b, s, i, ':')) return false;
  if (b.joint(TokenIndex{i}) && is_punct(b, s, i + 1, ':')) return false;
  return !(i > s.begin && is_joint_punct(b, s, i - 1, ':'));
}

// A `>` that closes an angle bracket: not the end of `->`.
bool is_closing_angle(const TokenBuffer& b, const Scope& s, uint32_t i) {
  return is_punct(b, s, i, '>') && !(i > s.begin && is_joint_punct(b, s, i - 1, '-'));
}

// The bracket group at i is the body of an attribute: `#[..]` or `#![..]`.
bool is_attribute_body(const TokenBuffer& b, const Scope& s, uint32_t i) {
  if (!is_open(b, s, i, Delim::Bracket)) return false;
  return is_punct(b, s, i - 1, '#') || (is_punct(b, s, i - 1, '!') && is_punct(b, s, i - 2, '#'));
}

bool is_inner_attribute_body(const TokenBuffer& b, const Scope& s, uint32_t i) {
  return is_open(b, s, i, Delim::Bracket) && is_punct(b, s, i - 1, '!') && is_punct(b, s, i - 2, '#');
}

// The group at i holds no Rust syntax of its own: a macro invocation's
// arguments (`path!(..)`, `macro_rules! m {..}`), a `macro m(..) {..}`
// definition, or an attribute.
bool is_opaque_group(const TokenBuffer& b, const Scope& s, uint32_t i) {
  if (is_attribute_body(b, s, i)) return true;
  // `name!(..)`: a keyword before `!` is an operator's operand position
  // (`if !(a)`, `return !(b)`), no macro name.
  if (i >= s.begin + 2 && is_punct(b, s, i - 1, '!') && is_name(b, s, i - 2)) return true;
  // `macro_rules! name {..}`
  if (i >= s.begin + 3 && is_name(b, s, i - 1) && is_punct(b, s, i - 2, '!') && is_name(b, s, i - 3)) return true;
  // `macro name(..) {..}` and `macro name {..}`
  if (i >= s.begin + 2 && is_name(b, s, i - 1) && is_word(b, s, i - 2, "macro")) return true;
  if (i > s.begin && tok(b, i - 1).kind == TokenKind::Close) {
    uint32_t open = tok(b, i - 1).a;
    if (open >= s.begin + 2 && is_name(b, s, open - 1) && is_word(b, s, open - 2, "macro")) return true;
  }
  return false;
}

// Whether the tree at j starts an item or a statement: the scope's start, or
// after `;`, a brace group or an inner attribute.
bool at_boundary(const TokenBuffer& b, const Scope& s, uint32_t j) {
  if (j == s.begin) return true;
  uint32_t p = prev_tree(b, j);
  return is_punct(b, s, p, ';') || is_open(b, s, p, Delim::Brace) || is_inner_attribute_body(b, s, p);
}

// Steps back from the tree at k over outer attributes, and over a visibility
// when `with_vis`. The first token of what was stepped over, or k.
uint32_t attrs_start(const TokenBuffer& b, const Scope& s, uint32_t k, bool with_vis) {
  uint32_t j = k;
  if (with_vis && j > s.begin) {
    uint32_t p = prev_tree(b, j);
    if (is_word(b, s, p, "pub")) {
      j = p;
    } else if (is_open(b, s, p, Delim::Paren) && is_word(b, s, p - 1, "pub")) {
      j = p - 1;
    }
  }
  while (j > s.begin) {
    uint32_t p = prev_tree(b, j);
    if (!is_open(b, s, p, Delim::Bracket) || !is_punct(b, s, p - 1, '#')) break;
    j = p - 1;
  }
  return j;
}

// The start of the item whose keyword is at k, when k begins an item.
std::optional<uint32_t> item_start(const TokenBuffer& b, const Scope& s, uint32_t k) {
  uint32_t j = attrs_start(b, s, k, true);
  if (!at_boundary(b, s, j)) return std::nullopt;
  return j;
}

bool holds_dollar(const TokenBuffer& b, uint32_t begin, uint32_t end) {
  for (uint32_t i = begin; i < end; ++i) {
    if (tok(b, i).kind == TokenKind::Punct && b.punct(TokenIndex{i}) == '$') return true;
  }
  return false;
}

// Where a type that starts at `from` stops: the first `=`, `;` (or, with
// `stop_at_where`, `where`) outside angle brackets. `->` does not close an
// angle; `>=` closes one and then counts as the `=`.
std::optional<uint32_t> type_stop(const TokenBuffer& b, const Scope& s, uint32_t from, bool stop_at_where) {
  uint32_t depth = 0;
  for (uint32_t j = from; j < s.end; j = next_tree(b, j)) {
    if (is_punct(b, s, j, '<')) {
      ++depth;
    } else if (is_closing_angle(b, s, j)) {
      if (depth == 0) return std::nullopt;
      --depth;
    } else if (depth == 0 && (is_lone_eq(b, s, j) || is_punct(b, s, j, ';'))) {
      return j;
    } else if (depth == 0 && stop_at_where && is_word(b, s, j, "where")) {
      return j;
    }
  }
  return std::nullopt;
}

// The index after the `>` that closes the `<` at `lt`.
std::optional<uint32_t> skip_angles(const TokenBuffer& b, const Scope& s, uint32_t lt) {
  uint32_t depth = 0;
  for (uint32_t j = lt; j < s.end; j = next_tree(b, j)) {
    if (is_punct(b, s, j, '<')) {
      ++depth;
    } else if (is_closing_angle(b, s, j) && --depth == 0) {
      return j + 1;
    }
  }
  return std::nullopt;
}

// The `;` that ends a statement or item whose rest starts at `from`.
std::optional<uint32_t> sibling_semi(const TokenBuffer& b, const Scope& s, uint32_t from) {
  for (uint32_t j = from; j < s.end; j = next_tree(b, j)) {
    if (is_punct(b, s, j, ';')) return j;
  }
  return std::nullopt;
}

class Extractor {
 public:
  explicit Extractor(const TokenBuffer& b) : b_(b) {}

  Extraction run() {
    struct Frame {
      Scope scope;
      uint32_t pos;
      bool items;       // items may stand here: the file's level or a brace group
      bool statements;  // statements may stand here: a brace group
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{Scope{0, b_.size()}, 0, true, false});
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.pos >= f.scope.end) {
        stack.pop_back();
        continue;
      }
      const uint32_t i = f.pos;
      const Frame here = f;
      f.pos = next_tree(b_, i);
      const Token& t = tok(b_, i);
      if (t.kind == TokenKind::Open) {
        if (is_opaque_group(b_, here.scope, i)) continue;
        bool brace = b_.delim(TokenIndex{i}) == Delim::Brace;
        // `f` may dangle after the push.
        stack.push_back(Frame{Scope{i + 1, t.a}, i + 1, brace, brace});
        continue;
      }
      if (t.kind != TokenKind::Ident || b_.is_raw(TokenIndex{i})) continue;
      std::string_view w = b_.text(TokenIndex{i});
      if (here.items) {
        if (w == "struct" || w == "enum" || w == "union") {
          find_adt(here.scope, i);
        } else if (w == "const") {
          find_value_item(here.scope, i, FragmentKind::ConstType, FragmentKind::ConstExpr);
        } else if (w == "static") {
          find_value_item(here.scope, i, FragmentKind::StaticType, FragmentKind::StaticExpr);
        } else if (w == "type") {
          find_alias(here.scope, i);
        }
      }
      if (here.items && w == "fn") find_fn(here.scope, i);
      if (here.statements && w == "let") find_let(here.scope, i);
    }
    std::stable_sort(out_.fragments.begin(), out_.fragments.end(),
                     [](const Fragment& x, const Fragment& y) { return x.range.begin < y.range.begin; });
    return std::move(out_);
  }

 private:
  void emit(FragmentKind k, uint32_t begin, uint32_t end) {
    if (holds_dollar(b_, begin, end)) {
      ++out_.skipped_metavar[static_cast<size_t>(k)];
      return;
    }
    out_.fragments.push_back(Fragment{k, TokenRange{TokenIndex{begin}, TokenIndex{end}}});
  }

  // `struct Name<..> where .. { .. }`, `struct Name(..) where ..;`,
  // `struct Name;`, and the same for `enum` and `union`.
  void find_adt(const Scope& s, uint32_t k) {
    auto start = item_start(b_, s, k);
    if (!start || !is_name(b_, s, k + 1)) return;
    uint32_t depth = 0;
    for (uint32_t j = k + 2; j < s.end; j = next_tree(b_, j)) {
      if (is_punct(b_, s, j, '<')) {
        ++depth;
      } else if (is_closing_angle(b_, s, j)) {
        if (depth == 0) return;
        --depth;
      } else if (depth == 0 && is_punct(b_, s, j, ';')) {
        emit(FragmentKind::DeriveInput, *start, j + 1);
        return;
      } else if (depth == 0 && is_open(b_, s, j, Delim::Brace)) {
        emit(FragmentKind::DeriveInput, *start, next_tree(b_, j));
        return;
      }
    }
  }

  // `const NAME: TYPE = EXPR;`, `static [mut] NAME: TYPE = EXPR;`. A `const fn`,
  // a `const` block, a declaration without a value and a static closure are no
  // such item.
  void find_value_item(const Scope& s, uint32_t k, FragmentKind type_kind, FragmentKind expr_kind) {
    if (!item_start(b_, s, k)) return;
    uint32_t j = k + 1;
    if (type_kind == FragmentKind::StaticType && is_word(b_, s, j, "mut")) ++j;
    if (!is_name(b_, s, j) || !is_type_colon(b_, s, j + 1)) return;
    uint32_t type_begin = j + 2;
    auto eq = type_stop(b_, s, type_begin, false);
    if (!eq || !is_punct(b_, s, *eq, '=')) return;
    auto semi = sibling_semi(b_, s, *eq + 1);
    if (!semi) return;
    emit(type_kind, type_begin, *eq);
    emit(expr_kind, *eq + 1, *semi);
  }

  // `type Alias<..> = TYPE [where ..];`. A where clause before the `=`, bounds
  // (`type Item: Clone;`) and declarations without a type are left alone.
  void find_alias(const Scope& s, uint32_t k) {
    if (!item_start(b_, s, k) || !is_name(b_, s, k + 1)) return;
    uint32_t j = k + 2;
    if (is_punct(b_, s, j, '<')) {
      auto after = skip_angles(b_, s, j);
      if (!after) return;
      j = *after;
    }
    if (!is_lone_eq(b_, s, j)) return;
    uint32_t type_begin = j + 1;
    auto stop = type_stop(b_, s, type_begin, true);
    if (!stop || is_punct(b_, s, *stop, '=')) return;
    if (is_word(b_, s, *stop, "where") && !sibling_semi(b_, s, *stop)) return;
    emit(FragmentKind::AliasType, type_begin, *stop);
  }

  // `let PAT [: TYPE] [= EXPR [else { .. }]];` at the start of a statement. The
  // `else` of a let-else follows a token that is no brace group, since the
  // initialiser may not end in `}`; an `else` after a brace group belongs to an
  // `if`.
  void find_let(const Scope& s, uint32_t k) {
    if (!at_boundary(b_, s, attrs_start(b_, s, k, false))) return;
    const uint32_t pat_begin = k + 1;
    std::optional<uint32_t> colon;
    std::optional<uint32_t> eq;
    std::optional<uint32_t> semi;
    for (uint32_t j = pat_begin; j < s.end; j = next_tree(b_, j)) {
      if (is_type_colon(b_, s, j)) {
        colon = j;
        break;
      }
      // `..=` in a range pattern is no initialiser.
      bool after_joint = j > s.begin && tok(b_, j - 1).kind == TokenKind::Punct && b_.joint(TokenIndex{j - 1});
      if (is_lone_eq(b_, s, j) && !after_joint) {
        eq = j;
        break;
      }
      if (is_punct(b_, s, j, ';')) {
        semi = j;
        break;
      }
    }
    uint32_t pat_end = colon ? *colon : eq ? *eq : semi ? *semi : s.end;
    if (pat_end == s.end) return;
    if (colon) {
      auto stop = type_stop(b_, s, *colon + 1, false);
      if (!stop) return;
      if (is_punct(b_, s, *stop, '=')) {
        eq = stop;
      } else {
        semi = stop;
      }
    }
    std::optional<uint32_t> else_at;
    if (eq) {
      for (uint32_t j = *eq + 1; j < s.end; j = next_tree(b_, j)) {
        if (is_punct(b_, s, j, ';')) {
          semi = j;
          break;
        }
        if (!else_at && is_word(b_, s, j, "else") && j > *eq + 1 && !is_open(b_, s, prev_tree(b_, j), Delim::Brace) &&
            is_open(b_, s, j + 1, Delim::Brace) && is_punct(b_, s, next_tree(b_, j + 1), ';')) {
          else_at = j;
        }
      }
      if (!semi) return;
    }
    emit(FragmentKind::LetPattern, pat_begin, pat_end);
    if (colon) emit(FragmentKind::LetType, *colon + 1, eq ? *eq : *semi);
    if (eq) emit(else_at ? FragmentKind::LetElseExpr : FragmentKind::LetExpr, *eq + 1, else_at ? *else_at : *semi);
  }

  // `fn name<..>(params) -> TYPE`: a named `fn` is always a function (a
  // pointer type has no name), so no look at what stands before it.
  void find_fn(const Scope& s, uint32_t k) {
    if (!is_name(b_, s, k + 1)) return;
    uint32_t j = k + 2;
    if (is_punct(b_, s, j, '<')) {
      auto after = skip_angles(b_, s, j);
      if (!after) return;
      j = *after;
    }
    if (!is_open(b_, s, j, Delim::Paren)) return;
    find_params(Scope{j + 1, tok(b_, j).a});
    j = next_tree(b_, j);
    if (!is_joint_punct(b_, s, j, '-') || !is_punct(b_, s, j + 1, '>')) return;
    // The return type ends at the where clause, the body or the `;`.
    uint32_t depth = 0;
    for (uint32_t r = j + 2; r < s.end; r = next_tree(b_, r)) {
      if (is_punct(b_, s, r, '<')) {
        ++depth;
      } else if (is_closing_angle(b_, s, r)) {
        if (depth == 0) return;
        --depth;
      } else if (depth == 0 &&
                 (is_word(b_, s, r, "where") || is_open(b_, s, r, Delim::Brace) || is_punct(b_, s, r, ';'))) {
        emit(FragmentKind::FnReturnType, j + 2, r);
        return;
      }
    }
  }

  // The parameters `[#[..]] PAT: TYPE` between commas outside angle brackets.
  // A `self` parameter gives its type only; a parameter without a `:` (a
  // trait method's anonymous one in edition 2015, `...`) is left alone.
  void find_params(const Scope& s) {
    uint32_t piece = s.begin;
    while (piece < s.end) {
      uint32_t j = attrs_end(s, piece);
      uint32_t first = j;
      std::optional<uint32_t> colon;
      bool self_param = false;
      uint32_t depth = 0;
      for (; j < s.end; j = next_tree(b_, j)) {
        if (is_punct(b_, s, j, '<')) {
          ++depth;
        } else if (is_closing_angle(b_, s, j) && depth > 0) {
          --depth;
        } else if (depth == 0 && is_punct(b_, s, j, ',')) {
          break;
        } else if (depth == 0 && !colon && is_type_colon(b_, s, j)) {
          colon = j;
        } else if (!colon && is_word(b_, s, j, "self")) {
          self_param = true;
        }
      }
      bool variadic = colon && is_punct(b_, s, *colon + 1, '.') && is_punct(b_, s, *colon + 2, '.');
      if (colon && !variadic && *colon + 1 < j) {
        if (!self_param && first < *colon) emit(FragmentKind::FnParamPattern, first, *colon);
        emit(FragmentKind::FnParamType, *colon + 1, j);
      }
      piece = j < s.end ? j + 1 : j;
    }
  }

  // The index after the outer attributes that start at j.
  uint32_t attrs_end(const Scope& s, uint32_t j) const {
    while (is_punct(b_, s, j, '#') && is_open(b_, s, j + 1, Delim::Bracket)) j = next_tree(b_, j + 1);
    return j;
  }

  const TokenBuffer& b_;
  Extraction out_;
};

}  // namespace

std::string_view kind_name(FragmentKind k) {
  static constexpr std::array<std::string_view, kFragmentKinds> kNames = {
      "derive",   "const-type", "const-expr",    "static-type",  "static-expr",   "alias-type",  "let-pat",
      "let-type", "let-expr",   "let-else-expr", "fn-param-pat", "fn-param-type", "fn-ret-type",
  };
  return kNames[static_cast<size_t>(k)];
}

FragmentParser parser_of(FragmentKind k) {
  switch (k) {
    case FragmentKind::DeriveInput:
      return FragmentParser::DeriveInput;
    case FragmentKind::ConstType:
    case FragmentKind::StaticType:
    case FragmentKind::AliasType:
    case FragmentKind::LetType:
    case FragmentKind::FnParamType:
    case FragmentKind::FnReturnType:
      return FragmentParser::Type;
    case FragmentKind::ConstExpr:
    case FragmentKind::StaticExpr:
    case FragmentKind::LetExpr:
    case FragmentKind::LetElseExpr:
      return FragmentParser::Expr;
    case FragmentKind::LetPattern:
    case FragmentKind::FnParamPattern:
      return FragmentParser::Pattern;
  }
  return FragmentParser::Expr;
}

Extraction extract_fragments(const TokenBuffer& buf) { return Extractor(buf).run(); }

TokenBuffer copy_range(const TokenBuffer& buf, TokenRange range) {
  TokenBuffer out;
  for (uint32_t i = range.begin.v; i < range.end.v; ++i) {
    const TokenIndex t{i};
    // Punctuation last in the range stands alone: nothing follows it here.
    if (buf[t].kind == TokenKind::Punct && i + 1 == range.end.v && buf.joint(t)) {
      out.push_punct(buf.punct(t), Spacing::Alone, buf[t].span);
    } else {
      out.push_copy(buf, t);
    }
  }
  return out;
}

}  // namespace lv::corpus
