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
  if (const Entry* existing = find(key)) return existing;
  index_.add(key);
  keys_.push_back(std::move(key));
  entries_.push_back(Entry{name, std::move(body)});
  return nullptr;
}

const RuleMap::Entry* RuleMap::find(std::string_view key) const {
  uint32_t at = index_.find(key, [this](uint32_t i) { return std::string_view(keys_[i]); });
  return at == support::KeyIndex::npos ? nullptr : &entries_[at];
}

std::string key_of(const TokenBuffer& buf, const syntax::Ident& id) {
  std::string key = buf.is_raw(id.token) ? "r#" : "";
  key += buf.text(id.token);
  return key;
}

}  // namespace lv::grammar
