/*
 * Writes parsed elements and field lists back out as tokens, and gives each rule its identity.
 * RuleMap files a rule under whatever string it is handed, so callers get matching inserts and
 * lookups by building the key with key_of.
 */
#include "grammar/model.h"

namespace lv::grammar {

void render_element(TokenWriter& out, const TokenBuffer& buf, const ElementTy& e) {
  // The silent marker only tells the code generator to drop the output; it is
  // not part of the expression.
  syntax::render_expr(out, buf, e.expr);
}

void render_fields(TokenWriter& out, const Fields& f) {
  switch (f.kind) {
    case Fields::Kind::Unit:
      out.punct(';', host::Spacing::Alone, SpanId::call_site());
      return;
    case Fields::Kind::Named:
      syntax::render_named_fields(out, f.named);
      return;
  }
}

const RuleMap::Entry* RuleMap::insert(std::string key, syntax::Ident name, RuleBody body) {
  const auto [entry, added] = map_.insert(std::move(key), Entry{name, std::move(body)});
  // The flag is turned round: null means the rule went in, anything else is the earlier rule.
  return added ? nullptr : entry;
}

const RuleMap::Entry* RuleMap::find(std::string_view key) const { return map_.find(key); }

bool declares_param_named(const TokenBuffer& buf, const RuleBody& rule, std::string_view name) {
  for (const syntax::GenericParam& p : rule.generics.params) {
    // Lifetimes have their own namespace in Rust, so `'a` cannot hide a rule `a`.
    if (p.kind != syntax::GenericParamKind::Lifetime && !p.name.empty() && buf.text(p.name.begin) == name) return true;
  }
  return false;
}

std::string key_of(const TokenBuffer& buf, const syntax::Ident& id) {
  std::string key = buf.is_raw(id.token) ? "r#" : "";
  key += buf.text(id.token);
  return key;
}

}  // namespace lv::grammar
