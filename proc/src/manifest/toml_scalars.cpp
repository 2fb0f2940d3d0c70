/*
 * Turns the text at a cursor into one string, boolean, date, integer or float, and supplies the
 * smaller moves the document parser shares: blanks, comments, new lines and bare keys. The
 * TomlCursor methods work on the same position, line and first error, and a false result means the
 * error is already recorded. scalar() picks a string reader by the opening quotes and hands
 * anything else to number_or_date(), which cuts out a token and then tries boolean, date or time,
 * integer and float in that order. check_utf8() must pass first, because the later steps look at
 * single bytes.
 */
#include "manifest/toml_scalars.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

// Where the standard library has no from_chars for floating point (libc++),
// floats are read by a stream in the classic locale.
#if !defined(__cpp_lib_to_chars)
#include <locale>
#include <sstream>
#endif

namespace lv::manifest {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The cast matters where char is signed: bytes from 0x80 up would be negative, compare below 0x20
// and make non-ASCII text look like control characters. Tab is let through because strings and
// comments may hold it.
bool is_control(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u < 0x20 && c != '\t') || u == 0x7F;
}

std::string hex_byte(char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto u = static_cast<unsigned char>(c);
  return std::string{kHex[u >> 4], kHex[u & 0xF]};
}

// The characters a number, boolean, date or time is written with.
bool is_scalar_char(char c) { return is_bare_key_char(c) || c == '+' || c == '.' || c == ':'; }

