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
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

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

// Hashes key text, so that the index can be searched with a `std::string_view`.
struct TomlKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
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
  std::unordered_map<std::string, std::size_t, TomlKeyHash, std::equal_to<>> index;
  Origin origin = Origin::header;

  // The value under `key`, or null when the table has none.
  const TomlValue* find(std::string_view key) const;
  TomlValue* find(std::string_view key);
  // Adds `key` with `value` at the end; returns the stored value, or null (and
  // adds nothing) when the key is already present.
  TomlValue* insert(std::string key, TomlValue value);
};

using TomlData = std::variant<std::string, std::int64_t, double, bool, TomlDateTime, TomlArray, TomlTable>;

struct TomlValue {
  TomlData data;

  // The value as the named kind, or null when it holds another kind.
  const std::string* as_string() const { return std::get_if<std::string>(&data); }
  const std::int64_t* as_integer() const { return std::get_if<std::int64_t>(&data); }
  const double* as_float() const { return std::get_if<double>(&data); }
  const bool* as_bool() const { return std::get_if<bool>(&data); }
  const TomlDateTime* as_date_time() const { return std::get_if<TomlDateTime>(&data); }
  const TomlArray* as_array() const { return std::get_if<TomlArray>(&data); }
  const TomlTable* as_table() const { return std::get_if<TomlTable>(&data); }
};

struct TomlEntry {
  std::string key;
  TomlValue value;
};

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

// Parses a whole document into its root table, or returns the first error. Never
// throws for malformed input (only on allocation failure). Input must be UTF-8.
//   [package]
//   name = "lor-vex"
//   ^ a document starts at its first byte; comments and blank lines anywhere
std::variant<TomlTable, TomlError> parse_toml(std::string_view text);

}  // namespace lv::manifest
