// The statements that bind an alternative's element outputs: the first binding
// statement for the first element (parsed by the alternative block itself), and
// one statement group per later element, in its silent, plain or optional form.
// Every literal token carries the span of the element it belongs to.
#pragma once

#include <cstddef>
#include <string>

#include "codegen/alternatives.h"
#include "grammar/model.h"
#include "host/output.h"
#include "syntax/quote.h"

namespace lv::codegen {

// One alternative's pass over the output type list: annotated bindings take its
// entries in position order, starting again at the first for every alternative.
struct AnnotationPass {
  size_t next = 0;
};

// The diagnostic of an alternative with more annotated bindings than the
// declared output type has positions.
inline constexpr const char* kTypeCountMismatch = "returned type count does not match options";
// Its message, with both counts: the positions of the output type, and the
// outputs of the alternatives (from the fewest to the most):
//   returned type count does not match options: the output type has 1 type,
//   the alternatives yield 2 to 3 outputs
std::string type_count_mismatch(size_t types, size_t min_outputs, size_t max_outputs);

// Writes the type of the next annotated binding: the placeholder `_` for a rule
// with a mapping, else the next entry of the output type list. When the list is
// exhausted, reports kTypeCountMismatch at the declared output type's span and
// aborts the invocation.
void render_annotation_type(TokenWriter& out, const AlternativeContext& ctx, AnnotationPass& pass);

// For a non-silent first element, with `span` (the first element's span):
//   minimum option count above 0:  let arg_0: <annotation> = first;
//   minimum option count 0:        let arg_0: <annotation> = Some(first);
// `arg_0` is the plain identifier. Writes nothing for a silent first element.
void render_first_binding(TokenWriter& out, const AlternativeContext& ctx, const grammar::ElementTy& first, SpanId span,
                          AnnotationPass& pass);

// The statements of every element after the first, in order, each with its own
// element span, the failure statement (in the form for `alternative`) included.
//   silent:            let rule = { e }; if let Err(err) = <call> { <failure> };
//   plain position:    let rule = { e }; let r#arg_p: <annotation> = match <call> {
//                        Ok(val) => val, Err(err) => <failure> };
//   optional position: let rule = { e }; let r#arg_p = match <call> {
//                        Ok(val) => Some(val), Err(err) => <failure> };
void render_element_statements(TokenWriter& out, const AlternativeContext& ctx, const grammar::RulePath& path,
                               AlternativePosition alternative, AnnotationPass& pass);

}  // namespace lv::codegen