// Expects a code point of at most 0x10FFFF; escape() checks that before calling. For U+20AC the
// three-byte branch gives 0xE0 | 2 = E2, then 0x80 | 2 = 82, then 0x80 | 0x2C = AC.
void append_utf8(std::string& out, std::uint32_t cp) {
  auto byte = [&out](std::uint32_t b) { out += static_cast<char>(static_cast<unsigned char>(b)); };
  if (cp < 0x80) {
    byte(cp);
  } else if (cp < 0x800) {
    byte(0xC0 | (cp >> 6));
    byte(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    byte(0xE0 | (cp >> 12));
    byte(0x80 | ((cp >> 6) & 0x3F));
    byte(0x80 | (cp & 0x3F));
  } else {
    byte(0xF0 | (cp >> 18));
    byte(0x80 | ((cp >> 12) & 0x3F));
    byte(0x80 | ((cp >> 6) & 0x3F));
    byte(0x80 | (cp & 0x3F));
  }
}

// Digits of `radix` with single underscores between them, returned without the
// underscores; nullopt when empty or badly placed.
std::optional<std::string> clean_digits(std::string_view s, int radix) {
  std::string out;
  // True only right after a digit, so one flag refuses a leading underscore, a doubled one as in
  // "1__0", a trailing one as in "1_", and an empty run.
  bool after_digit = false;
  for (char c : s) {
    if (c == '_') {
      if (!after_digit) {
        return std::nullopt;
      }
      after_digit = false;
      continue;
    }
    int value = is_digit(c)              ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : 99;
    // The 99 given to any other character fails this test for every radix, and so does a real
    // digit that is too big, such as '8' in octal.
    if (value >= radix) {
      return std::nullopt;
    }
    out += c;
    after_digit = true;
  }
  if (!after_digit) {
    return std::nullopt;
  }
  return out;
}

// not_this_kind lets number_or_date() go on to the next reader, while out_of_range ends the
// search, since the text was well formed and deserves its own message.
enum class NumberRead { not_this_kind, ok, out_of_range };

NumberRead read_integer(std::string_view tok, std::int64_t& out) {
  int radix = 10;
  bool negative = false;
  std::string_view body = tok;
  // A prefix and a sign exclude each other: in "+0x10" the sign is removed, the radix stays 10 and
  // the 'x' is then refused as a digit.
  if (tok.starts_with("0x") || tok.starts_with("0o") || tok.starts_with("0b")) {
    radix = tok[1] == 'x' ? 16 : tok[1] == 'o' ? 8 : 2;
    body.remove_prefix(2);
  } else if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  std::optional<std::string> digits = clean_digits(body, radix);
  // Leading zeros are refused in decimal only: "007" is no integer, "0" and "-0" are, and "0x00FF"
  // keeps its zeros.
  if (!digits || (radix == 10 && digits->size() > 1 && (*digits)[0] == '0')) {
    return NumberRead::not_this_kind;
  }
  // The negative range reaches one further than the positive one, so the magnitude is gathered
  // unsigned against a limit that depends on the sign.
  std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t value = 0;
  auto r = static_cast<std::uint64_t>(radix);
  for (char c : *digits) {
    std::uint64_t d =
        is_digit(c) ? static_cast<std::uint64_t>(c - '0') : static_cast<std::uint64_t>((c | 0x20) - 'a' + 10);
    // Tests before multiplying, so `value` cannot overflow. At the last digit of
    // 9223372036854775808, `value` is 922337203685477580 and (limit - 8) / 10 is
    // 922337203685477579, so it is refused; with a minus sign the limit is one higher, the
    // quotient is equal and the number fits.
    if (value > (limit - d) / r) {
      return NumberRead::out_of_range;
    }
    value = value * r + d;
  }
  // Two's complement wrap gives the most negative value its right result.
  out = negative ? static_cast<std::int64_t>(~value + 1) : static_cast<std::int64_t>(value);
  return NumberRead::ok;
}

// Splits the token by hand and checks each piece before converting, because the library's number
// syntax is looser than TOML's: ".5", "1." and "01.5" are all refused here.
NumberRead read_float(std::string_view tok, double& out) {
  bool negative = tok.starts_with('-');
  std::string_view body = tok;
  if (tok.starts_with('-') || tok.starts_with('+')) {
    body.remove_prefix(1);
  }
  if (body == "inf" || body == "nan") {
    double v = body == "inf" ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    out = negative ? -v : v;
    return NumberRead::ok;
  }
  std::string_view mantissa = body;
  std::string_view exponent;
  bool has_exponent = false;
  // The exponent is split off before the point is looked for, so the '.' in "1e5.0" lands in the
  // exponent digits and is refused there.
  if (std::size_t e = body.find_first_of("eE"); e != std::string_view::npos) {
    mantissa = body.substr(0, e);
    exponent = body.substr(e + 1);
    has_exponent = true;
  }
  std::string_view whole = mantissa;
  std::string_view fraction;
  bool has_fraction = false;
  if (std::size_t dot = mantissa.find('.'); dot != std::string_view::npos) {
    whole = mantissa.substr(0, dot);
    fraction = mantissa.substr(dot + 1);
    has_fraction = true;
  }
  // Without a point or an exponent the token is not a float, so a malformed integer such as "007"
  // is not accepted here as 7.0.
  if (!has_fraction && !has_exponent) {
    return NumberRead::not_this_kind;
  }
  std::optional<std::string> w = clean_digits(whole, 10);
  if (!w || (w->size() > 1 && (*w)[0] == '0')) {
    return NumberRead::not_this_kind;
  }
  // Rebuilds the number without underscores or a leading '+', which from_chars does not accept:
  // "+1_000.5e+03" becomes "1000.5e03".
  std::string clean = (negative ? "-" : "") + *w;
  if (has_fraction) {
    std::optional<std::string> f = clean_digits(fraction, 10);
    if (!f) {
      return NumberRead::not_this_kind;
    }
    clean += "." + *f;
  }
  bool negative_exponent = false;
  if (has_exponent) {
    std::string_view digits = exponent;
    if (digits.starts_with('-') || digits.starts_with('+')) {
      negative_exponent = digits[0] == '-';
      digits.remove_prefix(1);
    }
    // Unlike the whole part, the exponent may start with zeros.
    std::optional<std::string> x = clean_digits(digits, 10);
    if (!x) {
      return NumberRead::not_this_kind;
    }
    clean += (negative_exponent ? "e-" : "e") + *x;
  }
#if defined(__cpp_lib_to_chars)
  auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), out);
  bool in_range = ec != std::errc::result_out_of_range;
  bool whole_text = ec == std::errc{} && end == clean.data() + clean.size();
