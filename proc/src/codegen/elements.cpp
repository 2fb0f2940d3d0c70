/*
 * Binds the outputs of one alternative's elements to numbered arguments, as generated `let`
 * statements. The first element's value is already in `first` and only needs a binding, while each
 * later element gets its own parse call and failure statement. Both renderers draw annotations
 * from one AnnotationPass, so the first binding has to be rendered before the element statements
 * or the types shift between arguments.
 */
#include "codegen/elements.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include "host/diagnostic.h"
#include "syntax/quote.h"

namespace lv::codegen {

using syntax::Piece;
using syntax::Template;

// Copies `range`, but writes its last token afresh and alone when it is
// punctuation joint to what followed it in the input: a tuple element such as
// `Option<A>` in `(Option<A>, B)` ends in a `>` joint to the `,`, which before the
// template's `=` would read as `>=`. The token keeps its character and span.
static void copy_with_alone_end(TokenWriter& out, const TokenBuffer& buf, TokenRange range) {
  // An empty range has no last token, and `end - 1` would point before its start.
  if (range.empty()) return;
  const TokenIndex last{range.end.v - 1};
  // A range ending in an identifier, or in punctuation that already stands alone, needs no change.
  if (buf[last].kind != host::TokenKind::Punct || !buf.joint(last)) {
    out.copy_range(buf, range);
    return;
  }
  // The end is exclusive, so `last` is left out here and written once below.
  out.copy_range(buf, TokenRange{range.begin, last});
  out.punct(buf.punct(last), host::Spacing::Alone, buf[last].span);
}

static std::string counted(size_t n, std::string_view what) {
  return std::to_string(n) + " " + std::string(what) + (n == 1 ? "" : "s");
}

// Equal bounds print one number: 2 and 2 give "2", while 3 and 5 give "3 to 5".
std::string type_count_mismatch(size_t types, size_t min_outputs, size_t max_outputs) {
  std::string outputs = std::to_string(min_outputs);
  if (max_outputs > min_outputs) outputs += " to " + std::to_string(max_outputs);
  return std::string(kTypeCountMismatch) + ": the output type has " + counted(types, "type") +
         ", the alternatives yield " + outputs + " outputs";
}

void render_annotation_type(TokenWriter& out, const AlternativeContext& ctx, AnnotationPass& pass) {
  // A mapped rule leaves `pass` untouched, so its output count is never measured against the
  // declared type.
  if (ctx.map_func.kind != grammar::MapFunc::Kind::None) {
    render_placeholder_type(out);
    return;
  }
  if (pass.next >= ctx.outputs.entries.size()) {
    host::report(host::Diagnostic{type_count_mismatch(ctx.outputs.entries.size(), ctx.min_options, ctx.args.size()),
                                  fragment_span(ctx.buf, ctx.spans, ctx.declared_ty.range),
                                  {}});
    // This call must not return, since the read below would run past the list.
    host::abort_invocation();
  }
  copy_with_alone_end(out, ctx.buf, ctx.outputs.entries[pass.next]);
  ++pass.next;
}

// The piece holds references, so it must be emitted while `ctx` and `pass` are alive.
static Piece annotation(const AlternativeContext& ctx, AnnotationPass& pass) {
  return Piece::fn([&ctx, &pass](TokenWriter& o) { render_annotation_type(o, ctx, pass); });
}

void render_first_binding(TokenWriter& out, const AlternativeContext& ctx, const grammar::ElementTy& first, SpanId span,
                          AnnotationPass& pass) {
  static const Template plain("let arg_0: #ty = first;");
  static const Template optional("let arg_0: #ty = #path::__Some(first);");
  if (first.silent) return;
  // Position 0 is plain when at least one output is guaranteed. Even its optional form takes a
  // type entry, unlike later optional positions.
  if (ctx.min_options > 0) {
    plain.emit(out, span, {{"ty", annotation(ctx, pass)}});
  } else {
    optional.emit(out, span, {{"ty", annotation(ctx, pass)}, {"path", runtime_path_at(ctx, span)}});
  }
}

void render_element_statements(TokenWriter& out, const AlternativeContext& ctx, const grammar::RulePath& path,
                               AlternativePosition alternative, AnnotationPass& pass) {
  static const Template silent("#binding if let #path::__Err(err) = #call { #failure };");
  static const Template plain(
      "#binding let #arg: #ty = match #call { #path::__Ok(val) => val, #path::__Err(err) => #failure };");
  static const Template optional(
      "#binding let #arg = match #call { #path::__Ok(val) => #path::__Some(val), #path::__Err(err) => #failure };");
  if (path.elements.empty()) return;
  // Positions count outputs, not elements: `_ s, a` starts at 0 and binds `arg_0` to `a`, while
  // `a, b` starts at 1.
  size_t position = path.elements.front().silent ? 0 : 1;
  for (size_t i = 1; i < path.elements.size(); ++i) {
    const grammar::ElementTy& element = path.elements[i];
    const SpanId span = statement_span(ctx, element);
    Piece binding = Piece::fn([&](TokenWriter& o) { render_rule_binding(o, ctx, element, span); });
    Piece call = Piece::fn([&](TokenWriter& o) { render_parse_call(o, ctx, span); });
    Piece failure = Piece::fn([&](TokenWriter& o) { render_failure_statement(o, ctx, alternative, span); });
    // The statement's own runtime paths, which share the call's span.
    Piece rt = runtime_path_at(ctx, span);
    // A silent element neither takes an argument nor advances `position`.
    if (element.silent) {
      silent.emit(out, span, {{"binding", binding}, {"call", call}, {"path", rt}, {"failure", failure}});
      continue;
    }
    if (position >= ctx.args.size()) throw std::logic_error("render_element_statements: more outputs than arguments");
    const ArgIdent& arg_ident = ctx.args[position];
    Piece arg = Piece::fn([&](TokenWriter& o) { render_arg_ident(o, arg_ident); });
    // With a minimum of 2, `a, b, c` makes position 1 plain and position 2 optional.
    if (position < ctx.min_options) {
      plain.emit(out, span,
                 {{"binding", binding},
                  {"arg", arg},
                  {"ty", annotation(ctx, pass)},
                  {"call", call},
                  {"path", rt},
                  {"failure", failure}});
    } else {
      // There is no annotation here, so the type list need not cover these positions.
      optional.emit(out, span,
                    {{"binding", binding}, {"arg", arg}, {"call", call}, {"path", rt}, {"failure", failure}});
    }
    ++position;
  }
}

}  // namespace lv::codegen
