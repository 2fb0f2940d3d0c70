/*
 * Derives from one parsed rule the token fragments that its generated items share.
 * prepare_rule_generics copies the rule's generic list three times, adds a lifetime to one copy
 * and strips another; the list renderers then print those copies unchanged. The minimum from
 * option_counts decides where the optional declarations start, and the maximum is the length of
 * the argument list. Lists and output entries hold ranges into the token buffer, so that buffer
 * has to outlive them.
 */
#include "codegen/rule_generics.h"

#include <algorithm>
#include <stdexcept>

#include "codegen/runtime_items.h"
#include "syntax/quote.h"

namespace lv::codegen {

using syntax::Defaults;
using syntax::GenericParam;
using syntax::GenericParamKind;
using syntax::Generics;
using syntax::Piece;
using syntax::Template;

static bool is_input_lifetime(const TokenBuffer& buf, const GenericParam& p) {
  if (p.kind != GenericParamKind::Lifetime) return false;
  // A parameter made by add_input_lifetime has no name range to look in, so its text is compared
  // directly.
  if (p.fresh_name) return *p.fresh_name == "input";
  // A lifetime's name range is the apostrophe and the identifier after it.
  TokenIndex ident{p.name.begin.v + 1};
  // With the apostrophe at 5 and the range ending at 7, the identifier is 6; a range ending at 6
  // holds no identifier.
  if (ident.v >= p.name.end.v) return false;
  return buf[ident].kind == host::TokenKind::Ident && buf.text(ident) == "input";
}

bool declares_input_lifetime(const TokenBuffer& buf, const Generics& g) {
  return std::any_of(g.params.begin(), g.params.end(),
                     [&](const GenericParam& p) { return is_input_lifetime(buf, p); });
}

static void add_input_lifetime(Generics& g, SpanId name_span) {
  // The new parameter goes to the end of the vector, so the one before it needs a separator.
  // Printing moves lifetimes to the front, which can leave this comma just before the `>`.
  if (!g.params.empty() && !g.params.back().has_comma()) g.params.back().fresh_comma = true;
  GenericParam input;
  input.kind = GenericParamKind::Lifetime;
  input.fresh_name = "input";
  input.fresh_span = name_span;
  g.params.push_back(std::move(input));
}

// Keeps the parameter's attributes, name and comma; drops everything else.
static void reduce_to_argument(GenericParam& p) {
  // An argument names a const parameter without keyword or type: `const N: usize` becomes plain
  // `N`.
  if (p.kind == GenericParamKind::Const) {
    p.kind = GenericParamKind::Type;
    p.const_kw.reset();
  }
  p.colon.reset();
  p.bounds = TokenRange{};
  p.eq.reset();
  p.default_value = TokenRange{};
}

RuleGenerics prepare_rule_generics(const TokenBuffer& buf, const Generics& own, SpanId name_span) {
  RuleGenerics g{own, own, own};
  // Rust rejects a list that declares one lifetime twice, so a rule with its own `'input` keeps
  // its list as written.
  if (!declares_input_lifetime(buf, g.rule_impl)) add_input_lifetime(g.rule_impl, name_span);
  for (GenericParam& p : g.self_args.params) reduce_to_argument(p);
  return g;
}

void render_rule_type_generics(TokenWriter& out, const TokenBuffer& buf, const RuleGenerics& g) {
  syntax::render_generic_list(out, buf, g.declared, Defaults::Keep);
}

void render_named_impl_generics(TokenWriter& out, const TokenBuffer& buf, const RuleGenerics& g) {
  syntax::render_generic_list(out, buf, g.declared, Defaults::Drop);
}

void render_rule_impl_generics(TokenWriter& out, const TokenBuffer& buf, const RuleGenerics& g) {
  syntax::render_generic_list(out, buf, g.rule_impl, Defaults::Drop);
}

void render_self_args(TokenWriter& out, const TokenBuffer& buf, const RuleGenerics& g) {
  syntax::render_generic_list(out, buf, g.self_args, Defaults::Drop);
}

OutputTypes output_type_list(const syntax::Type& declared) {
  // The empty tuple falls through to the single entry below, so the result is never empty.
  if (declared.is_tuple && !declared.tuple_elems.empty()) return OutputTypes{declared.tuple_elems};
  return OutputTypes{{declared.range}};
}

void render_placeholder_type(TokenWriter& out) { out.ident("_", SpanId::call_site()); }

static size_t option_count(const grammar::RulePath& path) {
  return static_cast<size_t>(
      std::count_if(path.elements.begin(), path.elements.end(), [](const grammar::ElementTy& e) { return !e.silent; }));
}

OptionCounts option_counts(const grammar::RuleGroup& group) {
  // Has to precede the front() calls, which are undefined on an empty vector.
  if (group.paths.empty()) throw std::logic_error("option_counts: a rule without alternatives");
  // Seeded from the first alternative, because a minimum starting at 0 could not rise. Counts of
  // 1, 3 and 1 give min 1 and max 3.
  OptionCounts counts{option_count(group.paths.front()), option_count(group.paths.front())};
  for (const grammar::RulePath& path : group.paths) {
    size_t n = option_count(path);
    counts.min = std::min(counts.min, n);
    counts.max = std::max(counts.max, n);
  }
  return counts;
}

void render_counts_statement(TokenWriter& out, OptionCounts counts) {
  static const Template counts_statement("let _ = (#min_label, #min, #max_label, #max);");
  const SpanId site = SpanId::call_site();
  counts_statement.emit(out, site,
                        {{"min_label", Piece::string_literal("min_options: ", site)},
                         {"min", Piece::usize_literal(counts.min, site)},
                         {"max_label", Piece::string_literal("max_options:", site)},
                         {"max", Piece::usize_literal(counts.max, site)}});
}

std::vector<ArgIdent> make_arg_idents(size_t max_options, SpanId rule_span) {
  std::vector<ArgIdent> args;
  args.reserve(max_options);
  for (size_t i = 0; i < max_options; ++i) args.push_back(ArgIdent{"arg_" + std::to_string(i), rule_span});
  return args;
}

void render_arg_ident(TokenWriter& out, const ArgIdent& arg) { out.raw_ident(arg.text, arg.span); }

void render_optional_declarations(TokenWriter& out, const std::vector<ArgIdent>& args, size_t min_options,
                                  SpanId rule_span, const manifest::RuntimePath& path, SpanId path_span) {
  static const Template declaration("let #arg = #path::__None;");
  // Each alternative fills at least min_options positions, so only later ones can stay unfilled.
  // With min 1 and three arguments this declares arg_1 and arg_2; with min equal to the size it
  // declares nothing.
  for (size_t i = min_options; i < args.size(); ++i) {
    declaration.emit(
        out, rule_span,
        {{"arg", Piece::raw_ident(args[i].text, args[i].span)}, {"path", runtime_path_piece(path, path_span)}});
  }
}

}  // namespace lv::codegen