#else
  // The decimal point is '.' whatever the process's locale. `clean` is a
  // well-formed decimal number, so a failure can only be its range.
  std::istringstream in(clean);
  in.imbue(std::locale::classic());
  in >> out;
  bool in_range = !in.fail();
  bool whole_text = in_range && in.eof();
#endif
  if (!in_range) {
    // Too small to represent rounds to zero; too large is an error.
    if (!negative_exponent && *w != "0") {
      return NumberRead::out_of_range;
    }
    out = negative ? -0.0 : 0.0;
    return NumberRead::ok;
  }
  return whole_text ? NumberRead::ok : NumberRead::not_this_kind;
}

// Also the bounds check for number_at() and for the direct indexing around it: false when the
// range runs past the end of `s`.
bool digits_at(std::string_view s, std::size_t at, std::size_t n) {
  if (at + n > s.size()) {
    return false;
  }
  for (std::size_t i = at; i < at + n; ++i) {
    if (!is_digit(s[i])) {
      return false;
    }
  }
  return true;
}

// Call only after digits_at() has accepted the same range; neither the length nor the characters
// are checked here.
int number_at(std::string_view s, std::size_t at, std::size_t n) {
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// "1979-05-27": the shape only, for deciding what a token is.
bool looks_like_date(std::string_view s) { return digits_at(s, 0, 4) && s.size() >= 5 && s[4] == '-'; }

bool valid_date(std::string_view s) {
  // The exact size keeps trailing text out, so a caller with a longer token must cut out the first
  // ten characters.
  if (s.size() != 10 || !looks_like_date(s) || !digits_at(s, 5, 2) || s[7] != '-' || !digits_at(s, 8, 2)) {
    return false;
  }
  int year = number_at(s, 0, 4);
  int month = number_at(s, 5, 2);
  int day = number_at(s, 8, 2);
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month is checked before it indexes kDays. February is listed with 29 days, and the last
  // line takes the 29th back outside leap years: 1900-02-29 fails, 2000-02-29 passes.
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) {
    return false;
  }
  return month != 2 || day <= 28 || leap;
}

// "07:32:00.999": returns the length read, or 0. Seconds may be left out.
std::size_t valid_time(std::string_view s) {
  if (!digits_at(s, 0, 2) || s.size() < 5 || s[2] != ':' || !digits_at(s, 3, 2)) {
    return 0;
  }
  if (number_at(s, 0, 2) > 23 || number_at(s, 3, 2) > 59) {
    return 0;
  }
  std::size_t n = 5;
  if (n < s.size() && s[n] == ':') {
    // A leap second is 60.
    if (!digits_at(s, n + 1, 2) || number_at(s, n + 1, 2) > 60) {
      return 0;
    }
    // Adds the colon and two digits, giving 8. A fraction is looked for only after seconds, so
    // "07:32.5" returns 5 and the caller sees the unread ".5".
    n += 3;
    if (n < s.size() && s[n] == '.') {
      std::size_t start = ++n;
      while (n < s.size() && is_digit(s[n])) {
        ++n;
      }
      if (n == start) {
        return 0;
      }
    }
  }
  return n;
}

// Receives what follows the time; empty means a local date-time and is valid.
bool valid_offset(std::string_view s) {
  if (s.empty() || s == "Z" || s == "z") {
    return true;
  }
  return s.size() == 6 && (s[0] == '+' || s[0] == '-') && digits_at(s, 1, 2) && s[3] == ':' && digits_at(s, 4, 2) &&
         number_at(s, 1, 2) <= 23 && number_at(s, 4, 2) <= 59;
}

