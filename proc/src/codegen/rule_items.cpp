// `RuleBody::tokenize`: the rule type, its NamedRule implementation and its Rule
// implementation. Every token written here literally carries the rule's span
// (`RuleBody::span`), except the `;` of a unit rule type, which has the call-site
// span; interpolated pieces (attributes, visibility, name, generics, where clause,
// fields, types, the runtime library path, the statements of the alternatives)
// keep their own.
#include "codegen/rule_items.h"

#include <string>
#include <utility>

#include "codegen/alternatives.h"
#include "codegen/rule_generics.h"
#include "codegen/runtime_items.h"
#include "grammar/model.h"
#include "host/panic.h"
#include "runtime/runtime_path.h"
#include "syntax/attributes.h"
#include "syntax/generics.h"
#include "syntax/quote.h"
#include "syntax/visibility.h"

namespace lv::codegen {

using host::OutKind;
using host::OutToken;

// Index of the first token tree after the one starting at `i`.
static size_t next_out_tree(const std::vector<OutToken>& tokens, size_t i) {
  return tokens[i].kind == OutKind::Open ? tokens[i].a + 1 : i + 1;
}

static bool is_brace_group(const host::TokenBuffer& input, const OutToken& t) {
  if (t.kind == OutKind::Open) return static_cast<host::Delim>(t.flags) == host::Delim::Brace;
  if (t.kind != OutKind::Copy || t.a >= input.size()) return false;
  const host::Token& copied = input[TokenIndex{t.a}];
  return copied.kind == host::TokenKind::Open && static_cast<host::Delim>(copied.flags) == host::Delim::Brace;
}

static bool is_fresh_ident(const host::TokenWriter& w, const OutToken& t, std::string_view text) {
  return t.kind == OutKind::Ident && t.flags == 0 && w.text(t) == text;
}

static host::Status item_error(size_t item, std::string_view what) {
  return host::Error{"generated item " + std::to_string(item + 1) + " of the rule " + std::string(what),
                     SpanId::call_site(), SpanId::call_site()};
}

static bool groups_balanced(const std::vector<OutToken>& tokens) {
  std::vector<size_t> open;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind == OutKind::Open) {
      if (tokens[i].a <= i || tokens[i].a >= tokens.size()) return false;
      open.push_back(i);
    } else if (tokens[i].kind == OutKind::Close) {
      if (open.empty() || open.back() != tokens[i].a || tokens[open.back()].a != i) return false;
      open.pop_back();
    }
  }
  return open.empty();
}

host::Status check_rule_items(const host::TokenBuffer& input, const std::vector<host::TokenWriter>& items) {
  if (items.size() != 3) {
    return host::Error{"a rule generates 3 items, not " + std::to_string(items.size()), SpanId::call_site(),
                       SpanId::call_site()};
  }
  for (size_t n = 0; n < items.size(); ++n) {
    const host::TokenWriter& w = items[n];
    const std::vector<OutToken>& tokens = w.tokens();
    if (tokens.empty()) return item_error(n, "is empty");
    if (w.open_depth() != 0 || !groups_balanced(tokens)) return item_error(n, "has unbalanced groups");
    size_t last = 0;
    bool has_struct = false;
    for (size_t i = 0; i < tokens.size(); i = next_out_tree(tokens, i)) {
      has_struct = has_struct || is_fresh_ident(w, tokens[i], "struct");
      last = i;
    }
    const OutToken& end = tokens[last];
    if (n == 0) {
      if (!has_struct) return item_error(n, "is no type definition: no `struct`");
      const bool semicolon = end.kind == OutKind::Punct && end.a == static_cast<uint32_t>(';');
      if (!semicolon && !is_brace_group(input, end)) return item_error(n, "does not end in `;` or a brace group");
    } else {
      if (!is_fresh_ident(w, tokens.front(), "impl")) return item_error(n, "does not start with `impl`");
      if (end.kind != OutKind::Open || !is_brace_group(input, end)) {
        return item_error(n, "does not end in a brace group");
      }
    }
  }
  return host::Ok{};
}

}  // namespace lv::codegen

