#include "grammar/shadowed_types.h"

#include <string>
#include <string_view>

#include "host/cursor.h"
#include "host/diagnostic.h"
#include "syntax/ident.h"
#include "syntax/patterns.h"
#include "syntax/types.h"

namespace lv::grammar {

using host::Delim;
using host::TokenKind;
using host::TokenRange;

namespace {

bool punct_is(const TokenBuffer& buf, TokenIndex i, char c) {
  return buf[i].kind == TokenKind::Punct && buf.punct(i) == c;
}

// Whether the identifier at `i` names a rule of `rules` (a raw identifier and
// the plain one are one name in Rust) and not a generic parameter of `rule`.
bool names_rule_here(const TokenBuffer& buf, const RuleMap& rules, const RuleBody& rule, TokenIndex i) {
  const std::string_view text = buf.text(i);
  if (!buf.is_raw(i) && syntax::is_keyword(text)) return false;
  if (rules.find(text) == nullptr && rules.find("r#" + std::string(text)) == nullptr) return false;
  return !declares_param_named(buf, rule, text);
}

// The identifiers of `r`, a type's tokens, that stand alone as a path of one
// segment and name a rule: not after `::` nor before it, not a lifetime's, not
// an associated item's name (`Item = u8`, `Item: Clone`) nor a bare fn type's
// parameter name, nor a macro's. Groups are types too, but for a macro's
// arguments, a const block and an array's length, which are expressions.
void scan_type(const TokenBuffer& buf, const RuleMap& rules, const RuleBody& rule, TokenRange r,
               std::vector<ShadowedType>& found) {
  for (TokenIndex i = r.begin; i.v < r.end.v; i = buf.next_tree(i)) {
    const bool has_prev = i.v > r.begin.v;
    const TokenIndex prev{i.v - 1};
    const TokenIndex next = buf.next_tree(i);
    const bool has_next = next.v < r.end.v;
    if (buf[i].kind == TokenKind::Open) {
      if (has_prev && punct_is(buf, prev, '!')) continue;
      const Delim d = buf.delim(i);
      if (d == Delim::Brace) continue;
      TokenRange inside{TokenIndex{i.v + 1}, buf.close_of(i)};
      if (d == Delim::Bracket) {
        for (TokenIndex j = inside.begin; j.v < inside.end.v; j = buf.next_tree(j)) {
          if (punct_is(buf, j, ';')) {
            inside.end = j;
            break;
          }
        }
      }
      scan_type(buf, rules, rule, inside, found);
      continue;
    }
    if (buf[i].kind != TokenKind::Ident) continue;
    if (has_prev && punct_is(buf, prev, '\'') && buf.joint(prev)) continue;
    if (has_prev && punct_is(buf, prev, ':') && i.v >= r.begin.v + 2 && punct_is(buf, TokenIndex{i.v - 2}, ':') &&
        buf.joint(TokenIndex{i.v - 2})) {
      continue;
    }
    if (has_next && (punct_is(buf, next, ':') || punct_is(buf, next, '!'))) continue;
    if (has_next && punct_is(buf, next, '=') && !buf.joint(next)) continue;
    if (names_rule_here(buf, rules, rule, i)) found.push_back(ShadowedType{i});
  }
}

// The parameter types and the return type of the closure that `e` is, if it
// is one (`move` and `async` allowed before it); nothing for any other
// expression.
void scan_closure(const TokenBuffer& buf, const RuleMap& rules, const RuleBody& rule, const syntax::Expr& e,
                  std::vector<ShadowedType>& found) {
  host::ParseContext pctx;
  host::Cursor c{&buf, &pctx, e.range.begin.v, e.range.end.v};
  while (c.is_ident("move") || c.is_ident("async")) c.advance();
  if (c.is_op("||")) {
    c.advance_chars(2);
  } else if (c.is_punct('|')) {
    c.advance();
    while (!c.at_end() && !c.is_punct('|')) {
      if (!syntax::parse_pattern_no_top_alt(c)) return;
      if (c.is_punct(':') && !c.is_op("::")) {
        c.advance();
        host::Result<syntax::Type> ty = syntax::parse_type(c);
        if (!ty) return;
        scan_type(buf, rules, rule, ty.value().range, found);
      }
      if (!c.is_punct(',')) break;
      c.advance();
    }
    if (!c.is_punct('|')) return;
    c.advance();
  } else {
    return;
  }
  if (c.is_op("->")) {
    c.advance_chars(2);
    host::Result<syntax::Type> ty = syntax::parse_type_no_plus(c);
    if (ty) scan_type(buf, rules, rule, ty.value().range, found);
  }
}

}  // namespace

std::vector<ShadowedType> find_shadowed_types(const TokenBuffer& buf, const RuleMap& rules) {
  std::vector<ShadowedType> found;
  for (const RuleMap::Entry& entry : rules.entries()) {
    const RuleBody& rule = entry.body;
    scan_type(buf, rules, rule, rule.ty.range, found);
    if (rule.map_func.kind != MapFunc::Kind::None) scan_closure(buf, rules, rule, rule.map_func.expr, found);
  }
  return found;
}

std::string shadowed_type_message(const TokenBuffer& buf, const ShadowedType& found) {
  const std::string name = key_of(buf, syntax::Ident{found.ident});
  const std::string plain(buf.text(found.ident));
  return "`" + name + "` here is this grammar's rule `" + name + "`, whose type hides any other `" + plain +
         "` inside the grammar: write `super::" + name +
         "` for a type of the enclosing module, or rename the rule (`self::" + name + "` is the rule's type)";
}

void check_shadowed_types(const TokenBuffer& buf, const RuleMap& rules) {
  const std::vector<ShadowedType> found = find_shadowed_types(buf, rules);
  if (found.empty()) return;
  for (const ShadowedType& f : found) {
    host::report(host::Diagnostic{shadowed_type_message(buf, f), buf[f.ident].span, {}});
  }
  host::abort_invocation();
}

}  // namespace lv::grammar