bool valid_date_time(std::string_view s) {
  if (!looks_like_date(s)) {
    // A local time has no offset.
    return valid_time(s) == s.size();
  }
  // substr() shortens its range at the end of the text, so a token such as "1979-05" arrives whole
  // and fails the size test in valid_date().
  if (!valid_date(s.substr(0, 10))) {
    return false;
  }
  if (s.size() == 10) {
    return true;
  }
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') {
    return false;
  }
  // May be empty, as for "1979-05-27T"; valid_time() then returns 0, which the last line refuses.
  std::string_view rest = s.substr(11);
  std::size_t time = valid_time(rest);
  return time > 0 && valid_offset(rest.substr(time));
}

}  // namespace

bool is_bare_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-';
}

// Gives the error for the first malformed sequence, naming its lead byte and line, or nullopt when
// the whole text is well formed.
std::optional<TomlError> check_utf8(std::string_view text) {
  int line = 1;
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      ++line;
    }
    if (b < 0x80) {
      ++i;
      continue;
    }
    // Sequence length by lead byte, 0 for a byte that cannot start one. C0 and C1 could only begin
    // overlong two-byte forms, so refusing them here leaves the overlong test below with lengths 3
    // and 4 only.
    std::size_t len = b >= 0xF5 ? 0 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    bool ok = len > 0 && i + len <= text.size();
    // Keeps the payload bits of the lead byte; the loop adds six per following byte. E2 82 AC
    // gives 0x2, 0x82, then 0x20AC.
    std::uint32_t cp = len == 4 ? b & 0x07u : len == 3 ? b & 0x0Fu : b & 0x1Fu;
    for (std::size_t k = 1; ok && k < len; ++k) {
      auto c = static_cast<unsigned char>(text[i + k]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    ok = ok && !(len == 3 && cp < 0x800) && !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) &&
         !(cp >= 0xD800 && cp <= 0xDFFF);
    if (!ok) {
      return TomlError{line, "invalid UTF-8 (byte 0x" + hex_byte(text[i]) + ")"};
    }
    i += len;
  }
  return std::nullopt;
}

// Keeps the first error and drops later ones, so an outer caller cannot replace the precise
// message. An empty message means no error yet. The constant false lets callers report and return
// in one statement.
bool TomlCursor::fail_at(int at_line, std::string message) {
  if (error.message.empty()) {
    error = TomlError{at_line, std::move(message)};
  }
  return false;
}

std::string TomlCursor::found() const {
  if (at_end()) {
    return "end of input";
  }
  char c = peek();
  // Has to come before the control test, which would also match '\n'.
  if (at_newline()) {
    return "a new line";
  }
  if (is_control(c)) {
    return "control character U+00" + hex_byte(c);
  }
  auto b = static_cast<unsigned char>(c);
  // Takes the length from the lead byte so that a whole character is quoted, not a broken part of
  // it. This relies on check_utf8() having passed and on `pos` standing at the start of a
  // character.
  std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  return "`" + std::string(text.substr(pos, len)) + "`";
}

void TomlCursor::skip_ws() {
  while (peek() == ' ' || peek() == '\t') {
    ++pos;
  }
}

// The one place here where `line` grows, so every line break must be consumed through it or later
// errors name the wrong line. "\r\n" counts once.
bool TomlCursor::newline() {
  if (starts_with("\r\n")) {
    pos += 2;
  } else if (peek() == '\n') {
    ++pos;
  } else {
    return fail("carriage return not followed by a new line");
  }
  ++line;
  return true;
}

// Starts on the '#' and stops before the line break without consuming it, leaving that to the
// caller and newline().
bool TomlCursor::skip_comment() {
  ++pos;
  while (!at_end() && peek() != '\n') {
    if (peek() == '\r') {
      return starts_with("\r\n") || fail("carriage return not followed by a new line");
    }
    if (is_control(peek())) {
      return fail("control character U+00" + hex_byte(peek()) + " in comment");
    }
    ++pos;
  }
  return true;
}

std::string TomlCursor::take_bare_key() {
  std::size_t start = pos;
  while (!at_end() && is_bare_key_char(peek())) {
    ++pos;
  }
  return std::string(text.substr(start, pos - start));
}

