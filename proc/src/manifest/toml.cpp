// The reader: one pass over the text with a cursor that counts lines. Lines
// hold headers and key/value pairs; values recurse for arrays and inline tables
// only, each level counted against kTomlMaxDepth with the header and dotted-key
// levels above it, so neither reading nor destroying a document can exhaust the
// stack. Skipped values are stepped over as a run of characters that cannot
// end a value, which also covers a date and time parted by a space.
#include "manifest/toml.h"

#include <cstddef>
#include <utility>

#include "support/utf8.h"

namespace lv::manifest {

namespace {

using TomlKey = std::vector<std::string>;

bool is_bare_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of a hex digit, or -1.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A key as the user wrote it, for messages: parts joined by ".", quoted where
// a part is not a bare key.
std::string show_key(const TomlKey& key) {
  std::string out;
  for (const std::string& part : key) {
    if (!out.empty()) out += '.';
    bool bare = !part.empty();
    for (char c : part) bare = bare && is_bare_key_char(c);
    out += bare ? part : "\"" + part + "\"";
  }
  return out;
}

class TomlReader {
 public:
  explicit TomlReader(std::string_view text) : text_(text) {}

  TomlDocument read() {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    TomlTable* current = &root_;
    int current_level = 0;
    while (!failed_) {
      skip_ws();
      if (peek() == '#') skip_comment();
      if (at_end()) break;
      if (at_newline()) {
        newline();
        continue;
      }
      if (peek() == '[') {
        header(current, current_level);
      } else {
        key_value(*current, current_level);
      }
      if (failed_) break;
      skip_ws();
      if (peek() == '#') skip_comment();
      if (at_end()) break;
      if (!at_newline()) {
        fail("expected a new line, found " + found());
        break;
      }
      newline();
    }
    TomlDocument doc;
    doc.ok = !failed_;
    if (failed_) {
      doc.error = std::move(error_);
    } else {
      doc.root = std::move(root_);
    }
    return doc;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek(size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  bool at_newline() const { return peek() == '\n' || peek() == '\r'; }
  bool starts_with(std::string_view s) const { return text_.substr(pos_).starts_with(s); }

  // Records the first error; returns false.
  bool fail(std::string message, int at_line = 0) {
    if (!failed_) {
      failed_ = true;
      error_ = TomlError{at_line > 0 ? at_line : line_, std::move(message)};
    }
    return false;
  }
  bool too_deep() { return fail("nesting deeper than " + std::to_string(kTomlMaxDepth) + " levels"); }

  // What is at the cursor, for messages: "`x`", "a new line", "end of input".
  std::string found() const {
    if (at_end()) return "end of input";
    if (at_newline()) return "a new line";
    const auto b = static_cast<unsigned char>(peek());
    const size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    return "`" + std::string(text_.substr(pos_, len)) + "`";
  }

  void skip_ws() {
    while (peek() == ' ' || peek() == '\t') ++pos_;
  }
  // At "#": up to, not including, the end of the line.
  void skip_comment() {
    while (!at_end() && !at_newline()) ++pos_;
  }
  // At "\n" or "\r\n": consumes it and counts the line.
  bool newline() {
    if (peek() == '\r') {
      if (peek(1) != '\n') return fail("carriage return not followed by a new line");
      ++pos_;
    }
    ++pos_;
    ++line_;
    return true;
  }
  // Spaces, tabs, comments and new lines, as allowed between the items of an
  // array or an inline table.
  bool skip_blank() {
    for (;;) {
      skip_ws();
      if (peek() == '#') skip_comment();
      if (!at_newline()) return true;
      if (!newline()) return false;
    }
  }

  // A dotted key, into `key`; no more parts than `room`.
  bool read_key(TomlKey& key, int room) {
    for (;;) {
      skip_ws();
      std::string part;
      const char c = peek();
      if (c == '"' || c == '\'') {
        if (starts_with(c == '"' ? "\"\"\"" : "'''")) return fail("a key cannot be a multi-line string");
        if (!(c == '"' ? basic_string(part) : literal_string(part))) return false;
      } else if (!at_end() && is_bare_key_char(c)) {
        while (!at_end() && is_bare_key_char(peek())) part += text_[pos_++];
      } else {
        return fail("expected a key, found " + found());
      }
      if (static_cast<int>(key.size()) >= room) return too_deep();
      key.push_back(std::move(part));
      skip_ws();
      if (peek() != '.') return true;
      ++pos_;
    }
  }

  // The table under `name` in `table`, made when there is none; for an array of
  // tables, its last element.
  TomlTable* descend(TomlTable& table, const std::string& name, const TomlKey& key) {
    TomlValue* value = table.find(name);
    if (value == nullptr) return table.insert(name, TomlValue(TomlTable{})).first->as_table();
    if (TomlTable* t = value->as_table()) return t;
    if (TomlArray* a = value->as_array()) {
      if (a->of_tables && !a->items.empty()) return a->items.back().as_table();
      fail("`" + show_key(key) + "` is an array value, not an array of tables");
      return nullptr;
    }
    fail("key `" + show_key(key) + "` is already defined as a value, not a table");
    return nullptr;
  }

  // `[a.b]` or `[[a.b]]`: makes `current` the table it names.
  bool header(TomlTable*& current, int& current_level) {
    const bool array = peek(1) == '[';
    pos_ += array ? 2 : 1;
    TomlKey key;
    if (!read_key(key, kTomlMaxDepth)) return false;
    if (array ? !starts_with("]]") : peek() != ']') {
      return fail(std::string(array ? "expected `]]`" : "expected `]`") + " after table name, found " + found());
    }
    pos_ += array ? 2 : 1;
    TomlTable* table = &root_;
    TomlKey shown;
    for (size_t i = 0; i + 1 < key.size(); ++i) {
      shown.push_back(key[i]);
      table = descend(*table, key[i], shown);
      if (table == nullptr) return false;
    }
    shown.push_back(key.back());
    if (array) {
      TomlValue* value = table->find(key.back());
      if (value == nullptr) {
        TomlArray tables;
        tables.of_tables = true;
        value = table->insert(key.back(), TomlValue(std::move(tables))).first;
      }
      TomlArray* tables = value->as_array();
      if (tables == nullptr || !tables->of_tables) {
        return fail("`" + show_key(shown) + "` is already defined, not as an array of tables");
      }
      tables->items.emplace_back(TomlTable{});
      table = tables->items.back().as_table();
    } else {
      table = descend(*table, key.back(), shown);
      if (table == nullptr) return false;
    }
    current = table;
    current_level = static_cast<int>(key.size());
    return true;
  }

  // `a.b = value` into `table`, whose level below the root is `level`.
  bool key_value(TomlTable& table, int level) {
    TomlKey key;
    if (!read_key(key, kTomlMaxDepth - level)) return false;
    if (peek() != '=') return fail("expected `=` after key `" + show_key(key) + "`, found " + found());
    ++pos_;
    skip_ws();
    TomlValue value;
    if (!read_value(value, level + static_cast<int>(key.size()))) return false;
    TomlTable* target = &table;
    TomlKey shown;
    for (size_t i = 0; i + 1 < key.size(); ++i) {
      shown.push_back(key[i]);
      target = descend(*target, key[i], shown);
      if (target == nullptr) return false;
    }
    if (!target->insert(key.back(), std::move(value)).second) {
      return fail("duplicate key `" + show_key(key) + "`");
    }
    return true;
  }

  // A value whose place is `level` levels below the root.
  bool read_value(TomlValue& out, int level) {
    switch (peek()) {
      case '"':
      case '\'': {
        std::string s;
        if (!(peek() == '"' ? (starts_with("\"\"\"") ? multi_line_string(s, '"') : basic_string(s))
                            : (starts_with("'''") ? multi_line_string(s, '\'') : literal_string(s)))) {
          return false;
        }
        out = TomlValue(std::move(s));
        return true;
      }
      case '[':
        return read_array(out, level);
      case '{':
        return read_inline_table(out, level);
      case '\0':
        // The end of the text, or a NUL byte, which is stepped over below.
        if (!at_end()) break;
        [[fallthrough]];
      case '\n':
      case '\r':
      case ',':
      case ']':
      case '}':
      case '#':
      case '=':
        return fail("expected a value, found " + found());
      default:
        break;
    }
    // A boolean, or a value the lookup never reads: an integer, a float, a date,
    // a time. A date and a time may be parted by one space.
    const size_t start = pos_;
    skip_run();
    const std::string_view run = text_.substr(start, pos_ - start);
    const bool date = run.size() == 10 && run[4] == '-' && run[7] == '-';
    if (date && peek() == ' ' && is_digit(peek(1))) {
      ++pos_;
      skip_run();
    }
    out = run == "true" ? TomlValue(true) : run == "false" ? TomlValue(false) : TomlValue();
    return true;
  }

  // The characters of a scalar that is no string: anything up to what ends a
  // value (white space, a comma, a closing bracket or brace, a comment).
  void skip_run() {
    while (!at_end()) {
      const char c = peek();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ']' || c == '}' || c == '#') break;
      ++pos_;
    }
  }

  bool read_array(TomlValue& out, int level) {
    if (level > kTomlMaxDepth) return too_deep();
    const int start_line = line_;
    ++pos_;
    TomlArray array;
    for (;;) {
      if (!skip_blank()) return false;
      if (at_end()) return fail("unterminated array", start_line);
      if (peek() == ']') break;
      TomlValue item;
      if (!read_value(item, level + 1)) return false;
      array.items.push_back(std::move(item));
      if (!skip_blank()) return false;
      if (at_end()) return fail("unterminated array", start_line);
      if (peek() == ']') break;
      if (peek() != ',') return fail("expected `,` or `]` in array, found " + found());
      ++pos_;
    }
    ++pos_;
    out = TomlValue(std::move(array));
    return true;
  }

  bool read_inline_table(TomlValue& out, int level) {
    if (level > kTomlMaxDepth) return too_deep();
    const int start_line = line_;
    ++pos_;
    TomlTable table;
    for (;;) {
      if (!skip_blank()) return false;
      if (at_end()) return fail("unterminated inline table", start_line);
      if (peek() == '}') break;
      if (!key_value(table, level)) return false;
      if (!skip_blank()) return false;
      if (at_end()) return fail("unterminated inline table", start_line);
      if (peek() == '}') break;
      if (peek() != ',') return fail("expected `,` or `}` in inline table, found " + found());
      ++pos_;
    }
    ++pos_;
    out = TomlValue(std::move(table));
    return true;
  }

  // At `"`: a one-line basic string with escapes.
  bool basic_string(std::string& out) {
    const int start_line = line_;
    ++pos_;
    for (;;) {
      if (at_end() || at_newline()) return fail("unterminated string", start_line);
      const char c = peek();
      if (c == '"') break;
      if (c == '\\') {
        if (!escape(out)) return false;
        continue;
      }
      out += c;
      ++pos_;
    }
    ++pos_;
    return true;
  }

  // At `'`: a one-line literal string.
  bool literal_string(std::string& out) {
    const int start_line = line_;
    ++pos_;
    for (;;) {
      if (at_end() || at_newline()) return fail("unterminated string", start_line);
      if (peek() == '\'') break;
      out += text_[pos_++];
    }
    ++pos_;
    return true;
  }

  // At `"""` or `'''`: a multi-line string, escapes in the basic form only. A
  // new line right after the opening quotes is not part of it; up to two quotes
  // may stand just before the closing three.
  bool multi_line_string(std::string& out, char quote) {
    const int start_line = line_;
    pos_ += 3;
    if (at_newline() && !newline()) return false;
    for (;;) {
      if (at_end()) return fail("unterminated multi-line string", start_line);
      const char c = peek();
      if (c == quote) {
        size_t run = 0;
        while (peek(run) == quote) ++run;
        pos_ += run;
        if (run < 3) {
          out.append(run, quote);
          continue;
        }
        if (run > 5) return fail("too many quotes at the end of a multi-line string");
        out.append(run - 3, quote);
        return true;
      }
      if (c == '\\' && quote == '"') {
        size_t after = 1;
        while (peek(after) == ' ' || peek(after) == '\t') ++after;
        if (peek(after) == '\n' || peek(after) == '\r') {
          // A backslash ending a line drops it and the blank space after it.
          pos_ += after;
          for (;;) {
            if (peek() == ' ' || peek() == '\t') {
              ++pos_;
            } else if (!at_newline()) {
              break;
            } else if (!newline()) {
              return false;
            }
          }
          continue;
        }
        if (!escape(out)) return false;
        continue;
      }
      if (at_newline()) {
        if (!newline()) return false;
        out += '\n';
        continue;
      }
      out += c;
      ++pos_;
    }
  }

  // At `\`: one escape sequence, its character appended to `out`.
  bool escape(std::string& out) {
    const char c = peek(1);
    // The one-letter escapes: each letter, then the character it stands for.
    static constexpr std::string_view kSimple("b\bt\tn\nf\fr\re\x1B\"\"\\\\", 16);
    for (size_t i = 0; i < kSimple.size(); i += 2) {
      if (kSimple[i] == c && !at_end()) {
        out += kSimple[i + 1];
        pos_ += 2;
        return true;
      }
    }
    const size_t digits = c == 'x' ? 2 : c == 'u' ? 4 : c == 'U' ? 8 : 0;
    if (digits == 0) {
      const bool shown = pos_ + 1 < text_.size() && c != '\n' && c != '\r';
      return fail("invalid escape sequence `\\" + std::string(shown ? 1 : 0, c) + "`");
    }
    uint32_t cp = 0;
    for (size_t i = 0; i < digits; ++i) {
      const int v = hex_value(peek(2 + i));
      if (v < 0) return fail("expected " + std::to_string(digits) + " hex digits after `\\" + std::string(1, c) + "`");
      cp = cp * 16 + static_cast<uint32_t>(v);
    }
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return fail("escape `" + std::string(text_.substr(pos_, 2 + digits)) + "` is not a unicode scalar value");
    }
    support::append_utf8(out, cp);
    pos_ += 2 + digits;
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
  bool failed_ = false;
  TomlError error_;
  TomlTable root_;
};

}  // namespace

TomlDocument parse_toml(std::string_view text) { return TomlReader(text).read(); }

}  // namespace lv::manifest
