// The document structure of TOML: lines, headers, keys, arrays and inline tables,
// and the rules on which tables a header or a dotted key may still add to. The
// scalar forms (strings, numbers, dates) are read by toml_scalars.cpp.
//
// Recursion happens only for nested arrays and inline tables, and every level
// counts against kTomlMaxDepth together with the header and dotted-key levels
// above it, so neither parsing nor destroying a document can exhaust the stack.
#include "manifest/toml.h"

#include <optional>
#include <utility>

#include "manifest/toml_scalars.h"

namespace lv::manifest {

const TomlValue* TomlTable::find(std::string_view key) const {
  uint32_t at = index.find(key, [this](uint32_t i) { return std::string_view(entries[i].key); });
  return at == support::KeyIndex::npos ? nullptr : &entries[at].value;
}

TomlValue* TomlTable::find(std::string_view key) {
  return const_cast<TomlValue*>(static_cast<const TomlTable*>(this)->find(key));
}

TomlValue* TomlTable::insert(std::string key, TomlValue value) {
  if (find(key) != nullptr) {
    return nullptr;
  }
  index.add(key);
  entries.push_back(TomlEntry{std::move(key), std::move(value)});
  return &entries.back().value;
}

namespace {

using Key = std::vector<std::string>;

// A key as the user wrote it, for messages: parts joined by ".", quoted where
// a part is not a bare key.
std::string show_key(const Key& key, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count && i < key.size(); ++i) {
    if (i > 0) {
      out += '.';
    }
    const std::string& part = key[i];
    bool bare = !part.empty();
    for (char c : part) {
      bare = bare && is_bare_key_char(c);
    }
    out += bare ? part : "\"" + part + "\"";
  }
  return out;
}

TomlTable* table_of(TomlValue* value) { return value->as_table(); }

struct DocumentParser {
  TomlCursor cur;
  TomlTable root;

  std::string too_deep() const { return "nesting deeper than " + std::to_string(kTomlMaxDepth) + " levels"; }

  // Spaces, tabs, comments and new lines, as allowed between array items.
  bool skip_blank() {
    for (;;) {
      cur.skip_ws();
      if (cur.peek() == '#') {
        if (!cur.skip_comment()) {
          return false;
        }
      }
      if (!cur.at_newline()) {
        return true;
      }
      if (!cur.newline()) {
        return false;
      }
    }
  }

  // The end of a header or key/value line: spaces, an optional comment, then a
  // new line or the end of input.
  bool end_of_line() {
    cur.skip_ws();
    if (cur.peek() == '#' && !cur.skip_comment()) {
      return false;
    }
    if (cur.at_end()) {
      return true;
    }
    if (!cur.at_newline()) {
      return cur.fail("expected a new line, found " + cur.found());
    }
    return cur.newline();
  }

  //   a."b.c".'d' = 1
  //   ^ a key, from its first part; stops after the last part and its spaces
  bool parse_key(Key& key) {
    for (;;) {
      cur.skip_ws();
      std::string part;
      char c = cur.peek();
      if (!cur.at_end() && is_bare_key_char(c)) {
        part = cur.take_bare_key();
      } else if (c == '"') {
        if (cur.starts_with("\"\"\"")) {
          return cur.fail("a key cannot be a multi-line string");
        }
        if (!cur.basic_string(part)) {
          return false;
        }
      } else if (c == '\'') {
        if (cur.starts_with("'''")) {
          return cur.fail("a key cannot be a multi-line string");
        }
        if (!cur.literal_string(part)) {
          return false;
        }
      } else {
        return cur.fail("expected a key, found " + cur.found());
      }
      key.push_back(std::move(part));
      // Each part is a table level; stop reading an absurd key early.
      if (key.size() > static_cast<std::size_t>(kTomlMaxDepth)) {
        return cur.fail(too_deep());
      }
      cur.skip_ws();
      if (cur.peek() != '.') {
        return true;
      }
      cur.advance(1);
    }
  }

