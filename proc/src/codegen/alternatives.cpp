/*
 * Writes a rule's alternatives as Rust tokens by filling the holes of fixed templates with
 * callbacks and with ranges of the input buffer. Control goes from render_alternatives, which
 * tells each block whether another follows, to render_alternative, whose template calls the
 * smaller renderers for its binding, call, element, result and failure parts. These read one
 * AlternativeContext and must agree on the names they write: the call uses the `rule` that the
 * binding declares, and a failure that is not the last leaves by the label of the block around it.
 */
#include "codegen/alternatives.h"

#include <stdexcept>

#include "codegen/elements.h"
#include "codegen/runtime_items.h"
#include "syntax/quote.h"

namespace lv::codegen {

using syntax::Piece;
using syntax::Template;

SpanId fragment_span(const TokenBuffer& buf, host::SpanTable& spans, TokenRange range) {
  // Checked before `last` is worked out: with an empty range, `end - 1` would name a token outside
  // the fragment.
  if (range.empty()) throw std::logic_error("fragment_span: an empty fragment has no span");
  TokenIndex first = range.begin;
  TokenIndex last{range.end.v - 1};
  // A range ends after its last token tree; when that tree is a group, the token
  // before the end is the group's close, which knows its open.
  if (buf[last].kind == host::TokenKind::Close) last = TokenIndex{buf[last].a};
  // An open token's span is the whole group's.
  if (first == last) return buf[first].span;
  // For `x.get(1)`, six tokens from 0, the last token is the `)` at 5, which leads back to the `(`
  // at 3, so 0 and 3 are joined. For `(a, b)` it leads back to 0 itself, and no join is made.
  return spans.join(buf[first].span, buf[last].span);
}

SpanId element_span(const AlternativeContext& ctx, const grammar::ElementTy& element) {
  return fragment_span(ctx.buf, ctx.spans, element.expr.range);
}

SpanId statement_span(const AlternativeContext& ctx, const grammar::ElementTy& element) {
  // The order of the arguments counts: the first span gives the name resolution, the second the
  // place.
  return ctx.spans.located(ctx.rule_span, element_span(ctx, element));
}

Piece runtime_path_at(const AlternativeContext& ctx, SpanId span) {
  return Piece::fn([&ctx, span](TokenWriter& o) { render_runtime_path(o, ctx.path, call_site_at(ctx.spans, span)); });
}

void render_rule_binding(TokenWriter& out, const AlternativeContext& ctx, const grammar::ElementTy& element,
                         SpanId span) {
  static const Template binding("let rule = { #expr };");
  binding.emit(out, span, {{"expr", Piece::fn([&](TokenWriter& o) { grammar::render_element(o, ctx.buf, element); })}});
}

void render_parse_call(TokenWriter& out, const AlternativeContext& ctx, SpanId span) {
  static const Template call("#path::Rule::<'input, #input_ty>::parse_at(&rule, input, index)");
  call.emit(out, span, {{"path", runtime_path_at(ctx, span)}, {"input_ty", Piece::range(ctx.buf, ctx.input_ty.range)}});
}

void render_failure_statement(TokenWriter& out, const AlternativeContext& ctx, AlternativePosition position,
                              SpanId span) {
  static const Template leave("{ (*input, *index) = __before; break 'b; }");
  static const Template fail(
      "{ (*input, *index) = __before;"
      "  return #path::__Err(#path::ParseError::new("
      "      #path::__Some(#path::Box::new(err)), rule.name().or(self.name()), *index)) }");
  if (position == AlternativePosition::NotLast) {
    leave.emit(out, span, {});
  } else {
    fail.emit(out, span, {{"path", runtime_path_at(ctx, span)}});
  }
}

// Every argument identifier, separated by commas with the rule's span.
static Piece argument_list(const AlternativeContext& ctx) {
  return Piece::fn([&ctx](TokenWriter& o) {
    for (size_t i = 0; i < ctx.args.size(); ++i) {
      // Commas stand only between arguments. No arguments therefore make `((#args))` the unit
      // value, and one makes a parenthesised value, not a one-element tuple, which would need a
      // trailing comma.
      if (i > 0) o.punct(',', host::Spacing::Alone, ctx.rule_span);
      render_arg_ident(o, ctx.args[i]);
    }
  });
}

void render_result_expression(TokenWriter& out, const AlternativeContext& ctx) {
  static const Template plain("#path::__Ok((#args))");
  // The parentheses around `#f` let a closure be called: in `|x| T(x)(a)` the last call would
  // belong to the closure's body.
  static const Template from("#path::__Ok((#f)(#args))");
  // No `__Ok` here, as `map_err` leaves the mapping's own `Ok` as it is. The position is restored
  // before the error is built, so the `*index` it gets is the restored one.
  static const Template try_from(
      "(#f)(#args).map_err(|err| { (*input, *index) = __before;"
      "  #path::ParseError::new(#path::__Some(#path::Box::new(err)), rule.name(), *index) })");
  const grammar::MapFunc& map = ctx.map_func;
  const Piece path = runtime_path_at(ctx, ctx.rule_span);
  switch (map.kind) {
    case grammar::MapFunc::Kind::None:
      plain.emit(out, ctx.rule_span, {{"path", path}, {"args", argument_list(ctx)}});
      return;
    case grammar::MapFunc::Kind::From:
      from.emit(out, ctx.rule_span,
                {{"path", path}, {"f", Piece::range(ctx.buf, map.expr.range)}, {"args", argument_list(ctx)}});
      return;
    case grammar::MapFunc::Kind::TryFrom:
      try_from.emit(out, ctx.rule_span,
                    {{"f", Piece::range(ctx.buf, map.expr.range)}, {"args", argument_list(ctx)}, {"path", path}});
      return;
  }
  throw std::logic_error("render_result_expression: unknown mapping kind");
}

void render_alternative(TokenWriter& out, const AlternativeContext& ctx, const grammar::RulePath& path,
                        AlternativePosition position) {
  static const Template block(
      "'b: { #binding match #call {"
      "  #path::__Ok(first) => { #first_binding #elements return #result; }"
      "  #path::__Err(err) => { #failure } } }");
  // `front()` on an empty vector is undefined, so the check comes first.
  if (path.elements.empty()) throw std::logic_error("render_alternative: an alternative without elements");
  const grammar::ElementTy& first = path.elements.front();
  const SpanId span = statement_span(ctx, first);
  // Every part is written straight into `out`. The bindings take the output
  // types in order (first binding, then the element statements, as the block
  // writes them) and may end generation with the type-count diagnostic, which
  // discards whatever was written.
  AnnotationPass pass;
  block.emit(out, span,
             {{"path", runtime_path_at(ctx, span)},
              {"binding", Piece::fn([&](TokenWriter& o) { render_rule_binding(o, ctx, first, span); })},
              {"call", Piece::fn([&](TokenWriter& o) { render_parse_call(o, ctx, span); })},
              {"first_binding", Piece::fn([&](TokenWriter& o) { render_first_binding(o, ctx, first, span, pass); })},
              {"elements", Piece::fn([&](TokenWriter& o) { render_element_statements(o, ctx, path, position, pass); })},
              {"result", Piece::fn([&ctx](TokenWriter& o) { render_result_expression(o, ctx); })},
              {"failure", Piece::fn([&](TokenWriter& o) { render_failure_statement(o, ctx, position, span); })}});
}

void render_alternatives(TokenWriter& out, const AlternativeContext& ctx, const grammar::RuleGroup& group) {
  for (size_t i = 0; i < group.paths.size(); ++i) {
    // With three paths, 0 and 1 are NotLast and 2 is Last. A lone path is Last at once, so its
    // failure returns an error instead of running on past the final block.
    const AlternativePosition position =
        i + 1 >= group.paths.size() ? AlternativePosition::Last : AlternativePosition::NotLast;
    render_alternative(out, ctx, group.paths[i], position);
  }
}

}  // namespace lv::codegen
