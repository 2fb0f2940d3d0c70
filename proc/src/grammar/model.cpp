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
  auto [it, inserted] = index_.try_emplace(std::move(key), entries_.size());
  if (!inserted) return &entries_[it->second];
  entries_.push_back(Entry{name, std::move(body)});
  return nullptr;
}

const RuleMap::Entry* RuleMap::find(std::string_view key) const {
  auto it = index_.find(std::string(key));
  return it == index_.end() ? nullptr : &entries_[it->second];
}

std::string key_of(const TokenBuffer& buf, const syntax::Ident& id) {
  std::string key = buf.is_raw(id.token) ? "r#" : "";
  key += buf.text(id.token);
  return key;
}

}  // namespace lv::grammar
