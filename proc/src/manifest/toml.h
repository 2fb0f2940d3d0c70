// A lenient reader of TOML documents, for what the manifest lookup reads from a
// Cargo manifest: tables, arrays of tables, dotted and quoted keys, inline
// tables (new lines and a trailing comma allowed, as TOML 1.1 writers emit
// them), arrays, strings of every form with every escape, and booleans (the
// lookup reads `workspace = true`). Every other value (integers, floats, dates,
// times) is skipped: its key stays in its table, with a value of kind Skipped.
//
// Cargo has accepted the manifest before any macro runs, so the reader checks
// no more than it needs to find the structure: no duplicate tables, no control
// characters, no shapes of numbers or dates. What it cannot read its way past
// (an unterminated string, array or inline table, a missing `=` or `]`, a bad
// escape, a value that is no value) is an error with its line, never a crash
// or a loop, and nesting is bounded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/ordered_map.h"

namespace lv::manifest {

struct TomlValue;

// An array value. `of_tables` marks an array built by `[[name]]` headers, the only
// kind a later header may append to.
struct TomlArray {
  std::vector<TomlValue> items;
  bool of_tables = false;
};

// A table: its keys in source order, each with its value. Its insert adds
// nothing when the key is present already.
using TomlTable = support::OrderedMap<TomlValue>;

// One value. A plain record with a kind rather than a std::variant: the variant
// of these recursive types would cost far more to compile. Only the member of
// the value's kind is used.
struct TomlValue {
  enum class Kind : std::uint8_t { String, Bool, Array, Table, Skipped };

  // Defined below: each one may destroy the members it does not set, which
  // takes TomlValue complete (clang checks it where the body stands).
  TomlValue();  // a skipped value
  explicit TomlValue(std::string s);
  explicit TomlValue(bool b);
  explicit TomlValue(TomlArray a);
  explicit TomlValue(TomlTable t);

  // The value as the named kind, or null when it holds another kind.
  const std::string* as_string() const { return kind == Kind::String ? &string : nullptr; }
  const bool* as_bool() const { return kind == Kind::Bool ? &boolean : nullptr; }
  const TomlArray* as_array() const { return kind == Kind::Array ? &array : nullptr; }
  TomlArray* as_array() { return kind == Kind::Array ? &array : nullptr; }
  const TomlTable* as_table() const { return kind == Kind::Table ? &table : nullptr; }
  TomlTable* as_table() { return kind == Kind::Table ? &table : nullptr; }

  Kind kind = Kind::Skipped;
  bool boolean = false;
  std::string string;
  TomlArray array;
  TomlTable table;
};

inline TomlValue::TomlValue() = default;
inline TomlValue::TomlValue(std::string s) : kind(Kind::String), string(std::move(s)) {}
inline TomlValue::TomlValue(bool b) : kind(Kind::Bool), boolean(b) {}
inline TomlValue::TomlValue(TomlArray a) : kind(Kind::Array), array(std::move(a)) {}
inline TomlValue::TomlValue(TomlTable t) : kind(Kind::Table), table(std::move(t)) {}

// Why a document could not be read: the 1-based line where the fault was found
// (for an unterminated string, array or inline table, the line where it starts)
// and a lower-case message.
struct TomlError {
  int line = 0;
  std::string message;
};

// Tables and arrays nested deeper than this, counting every level below the
// root (headers, dotted keys, arrays, inline tables), are an error rather than
// a risk to the stack.
inline constexpr int kTomlMaxDepth = 128;

// A read document: its root table when `ok`, else the first error.
struct TomlDocument {
  bool ok = false;
  TomlTable root;
  TomlError error;
};

// Reads a whole document into its root table, or gives the first error. Never
// throws for malformed input (only on allocation failure).
//   [package]
//   name = "lor-vex"
//   ^ a document starts at its first byte (a byte order mark is skipped)
TomlDocument parse_toml(std::string_view text);

}  // namespace lv::manifest