// Starts on the backslash and appends the decoded character to `out`; on success `pos` is just
// past the sequence.
bool TomlCursor::escape(std::string& out) {
  ++pos;
  if (at_end()) {
    return fail("unexpected end of input in escape sequence");
  }
  char c = peek();
  ++pos;
  switch (c) {
    case 'b':
      out += '\b';
      return true;
    case 't':
      out += '\t';
      return true;
    case 'n':
      out += '\n';
      return true;
    case 'f':
      out += '\f';
      return true;
    case 'r':
      out += '\r';
      return true;
    case 'e':
      out += '\x1B';
      return true;
    case '"':
      out += '"';
      return true;
    case '\\':
      out += '\\';
      return true;
    case 'x':
    case 'u':
    case 'U':
      break;
    default:
      // Steps back onto the offending character so that found() describes it and not the one
      // after.
      --pos;
      if (c >= ' ' && c < 0x7F) {
        return fail("invalid escape sequence `\\" + std::string(1, c) + "`");
      }
      return fail("invalid escape sequence: `\\` followed by " + found());
  }
  std::size_t count = c == 'x' ? 2 : c == 'u' ? 4 : 8;
  std::uint32_t cp = 0;
  for (std::size_t i = 0; i < count; ++i, ++pos) {
    char h = peek();
    bool hex = is_digit(h) || ((h | 0x20) >= 'a' && (h | 0x20) <= 'f');
    // Eight hex digits at most fill the 32 bits of `cp`, so it cannot overflow before the range
    // check below.
    if (at_end() || !hex) {
      return fail("expected " + std::to_string(count) + " hex digits after `\\" + std::string(1, c) + "`");
    }
    cp = cp * 16 + static_cast<std::uint32_t>(is_digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
  }
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    // `pos` is now past the digits, so going back `count` + 1 reaches the letter, and the message
    // shows the escape as written.
    return fail("escape `\\" + std::string(text.substr(pos - count - 1, count + 1)) +
                "` is not a unicode scalar value");
  }
  // The number is a code point even for `\x`: `\xE9` adds the two bytes C3 A9, not the single byte
  // E9.
  append_utf8(out, cp);
  return true;
}

bool TomlCursor::basic_string(std::string& out) {
  ++pos;
  for (;;) {
    // Line breaks are tested ahead of is_control(), which would otherwise report them as stray
    // control characters instead of an unterminated string.
    if (at_end() || at_newline()) {
      return fail("unterminated string");
    }
    char c = peek();
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c == '\\') {
      if (!escape(out)) {
        return false;
      }
      continue;
    }
    if (is_control(c)) {
      return fail("control character U+00" + hex_byte(c) + " in string");
    }
    out += c;
    ++pos;
  }
}

bool TomlCursor::literal_string(std::string& out) {
  ++pos;
  for (;;) {
    if (at_end() || at_newline()) {
      return fail("unterminated string");
    }
    char c = peek();
    if (c == '\'') {
      ++pos;
      return true;
    }
    if (is_control(c)) {
      return fail("control character U+00" + hex_byte(c) + " in string");
    }
    out += c;
    ++pos;
  }
}

