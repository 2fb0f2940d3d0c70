// The lexical layer of the TOML reader: a cursor over the document text that
// tracks the line, and reads the scalar forms (every string form, booleans,
// integers, floats, dates and times). The document structure is in toml.cpp.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "manifest/toml.h"

namespace lv::manifest {

// True for the characters of a bare key: A-Z a-z 0-9 _ -
bool is_bare_key_char(char c);

// The first invalid UTF-8 sequence of `text` as an error at its line, if any.
std::optional<TomlError> check_utf8(std::string_view text);

// A position in a document. Readers return false after recording an error with
// `fail`; the first error is the one kept.
struct TomlCursor {
  std::string_view text;
  std::size_t pos = 0;
  int line = 1;
  TomlError error;

  bool at_end() const { return pos >= text.size(); }
  // The character at the cursor, or '\0' at the end (check `at_end` where a NUL
  // byte in the text would matter).
  char peek() const { return pos < text.size() ? text[pos] : '\0'; }
  bool starts_with(std::string_view s) const { return text.substr(pos).starts_with(s); }
  void advance(std::size_t n) { pos += n; }
  // True at "\n" or "\r" (which must be followed by "\n").
  bool at_newline() const { return peek() == '\n' || peek() == '\r'; }

  // Records an error at the current line (or `at_line`); returns false.
  bool fail(std::string message) { return fail_at(line, std::move(message)); }
  bool fail_at(int at_line, std::string message);
  // What is at the cursor, for messages: "`x`", "a new line", "end of input".
  std::string found() const;

  // Skips spaces and tabs.
  void skip_ws();
  // Consumes one "\n" or "\r\n" and counts the line.
  bool newline();
  // At "#": skips the comment up to, not including, its new line.
  bool skip_comment();
  // At a bare key character: the run of them.
  std::string take_bare_key();

  // At `"`: a one-line basic string with escapes, into `out`.
  //   "a\tb \u00E9"
  bool basic_string(std::string& out);
  // At `'`: a one-line literal string, into `out`.
  //   'C:\path'
  bool literal_string(std::string& out);
  // At the first character of a value that is not an array or inline table:
  // any string form, `true`/`false`, an integer, a float, a date or time.
  //   1_000    -0.5e3    inf    """multi\nline"""    1979-05-27 07:32:00Z
  bool scalar(TomlValue& out);

 private:
  bool escape(std::string& out);
  bool multi_line_string(std::string& out, char quote);
  bool number_or_date(TomlValue& out);
};

}  // namespace lv::manifest
