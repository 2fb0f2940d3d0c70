/*
 * Runs one of four syntax parsers over a whole token buffer and judges the outcome. A parse passes
 * when it gives no error, leaves no token unread, covers the full range where its value has one,
 * and agrees with a second, much simpler reading of the same tokens. That second reading exists
 * for derive inputs and types; it scans punctuation and groups directly and shares no logic with
 * the parsers. A failure comes back as a message with the span to show it at.
 */
#include "check.h"

#include <algorithm>

#include "host/cursor.h"
#include "syntax/derive_input.h"
#include "syntax/expressions.h"
#include "syntax/patterns.h"
#include "syntax/types.h"

namespace lv::corpus {

namespace {

// Renders at most this many tokens of an unread rest in a message.
constexpr uint32_t kRestTokens = 12;

// Expects a cursor that is not at its end, as `peek` supplies the span of the first unread token.
CheckResult left_over(const host::Cursor& c) {
  // With 35 unread tokens the text shows 12 and adds ` ...`; with 4 it shows them all. The cut may
  // fall inside a group, which `fragment_text` allows since it walks single tokens.
  uint32_t end = std::min(c.end, c.pos + kRestTokens);
  std::string rest = fragment_text(*c.buf, host::TokenRange{c.index(), host::TokenIndex{end}});
  if (end < c.end) rest += " ...";
  return CheckResult{false, "stopped before the end, leaving `" + rest + "`", c.peek().span};
}

// A mismatch concerns the fragment as a whole, so it is placed at the first token; an empty buffer
// has none and gets a default span.
CheckResult wrong(const host::TokenBuffer& b, std::string what) {
  return CheckResult{false, "structure: " + what, b.size() > 0 ? b[host::TokenIndex{0}].span : host::SpanId{}};
}

// The bound is tested first, so an index at or past the end is simply false and callers can probe
// without checking.
bool is_punct(const host::TokenBuffer& b, uint32_t i, char c) {
  return i < b.size() && b[host::TokenIndex{i}].kind == host::TokenKind::Punct && b.punct(host::TokenIndex{i}) == c;
}

bool is_open(const host::TokenBuffer& b, uint32_t i, host::Delim d) {
  return i < b.size() && b[host::TokenIndex{i}].kind == host::TokenKind::Open && b.delim(host::TokenIndex{i}) == d;
}

// Ignore is for enum variants: in `A = 1 << 3, B` nesting would stand at 2 when the comma comes,
// and both variants would count as one piece.
enum class Angles : uint8_t { Nest, Ignore };

// The trees [begin, end) split at their commas (with Angles::Nest, only those
// outside angle brackets: types, not expressions, where `<` may compare or
// shift); an empty last piece (a trailing comma) is no piece.
size_t comma_pieces(const host::TokenBuffer& b, uint32_t begin, uint32_t end, Angles angles) {
  size_t pieces = 0;
  uint32_t depth = 0;
  bool open_piece = false;
  // Stepping by trees jumps over whole groups, so commas inside them are never seen.
  for (uint32_t i = begin; i < end; i = b.next_tree(host::TokenIndex{i}).v) {
    // The `>` of `->` closes nothing. In `Vec<fn() -> u8, B>, C` it would otherwise end the angle
    // brackets early and give 3 pieces instead of 2.
    bool arrow = i > begin && is_punct(b, i - 1, '-') && b.joint(host::TokenIndex{i - 1});
    if (angles == Angles::Nest && is_punct(b, i, '<')) {
      ++depth;
    } else if (angles == Angles::Nest && is_punct(b, i, '>') && !arrow && depth > 0) {
      --depth;
    } else if (depth == 0 && is_punct(b, i, ',')) {
      if (open_piece) ++pieces;
      open_piece = false;
      continue;
    }
    open_piece = true;
  }
  return pieces + (open_piece ? 1 : 0);
}

// What the tokens say a derive input is, next to what the parser made of it:
// the keyword, the name after it, the form of a struct's fields and the number
// of an enum's variants.
CheckResult check_derive(const host::TokenBuffer& b, const syntax::DeriveInput& d) {
  uint32_t kw = 0;
  // Attributes and the parentheses of `pub(...)` are skipped as groups, so a word inside them is
  // not mistaken for the item keyword; nor is a raw identifier such as `r#struct`.
  while (kw < b.size()) {
    host::TokenIndex t{kw};
    if (b[t].kind == host::TokenKind::Ident && !b.is_raw(t) &&
        (b.text(t) == "struct" || b.text(t) == "enum" || b.text(t) == "union")) {
      break;
    }
    kw = b.next_tree(t).v;
  }
  // Covers both a scan that found no keyword and a keyword with no token after it, so the name's
  // index below is valid.
  if (kw + 1 >= b.size()) return wrong(b, "no item keyword");
  std::string_view word = b.text(host::TokenIndex{kw});
  syntax::DataKind kind = word == "struct" ? syntax::DataKind::Struct
                          : word == "enum" ? syntax::DataKind::Enum
                                           : syntax::DataKind::Union;
  if (d.kind != kind) return wrong(b, "kind is not that of `" + std::string(word) + "`");
  if (d.ident.token.v != kw + 1) return wrong(b, "the name is not the token after the keyword");
  // A Close token's `a` is the index of its Open. If the input ends in something else, such as the
  // `;` of a tuple struct, the buffer size stands for no group, and `is_open` answers false for
  // it.
  uint32_t last_open =
      b[host::TokenIndex{b.size() - 1}].kind == host::TokenKind::Close ? b[host::TokenIndex{b.size() - 1}].a : b.size();
  if (kind == syntax::DataKind::Enum) {
    // Variants hold expressions (discriminants), no types.
    size_t want = comma_pieces(b, last_open + 1, b.size() - 1, Angles::Ignore);
    if (d.variants.size() != want) {
      return wrong(b, std::to_string(d.variants.size()) + " variants, the braces hold " + std::to_string(want));
    }
    return CheckResult{true, {}, {}};
  }
  syntax::FieldsKind fields = syntax::FieldsKind::Unit;
  if (is_open(b, last_open, host::Delim::Brace)) {
    fields = syntax::FieldsKind::Named;
  } else {
    // A tuple struct's parentheses stand outside angle brackets.
    uint32_t depth = 0;
    // Starts after the name. In `struct F<T: Fn(u8)>(T);` the first parentheses lie at depth 1 and
    // are passed over; the second, at depth 0, are the fields.
    for (uint32_t i = kw + 2; i < b.size(); i = b.next_tree(host::TokenIndex{i}).v) {
      bool arrow = is_punct(b, i - 1, '-') && b.joint(host::TokenIndex{i - 1});
      if (is_punct(b, i, '<')) ++depth;
      if (is_punct(b, i, '>') && !arrow && depth > 0) --depth;
      if (depth == 0 && is_open(b, i, host::Delim::Paren)) {
        fields = syntax::FieldsKind::Unnamed;
        break;
      }
    }
  }
  if (d.struct_fields != fields) return wrong(b, "the fields' form differs from the tokens'");
  return CheckResult{true, {}, {}};
}

// A type that is one parenthesised group is a tuple exactly when a comma
// stands in it outside angle brackets.
CheckResult check_type(const host::TokenBuffer& b, const syntax::Type& ty) {
  // An Open token's `a` is the index of its Close, so `(A)` has 2 + 1 == 3 tokens and qualifies,
  // while `(A) + B` does not.
  bool one_paren = is_open(b, 0, host::Delim::Paren) && b[host::TokenIndex{0}].a + 1 == b.size();
  if (!one_paren) {
    if (ty.is_tuple) return wrong(b, "a tuple that is no parenthesised group");
    return CheckResult{true, {}, {}};
  }
  uint32_t close = b.size() - 1;
  bool comma = false;
  uint32_t depth = 0;
  for (uint32_t i = 1; i < close; i = b.next_tree(host::TokenIndex{i}).v) {
    bool arrow = i > 1 && is_punct(b, i - 1, '-') && b.joint(host::TokenIndex{i - 1});
    if (is_punct(b, i, '<')) ++depth;
    if (is_punct(b, i, '>') && !arrow && depth > 0) --depth;
    if (depth == 0 && is_punct(b, i, ',')) comma = true;
  }
  if (ty.is_tuple != comma) return wrong(b, comma ? "a tuple read as no tuple" : "read as a tuple without a comma");
  if (comma && ty.tuple_elems.size() != comma_pieces(b, 1, close, Angles::Nest)) {
    return wrong(b, std::to_string(ty.tuple_elems.size()) + " tuple elements, the parentheses hold " +
                        std::to_string(comma_pieces(b, 1, close, Angles::Nest)));
  }
  return CheckResult{true, {}, {}};
}

// The parse went well when it left nothing, its value's range is the whole
// fragment and its structure agrees with the tokens.
template <class R, class Structure>
CheckResult judge(const R& r, const host::Cursor& c, host::TokenRange whole, Structure&& structure) {
  // The order matters: the value may be read only after success, and unread tokens are reported
  // before the range, which would differ as a consequence.
  if (!r) return CheckResult{false, r.error().message, r.error().start};
  if (!c.at_end()) return left_over(c);
  // Decided at compile time, so values without a `range` member can go through the same function.
  if constexpr (requires { r.value().range; }) {
    if (r.value().range != whole) return wrong(*c.buf, "the value's range is not the whole fragment");
  }
  return structure(r.value());
}

}  // namespace

CheckResult check_fragment(const host::TokenBuffer& tokens, FragmentParser parser) {
  host::ParseContext ctx;
  host::Cursor c = host::Cursor::whole(tokens, ctx);
  const host::TokenRange whole{host::TokenIndex{0}, host::TokenIndex{tokens.size()}};
  auto no_more = [](const auto&) { return CheckResult{true, {}, {}}; };
  switch (parser) {
    case FragmentParser::DeriveInput:
      // The cursor is passed by reference, so `judge` sees it where the parser left it, in
      // whatever order the arguments are evaluated.
      return judge(syntax::parse_derive_input(c), c, whole,
                   [&](const syntax::DeriveInput& d) { return check_derive(tokens, d); });
    case FragmentParser::Type:
      return judge(syntax::parse_type(c), c, whole, [&](const syntax::Type& t) { return check_type(tokens, t); });
    case FragmentParser::Expr:
      return judge(syntax::parse_expr(c), c, whole, no_more);
    case FragmentParser::Pattern:
      return judge(syntax::parse_pattern(c), c, whole, no_more);
  }
  return CheckResult{false, "unknown parser", {}};
}

std::string fragment_text(const host::TokenBuffer& buf, host::TokenRange range) {
  static constexpr char kOpens[] = "({[";
  static constexpr char kCloses[] = ")}]";
  std::string out;
  bool glue = true;
  for (uint32_t i = range.begin.v; i < range.end.v; ++i) {
    host::TokenIndex t{i};
    const host::Token& k = buf[t];
    if (!glue && k.kind != host::TokenKind::Close) out += ' ';
    // The delimiter's numeric value indexes the two strings, so their order must follow the
    // enum's; values from 3 up print nothing.
    auto d = static_cast<size_t>(buf.delim(t));
    switch (k.kind) {
      case host::TokenKind::Ident:
        if (buf.is_raw(t)) out += "r#";
        out += buf.text(t);
        break;
      case host::TokenKind::Literal:
        out += buf.text(t);
        break;
      case host::TokenKind::Punct:
        out += buf.punct(t);
        break;
      // An invisible group has no delimiter to print.
      case host::TokenKind::Open:
        if (d < 3) out += kOpens[d];
        break;
      case host::TokenKind::Close:
        if (d < 3) out += kCloses[d];
        break;
    }
    // Joint punctuation stays together, so `->` prints unbroken, while other tokens get a space
    // between them: `(a, b)` comes out as `(a , b)`.
    glue = k.kind == host::TokenKind::Open || (k.kind == host::TokenKind::Punct && buf.joint(t));
  }
  return out;
}

}  // namespace lv::corpus
