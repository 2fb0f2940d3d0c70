#include "derive/derive_named.h"

#include <string>

#include "host/cursor.h"
#include "host/diagnostic.h"
#include "manifest/runtime_path.h"
#include "syntax/derive_input.h"
#include "syntax/generics.h"
#include "syntax/quote.h"

namespace lv::derive {

using host::Delim;
using host::SpanId;
using host::TokenBuffer;
using host::TokenWriter;
using syntax::Piece;

namespace {

// An identifier's text as it prints: with `r#` when it was written raw.
std::string printed(const TokenBuffer& buf, const syntax::Ident& id) {
  std::string s = buf.is_raw(id.token) ? "r#" : "";
  s += buf.text(id.token);
  return s;
}

void write_path(TokenWriter& out, const manifest::RuntimePath& path) {
  out.op("::", SpanId::call_site());
  out.ident(path.ident, SpanId::call_site());
}

// `Self::V`, `Self::V(..)` or `Self::V { .. }`, then `=> "E::V"`; arms separated
// by `,` with none after the last.
void write_arms(TokenWriter& out, const TokenBuffer& buf, const syntax::DeriveInput& item) {
  static const syntax::Template unit_arm("Self::#variant => #name");
  static const syntax::Template tuple_arm("Self::#variant(..) => #name");
  static const syntax::Template named_arm("Self::#variant { .. } => #name");
  const SpanId site = SpanId::call_site();
  std::string type_name = printed(buf, item.ident);
  bool first = true;
  for (const syntax::Variant& v : item.variants) {
    if (!first) out.punct(',', host::Spacing::Alone, site);
    first = false;
    std::string text = type_name + "::" + printed(buf, v.ident);
    const syntax::Template& arm = v.fields == syntax::FieldsKind::Named     ? named_arm
                                  : v.fields == syntax::FieldsKind::Unnamed ? tuple_arm
                                                                            : unit_arm;
    arm.emit(out, site,
             {{"variant", Piece::tree(v.ident.token)},
              {"name", Piece::fn([&](TokenWriter& w) { w.string_literal(text, site); })}});
  }
}

}  // namespace

void derive_named(const TokenBuffer& input, host::SpanTable& spans, TokenWriter& out) {
  // The path comes first: a crate without the runtime fails even on bad input.
  manifest::RuntimePath path = manifest::cr8_name();

  host::ParseContext ctx;
  host::Cursor c = host::Cursor::whole(input, ctx);
  auto parsed = syntax::parse_derive_input(c);
  if (!parsed) {
    host::report_read_error(out, spans, parsed.error());
    return;
  }
  const syntax::DeriveInput& item = parsed.value();

  TokenWriter impl_generics, type_generics, where_clause, body;
  syntax::render_impl_generics(impl_generics, input, item.generics);
  syntax::render_type_generics(type_generics, input, item.generics);
  syntax::render_where_clause(where_clause, input, item.where_clause);

  const SpanId site = SpanId::call_site();
  // Every name of the runtime and of the language's prelude goes through the
  // runtime path (`__Some`, `__stringify!`, `__Option`, `__str` are its hidden
  // re-exports), so that items of those names around the type are not taken.
  const Piece path_piece = Piece::fn([&](TokenWriter& w) { write_path(w, path); });
  if (item.kind != syntax::DataKind::Enum) {
    static const syntax::Template plain("#path::__Some(#path::__stringify!(#ident))");
    plain.emit(body, site, {{"path", path_piece}, {"ident", Piece::tree(item.ident.token)}});
  } else if (item.variants.empty()) {
    // `match &self {}` is rejected for an uninhabited type behind a reference;
    // matching the place itself compiles. The match has type `!`, so it stands
    // alone: wrapped in `Some(..)` it would warn of an unreachable call.
    static const syntax::Template empty("match *self {}");
    empty.emit(body, site, {});
  } else {
    static const syntax::Template by_variant("#path::__Some(match &self { #arms })");
    by_variant.emit(body, site,
                    {{"path", path_piece}, {"arms", Piece::fn([&](TokenWriter& w) { write_arms(w, input, item); })}});
  }

  static const syntax::Template impl(
      "#[automatically_derived] impl #impl_generics #path ::NamedRule for #ident #type_generics #where_clause {"
      " #[inline] fn name(&self) -> #path::__Option<&'static #path::__str> { #body } }");
  impl.emit(out, site,
            {{"impl_generics", Piece::writer(impl_generics)},
             {"path", path_piece},
             {"ident", Piece::tree(item.ident.token)},
             {"type_generics", Piece::writer(type_generics)},
             {"where_clause", Piece::writer(where_clause)},
             {"body", Piece::writer(body)}});
}

}  // namespace lv::derive
