// The entry of code generation: the three items of a rule, its type, its
// NamedRule implementation and its Rule implementation with the frame of
// `parse_at`, written straight into the driver's output. This header also
// exposes the check run on that output.
#pragma once

#include <array>
#include <cstddef>

#include "codegen/traced_body.h"
#include "grammar/model.h"
#include "host/error.h"
#include "host/output.h"
#include "host/spans.h"
#include "host/tokens.h"
#include "manifest/runtime_path.h"
#include "syntax/ident.h"
#include "syntax/types.h"

namespace lv::codegen {

// What the code generator needs besides the rule: the input buffer its ranges
// point into and the span table for derived spans.
struct CodegenContext {
  const host::TokenBuffer& input;
  host::SpanTable& spans;
};

// Where the three items of a rule lie in one writer: item k is the tokens from
// starts[k] up to, not including, starts[k + 1].
struct RuleItemBounds {
  std::array<size_t, 4> starts{};
};

// Writes the three items of the rule `body` named `name` into `out`, one after
// another, and says where each lies; `input_ty` is the grammar's input type and
// `path` the runtime library path, resolved once by the caller. Leaves `out` as
// deep in groups as it found it. An error in well-formed input is reported as a
// diagnostic and aborts the invocation; a failed check_rule_items is a panic.
// With `tracing` on, the body of `parse_at` runs through the runtime's trace
// (traced_body.h).
RuleItemBounds render_rule_items(host::TokenWriter& out, const grammar::RuleBody& body, const syntax::Ident& name,
                                 const syntax::Type& input_ty, const manifest::RuntimePath& path, CodegenContext& ctx,
                                 Tracing tracing = Tracing::Off);

// The structural check of a rule's three generated items laid one after another
// in `out`, which may hold other tokens around them and groups still open
// around them: each item with balanced groups (a Close at an item's top level,
// closing a group opened before the item, is an unbalanced group too); the
// first a type ("struct" at its top level, ending in ";" or a brace group), the
// other two implementations (starting with "impl", ending in a brace group).
// `input` is the buffer that copied tokens point into. The error names the item
// and what is wrong with it.
host::Status check_rule_items(const host::TokenBuffer& input, const host::TokenWriter& out, const RuleItemBounds& at);

}  // namespace lv::codegen
