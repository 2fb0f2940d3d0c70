/*
 * Turns a braced or parenthesised field list into token indices and ranges that point into the
 * input. Both parsers walk the group's contents with a second cursor, `in`, and move the caller's
 * cursor past the group only once every field has been read, so an error inside returns before
 * that step. Rendering copies the group token whole and never looks at the parsed fields.
 */
#include "syntax/fields.h"

#include "syntax/attributes.h"
#include "syntax/visibility.h"

namespace lv::syntax {

using host::Delim;

Result<NamedFields> parse_named_fields(Cursor& c) {
  if (!c.is_group(Delim::Brace)) return c.error("expected curly braces");
  NamedFields f;
  f.group = c.index();
  Cursor in = c.enter_group();
  while (!in.at_end()) {
    NamedField field;
    TokenIndex attrs_begin = in.index();
    LV_CHECK(parse_outer_attributes(in));
    field.attrs = range_from(attrs_begin, in);
    LV_TRY(Visibility vis, parse_visibility(in));
    field.vis = vis.range;
    LV_TRY(field.name, parse_ident(in));
    // `is_punct(':')` also matches the first character of `::`, so without the second test `a::b:
    // u8` would lose one colon and fail later, inside the type.
    if (!in.is_punct(':') || in.is_op("::")) return in.expected_punct(":");
    field.colon = in.index();
    in.advance_chars(1);
    LV_TRY(field.ty, parse_type(in));
    bool more = in.is_punct(',');
    if (more) {
      field.comma = in.index();
      in.advance_chars(1);
    }
    f.fields.push_back(std::move(field));
    // Checked after the type, so `{ a: u8 b: u8 }` fails at `b`, while a last field may omit its
    // comma.
    if (!more && !in.at_end()) return in.unexpected("expected `,`");
  }
  c.advance();
  return f;
}

void render_named_fields(TokenWriter& out, const NamedFields& f) { out.copy(f.group); }

Result<UnnamedFields> parse_unnamed_fields(Cursor& c) {
  if (!c.is_group(Delim::Paren)) return c.error("expected parentheses");
  UnnamedFields f;
  f.group = c.index();
  Cursor in = c.enter_group();
  while (!in.at_end()) {
    UnnamedField field;
    TokenIndex attrs_begin = in.index();
    LV_CHECK(parse_outer_attributes(in));
    field.attrs = range_from(attrs_begin, in);
    LV_TRY(Visibility vis, parse_visibility(in));
    field.vis = vis.range;
    LV_TRY(field.ty, parse_type(in));
    bool more = in.is_punct(',');
    if (more) {
      field.comma = in.index();
      in.advance_chars(1);
    }
    f.fields.push_back(std::move(field));
    // For `(a: u8)`, `a` is read as a type and the error falls on the colon.
    if (!more && !in.at_end()) return in.unexpected("expected `,`");
  }
  c.advance();
  return f;
}

}  // namespace lv::syntax