  // Walks the dotted prefix of `key` (all parts but the last) down from `table`,
  // creating tables as needed. `depth` is the depth of `table` and becomes that of
  // the table returned. Null on error.
  TomlTable* walk_dotted(TomlTable* table, const Key& key, int& depth) {
    for (std::size_t i = 0; i + 1 < key.size(); ++i) {
      if (++depth > kTomlMaxDepth) {
        cur.fail(too_deep());
        return nullptr;
      }
      TomlValue* value = table->find(key[i]);
      if (value == nullptr) {
        TomlTable fresh;
        fresh.origin = TomlTable::Origin::dotted;
        value = table->insert(key[i], TomlValue{std::move(fresh)});
      }
      TomlTable* next = table_of(value);
      if (next == nullptr) {
        cur.fail("key `" + show_key(key, i + 1) + "` is already defined as a value, not a table");
        return nullptr;
      }
      if (next->origin != TomlTable::Origin::dotted && next->origin != TomlTable::Origin::implicit) {
        // A table written out by a header, or an inline table, is complete.
        cur.fail("cannot add keys to table `" + show_key(key, i + 1) + "` with a dotted key; it is defined elsewhere");
        return nullptr;
      }
      table = next;
    }
    return table;
  }

  //   name.sub = "value"
  //   ^ one key/value pair, added to `table` (at `depth`); stops after the value
  bool key_value(TomlTable* table, int depth) {
    Key key;
    if (!parse_key(key)) {
      return false;
    }
    if (cur.peek() != '=') {
      return cur.fail("expected `=` after key `" + show_key(key, key.size()) + "`, found " + cur.found());
    }
    cur.advance(1);
    cur.skip_ws();
    TomlTable* target = walk_dotted(table, key, depth);
    if (target == nullptr) {
      return false;
    }
    if (target->find(key.back()) != nullptr) {
      return cur.fail("duplicate key `" + show_key(key, key.size()) + "`");
    }
    // Parsing the value leaves the tree alone, so `target` stays valid.
    std::optional<TomlValue> value = parse_value(depth + 1);
    if (!value) {
      return false;
    }
    target->insert(key.back(), std::move(*value));
    return true;
  }

  std::optional<TomlValue> parse_value(int depth) {
    char c = cur.peek();
    if (c == '[') {
      return parse_array(depth);
    }
    if (c == '{') {
      return parse_inline_table(depth);
    }
    TomlValue value;
    if (!cur.scalar(value)) {
      return std::nullopt;
    }
    return value;
  }

  //   [1, [2, 3], "four",]
  //   ^ an array value; new lines and comments may come between items
  std::optional<TomlValue> parse_array(int depth) {
    if (depth > kTomlMaxDepth) {
      cur.fail(too_deep());
      return std::nullopt;
    }
    int open_line = cur.line;
    cur.advance(1);
    TomlArray array;
    for (;;) {
      if (!skip_blank()) {
        return std::nullopt;
      }
      if (cur.peek() == ']') {
        cur.advance(1);
        return TomlValue{std::move(array)};
      }
      if (cur.at_end()) {
        cur.fail_at(open_line, "unterminated array");
        return std::nullopt;
      }
      std::optional<TomlValue> item = parse_value(depth + 1);
      if (!item) {
        return std::nullopt;
      }
      array.items.push_back(std::move(*item));
      if (!skip_blank()) {
        return std::nullopt;
      }
      if (cur.peek() == ',') {
        cur.advance(1);
      } else if (cur.at_end()) {
        cur.fail_at(open_line, "unterminated array");
        return std::nullopt;
      } else if (cur.peek() != ']') {
        cur.fail("expected `,` or `]` in array, found " + cur.found());
        return std::nullopt;
      }
    }
  }

  //   { path = "..", features = ["a"] }
  //   ^ an inline table; new lines and a trailing comma are accepted, as newer
  //     manifest writers produce them
  std::optional<TomlValue> parse_inline_table(int depth) {
    if (depth > kTomlMaxDepth) {
      cur.fail(too_deep());
      return std::nullopt;
    }
    int open_line = cur.line;
    cur.advance(1);
    TomlTable table;
    for (;;) {
      if (!skip_blank()) {
        return std::nullopt;
      }
      if (cur.peek() == '}') {
        cur.advance(1);
        table.origin = TomlTable::Origin::inline_table;
        return TomlValue{std::move(table)};
      }
      if (cur.at_end()) {
        cur.fail_at(open_line, "unterminated inline table");
        return std::nullopt;
      }
      if (!key_value(&table, depth)) {
        return std::nullopt;
      }
      if (!skip_blank()) {
        return std::nullopt;
      }
      if (cur.peek() == ',') {
        cur.advance(1);
      } else if (cur.at_end()) {
        cur.fail_at(open_line, "unterminated inline table");
        return std::nullopt;
      } else if (cur.peek() != '}') {
        cur.fail("expected `,` or `}` in inline table, found " + cur.found());
        return std::nullopt;
      }
    }
  }

