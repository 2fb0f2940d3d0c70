#include "syntax/attributes.h"

#include "syntax/expressions.h"
#include "syntax/ident.h"
#include "syntax/paths.h"

namespace lv::syntax {

using host::Delim;

// The path of an attribute: identifiers (keywords included, as in
// `#[unsafe(no_mangle)]`) separated by `::`, with an optional leading `::`.
static Status parse_attr_path(Cursor& c) {
  if (c.is_op("::")) c.advance_chars(2);
  LV_CHECK(parse_any_ident(c));
  while (c.is_op("::")) {
    c.advance_chars(2);
    LV_CHECK(parse_any_ident(c));
  }
  return Ok{};
}

// The inside of `#[...]`: a path, then nothing, a delimited group (left to the
// attribute's owner), or `=` and an expression. A `$m:meta` or `$p:path` macro
// variable arrives as an invisible group standing for the path or the whole.
//   #[^derive(Debug)]   #[^doc = "text"]   #[^inline]   #[^$m]
static Status parse_attr_meta(Cursor& c) {
  DepthGuard guard(c);
  if (!guard.ok()) return host::too_deep(c);
  if (c.is_group(Delim::None)) {
    Cursor in = c.enter_group();
    LV_CHECK(parse_attr_meta(in));
    c.advance();
  } else {
    LV_CHECK(parse_attr_path(c));
  }
  if (c.is_group() && !c.is_group(Delim::None)) {
    c.advance();
  } else if (c.is_punct('=')) {
    c.advance_chars(1);
    LV_CHECK(parse_expr(c));
  }
  return c.expect_end();
}

Result<std::vector<Attribute>> parse_outer_attributes(Cursor& c) {
  std::vector<Attribute> attrs;
  while (c.is_punct('#')) {
    TokenIndex begin = c.index();
    c.advance_chars(1);
    // `#!` is an inner attribute, which has no place before an item.
    if (!c.is_group(Delim::Bracket)) return c.error("expected square brackets");
    Cursor in = c.enter_group();
    LV_CHECK(parse_attr_meta(in));
    c.advance();
    attrs.push_back(Attribute{range_from(begin, c)});
  }
  return attrs;
}

void render_attributes(TokenWriter& out, const TokenBuffer& buf, const std::vector<Attribute>& attrs) {
  for (const Attribute& a : attrs) out.copy_range(buf, a.range);
}

}  // namespace lv::syntax
