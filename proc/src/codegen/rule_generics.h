// The pieces of a rule that its three items and the code of every alternative
// share, prepared before any alternative is generated: the three renderings of
// the generic parameter list, the output type list and the placeholder type, the
// option counts with the counts statement, the argument identifiers and the
// declarations of the optional ones.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "grammar/model.h"
#include "host/output.h"
#include "host/tokens.h"
#include "manifest/runtime_path.h"
#include "syntax/generics.h"
#include "syntax/types.h"

namespace lv::codegen {

using host::SpanId;
using host::TokenBuffer;
using host::TokenIndex;
using host::TokenRange;
using host::TokenWriter;

// The three renderings of one rule's generic parameter list.
struct RuleGenerics {
  // The list as written. The rule type prints it with its defaults, the NamedRule
  // implementation without them (an impl cannot declare defaults).
  syntax::Generics declared;
  // `declared` plus the lifetime `'input` when it declares none of that name; the
  // Rule implementation prints it without defaults.
  syntax::Generics rule_impl;
  // Every parameter reduced to its name (attributes kept, bounds and defaults
  // gone, const parameters turned into type parameters): the arguments that name
  // the rule type in both implementations.
  syntax::Generics self_args;
};

// True when `g` holds a lifetime parameter named `input`; type and const
// parameters of that name do not count.
bool declares_input_lifetime(const TokenBuffer& buf, const syntax::Generics& g);

// Makes the three lists from the rule's own list `own` (whose ranges point into
// `buf`). The added `'input` carries `name_span`, the rule name's span; the
// parameter that was last before it gets a call-site comma when it had none.
//   <'a, T: Clone + 'a, const N: usize>  gives the rule-impl list
//   <'a, 'input, T: Clone + 'a, const N: usize,>  and the arguments  <'a, T, N>
RuleGenerics prepare_rule_generics(const TokenBuffer& buf, const syntax::Generics& own, SpanId name_span);

// After "struct Name": the declared list, defaults kept.
void render_rule_type_generics(TokenWriter& out, const TokenBuffer& buf, const RuleGenerics& g);
// After "impl" of the NamedRule implementation: the declared list, no defaults.
void render_named_impl_generics(TokenWriter& out, const TokenBuffer& buf, const RuleGenerics& g);
// After "impl" of the Rule implementation: the rule-impl list, no defaults.
void render_rule_impl_generics(TokenWriter& out, const TokenBuffer& buf, const RuleGenerics& g);
// After "for Name" in both implementations: the self-type arguments.
void render_self_args(TokenWriter& out, const TokenBuffer& buf, const RuleGenerics& g);

// The positions of a rule's declared output type, each a type of the input.
struct OutputTypes {
  std::vector<TokenRange> entries;
};

// A tuple type with at least one element gives its elements (`(A,)` gives one);
// any other type, `()` and a parenthesised `(u8)` included, is the one entry.
OutputTypes output_type_list(const syntax::Type& declared);

// The inferred type `_` with the call-site span: the annotation of every binding
// in a rule with a mapping.
void render_placeholder_type(TokenWriter& out);

// The smallest and the largest number of non-silent elements over the
// alternatives of a rule.
struct OptionCounts {
  size_t min = 0;
  size_t max = 0;
};

// Requires at least one alternative.
OptionCounts option_counts(const grammar::RuleGroup& group);

// The first statement of the statement list, call-site spans throughout:
//   let _ = ("min_options: ", 1usize, "max_options:", 3usize);
void render_counts_statement(TokenWriter& out, OptionCounts counts);

// One argument identifier: printed as the raw identifier `r#arg_N`.
struct ArgIdent {
  std::string text;  // "arg_N", without the `r#`
  SpanId span;       // the rule's span
};

// `arg_0` up to, not including, `arg_<max_options>`, each with `rule_span`.
std::vector<ArgIdent> make_arg_idents(size_t max_options, SpanId rule_span);

void render_arg_ident(TokenWriter& out, const ArgIdent& arg);

// "let r#arg_i = path::__None;" for every argument at a position of at least
// `min_options`, every token with `rule_span` but those of the runtime path,
// which take `path_span` (resolving at the call site, see runtime_items.h).
void render_optional_declarations(TokenWriter& out, const std::vector<ArgIdent>& args, size_t min_options,
                                  SpanId rule_span, const manifest::RuntimePath& path, SpanId path_span);

}  // namespace lv::codegen