bool TomlCursor::multi_line_string(std::string& out, char quote) {
  // Saved because newline() moves `line` on while the string is read.
  int start_line = line;
  pos += 3;
  // A new line right after the opening quotes is not part of the string.
  if (at_newline() && !newline()) {
    return false;
  }
  for (;;) {
    if (at_end()) {
      return fail_at(start_line, "unterminated multi-line string");
    }
    char c = peek();
    if (c == quote) {
      // Counts the whole run of quotes before deciding. One or two are content; in a run of five,
      // the last three close the string and the first two belong to it.
      std::size_t run = 0;
      while (pos + run < text.size() && text[pos + run] == quote) {
        ++run;
      }
      pos += run;
      if (run < 3) {
        out.append(run, quote);
        continue;
      }
      // Up to two quotes may stand just before the closing three.
      if (run > 5) {
        return fail("too many quotes at the end of a multi-line string");
      }
      out.append(run - 3, quote);
      return true;
    }
    if (c == '\\' && quote == '"') {
      // Looks ahead without moving `pos`, since blanks after a backslash are allowed only when a
      // line break follows. Otherwise escape() must still start on the backslash.
      std::size_t after = pos + 1;
      while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) {
        ++after;
      }
      if (after < text.size() && (text[after] == '\n' || text[after] == '\r')) {
        // A backslash ending a line drops it and the blank space after it.
        pos = after;
        for (;;) {
          if (peek() == ' ' || peek() == '\t') {
            ++pos;
          } else if (!at_newline()) {
            break;
          } else if (!newline()) {
            return false;
          }
        }
        continue;
      }
      if (!escape(out)) {
        return false;
      }
      continue;
    }
    if (at_newline()) {
      if (!newline()) {
        return false;
      }
      // A line break is stored as '\n' even when the source has "\r\n".
      out += '\n';
      continue;
    }
    if (is_control(c)) {
      return fail("control character U+00" + hex_byte(c) + " in string");
    }
    out += c;
    ++pos;
  }
}

bool TomlCursor::scalar(TomlValue& out) {
  std::string s;
  bool ok = false;
  // Three quotes are tested before one; basic_string() would take the first two as an empty string
  // and leave the third behind.
  if (starts_with("\"\"\"")) {
    ok = multi_line_string(s, '"');
  } else if (starts_with("'''")) {
    ok = multi_line_string(s, '\'');
  } else if (peek() == '"') {
    ok = basic_string(s);
  } else if (peek() == '\'') {
    ok = literal_string(s);
  } else {
    return number_or_date(out);
  }
  // Set even after a failure, when it holds partial text, so callers must check the result before
  // using `out`.
  out = TomlValue{std::move(s)};
  return ok;
}

bool TomlCursor::number_or_date(TomlValue& out) {
  std::size_t start = pos;
  while (!at_end() && is_scalar_char(peek())) {
    ++pos;
  }
  if (pos == start) {
    return fail("expected a value, found " + found());
  }
  std::string tok(text.substr(start, pos - start));
  // A date and a time may also be separated by one space.
  if (tok.size() == 10 && valid_date(tok) && peek() == ' ' && digits_at(text, pos + 1, 2) && pos + 3 < text.size() &&
      text[pos + 3] == ':') {
    // Steps over the space only once two digits and a colon are known to follow, so a date
    // followed by a space and a comment stays a plain date.
    std::size_t time = ++pos;
    while (!at_end() && is_scalar_char(peek())) {
      ++pos;
    }
    tok += " " + std::string(text.substr(time, pos - time));
  }
  if (tok == "true" || tok == "false") {
    out = TomlValue{tok == "true"};
    return true;
  }
  // Safe to decide before the number readers: no number contains a colon or has a '-' straight
  // after four leading digits. Once chosen, a bad date such as "1979-13-01" gets a date error.
  if (tok.find(':') != std::string::npos || looks_like_date(tok)) {
    if (!valid_date_time(tok)) {
      return fail("invalid date or time `" + tok + "`");
    }
    out = TomlValue{TomlDateTime{tok}};
    return true;
  }
  std::int64_t integer = 0;
  // Integer goes first because hex digits include 'e': "0x1e5" is an integer, while in "1e5" the
  // 'e' is no decimal digit and the token falls through to read_float().
  switch (read_integer(tok, integer)) {
    case NumberRead::ok:
      out = TomlValue{integer};
      return true;
    case NumberRead::out_of_range:
      return fail("integer `" + tok + "` does not fit in 64 bits");
    case NumberRead::not_this_kind:
      break;
  }
  double real = 0;
  switch (read_float(tok, real)) {
    case NumberRead::ok:
      out = TomlValue{real};
      return true;
    case NumberRead::out_of_range:
      return fail("float `" + tok + "` is out of range");
    case NumberRead::not_this_kind:
      break;
  }
  return fail("invalid value `" + tok + "`");
}

}  // namespace lv::manifest
