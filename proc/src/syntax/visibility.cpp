#include "syntax/visibility.h"

#include "syntax/paths.h"

namespace lv::syntax {

using host::Delim;

// True when the group after `pub` is a restriction: exactly `crate`, `self` or
// `super`, or `in` followed by a path. Anything else is a parenthesised type
// after a bare `pub` (`pub (A, B)` in a tuple struct).
static bool is_restriction(const Cursor& group) {
  Cursor in = group.enter_group();
  if (in.is_ident("in")) return true;
  if (!(in.is_ident("crate") || in.is_ident("self") || in.is_ident("super"))) return false;
  in.advance();
  return in.at_end();
}

// A visibility passed through a `$v:vis` macro variable arrives as an invisible
// group: empty for the inherited visibility, else holding the visibility. An
// invisible group holding anything else (a `$t:ty` field type) is no visibility.
static bool is_visibility_group(const Cursor& c) {
  if (!c.is_group(Delim::None)) return false;
  Cursor in = c.enter_group();
  if (in.at_end()) return true;
  auto held = parse_visibility(in);
  return held.ok() && held.value().present() && in.at_end();
}

Result<Visibility> parse_visibility(Cursor& c) {
  DepthGuard guard(c);
  if (!guard.ok()) return host::too_deep(c);
  TokenIndex begin = c.index();
  if (is_visibility_group(c)) {
    c.advance();
    return Visibility{range_from(begin, c)};
  }
  if (!c.is_ident("pub")) return Visibility{TokenRange{begin, begin}};
  c.advance();
  if (c.is_group(Delim::Paren) && is_restriction(c)) {
    Cursor in = c.enter_group();
    if (in.is_ident("in")) {
      //   pub(in ^crate::a::b)
      in.advance();
      LV_CHECK(parse_path(in, PathStyle::Mod));
      LV_CHECK(in.expect_end());
    }
    c.advance();
  }
  return Visibility{range_from(begin, c)};
}

void render_visibility(TokenWriter& out, const TokenBuffer& buf, const Visibility& vis) {
  out.copy_range(buf, vis.range);
}

}  // namespace lv::syntax
