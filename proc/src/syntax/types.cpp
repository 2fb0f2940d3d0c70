#include "syntax/types.h"

#include <string>

#include "syntax/attributes.h"
#include "syntax/expressions.h"
#include "syntax/ident.h"
#include "syntax/lookahead.h"
#include "syntax/paths.h"

namespace lv::syntax {

using host::Delim;
using host::TokenKind;

// Whether a type may go on with `+` bounds. `&dyn A + B` is an error in Rust, so
// the type after `&`, `*`, `as` and `->` stops before `+`.
enum class Plus : uint8_t { No, Yes };

// Whether a `for<...>` binder was read before a trait bound's modifiers.
enum class Binder : uint8_t { Absent, Written };

static Result<Type> parse_type_impl(Cursor& c, Plus plus, TypeForm& form);
static Status parse_bound(Cursor& c);

// Identifiers that open a trait bound besides plain identifiers.
static bool is_bound_keyword(std::string_view text) {
  return text == "for" || text == "use" || text == "async" || text == "self" || text == "Self" || text == "super" ||
         text == "crate";
}

// True when the next token can start a bound.
static bool starts_bound(const Cursor& c) {
  if (c.is_lifetime() || c.is_group(Delim::Paren) || c.is_group(Delim::None)) return true;
  if (c.is_punct('?') || c.is_punct('~') || c.is_op("::")) return true;
  if (!c.is_ident() || c.is_ident("_")) return false;
  if (c.buf->is_raw(c.index())) return true;
  std::string_view text = c.text();
  return !is_keyword(text) || is_bound_keyword(text);
}

Status parse_for_lifetimes(Cursor& c) {
  if (!c.is_ident("for")) return c.error("expected `for`");
  c.advance();
  if (!c.is_punct('<')) return c.expected_punct("<");
  c.advance_chars(1);
  while (!c.is_punct('>')) {
    LV_CHECK(parse_outer_attributes(c));
    LV_CHECK(parse_lifetime(c));
    if (c.is_punct(':') && !c.is_op("::")) {
      c.advance_chars(1);
      while (c.is_lifetime()) {
        LV_CHECK(parse_lifetime(c));
        if (!c.is_punct('+')) break;
        c.advance_chars(1);
      }
    }
    if (!c.is_punct(',')) break;
    c.advance_chars(1);
  }
  if (!c.is_punct('>')) return c.expected_punct(">");
  c.advance_chars(1);
  return Ok{};
}

// A trait bound after its optional `for<...>` binder: modifiers, then the path.
//   for<'a> ^~const async ?Trait<'a>
static Status parse_trait_bound_rest(Cursor& c, Binder binder) {
  if (c.is_punct('~')) {
    c.advance_chars(1);
    if (!c.is_ident("const")) return c.error("expected `const`");
    c.advance();
  }
  if (c.is_ident("async")) c.advance();
  if (c.is_punct('?')) c.advance_chars(1);
  if (binder == Binder::Absent && c.is_ident("for")) LV_CHECK(parse_for_lifetimes(c));
  if (!c.is_ident() && !c.is_op("::")) return c.error("expected trait bound");
  LV_CHECK(parse_path(c, PathStyle::Type));
  return Ok{};
}

static Status parse_trait_bound(Cursor& c) {
  if (!c.is_ident("for")) return parse_trait_bound_rest(c, Binder::Absent);
  LV_CHECK(parse_for_lifetimes(c));
  return parse_trait_bound_rest(c, Binder::Written);
}

// `use<'a, T, Self>`: the generic parameters an `impl Trait` captures.
static Status parse_precise_capture(Cursor& c) {
  c.advance();
  if (!c.is_punct('<')) return c.expected_punct("<");
  c.advance_chars(1);
  while (!c.is_punct('>')) {
    if (c.is_lifetime()) {
      LV_CHECK(parse_lifetime(c));
    } else if (c.is_ident("Self")) {
      c.advance();
    } else {
      LV_CHECK(parse_ident(c));
    }
    if (!c.is_punct(',')) break;
    c.advance_chars(1);
  }
  if (!c.is_punct('>')) return c.expected_punct(">");
  c.advance_chars(1);
  return Ok{};
}

// One bound.
//   ^'a   ^Clone   ^?Sized   ^(Trait)   ^for<'b> Fn(&'b u8)   ^use<'a>
static Status parse_bound(Cursor& c) {
  DepthGuard guard(c);
  if (!guard.ok()) return host::too_deep(c);
  if (c.is_lifetime()) {
    LV_CHECK(parse_lifetime(c));
    return Ok{};
  }
  if (c.is_group(Delim::Paren) || c.is_group(Delim::None)) {
    // `(?Sized)`, or a bound passed through a macro variable.
    Cursor in = c.enter_group();
    LV_CHECK(parse_trait_bound(in));
    LV_CHECK(in.expect_end());
    c.advance();
    return Ok{};
  }
  if (c.is_ident("use")) return parse_precise_capture(c);
  return parse_trait_bound(c);
}

// The `+` bounds after a first one of a trait object: `+ Send + 'a`. A `+` with
// no bound after it ends the list, as the compiler allows.
static Status parse_more_bounds(Cursor& c) {
  while (c.is_punct('+')) {
    c.advance_chars(1);
    if (!starts_bound(c)) break;
    LV_CHECK(parse_bound(c));
  }
  return Ok{};
}

Status parse_bounds(Cursor& c) {
  DepthGuard guard(c);
  if (!guard.ok()) return host::too_deep(c);
  while (starts_bound(c)) {
    LV_CHECK(parse_bound(c));
    if (!c.is_punct('+')) break;
    c.advance_chars(1);
  }
  return Ok{};
}

// The bounds of `impl` and `dyn`: at least one; only one without Plus::Yes.
static Status parse_bound_list(Cursor& c, Plus plus) {
  if (!starts_bound(c)) return c.error("expected trait bound");
  LV_CHECK(parse_bound(c));
  if (plus == Plus::Yes) LV_CHECK(parse_more_bounds(c));
  return Ok{};
}

// The parameters of a bare fn type: optional names, types, a final `...`.
//   fn^(x: u8, &str, ...)
static Status parse_fn_params(Cursor& c) {
  if (!c.is_group(Delim::Paren)) return c.error("expected parentheses");
  Cursor in = c.enter_group();
  while (!in.at_end()) {
    LV_CHECK(parse_outer_attributes(in));
    if (in.is_ident()) {
      Cursor after = in;
      after.advance();
      if (after.is_punct(':') && !after.is_op("::")) {
        // A named parameter; its name is a plain identifier or `_`.
        if (in.is_ident("_")) {
          in.advance();
        } else {
          LV_CHECK(parse_ident(in));
        }
        in.advance_chars(1);
      }
    }
    if (in.is_op("...")) {
      in.advance_chars(3);
    } else {
      LV_CHECK(parse_type(in));
    }
    if (in.at_end()) break;
    if (!in.is_punct(',')) return in.unexpected("expected `,`");
    in.advance_chars(1);
  }
  c.advance();
  return Ok{};
}

// `->` and a return type, when written.
static Status parse_return_type(Cursor& c) {
  if (!c.is_op("->")) return Ok{};
  c.advance_chars(2);
  LV_CHECK(parse_type_no_plus(c));
  return Ok{};
}

// A bare fn type after its optional `for<...>` binder.
//   for<'a> ^unsafe extern "C" fn(&'a u8, ...) -> i32
static Status parse_bare_fn_rest(Cursor& c) {
  if (c.is_ident("unsafe")) c.advance();
  if (c.is_ident("extern")) {
    c.advance();
    if (c.is_literal()) c.advance();
  }
  if (!c.is_ident("fn")) return c.error("expected `fn`");
  c.advance();
  LV_CHECK(parse_fn_params(c));
  return parse_return_type(c);
}

// After `for<...>` at the start of a type: a bare fn type, or a higher-ranked
// trait object written without `dyn`.
static bool starts_bare_fn(const Cursor& c) { return c.is_ident("fn") || c.is_ident("unsafe") || c.is_ident("extern"); }

// `(`: the unit type, a parenthesised type or a tuple.
//   ^()   ^(u8)   ^(u8,)   ^(A, B)   ^(dyn Trait + 'a) + Send
static Status parse_paren_type(Cursor& c, Plus plus, Type& ty, TypeForm& form) {
  Cursor in = c.enter_group();
  if (in.at_end()) {
    c.advance();
    return Ok{};
  }
  TokenIndex first_begin = in.index();
  TypeForm inner = TypeForm::Other;
  LV_CHECK(parse_type_impl(in, Plus::Yes, inner));
  TokenRange first = range_from(first_begin, in);
  if (in.at_end()) {
    c.advance();
    // `(Trait) + Send` bounds a trait object, as the compiler reads it.
    bool trait_like = inner == TypeForm::Path || inner == TypeForm::SimpleSegment || inner == TypeForm::TraitObject;
    if (plus == Plus::Yes && trait_like && c.is_punct('+')) {
      form = TypeForm::TraitObject;
      return parse_more_bounds(c);
    }
    return Ok{};
  }
  if (!in.is_punct(',')) return in.unexpected("expected `,`");
  in.advance_chars(1);
  ty.is_tuple = true;
  ty.tuple_elems.push_back(first);
  while (!in.at_end()) {
    TokenIndex b = in.index();
    LV_CHECK(parse_type(in));
    ty.tuple_elems.push_back(range_from(b, in));
    if (in.at_end()) break;
    if (!in.is_punct(',')) return in.unexpected("expected `,`");
    in.advance_chars(1);
  }
  c.advance();
  return Ok{};
}

// `[T]` or `[T; N]`; the length is an expression.
static Status parse_bracket_type(Cursor& c) {
  Cursor in = c.enter_group();
  LV_CHECK(parse_type(in));
  if (in.is_punct(';')) {
    in.advance_chars(1);
    LV_CHECK(parse_expr(in));
    LV_CHECK(in.expect_end());
  } else if (!in.at_end()) {
    return in.unexpected("expected `;`");
  }
  c.advance();
  return Ok{};
}

// A type passed through a macro variable: an invisible group holding one type.
// The group stands for the type as a whole; a tuple inside stays a tuple.
static Status parse_invisible_type(Cursor& c, Type& ty, TypeForm& form) {
  Cursor in = c.enter_group();
  if (in.at_end()) return c.error("expected type");
  TypeForm inner = TypeForm::Other;
  LV_TRY(Type held, parse_type_impl(in, Plus::Yes, inner));
  LV_CHECK(in.expect_end());
  c.advance();
  ty.is_tuple = held.is_tuple;
  ty.tuple_elems = std::move(held.tuple_elems);
  form = inner == TypeForm::SimpleSegment ? TypeForm::Path : inner;
  return Ok{};
}

// A path type, a macro invocation in type position, or a bare trait object
// `Trait + Send`.
//   ^std::vec::Vec<u8>   ^<T as Trait>::X   ^m!(...)   ^Trait + Send
static Status parse_path_type(Cursor& c, Plus plus, TypeForm& form) {
  PathShape shape;
  LV_CHECK(parse_path(c, PathStyle::Type, shape));
  if (!shape.qualified && !shape.generic_args && c.is_punct('!')) {
    const host::Token* next = c.peek_tree(1);
    if (next != nullptr && next->kind == TokenKind::Open && static_cast<Delim>(next->flags) != Delim::None) {
      c.advance_chars(1);
      c.advance();
      return Ok{};
    }
  }
  form = shape.is_simple_segment() ? TypeForm::SimpleSegment : TypeForm::Path;
  if (plus == Plus::Yes && c.is_punct('+')) {
    form = TypeForm::TraitObject;
    return parse_more_bounds(c);
  }
  return Ok{};
}

// The error for a token that starts no type.
static Error expected_type(const Cursor& c) {
  if (c.is_ident() && !c.buf->is_raw(c.index()) && is_keyword(c.text())) {
    return c.error("expected type, found keyword `" + std::string(c.text()) + "`");
  }
  return c.error("expected type");
}

static Result<Type> parse_type_impl(Cursor& c, Plus plus, TypeForm& form) {
  DepthGuard guard(c);
  if (!guard.ok()) return host::too_deep(c);
  TokenIndex begin = c.index();
  Type ty;
  form = TypeForm::Other;
  if (c.is_group(Delim::None)) {
    LV_CHECK(parse_invisible_type(c, ty, form));
  } else if (c.is_group(Delim::Paren)) {
    LV_CHECK(parse_paren_type(c, plus, ty, form));
  } else if (c.is_group(Delim::Bracket)) {
    LV_CHECK(parse_bracket_type(c));
  } else if (c.is_punct('&')) {
    // `&'a mut T`; `&&T` is two references, the `&`s being single tokens.
    c.advance_chars(1);
    if (c.is_lifetime()) LV_CHECK(parse_lifetime(c));
    if (c.is_ident("mut")) c.advance();
    LV_CHECK(parse_type_no_plus(c));
  } else if (c.is_punct('*')) {
    c.advance_chars(1);
    Lookahead la(c);
    if (!la.keyword("const") && !la.keyword("mut")) return la.error();
    c.advance();
    LV_CHECK(parse_type_no_plus(c));
  } else if (c.is_punct('!')) {
    c.advance_chars(1);
  } else if (c.is_punct('<') || c.is_op("::")) {
    LV_CHECK(parse_path_type(c, plus, form));
  } else if (c.is_ident("_")) {
    c.advance();
  } else if (c.is_ident("impl") || c.is_ident("dyn")) {
    bool is_dyn = c.is_ident("dyn");
    c.advance();
    LV_CHECK(parse_bound_list(c, plus));
    if (is_dyn) form = TypeForm::TraitObject;
  } else if (starts_bare_fn(c)) {
    LV_CHECK(parse_bare_fn_rest(c));
  } else if (c.is_ident("for")) {
    LV_CHECK(parse_for_lifetimes(c));
    if (starts_bare_fn(c)) {
      LV_CHECK(parse_bare_fn_rest(c));
    } else {
      LV_CHECK(parse_trait_bound_rest(c, Binder::Written));
      form = TypeForm::TraitObject;
      if (plus == Plus::Yes) LV_CHECK(parse_more_bounds(c));
    }
  } else if (c.is_ident() && (c.buf->is_raw(c.index()) || !is_keyword(c.text()) || c.is_ident("self") ||
                              c.is_ident("Self") || c.is_ident("super") || c.is_ident("crate"))) {
    LV_CHECK(parse_path_type(c, plus, form));
  } else {
    return expected_type(c);
  }
  ty.range = range_from(begin, c);
  return ty;
}

Result<Type> parse_type(Cursor& c) {
  TypeForm form = TypeForm::Other;
  return parse_type_impl(c, Plus::Yes, form);
}

Result<Type> parse_type(Cursor& c, TypeForm& form) { return parse_type_impl(c, Plus::Yes, form); }

Result<Type> parse_type_no_plus(Cursor& c) {
  TypeForm form = TypeForm::Other;
  return parse_type_impl(c, Plus::No, form);
}

void render_type(TokenWriter& out, const TokenBuffer& buf, const Type& ty) { out.copy_range(buf, ty.range); }

}  // namespace lv::syntax
