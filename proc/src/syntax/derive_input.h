// The item a derive is placed on: a struct, enum or union.
#pragma once

#include <optional>
#include <vector>

#include "syntax/attributes.h"
#include "syntax/common.h"
#include "syntax/generics.h"
#include "syntax/ident.h"
#include "syntax/visibility.h"

namespace lv::syntax {

enum class DataKind : uint8_t { Struct, Enum, Union };
enum class FieldsKind : uint8_t { Named, Unnamed, Unit };

struct Variant {
  std::vector<Attribute> attrs;
  Ident ident;
  FieldsKind fields = FieldsKind::Unit;
  std::optional<TokenRange> discriminant;  // the expression after `=`
};

struct DeriveInput {
  std::vector<Attribute> attrs;
  Visibility vis;
  DataKind kind = DataKind::Struct;
  Ident ident;
  Generics generics;
  WhereClause where_clause;
  FieldsKind struct_fields = FieldsKind::Unit;  // Struct and Union
  std::vector<Variant> variants;                // Enum
};

// The whole input; nothing may follow the item. A tuple struct's where clause
// stands after its fields, before the `;`.
//   ^#[derive(NamedRule)] pub enum E<T> where T: Clone { A, B(T), C { x: T } = 3 }
Result<DeriveInput> parse_derive_input(Cursor& c);

}  // namespace lv::syntax