  // Walks the parents of a header's last key part from the root, creating
  // implicit tables; an array of tables leads into its last element.
  TomlTable* walk_header(const Key& key, int& depth) {
    TomlTable* table = &root;
    depth = 0;
    for (std::size_t i = 0; i + 1 < key.size(); ++i) {
      TomlValue* value = table->find(key[i]);
      if (value == nullptr) {
        TomlTable fresh;
        fresh.origin = TomlTable::Origin::implicit;
        value = table->insert(key[i], TomlValue{std::move(fresh)});
      }
      ++depth;
      if (TomlArray* array = value->as_array()) {
        if (!array->of_tables) {
          cur.fail("`" + show_key(key, i + 1) + "` is an array value, not an array of tables");
          return nullptr;
        }
        ++depth;
        value = &array->items.back();
      }
      TomlTable* next = table_of(value);
      if (next == nullptr) {
        cur.fail("key `" + show_key(key, i + 1) + "` is already defined as a value, not a table");
        return nullptr;
      }
      if (next->origin == TomlTable::Origin::inline_table) {
        cur.fail("cannot add to inline table `" + show_key(key, i + 1) + "`");
        return nullptr;
      }
      if (depth > kTomlMaxDepth) {
        cur.fail(too_deep());
        return nullptr;
      }
      table = next;
    }
    return table;
  }

  //   [target.'cfg(unix)'.dependencies]    or    [[bin]]
  //   ^ a header line; returns the table that the following pairs go into
  TomlTable* header(int& depth) {
    bool array = cur.starts_with("[[");
    cur.advance(array ? 2 : 1);
    Key key;
    if (!parse_key(key)) {
      return nullptr;
    }
    if (!cur.starts_with(array ? "]]" : "]")) {
      cur.fail(std::string(array ? "expected `]]`" : "expected `]`") + " after table name, found " + cur.found());
      return nullptr;
    }
    cur.advance(array ? 2 : 1);
    TomlTable* parent = walk_header(key, depth);
    if (parent == nullptr) {
      return nullptr;
    }
    if (++depth > kTomlMaxDepth) {
      cur.fail(too_deep());
      return nullptr;
    }
    std::string name = show_key(key, key.size());
    TomlValue* value = parent->find(key.back());
    if (array) {
      TomlTable element;
      element.origin = TomlTable::Origin::array_element;
      if (value == nullptr) {
        TomlArray fresh;
        fresh.of_tables = true;
        value = parent->insert(key.back(), TomlValue{std::move(fresh)});
      }
      TomlArray* items = value->as_array();
      if (items == nullptr || !items->of_tables) {
        cur.fail("`" + name + "` is already defined, not as an array of tables");
        return nullptr;
      }
      if (++depth > kTomlMaxDepth) {
        cur.fail(too_deep());
        return nullptr;
      }
      items->items.push_back(TomlValue{std::move(element)});
      return end_of_line() ? table_of(&items->items.back()) : nullptr;
    }
    TomlTable* table = nullptr;
    if (value == nullptr) {
      table = table_of(parent->insert(key.back(), TomlValue{TomlTable{}}));
    } else {
      table = table_of(value);
      if (table == nullptr || table->origin != TomlTable::Origin::implicit) {
        cur.fail("table `" + name + "` is defined more than once");
        return nullptr;
      }
      table->origin = TomlTable::Origin::header;
    }
    return end_of_line() ? table : nullptr;
  }

  bool document() {
    TomlTable* current = &root;
    int depth = 0;
    for (;;) {
      cur.skip_ws();
      if (cur.at_end()) {
        return true;
      }
      if (cur.peek() == '#') {
        if (!cur.skip_comment() || !end_of_line()) {
          return false;
        }
      } else if (cur.at_newline()) {
        if (!cur.newline()) {
          return false;
        }
      } else if (cur.peek() == '[') {
        current = header(depth);
        if (current == nullptr) {
          return false;
        }
      } else if (!key_value(current, depth) || !end_of_line()) {
        return false;
      }
    }
  }
};

}  // namespace

TomlDocument parse_toml(std::string_view text) {
  if (std::optional<TomlError> bad = check_utf8(text)) {
    return TomlDocument{false, {}, std::move(*bad)};
  }
  // A byte order mark is not part of the document.
  if (text.starts_with("\xEF\xBB\xBF")) {
    text.remove_prefix(3);
  }
  DocumentParser parser{TomlCursor{.text = text, .pos = 0, .line = 1, .error = {}}, TomlTable{}};
  if (!parser.document()) {
    return TomlDocument{false, {}, std::move(parser.cur.error)};
  }
  return TomlDocument{true, std::move(parser.root), {}};
}

}  // namespace lv::manifest
