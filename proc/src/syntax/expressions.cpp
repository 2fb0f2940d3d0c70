// Expressions, read the way the compiler reads them, to find where one ends.
//
// Nothing here builds a tree: an expression is the token range it covers. What
// decides that range is the compiler's grammar, so the structure below follows
// it closely:
//   - binary operators by precedence climbing (assignment lowest and right
//     associative, ranges non-associative, comparisons that refuse to chain,
//     casts that take a type);
//   - prefix operators, then a primary, then postfix operators (`?`, `.await`,
//     fields, method calls, calls, indexing);
//   - restrictions passed down from the context: no struct literal in the head
//     of `if`/`while`/`match`/`for`, `let` only in conditions.
//
// Long inputs are no problem for the stack: operator chains run on an explicit
// stack of frames (one frame per pending right operand), prefix and postfix
// chains and `else if` chains are loops. Only real nesting recurses (groups,
// closures, jumps with a value, block heads), and a DepthGuard bounds it.
#include "syntax/expressions.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/attributes.h"
#include "syntax/ident.h"
#include "syntax/keywords.h"
#include "syntax/operators.h"
#include "syntax/paths.h"
#include "syntax/patterns.h"
#include "syntax/types.h"

namespace lv::syntax {

using host::Delim;
using host::Token;
using host::TokenKind;

namespace {

// What the context forbids or allows at the top of an expression.
struct Restrictions {
  // `path {` is no struct literal: the `{` opens the body of `if`, `while`,
  // `match` or `for`.
  bool no_struct = false;
  // `let PAT = EXPR` may stand as an operand: the condition of `if` or `while`.
  bool allow_let = false;
};

// An expression where any expression may stand: arguments, elements, values.
constexpr Restrictions kAnywhere{};
// The head of `match` or `for`, and the scrutinee of a condition's `let`.
constexpr Restrictions kHead{.no_struct = true, .allow_let = false};
// The condition of `if` or `while`.
constexpr Restrictions kCondition{.no_struct = true, .allow_let = true};

// Binding strength of binary operators, loosest first. An operand parsed with
// minimum strength m takes every operator of strength m or more.
enum Prec : uint8_t {
  kPrecAny = 0,
  kPrecAssign = 1,   // `=` `+=` ... right associative
  kPrecRange = 2,    // `..` `..=`, non-associative
  kPrecOr = 3,       // `||`
  kPrecAnd = 4,      // `&&`
  kPrecCompare = 5,  // `==` `!=` `<` `>` `<=` `>=`, refuse to chain
  kPrecBitOr = 6,    // `|`
  kPrecBitXor = 7,   // `^`
  kPrecBitAnd = 8,   // `&`
  kPrecShift = 9,    // `<<` `>>`
  kPrecAdd = 10,     // `+` `-`
  kPrecMul = 11,     // `*` `/` `%`
  kPrecCast = 12,    // `as`
};

enum class OpKind : uint8_t { None, Plain, Assign, Compare, Range, InclusiveRange, Ellipsis, Cast };

struct BinOp {
  OpKind kind = OpKind::None;
  uint8_t prec = 0;
  std::string_view text;  // the operator's characters (`as` for a cast)
};

// A range operator at the cursor, as the start of an operand or after one.
enum class RangeOp : uint8_t { None, Exclusive, Inclusive, Ellipsis };

// How a frame of the operator stack sits in its parent.
enum class Role : uint8_t {
  Top,             // the whole expression
  Right,           // the right operand of a binary operator
  RangeEnd,        // the end of `a..b`: the parent's operator loop ends with it
  PrefixRangeEnd,  // the end of `..b` at the start of the parent: the parent ends
  PrefixedEnd,     // the end of `&..b` or `-..b`: a prefix operator applies to the
                   // range, and the parent goes on after it
};

struct Frame {
  uint8_t min_prec = kPrecAny;
  Role role = Role::Top;
  // Right: the operator that made this frame is a comparison.
  bool op_is_compare = false;
  // The operand left of the next operator is itself a comparison.
  bool lhs_is_compare = false;
};

}  // namespace

static Status parse_assoc(Cursor& c, uint8_t min_prec, Restrictions r);
static Status parse_primary(Cursor& c, Restrictions r);

// ---------------------------------------------------------------------------
// Token classes

static bool next_tree_is_ident(const Cursor& c, std::string_view text) {
  const Token* t = c.peek_tree(1);
  if (t == nullptr || t->kind != TokenKind::Ident || t->flags != 0) return false;
  return c.buf->text(c.tree_index(1)) == text;
}

static RangeOp peek_range(const Cursor& c) {
  std::string_view op = peek_operator(c);
  if (op == "..") return RangeOp::Exclusive;
  if (op == "..=") return RangeOp::Inclusive;
  if (op == "...") return RangeOp::Ellipsis;
  return RangeOp::None;
}

namespace {

// How an identifier starts an operand.
enum class Word : uint8_t {
  Plain,        // a path
  Underscore,   // `_`
  Literal,      // `true`, `false`
  PathKeyword,  // `self`, `Self`, `super`, `crate`
  If,
  Match,
  While,
  For,
  Loop,
  Unsafe,
  Const,
  Async,
  Move,
  Return,
  Yield,
  Break,
  Continue,
  Let,
  // Keywords the compiler lets begin an expression only to reject it there
  // (`box`, `do`, `try`, `static`): no value an optional operand starts with.
  Reserved,
  Keyword,  // any other keyword: starts nothing
};

struct WordEntry {
  std::string_view text;
  Word word;
};

}  // namespace

// The keywords with a class of their own; every other strict or reserved
// keyword is Word::Keyword.
static constexpr WordEntry kWordClasses[] = {
    {"Self", Word::PathKeyword},
    {"self", Word::PathKeyword},
    {"super", Word::PathKeyword},
    {"crate", Word::PathKeyword},
    {"true", Word::Literal},
    {"false", Word::Literal},
    {"if", Word::If},
    {"match", Word::Match},
    {"while", Word::While},
    {"for", Word::For},
    {"loop", Word::Loop},
    {"unsafe", Word::Unsafe},
    {"const", Word::Const},
    {"async", Word::Async},
    {"move", Word::Move},
    {"return", Word::Return},
    {"yield", Word::Yield},
    {"break", Word::Break},
    {"continue", Word::Continue},
    {"let", Word::Let},
    {"box", Word::Reserved},
    {"do", Word::Reserved},
    {"try", Word::Reserved},
    {"static", Word::Reserved},
};

static constexpr bool is_non_identifier(std::string_view w) {
  for (const KeywordEntry& k : kRustKeywords) {
    if (k.text == w) return never_an_identifier(k);
  }
  return false;
}

static_assert(
    [] {
      for (const WordEntry& e : kWordClasses) {
        if (!is_non_identifier(e.text)) return false;
      }
      return true;
    }(),
    "every word of kWordClasses is a strict or reserved keyword");

static constexpr Word class_of(std::string_view w) {
  for (const WordEntry& e : kWordClasses) {
    if (e.text == w) return e.word;
  }
  return Word::Keyword;
}

// Every strict and reserved keyword (keywords.h, the words is_keyword knows)
// and `_`, in the table's order, which is by first character: a lookup then
// compares a handful of entries.
static constexpr std::array<WordEntry, kNonIdentifierCount + 1> kWords = [] {
  std::array<WordEntry, kNonIdentifierCount + 1> words{};
  size_t n = 0;
  bool underscore = false;
  for (const KeywordEntry& k : kRustKeywords) {
    if (!never_an_identifier(k)) continue;
    if (!underscore && k.text > std::string_view("_")) {
      words[n++] = WordEntry{"_", Word::Underscore};
      underscore = true;
    }
    words[n++] = WordEntry{k.text, class_of(k.text)};
  }
  return words;
}();

static_assert(
    [] {
      for (size_t k = 0; k < std::size(kWords); ++k) {
        if (kWords[k].text.empty() || (k > 0 && kWords[k - 1].text[0] > kWords[k].text[0])) return false;
      }
      return true;
    }(),
    "kWords is ordered by first character and full");

// kWords[kWordStart[ch]] up to kWordStart[ch + 1] begin with the character ch.
static constexpr std::array<uint8_t, 129> kWordStart = [] {
  std::array<uint8_t, 129> start{};
  size_t k = 0;
  for (size_t ch = 0; ch < 128; ++ch) {
    while (k < std::size(kWords) && static_cast<unsigned char>(kWords[k].text[0]) < ch) ++k;
    start[ch] = static_cast<uint8_t>(k);
  }
  start[128] = static_cast<uint8_t>(std::size(kWords));
  return start;
}();

static Word classify_word(const Cursor& c) {
  if (c.buf->is_raw(c.index())) return Word::Plain;
  std::string_view text = c.text();
  auto first = static_cast<unsigned char>(text[0]);
  if (first >= 128) return Word::Plain;
  for (size_t k = kWordStart[first]; k < kWordStart[first + 1]; ++k) {
    std::string_view w = kWords[k].text;
    // Short words: a plain loop beats a call to memcmp.
    if (w.size() != text.size()) continue;
    size_t i = 1;
    while (i < w.size() && w[i] == text[i]) ++i;
    if (i == w.size()) return kWords[k].word;
  }
  return Word::Plain;
}

bool can_begin_expr(const Cursor& c) {
  if (c.at_end()) return false;
  const Token& t = c.peek();
  switch (t.kind) {
    case TokenKind::Literal:
    case TokenKind::Open:
      return true;
    case TokenKind::Ident: {
      // `_` is a reserved identifier: it stands for a value only where an
      // operand is required, never as an optional one.
      Word w = classify_word(c);
      return w != Word::Underscore && w != Word::Keyword;
    }
    case TokenKind::Punct: {
      if (c.is_lifetime()) return true;
      std::string_view op = peek_operator(c);
      return op == "!" || op == "-" || op == "*" || op == "|" || op == "||" || op == "&" || op == "&&" || op == ".." ||
             op == "..." || op == "..=" || op == "<" || op == "<<" || op == "::" || op == "#";
    }
    case TokenKind::Close:
      return false;
  }
  return false;
}

// The binary operator at the cursor, or kind None for a token that cannot
// continue an expression (`,`, `;`, `:`, `=>`, `->`, `<-`, `)`, an identifier
// other than `as`, ...).
static BinOp peek_binop(const Cursor& c) {
  if (c.is_ident("as")) return BinOp{OpKind::Cast, kPrecCast, "as"};
  std::string_view op = peek_operator(c);
  if (op.empty()) return BinOp{};
  auto plain = [&](uint8_t prec) { return BinOp{OpKind::Plain, prec, op}; };
  auto assign = [&] { return BinOp{OpKind::Assign, kPrecAssign, op}; };
  auto compare = [&] { return BinOp{OpKind::Compare, kPrecCompare, op}; };
  bool eq_suffix = op.size() > 1 && op.back() == '=';
  switch (op[0]) {
    case '=':
      if (op == "=") return assign();
      if (op == "==") return compare();
      return BinOp{};  // `=>`
    case '+':
    case '-':
      if (eq_suffix) return assign();
      return op.size() == 1 ? plain(kPrecAdd) : BinOp{};  // `->`
    case '*':
    case '/':
    case '%':
      return eq_suffix ? assign() : plain(kPrecMul);
    case '^':
      return eq_suffix ? assign() : plain(kPrecBitXor);
    case '&':
      if (op == "&&") return plain(kPrecAnd);
      return eq_suffix ? assign() : plain(kPrecBitAnd);
    case '|':
      if (op == "||") return plain(kPrecOr);
      return eq_suffix ? assign() : plain(kPrecBitOr);
    case '!':
      return op == "!=" ? compare() : BinOp{};
    case '<':
    case '>':
      if (op.size() == 1 || op == "<=" || op == ">=") return compare();
      if (op == "<<" || op == ">>") return plain(kPrecShift);
      if (op == "<<=" || op == ">>=") return assign();
      return BinOp{};  // `<-`
    case '.':
      if (op == "..") return BinOp{OpKind::Range, kPrecRange, op};
      if (op == "..=") return BinOp{OpKind::InclusiveRange, kPrecRange, op};
      if (op == "...") return BinOp{OpKind::Ellipsis, kPrecRange, op};
      return BinOp{};
    default:
      return BinOp{};
  }
  return BinOp{};
}

// Whether the end of a range can start here: `a..b` versus `a..` followed by
// something else. A `{` starts no end where struct literals are off, so
// `for i in 0.. {}` ranges over `0..`.
static bool can_begin_range_end(const Cursor& c, Restrictions r) {
  if (!can_begin_expr(c)) return false;
  return !(r.no_struct && c.is_group(Delim::Brace));
}

static Error ellipsis_error(const Cursor& c) {
  return error_at(c, "unexpected token `...`: use `..` for an exclusive range or `..=` for an inclusive one");
}

static Error open_inclusive_error(const Cursor& op) {
  return error_at(op, "inclusive range with no end: `..=` needs an end");
}

// A block `{ ... }` where the grammar requires one; its contents are the
// compiler's.
static Status expect_block(Cursor& c) {
  if (!c.is_group(Delim::Brace)) return c.error("expected `{`");
  c.advance();
  return Ok{};
}

// ---------------------------------------------------------------------------
// Groups

// Comma-separated expressions filling a group, a trailing comma allowed:
// arguments, tuple elements, array elements.
//   f(^a, b + 1, c,)
static Status parse_expr_list(Cursor in, Restrictions r) {
  while (!in.at_end()) {
    LV_CHECK(parse_assoc(in, kPrecAny, r));
    if (in.at_end()) break;
    if (!in.is_punct(',')) return in.expected_punct(",");
    in.advance();
  }
  return Ok{};
}

// `(...)`: unit, parenthesised expression or tuple. Struct literals are allowed
// again inside; a `let` of a condition stays allowed, as the compiler parses
// it there before rejecting it.
static Status parse_paren(Cursor& c, Restrictions r) {
  LV_CHECK(parse_expr_list(c.enter_group(), Restrictions{.no_struct = false, .allow_let = r.allow_let}));
  c.advance();
  return Ok{};
}

// `[a, b, c]` or `[value; count]`.
static Status parse_array(Cursor& c) {
  Cursor in = c.enter_group();
  if (!in.at_end()) {
    LV_CHECK(parse_assoc(in, kPrecAny, kAnywhere));
    if (in.is_punct(';')) {
      in.advance();
      LV_CHECK(parse_assoc(in, kPrecAny, kAnywhere));
      LV_CHECK(in.expect_end());
    } else if (!in.at_end()) {
      if (!in.is_punct(',')) return in.expected_punct(",");
      in.advance();
      LV_CHECK(parse_expr_list(in, kAnywhere));
    }
  }
  c.advance();
  return Ok{};
}

// ---------------------------------------------------------------------------
// Closures

// Closure parameters between `|` and `|`: patterns without top-level `|`, each
// with an optional `: Type`, a trailing comma allowed. The cursor is after the
// opening `|`; a closing `|` glued to another (`|x||y| ..`) is taken alone.
//   |^a, (b, c): (u8, u8), mut d| ...
static Status parse_closure_params(Cursor& c) {
  for (;;) {
    if (c.is_punct('|')) {
      c.advance_chars(1);
      return Ok{};
    }
    LV_CHECK(parse_outer_attributes(c));
    LV_CHECK(parse_pattern_no_top_alt(c));
    if (peek_operator(c) == ":") {
      c.advance_chars(1);
      LV_CHECK(parse_type(c));
    }
    if (c.is_punct(',')) {
      c.advance_chars(1);
      continue;
    }
    if (c.is_punct('|')) continue;
    return c.error("expected `,` or `|` after a closure parameter");
  }
}

// A closure from its parameter list on (`move` and `async` taken by the
// caller). With `-> T` the body must be a block; without, it is a whole
// expression under the same struct-literal restriction.
//   ^|a, b: u8| a + b     ^|| -> u8 { 1 }     move ^|x| x
static Status parse_closure(Cursor& c, Restrictions r) {
  if (peek_operator(c) == "||") {
    c.advance_chars(2);
  } else if (c.is_punct('|')) {
    c.advance_chars(1);
    LV_CHECK(parse_closure_params(c));
  } else {
    return c.error("expected a closure parameter list `|...|`");
  }
  if (peek_operator(c) == "->") {
    c.advance_chars(2);
    LV_CHECK(parse_type(c));
    if (!c.is_group(Delim::Brace)) return c.error("expected `{`: a closure with a return type needs a block body");
    c.advance();
    return Ok{};
  }
  return parse_assoc(c, kPrecAny, Restrictions{.no_struct = r.no_struct, .allow_let = false});
}

static bool at_closure_start(const Cursor& c) {
  std::string_view op = peek_operator(c);
  return op == "|" || op == "||";
}

// ---------------------------------------------------------------------------
// Keyword expressions

// `if COND {} else if COND {} else {}`; the `else if` chain is a loop.
//   ^if let Some(x) = a && b {} else {}
static Status parse_if(Cursor& c) {
  for (;;) {
    c.advance();
    LV_CHECK(parse_assoc(c, kPrecAny, kCondition));
    LV_CHECK(expect_block(c));
    if (!c.is_ident("else")) return Ok{};
    c.advance();
    if (c.is_ident("if")) continue;
    if (c.is_group(Delim::Brace)) {
      c.advance();
      return Ok{};
    }
    return c.error("expected `{` or `if` after `else`");
  }
}

// `while COND {}`.
static Status parse_while(Cursor& c) {
  c.advance();
  LV_CHECK(parse_assoc(c, kPrecAny, kCondition));
  return expect_block(c);
}

// `for PAT in EXPR {}`.
static Status parse_for(Cursor& c) {
  c.advance();
  LV_CHECK(parse_pattern(c));
  if (!c.is_ident("in")) return c.error("expected `in`");
  c.advance();
  LV_CHECK(parse_assoc(c, kPrecAny, kHead));
  return expect_block(c);
}

// `match EXPR { ... }`; the arms are the compiler's.
static Status parse_match(Cursor& c) {
  c.advance();
  LV_CHECK(parse_assoc(c, kPrecAny, kHead));
  return expect_block(c);
}

// `'a: loop {}`, `'a: while ..`, `'a: for ..`, `'a: {}`. The cursor is at the
// label.
static Status parse_labelled(Cursor& c) {
  c.advance_chars(2);
  if (peek_operator(c) != ":") return c.error("expected `:` after a label");
  c.advance_chars(1);
  if (c.is_ident("loop")) {
    c.advance();
    return expect_block(c);
  }
  if (c.is_ident("while")) return parse_while(c);
  if (c.is_ident("for")) return parse_for(c);
  if (c.is_group(Delim::Brace)) {
    c.advance();
    return Ok{};
  }
  return c.error("expected `while`, `for`, `loop` or `{` after a label");
}

static bool at_label_colon(const Cursor& c) {
  if (!c.is_lifetime()) return false;
  Cursor after = c;
  after.advance_chars(2);
  return peek_operator(after) == ":";
}

// `return`, `yield` and `break` take a value when one can start; the value is a
// whole expression, struct literals allowed (the compiler parses it so). For
// `break` a `{` under the no-struct rule is the enclosing body, not a value.
enum class Jump : uint8_t { Break, ReturnOrYield };

static Status parse_jump_value(Cursor& c, Restrictions r, Jump jump) {
  if (!can_begin_expr(c)) return Ok{};
  if (jump == Jump::Break && r.no_struct && c.is_group(Delim::Brace)) return Ok{};
  return parse_assoc(c, kPrecAny, kAnywhere);
}

// `break`, `break 'a`, `break value`, `break 'a value`.
static Status parse_break(Cursor& c, Restrictions r) {
  c.advance();
  if (c.is_lifetime()) {
    // `break 'a: loop {}`: the compiler reads a labelled loop as the value and
    // refuses it unless parenthesised.
    if (at_label_colon(c)) {
      return error_at(c,
                      "parentheses are required around this expression to avoid confusion with a labeled break "
                      "expression");
    }
    c.advance_chars(2);
  }
  return parse_jump_value(c, r, Jump::Break);
}

// `let PAT = EXPR` inside a condition. The scrutinee stops before `&&` and
// `||`, so `let Some(x) = a && b` chains.
static Status parse_let(Cursor& c, Restrictions r) {
  if (!r.allow_let) return c.error("expected an expression, found `let` statement");
  c.advance();
  LV_CHECK(parse_pattern(c));
  if (peek_operator(c) != "=") return c.expected_punct("=");
  c.advance_chars(1);
  return parse_assoc(c, kPrecAnd + 1, kHead);
}

// `async {}`, `async move {}`, `async |x| ..`, `async move |x| ..`.
static Status parse_async(Cursor& c, Restrictions r) {
  c.advance();
  if (c.is_ident("move")) c.advance();
  if (c.is_group(Delim::Brace)) {
    c.advance();
    return Ok{};
  }
  if (at_closure_start(c)) return parse_closure(c, r);
  return c.error("expected a block or a closure after `async`");
}

// ---------------------------------------------------------------------------
// Paths, macro calls and struct literals

// In a head where struct literals are off, a brace group that cannot be a
// block (`{ a, ..`, `{ a: 1 ..`, `{ a: b, ..`) means the user wrote a struct
// literal there; the compiler rejects it, and so do we, pointing at it.
static bool certainly_not_a_block(const Cursor& c) {
  Cursor in = c.enter_group();
  if (!in.is_ident()) return false;
  in.advance();
  if (in.is_punct(',')) return true;
  if (peek_operator(in) != ":") return false;
  in.advance_chars(1);
  if (in.is_literal()) return true;
  const Token* after = in.peek_tree(1);
  return after != nullptr && after->kind == TokenKind::Punct && static_cast<char>(after->a) == ',';
}

// A path expression and what may follow its path: `!` and a group (a macro
// call), or a brace group (a struct literal, unless restricted).
//   ^Vec::<u8>::new     ^vec![1, 2]     ^S::<T> { a, ..base }     ^<T as Tr>::f
static Status parse_path_expr(Cursor& c, Restrictions r) {
  Cursor start = c;
  LV_CHECK(parse_path(c, PathStyle::Expr));
  if (peek_operator(c) == "!") {
    c.advance_chars(1);
    if (!c.is_group(Delim::Paren) && !c.is_group(Delim::Bracket) && !c.is_group(Delim::Brace)) {
      return c.error("expected `(`, `[` or `{` after `!` of a macro invocation");
    }
    c.advance();
    return Ok{};
  }
  if (c.is_group(Delim::Brace)) {
    if (!r.no_struct) {
      c.advance();
      return Ok{};
    }
    if (certainly_not_a_block(c)) {
      return Error{"struct literals are not allowed here: put the struct literal in parentheses", start.span(),
                   c.span()};
    }
  }
  return Ok{};
}

// ---------------------------------------------------------------------------
// Primary expressions

// One primary expression: a literal, path, group, block, closure or keyword
// expression. Postfix operators are the caller's.
static Status parse_primary(Cursor& c, Restrictions r) {
  if (c.at_end()) return c.error("expected an expression");
  const Token& t = c.peek();
  switch (t.kind) {
    case TokenKind::Literal:
      c.advance();
      return Ok{};
    case TokenKind::Open:
      switch (c.buf->delim(c.index())) {
        case Delim::None:
          // A fragment passed through `macro_rules!` (`$e:expr`, `$p:path`):
          // one operand. A path fragment may head a struct literal.
          c.advance();
          if (!r.no_struct && c.is_group(Delim::Brace)) c.advance();
          return Ok{};
        case Delim::Paren:
          return parse_paren(c, r);
        case Delim::Bracket:
          return parse_array(c);
        case Delim::Brace:
          c.advance();
          return Ok{};
      }
      return c.error("expected an expression");
    case TokenKind::Punct: {
      if (c.is_lifetime()) {
        if (at_label_colon(c)) return parse_labelled(c);
        return c.error("expected an expression");
      }
      std::string_view op = peek_operator(c);
      if (op == "|" || op == "||") return parse_closure(c, r);
      if (op == "<" || op == "<<" || op == "::") return parse_path_expr(c, r);
      if (op == "...") return ellipsis_error(c);
      return c.error("expected an expression");
    }
    case TokenKind::Close:
      return c.error("expected an expression");
    case TokenKind::Ident:
      break;
  }
  switch (classify_word(c)) {
    case Word::Plain:
    case Word::PathKeyword:
      return parse_path_expr(c, r);
    case Word::Underscore:
    case Word::Literal:
      c.advance();
      return Ok{};
    case Word::If:
      return parse_if(c);
    case Word::Match:
      return parse_match(c);
    case Word::While:
      return parse_while(c);
    case Word::For:
      return parse_for(c);
    case Word::Loop:
    case Word::Unsafe:
    case Word::Const:
      c.advance();
      return expect_block(c);
    case Word::Async:
      return parse_async(c, r);
    case Word::Move:
      c.advance();
      if (!at_closure_start(c)) return c.error("expected a closure after `move`");
      return parse_closure(c, r);
    case Word::Return:
    case Word::Yield:
      c.advance();
      return parse_jump_value(c, r, Jump::ReturnOrYield);
    case Word::Break:
      return parse_break(c, r);
    case Word::Continue:
      c.advance();
      if (c.is_lifetime()) c.advance_chars(2);
      return Ok{};
    case Word::Let:
      return parse_let(c, r);
    case Word::Reserved:
    case Word::Keyword:
      break;
  }
  return c.error("expected an expression");
}

// ---------------------------------------------------------------------------
// Postfix operators

// True for a tuple index as the lexer hands it over: `0`, or `0.1` after
// `a.` (the lexer reads `a.0.1` as `a`, `.`, `0.1`).
static bool is_tuple_index(std::string_view text) {
  size_t i = 0;
  auto digits = [&] {
    size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i > from;
  };
  if (!digits()) return false;
  if (i == text.size()) return true;
  if (text[i] != '.') return false;
  ++i;
  return digits() && i == text.size();
}

// After the `.` of a postfix: `.await`, `.field`, `.0`, `.0.1`, `.method(..)`,
// `.method::<T>(..)`.
static Status parse_dot_suffix(Cursor& c) {
  if (c.is_ident("await")) {
    c.advance();
    return Ok{};
  }
  if (c.is_literal()) {
    if (!is_tuple_index(c.text())) return c.error("expected a field name or a tuple index");
    c.advance();
    return Ok{};
  }
  if (!c.is_ident()) return c.error("expected a field name, a method or `await` after `.`");
  Word w = classify_word(c);
  if (w == Word::Underscore) return c.error("expected a field name, a method or `await` after `.`");
  if (w != Word::Plain) return c.error("expected identifier, found keyword `" + std::string(c.text()) + "`");
  c.advance();
  if (peek_operator(c) == "::") {
    c.advance_chars(2);
    LV_CHECK(parse_generic_args(c));
    if (!c.is_group(Delim::Paren)) return c.error("expected `(`: field expressions cannot have generic arguments");
  }
  if (c.is_group(Delim::Paren)) {
    LV_CHECK(parse_expr_list(c.enter_group(), kAnywhere));
    c.advance();
  }
  return Ok{};
}

// A primary followed by its postfix operators, in a loop.
//   ^a.b::<u8>(x)?.await?[0].1
static Status parse_postfix(Cursor& c, Restrictions r) {
  LV_CHECK(parse_primary(c, r));
  for (;;) {
    std::string_view op = peek_operator(c);
    if (op == "?") {
      c.advance_chars(1);
    } else if (op == ".") {
      c.advance_chars(1);
      LV_CHECK(parse_dot_suffix(c));
    } else if (c.is_group(Delim::Paren)) {
      LV_CHECK(parse_expr_list(c.enter_group(), kAnywhere));
      c.advance();
    } else if (c.is_group(Delim::Bracket)) {
      Cursor in = c.enter_group();
      LV_CHECK(parse_assoc(in, kPrecAny, kAnywhere));
      LV_CHECK(in.expect_end());
      c.advance();
    } else {
      return Ok{};
    }
  }
}

// ---------------------------------------------------------------------------
// Prefix operators

// Prefix operators (`-`, `!`, `*`, `&`, `&&`, `&mut`, `&raw const`, `&raw
// mut`) and outer attributes, in a loop, then the postfix expression they
// apply to. A prefix operator may apply to a range instead (`&..b`, `-..`, as
// the compiler reads them): then the cursor stops at the range operator,
// which is returned.
static Result<RangeOp> parse_unary(Cursor& c, Restrictions r) {
  bool prefixed = false;
  for (;;) {
    if (c.is_punct('#')) {
      LV_CHECK(parse_outer_attributes(c));
      if (peek_range(c) != RangeOp::None) {
        return error_at(c, "attributes are not allowed on range expressions starting with `..`");
      }
      continue;
    }
    std::string_view op = peek_operator(c);
    if (op == "-" || op == "!" || op == "*") {
      c.advance_chars(1);
      prefixed = true;
      continue;
    }
    if (op == "&" || op == "&&") {
      advance_operator(c, op);
      prefixed = true;
      if (c.is_ident("mut")) {
        c.advance();
      } else if (c.is_ident("raw") && (next_tree_is_ident(c, "const") || next_tree_is_ident(c, "mut"))) {
        c.advance();
        c.advance();
      }
      continue;
    }
    break;
  }
  if (prefixed) {
    RangeOp range = peek_range(c);
    if (range != RangeOp::None) return range;
  }
  LV_CHECK(parse_postfix(c, r));
  return RangeOp::None;
}

// ---------------------------------------------------------------------------
// Casts

// After a failed or unfinished cast type: was `<` read as the start of generic
// arguments of a plain path type (`x as usize < y`)? The compiler refuses
// that comparison; name it the way it does.
static std::optional<Error> cast_generic_misread(Cursor scan, const Cursor* stop_required_at) {
  std::string path;
  if (peek_operator(scan) == "::") {
    path += "::";
    scan.advance_chars(2);
  }
  for (;;) {
    // Path segments only: `_` is the inferred type, which takes no arguments.
    if (!scan.is_ident()) return std::nullopt;
    Word w = classify_word(scan);
    if (w != Word::Plain && w != Word::PathKeyword) return std::nullopt;
    path += scan.text();
    scan.advance();
    if (peek_operator(scan) != "::") break;
    Cursor after = scan;
    after.advance_chars(2);
    if (!after.is_ident()) break;
    path += "::";
    scan = after;
  }
  if (stop_required_at != nullptr && scan.pos != stop_required_at->pos) return std::nullopt;
  std::string_view op = peek_operator(scan);
  if (op == "<") {
    return error_at(scan, "`<` is interpreted as a start of generic arguments for `" + path +
                              "`, not a comparison: put the cast in parentheses");
  }
  if (op == "<<") {
    return error_at(scan, "`<<` is interpreted as a start of generic arguments for `" + path +
                              "`, not a shift: put the cast in parentheses");
  }
  return std::nullopt;
}

// A postfix operator right after a cast type binds to the type's expression in
// no way the user meant; the compiler refuses it.
static Status check_after_cast(const Cursor& c) {
  std::string_view op = peek_operator(c);
  const char* what = nullptr;
  if (op == "?") {
    what = "`?`";
  } else if (op == ".") {
    Cursor after = c;
    after.advance_chars(1);
    if (after.is_ident("await")) {
      what = "`.await`";
    } else {
      if (!after.at_end()) after.advance();
      bool call = after.is_group(Delim::Paren) || peek_operator(after) == "::";
      what = call ? "a method call" : "a field access";
    }
  } else if (c.is_group(Delim::Bracket)) {
    what = "indexing";
  } else if (c.is_group(Delim::Paren)) {
    what = "a function call";
  }
  if (what == nullptr) return Ok{};
  return error_at(c, std::string("cast cannot be followed by ") + what + ": put the cast in parentheses");
}

// `as T` (the cursor after `as`): the type stops before `+`.
static Status parse_cast_type(Cursor& c) {
  Cursor start = c;
  auto ty = parse_type_no_plus(c);
  if (!ty) {
    if (auto misread = cast_generic_misread(start, nullptr)) return *misread;
    return std::move(ty).error();
  }
  if (auto misread = cast_generic_misread(start, &c)) return *misread;
  return check_after_cast(c);
}

// ---------------------------------------------------------------------------
// Binary operators

// An expression whose operators all bind at least `min_prec`. Precedence
// climbing on an explicit stack: each pending right operand is a frame, so a
// chain of a million operators costs no stack depth.
static Status parse_assoc(Cursor& c, uint8_t min_prec, Restrictions r) {
  DepthGuard guard(c);
  if (!guard.ok()) return host::too_deep(c);
  std::vector<Frame> parents;
  Frame cur{min_prec, Role::Top, false, false};
  enum class Step : uint8_t { Operand, Operators, Finish };
  Step step = Step::Operand;
  for (;;) {
    switch (step) {
      case Step::Operand: {
        // A range without a start (`..`, `..b`, `..=b`) is the whole frame;
        // one under a prefix operator (`&..b`) is an operand like any other.
        Role end_role = Role::PrefixRangeEnd;
        RangeOp range = peek_range(c);
        if (range == RangeOp::None) {
          LV_TRY(RangeOp borrowed, parse_unary(c, r));
          range = borrowed;
          end_role = Role::PrefixedEnd;
          cur.lhs_is_compare = false;
        }
        if (range == RangeOp::None) {
          step = Step::Operators;
          break;
        }
        if (range == RangeOp::Ellipsis) return ellipsis_error(c);
        Cursor op_at = c;
        advance_operator(c, peek_operator(c));
        if (can_begin_range_end(c, r)) {
          parents.push_back(cur);
          cur = Frame{kPrecRange + 1, end_role, false, false};
          step = Step::Operand;
        } else if (range == RangeOp::Inclusive) {
          return open_inclusive_error(op_at);
        } else {
          step = end_role == Role::PrefixedEnd ? Step::Operators : Step::Finish;
        }
        break;
      }
      case Step::Operators: {
        BinOp op = peek_binop(c);
        if (op.kind == OpKind::None || op.prec < cur.min_prec) {
          step = Step::Finish;
          break;
        }
        if (op.kind == OpKind::Compare && cur.lhs_is_compare) {
          return error_at(c, "comparison operators cannot be chained: use `&&` or parentheses");
        }
        if (op.kind == OpKind::Ellipsis) return ellipsis_error(c);
        if (op.kind == OpKind::Cast) {
          c.advance();
          LV_CHECK(parse_cast_type(c));
          cur.lhs_is_compare = false;
          break;
        }
        Cursor op_at = c;
        advance_operator(c, op.text);
        if (op.kind == OpKind::Range || op.kind == OpKind::InclusiveRange) {
          // Ranges do not chain: after `a..b` this level takes no operator.
          if (can_begin_range_end(c, r)) {
            parents.push_back(cur);
            cur = Frame{kPrecRange + 1, Role::RangeEnd, false, false};
            step = Step::Operand;
          } else if (op.kind == OpKind::InclusiveRange) {
            return open_inclusive_error(op_at);
          } else {
            step = Step::Finish;
          }
          break;
        }
        // Left-associative operators bind their right operand tighter; the
        // right-associative assignment lets it hold another assignment.
        uint8_t rhs_min = op.kind == OpKind::Assign ? op.prec : static_cast<uint8_t>(op.prec + 1);
        parents.push_back(cur);
        cur = Frame{rhs_min, Role::Right, op.kind == OpKind::Compare, false};
        step = Step::Operand;
        break;
      }
      case Step::Finish: {
        if (parents.empty()) return Ok{};
        Frame child = cur;
        cur = parents.back();
        parents.pop_back();
        switch (child.role) {
          case Role::Right:
            cur.lhs_is_compare = child.op_is_compare;
            step = Step::Operators;
            break;
          case Role::PrefixedEnd:
            cur.lhs_is_compare = false;
            step = Step::Operators;
            break;
          case Role::RangeEnd:
          case Role::PrefixRangeEnd:
          case Role::Top:
            step = Step::Finish;
            break;
        }
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Entry points

Result<Expr> parse_expr(Cursor& c) {
  TokenIndex begin = c.index();
  LV_CHECK(parse_assoc(c, kPrecAny, kAnywhere));
  return Expr{range_from(begin, c)};
}

Result<Expr> parse_expr_no_struct(Cursor& c) {
  TokenIndex begin = c.index();
  LV_CHECK(parse_assoc(c, kPrecAny, kHead));
  return Expr{range_from(begin, c)};
}

void render_expr(TokenWriter& out, const TokenBuffer& buf, const Expr& e) { out.copy_range(buf, e.range); }

}  // namespace lv::syntax
