// The parsed form of one `define!` input. Records keep the user's Rust fragments
// as token ranges of the input, so rendering them copies the user's tokens with
// their spans. Copying a record is a copy of indices (the ordinary C++ copy).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/output.h"
#include "host/spans.h"
#include "host/tokens.h"
#include "support/ordered_map.h"
#include "syntax/attributes.h"
#include "syntax/expressions.h"
#include "syntax/fields.h"
#include "syntax/generics.h"
#include "syntax/ident.h"
#include "syntax/types.h"
#include "syntax/visibility.h"

namespace lv::grammar {

using host::SpanId;
using host::TokenBuffer;
using host::TokenIndex;
using host::TokenWriter;

// One element of an alternative: an expression, optionally silent (written with
// a leading `_`, whose output the alternative drops).
struct ElementTy {
  bool silent = false;
  std::optional<TokenIndex> underscore;  // the `_` of a silent element
  syntax::Expr expr;
};
// Renders the expression alone; the `_` is never rendered.
void render_element(TokenWriter& out, const TokenBuffer& buf, const ElementTy& e);

// One alternative: elements separated by `,` (separators kept; never trailing).
struct RulePath {
  std::vector<ElementTy> elements;     // at least one
  std::vector<TokenIndex> separators;  // elements.size() - 1 commas
};

// A rule's body: alternatives separated by `:` (separators kept; never trailing).
struct RuleGroup {
  std::vector<RulePath> paths;         // at least one
  std::vector<TokenIndex> separators;  // paths.size() - 1 colons
};

// The rule type's optional field list.
struct Fields {
  enum class Kind { Unit, Named };
  Kind kind = Kind::Unit;
  syntax::NamedFields named;  // Named only
};
// Unit: one `;` with the call-site span. Named: the brace group as written.
void render_fields(TokenWriter& out, const Fields& f);

// The rule's optional output mapping.
struct MapFunc {
  enum class Kind { None, From, TryFrom };
  Kind kind = Kind::None;
  syntax::Expr expr;  // From and TryFrom only
};

// One rule without its name (the name is its key in Grammar::rules).
struct RuleBody {
  syntax::Visibility vis;
  std::vector<syntax::Attribute> attrs;
  syntax::Generics generics;  // empty when none was written
  Fields fields;
  syntax::Type ty;  // the declared output type
  MapFunc map_func;
  std::optional<syntax::WhereClause> where_clause;
  // From the visibility joined to the `;`; without visibility, from the name
  // joined to the `;`, resolving names at the call site.
  SpanId span;
  RuleGroup group;
};

// An insertion-ordered map from rule name to rule, keyed by the name's text as
// written (a raw identifier and the plain word are different keys).
class RuleMap {
 public:
  struct Entry {
    syntax::Ident name;
    RuleBody body;
  };
  // Inserts at the end and returns null. When `key` is already present, changes
  // nothing and returns the existing entry (valid until the next insert).
  const Entry* insert(std::string key, syntax::Ident name, RuleBody body);
  // The entry under `key`, or null.
  const Entry* find(std::string_view key) const;
  const std::vector<Entry>& entries() const { return map_.values(); }
  size_t size() const { return map_.size(); }

 private:
  support::OrderedMap<Entry> map_;
};

// The whole input of one invocation. Built once and taken apart by the driver.
struct Grammar {
  std::vector<syntax::Attribute> attrs;
  syntax::Visibility vis;
  syntax::Ident ident;
  syntax::Type ty;  // the input type
  RuleMap rules;
};

// The map key of an identifier: its text as written, `r#` included.
std::string key_of(const TokenBuffer& buf, const syntax::Ident& id);

// Whether `rule` declares a type or const parameter named `name`, which hides
// whatever else that name means inside the rule (a rule of the grammar too).
bool declares_param_named(const TokenBuffer& buf, const RuleBody& rule, std::string_view name);

}  // namespace lv::grammar
