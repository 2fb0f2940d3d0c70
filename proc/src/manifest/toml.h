// A reader for TOML documents, sized for Cargo manifests: tables, arrays of
// tables, dotted and quoted keys, inline tables, every string form, arrays,
// integers, floats and booleans. Dates and times are checked for shape and kept
// as their source text, since no manifest key that we read holds one.
//
// TOML 1.0, plus what 1.1 relaxes, so that no manifest Cargo accepts is refused
// here: new lines and a trailing comma inside inline tables, the `\e` and `\xHH`
// escapes, and times without seconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/key_index.h"

namespace lv::manifest {

struct TomlValue;
struct TomlEntry;

// A date, time or date-time exactly as written ("1979-05-27T07:32:00Z").
struct TomlDateTime {
  std::string text;
};

// An array value. `of_tables` marks an array built by `[[name]]` headers, the only
// kind a later header may append to.
struct TomlArray {
  std::vector<TomlValue> items;
  bool of_tables = false;
};

// A table: keys in source order, with an index for lookup.
struct TomlTable {
  // How the table came to be; decides whether a later header or dotted key may
  // add to it.
  enum class Origin : std::uint8_t {
    // Created as the parent of a deeper header (`a` in `[a.b]`); may still be
    // defined once by its own header.
    implicit,
    // Defined by a `[name]` header, or the document root.
    header,
    // Created by a dotted key (`a` in `a.b = 1`).
    dotted,
    // An inline table `{ ... }`: complete as written.
    inline_table,
    // An element of an array of tables (`[[name]]`).
    array_element,
  };

  std::vector<TomlEntry> entries;
  // Key text -> position in `entries`.
  support::KeyIndex index;
  Origin origin = Origin::header;

  // The value under `key`, or null when the table has none.
  const TomlValue* find(std::string_view key) const;
  TomlValue* find(std::string_view key);
  // Adds `key` with `value` at the end; returns the stored value, or null (and
  // adds nothing) when the key is already present.
  TomlValue* insert(std::string key, TomlValue value);
};

// One value of any kind. A plain record with a kind rather than a std::variant:
// the variant of these recursive types was most of what the reader cost to
// compile. Only the member of the value's kind is used.
struct TomlValue {
  enum class Kind : std::uint8_t { String, Integer, Float, Bool, DateTime, Array, Table };

  // Defined after TomlEntry: each one may destroy the members it does not set,
  // which takes TomlEntry complete (clang checks it where the body stands).
  TomlValue();  // the empty string
  explicit TomlValue(std::string s);
  explicit TomlValue(std::int64_t i);
  explicit TomlValue(double f);
  explicit TomlValue(bool b);
  explicit TomlValue(TomlDateTime d);
  explicit TomlValue(TomlArray a);
  explicit TomlValue(TomlTable t);

  // The value as the named kind, or null when it holds another kind.
  const std::string* as_string() const { return kind == Kind::String ? &string : nullptr; }
  const std::int64_t* as_integer() const { return kind == Kind::Integer ? &integer : nullptr; }
  const double* as_float() const { return kind == Kind::Float ? &real : nullptr; }
  const bool* as_bool() const { return kind == Kind::Bool ? &boolean : nullptr; }
  const TomlDateTime* as_date_time() const { return kind == Kind::DateTime ? &date_time : nullptr; }
  const TomlArray* as_array() const { return kind == Kind::Array ? &array : nullptr; }
  TomlArray* as_array() { return kind == Kind::Array ? &array : nullptr; }
  const TomlTable* as_table() const { return kind == Kind::Table ? &table : nullptr; }
  TomlTable* as_table() { return kind == Kind::Table ? &table : nullptr; }

  Kind kind = Kind::String;
  std::string string;
  std::int64_t integer = 0;
  double real = 0;
  bool boolean = false;
  TomlDateTime date_time;
  TomlArray array;
  TomlTable table;
};

struct TomlEntry {
  std::string key;
  TomlValue value;
};

inline TomlValue::TomlValue() = default;
inline TomlValue::TomlValue(std::string s) : kind(Kind::String), string(std::move(s)) {}
inline TomlValue::TomlValue(std::int64_t i) : kind(Kind::Integer), integer(i) {}
inline TomlValue::TomlValue(double f) : kind(Kind::Float), real(f) {}
inline TomlValue::TomlValue(bool b) : kind(Kind::Bool), boolean(b) {}
inline TomlValue::TomlValue(TomlDateTime d) : kind(Kind::DateTime), date_time(std::move(d)) {}
inline TomlValue::TomlValue(TomlArray a) : kind(Kind::Array), array(std::move(a)) {}
inline TomlValue::TomlValue(TomlTable t) : kind(Kind::Table), table(std::move(t)) {}

// Why a document is not valid TOML: the 1-based line where the fault was found
// (for an unterminated string, array or inline table, the line where it starts)
// and a lower-case message.
struct TomlError {
  int line = 0;
  std::string message;
};

// Arrays and inline tables nested deeper than this, counting every table level
// from the root, are rejected with an error rather than risking the stack.
inline constexpr int kTomlMaxDepth = 128;

// A parsed document: its root table when `ok`, else the first error.
struct TomlDocument {
  bool ok = false;
  TomlTable root;
  TomlError error;
};

// Parses a whole document into its root table, or gives the first error. Never
// throws for malformed input (only on allocation failure). Input must be UTF-8.
//   [package]
//   name = "lor-vex"
//   ^ a document starts at its first byte; comments and blank lines anywhere
TomlDocument parse_toml(std::string_view text);

}  // namespace lv::manifest