namespace lv::grammar {

using codegen::AlternativeContext;
using syntax::Piece;
using syntax::Template;

std::vector<TokenWriter> RuleBody::tokenize(const syntax::Ident& name, const syntax::Type& input_ty,
                                            CodegenContext& ctx) && {
  static const Template type_item("#attrs #vis struct #name #generics #where_clause #fields");
  static const Template named_impl(
      "impl #generics #path::NamedRule for #name #self_args #where_clause {"
      "  fn name(&self) -> Option<&'static str> { Some(stringify!(#name)) }"
      "}");
  static const Template rule_impl(
      "impl #generics #path::Rule<'input, #input_ty> for #name #self_args #where_clause {"
      "  type Output = #ty;"
      "  #[allow(unused_variables, unreachable_code, unused_labels, unused_parens)]"
      "  fn parse_at<'cursor, 'this, 'index>("
      "      &'this self, input: &'cursor mut &'input #input_ty, index: &'index mut usize)"
      "      -> Result<Self::Output, #path::ParseError> where 'input: 'this {"
      "    #[allow(unused)]"
      "    let __before = (*input, *index);"
      "    #declarations"
      "    #statements"
      "    Err(#path::ParseError::new(Some(#path::Box::new(#path::errors::ExhaustedInput)), self.name(), *index))"
      "  }"
      "}");
  const TokenBuffer& buf = ctx.input;

  // 1. The runtime library path, resolved for this rule alone.
  const runtime::RuntimePath path = runtime::cr8_name();
  TokenWriter path_tokens;
  codegen::render_runtime_path(path_tokens, path);

  // 2. The record taken apart.
  const syntax::Visibility rule_vis = std::move(vis);
  const std::vector<syntax::Attribute> rule_attrs = std::move(attrs);
  const syntax::Generics own_generics = std::move(generics);
  const Fields rule_fields = std::move(fields);
  const syntax::Type declared_ty = std::move(ty);
  const MapFunc rule_map = std::move(map_func);
  const std::optional<syntax::WhereClause> rule_where = std::move(where_clause);
  const SpanId rule_span = span;
  const RuleGroup rule_group = std::move(group);

  // 3. The output type list (the placeholder is written where it is used).
  const codegen::OutputTypes outputs = codegen::output_type_list(declared_ty);

  // 4. The three generic lists.
  const codegen::RuleGenerics lists = codegen::prepare_rule_generics(buf, own_generics, buf[name.token].span);

  // 5. Option counts, the counts statement, argument identifiers and the
  //    declarations of the optional ones.
  const codegen::OptionCounts counts = codegen::option_counts(rule_group);
  TokenWriter statements;
  codegen::render_counts_statement(statements, counts);
  const std::vector<codegen::ArgIdent> args = codegen::make_arg_idents(counts.max, rule_span);
  TokenWriter declarations;
  codegen::render_optional_declarations(declarations, args, counts.min, rule_span);

  // 6. One block per alternative.
  const AlternativeContext alt{buf,       ctx.spans, path,       input_ty, rule_map,
                               rule_span, args,      counts.min, outputs,  declared_ty};
  codegen::render_alternatives(statements, alt, rule_group);

  // 7. The three items.
  const Piece name_piece = Piece::tree(name.token);
  const Piece where_piece = Piece::fn([&](TokenWriter& o) {
    if (rule_where) syntax::render_where_clause(o, buf, *rule_where);
  });
  const Piece self_args = Piece::fn([&](TokenWriter& o) { codegen::render_self_args(o, buf, lists); });

  std::vector<TokenWriter> items(3);
  type_item.emit(items[0], rule_span,
                 {{"attrs", Piece::fn([&](TokenWriter& o) { syntax::render_attributes(o, buf, rule_attrs); })},
                  {"vis", Piece::range(buf, rule_vis.range)},
                  {"name", name_piece},
                  {"generics", Piece::fn([&](TokenWriter& o) { codegen::render_rule_type_generics(o, buf, lists); })},
                  {"where_clause", where_piece},
                  {"fields", Piece::fn([&](TokenWriter& o) { render_fields(o, rule_fields); })}});
  named_impl.emit(items[1], rule_span,
                  {{"generics", Piece::fn([&](TokenWriter& o) { codegen::render_named_impl_generics(o, buf, lists); })},
                   {"path", Piece::writer(path_tokens)},
                   {"name", name_piece},
                   {"self_args", self_args},
                   {"where_clause", where_piece}});
  rule_impl.emit(items[2], rule_span,
                 {{"generics", Piece::fn([&](TokenWriter& o) { codegen::render_rule_impl_generics(o, buf, lists); })},
                  {"path", Piece::writer(path_tokens)},
                  {"input_ty", Piece::range(buf, input_ty.range)},
                  {"name", name_piece},
                  {"self_args", self_args},
                  {"where_clause", where_piece},
                  {"ty", Piece::range(buf, declared_ty.range)},
                  {"declarations", Piece::writer(declarations)},
                  {"statements", Piece::writer(statements)}});

  // 8. A cheap structural check of the output stands in for re-parsing the
  //    assembled items as Rust statements: the pieces are either fragments the
  //    syntax layer has already parsed or fixed templates, so the check guards the
  //    assembly itself (three items, balanced groups, the items' outer shape).
  //    A failure is a bug of the core and ends the invocation as a panic.
  host::Status checked = codegen::check_rule_items(buf, items);
  if (!checked) throw host::Panic("lor-vex: internal error: " + checked.error().message);
  return items;
}

}  // namespace lv::grammar
