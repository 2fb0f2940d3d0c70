// The three items of a rule: its type, its NamedRule implementation and its Rule
// implementation with the frame of `parse_at`. The driver writes them straight
// into its output with render_rule_items; `grammar::RuleBody::tokenize`
// (declared in grammar/model.h, defined in rule_items.cpp) gives them as three
// writers. This header also exposes the check both run on their own output.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "codegen/traced_body.h"
#include "grammar/model.h"
#include "host/error.h"
#include "host/output.h"
#include "host/tokens.h"
#include "manifest/runtime_path.h"
#include "syntax/ident.h"
#include "syntax/types.h"

namespace lv::codegen {

// Writes the three items of the rule `body` named `name` into `out`, one after
// another, the same tokens tokenize gives; `input_ty` is the grammar's input
// type and `path` the runtime library path, resolved once by the caller. Leaves
// `out` as deep in groups as it found it. An error in well-formed input is
// reported as a diagnostic and aborts the invocation; a failed check_rule_items
// is a panic. With `tracing` on, the body of `parse_at` runs through the
// runtime's trace (traced_body.h); off, the items are exactly tokenize's.
void render_rule_items(host::TokenWriter& out, const grammar::RuleBody& body, const syntax::Ident& name,
                       const syntax::Type& input_ty, const manifest::RuntimePath& path, grammar::CodegenContext& ctx,
                       Tracing tracing = Tracing::Off);

// Where the three items of a rule lie in one writer: item k is the tokens from
// starts[k] up to, not including, starts[k + 1].
struct RuleItemBounds {
  std::array<size_t, 4> starts{};
};

// The structural check of a rule's generated items: exactly three writers, each
// with balanced groups; the first a type ("struct" at its top level, ending in
// ";" or a brace group), the other two implementations (starting with "impl",
// ending in a brace group). `input` is the buffer that copied tokens point into.
// The error names the item and what is wrong with it.
host::Status check_rule_items(const host::TokenBuffer& input, const std::vector<host::TokenWriter>& items);

// The same check of three items laid one after another in `out`, which may hold
// other tokens around them and groups still open around them. A Close at an
// item's top level (it closes a group opened before the item) is an unbalanced
// group too.
host::Status check_rule_items(const host::TokenBuffer& input, const host::TokenWriter& out, const RuleItemBounds& at);

}  // namespace lv::codegen
