// The code of a rule's alternatives: one block labelled `'b` per alternative,
// appended in order to the statement list of `parse_at`. The first element of an
// alternative is parsed by the block itself (its match is the block's frame); the
// statements of the other elements come from elements.h.
//
// Spans are the point of this file. The block and the statements of one element
// carry that element's span, the failure statement and the result expression the
// rule's span, so the names they bind and use (`input`, `index`, `__before`,
// `rule`, `first`, `err`, the argument identifiers) resolve as if the user had
// written them, and a user's element or mapping expression can name them.
//
// Names of the language's prelude are written through the runtime library
// (`::lor_vex::__Ok`, `::lor_vex::__Some`, ...; see runtime_items.h): the
// grammar module imports everything of the module around it, whose own
// `Result`, `Ok` or `Option` would otherwise be taken. The templates in the
// comments below write them short.
#pragma once

#include <cstddef>
#include <vector>

#include "codegen/rule_generics.h"
#include "grammar/model.h"
#include "host/output.h"
#include "host/spans.h"
#include "manifest/runtime_path.h"
#include "syntax/quote.h"
#include "syntax/types.h"

namespace lv::codegen {

// What the code of every alternative of one rule reads. Every reference must
// outlive the generation of the rule.
struct AlternativeContext {
  const TokenBuffer& buf;  // the input the rule's fragments point into
  host::SpanTable& spans;  // for element spans (joins)
  const manifest::RuntimePath& path;
  const syntax::Type& input_ty;  // the grammar's input type
  const grammar::MapFunc& map_func;
  SpanId rule_span;
  const std::vector<ArgIdent>& args;  // one per position up to the maximum option count
  size_t min_options;
  const OutputTypes& outputs;
  const syntax::Type& declared_ty;  // the declared output type, for its span
};

// The span of a fragment: its single token tree's span, else the first tree's
// span joined to the last's. A group's span is its whole span. Requires a
// non-empty range.
SpanId fragment_span(const TokenBuffer& buf, host::SpanTable& spans, TokenRange range);

// The span of an element's expression (see fragment_span).
SpanId element_span(const AlternativeContext& ctx, const grammar::ElementTy& element);

// The span of the statements written for an element: located at the element's
// expression, resolving names as the rule's span does. The parameters and
// bindings these statements name (`input`, `index`, `rule`, `err`, the argument
// identifiers, the label) are declared with the rule's span; when a grammar
// arrives through `macro_rules!`, the rule and its elements may come from
// different macro contexts, and names declared in one would not be found from
// the other.
SpanId statement_span(const AlternativeContext& ctx, const grammar::ElementTy& element);

// The runtime library path with the call-site resolution, located where `span`
// is (see call_site_at), as a template piece.
syntax::Piece runtime_path_at(const AlternativeContext& ctx, SpanId span);

// "let rule = {" the element's expression "};" with `span` (the enclosing
// template's). A silent element's `_` is not written.
void render_rule_binding(TokenWriter& out, const AlternativeContext& ctx, const grammar::ElementTy& element,
                         SpanId span);

// path "::Rule::<'input," input type ">::parse_at(&rule, input, index)" with
// `span`; the runtime path resolves at the call site, located where `span` is,
// so that the whole call stands at the element.
void render_parse_call(TokenWriter& out, const AlternativeContext& ctx, SpanId span);

enum class AlternativePosition { NotLast, Last };

// The block statement run when an element fails, with `span`, the span of the
// failing element's statements (see statement_span; the runtime path resolves at
// the call site there). What goes wrong in it comes of the element's rule value
// (`rule.name()`), so it is reported at the element.
//   NotLast: { (*input, *index) = __before; break 'b; }
//   Last:    { (*input, *index) = __before; return Err(path::ParseError::new(
//              Some(path::Box::new(err)), rule.name().or(self.name()), *index)) }
void render_failure_statement(TokenWriter& out, const AlternativeContext& ctx, AlternativePosition position,
                              SpanId span);

// The value an alternative returns, with the rule's span (its runtime paths
// resolve at the call site there, so that what goes wrong in a mapping's call is
// reported at the rule); the arguments are every argument identifier,
// comma-separated:
//   no mapping:   Ok((r#arg_0, r#arg_1))
//   from(F):      Ok((F)(r#arg_0, r#arg_1))
//   try_from(F):  (F)(r#arg_0, r#arg_1).map_err(|err| { (*input, *index) = __before;
//                 path::ParseError::new(Some(path::Box::new(err)), rule.name(), *index) })
void render_result_expression(TokenWriter& out, const AlternativeContext& ctx);

// One alternative's labelled block, with the first element's span:
//   'b: { let rule = { first }; match <parse call> {
//           Ok(first) => { <first binding> <element statements> return <result>; }
//           Err(err) => { <failure statement> } } }
// Requires a path with at least one element. Reports "returned type count does
// not match options" and aborts when the output type list runs out (elements.h).
void render_alternative(TokenWriter& out, const AlternativeContext& ctx, const grammar::RulePath& path,
                        AlternativePosition position);

// Every alternative's block in order; the last one is the last alternative.
void render_alternatives(TokenWriter& out, const AlternativeContext& ctx, const grammar::RuleGroup& group);

}  // namespace lv::codegen
