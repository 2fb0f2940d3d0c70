// The source lexer. It follows the compiler's lexer where the two could differ in
// what a macro sees: where a number ends (`1..2`, `1.foo()`, `x.0.1`), when an
// apostrophe starts a lifetime rather than a character, which comments are doc
// comments, and which punctuation is joint. Groups nest on an explicit stack, so
// deep nesting cannot overflow the call stack.
#include "source/lexer.h"

#include <cstddef>
#include <optional>

namespace lv::source {

using host::Delim;
using host::Spacing;
using host::SpanId;
using host::TokenBuffer;
using host::TokenIndex;

namespace {

// The largest source accepted: keeps every arena offset and token count (a doc
// comment expands to seven tokens and its text to at most six bytes a byte) far
// inside 32 bits.
constexpr size_t kMaxSource = size_t{1} << 28;
constexpr uint32_t kMaxRawHashes = 255;
// The character code returned past the end of the source.
constexpr uint32_t kEof = 0xFFFFFFFFu;

// A decoded character: its code point and its length in bytes (0 when the bytes
// there are not UTF-8).
struct Char {
  uint32_t cp = kEof;
  uint32_t len = 0;
};

Char decode_at(std::string_view s, size_t at) {
  if (at >= s.size()) return Char{kEof, 0};
  auto b0 = static_cast<unsigned char>(s[at]);
  if (b0 < 0x80) return Char{b0, 1};
  uint32_t len = 0;
  uint32_t cp = 0;
  uint32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1Fu, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0Fu, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07u, min = 0x10000;
  } else {
    return Char{b0, 0};
  }
  if (s.size() - at < len) return Char{b0, 0};
  for (uint32_t k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[at + k]);
    if ((b & 0xC0) != 0x80) return Char{b0, 0};
    cp = (cp << 6) | (b & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Char{b0, 0};
  return Char{cp, len};
}

// Identifier classes of non-ASCII characters. The table lists what is not a
// letter: punctuation, symbols, spaces, private use and emoji blocks are no part
// of an identifier; combining marks, other scripts' digits and connector
// punctuation may continue one. Every other character counts as a letter, which
// approximates XID_Start / XID_Continue closely enough for source text.
enum class IdClass : uint8_t { None, Start, Continue };

struct IdRange {
  uint32_t lo;
  uint32_t hi;
  IdClass cls;
};

constexpr IdRange kIdRanges[] = {
    {0x0080, 0x00A9, IdClass::None},     {0x00AA, 0x00AA, IdClass::Start},      {0x00AB, 0x00B4, IdClass::None},
    {0x00B5, 0x00B5, IdClass::Start},    {0x00B6, 0x00B6, IdClass::None},       {0x00B7, 0x00B7, IdClass::Continue},
    {0x00B8, 0x00B9, IdClass::None},     {0x00BA, 0x00BA, IdClass::Start},      {0x00BB, 0x00BF, IdClass::None},
    {0x00D7, 0x00D7, IdClass::None},     {0x00F7, 0x00F7, IdClass::None},       {0x0300, 0x036F, IdClass::Continue},
    {0x0483, 0x0489, IdClass::Continue}, {0x0591, 0x05BD, IdClass::Continue},   {0x0610, 0x061A, IdClass::Continue},
    {0x064B, 0x0669, IdClass::Continue}, {0x06F0, 0x06F9, IdClass::Continue},   {0x0900, 0x0903, IdClass::Continue},
    {0x093A, 0x094F, IdClass::Continue}, {0x0966, 0x096F, IdClass::Continue},   {0x1AB0, 0x1AFF, IdClass::Continue},
    {0x1DC0, 0x1DFF, IdClass::Continue}, {0x2000, 0x200B, IdClass::None},       {0x200C, 0x200D, IdClass::Continue},
    {0x200E, 0x203E, IdClass::None},     {0x203F, 0x2040, IdClass::Continue},   {0x2041, 0x2053, IdClass::None},
    {0x2054, 0x2054, IdClass::Continue}, {0x2055, 0x2070, IdClass::None},       {0x2072, 0x207E, IdClass::None},
    {0x2080, 0x208F, IdClass::None},     {0x209D, 0x20CF, IdClass::None},       {0x20D0, 0x20FF, IdClass::Continue},
    {0x2190, 0x2BFF, IdClass::None},     {0x2E00, 0x2E7F, IdClass::None},       {0x3000, 0x3004, IdClass::None},
    {0x3008, 0x3020, IdClass::None},     {0x3030, 0x3030, IdClass::None},       {0x303D, 0x303F, IdClass::None},
    {0x3099, 0x309A, IdClass::Continue}, {0xE000, 0xF8FF, IdClass::None},       {0xFD3E, 0xFD3F, IdClass::None},
    {0xFE00, 0xFE0F, IdClass::Continue}, {0xFE10, 0xFE19, IdClass::None},       {0xFE20, 0xFE2F, IdClass::Continue},
    {0xFE30, 0xFE32, IdClass::None},     {0xFE33, 0xFE34, IdClass::Continue},   {0xFE35, 0xFE4C, IdClass::None},
    {0xFE4D, 0xFE4F, IdClass::Continue}, {0xFE50, 0xFE6F, IdClass::None},       {0xFEFF, 0xFEFF, IdClass::None},
    {0xFF01, 0xFF0F, IdClass::None},     {0xFF10, 0xFF19, IdClass::Continue},   {0xFF1A, 0xFF20, IdClass::None},
    {0xFF3B, 0xFF3E, IdClass::None},     {0xFF3F, 0xFF3F, IdClass::Continue},   {0xFF40, 0xFF40, IdClass::None},
    {0xFF5B, 0xFF65, IdClass::None},     {0xFFF0, 0xFFFF, IdClass::None},       {0x1F000, 0x1FAFF, IdClass::None},
    {0xE0000, 0xE007F, IdClass::None},   {0xE0100, 0xE01EF, IdClass::Continue}, {0xF0000, 0x10FFFF, IdClass::None},
};

IdClass id_class(uint32_t cp) {
  if (cp < 0x80) {
    if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || cp == '_') return IdClass::Start;
    if (cp >= '0' && cp <= '9') return IdClass::Continue;
    return IdClass::None;
  }
  if (cp == kEof) return IdClass::None;
  size_t lo = 0;
  size_t hi = sizeof kIdRanges / sizeof kIdRanges[0];
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (kIdRanges[mid].hi < cp) {
      lo = mid + 1;
    } else if (kIdRanges[mid].lo > cp) {
      hi = mid;
    } else {
      return kIdRanges[mid].cls;
    }
  }
  return IdClass::Start;
}

bool is_id_start(uint32_t cp) { return id_class(cp) == IdClass::Start; }
bool is_id_continue(uint32_t cp) { return id_class(cp) != IdClass::None; }
bool is_digit(uint32_t cp) { return cp >= '0' && cp <= '9'; }
bool is_hex_digit(uint32_t cp) { return is_digit(cp) || (cp >= 'a' && cp <= 'f') || (cp >= 'A' && cp <= 'F'); }
uint32_t hex_value(uint32_t cp) {
  if (is_digit(cp)) return cp - '0';
  if (cp >= 'a' && cp <= 'f') return cp - 'a' + 10;
  return cp - 'A' + 10;
}

// The compiler's whitespace: ASCII spaces and the other Pattern_White_Space
// characters. Any other space character is a stray character.
bool is_whitespace(uint32_t cp) {
  return cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == '\v' || cp == '\f' || cp == 0x85 ||
         cp == 0x200E || cp == 0x200F || cp == 0x2028 || cp == 0x2029;
}

// Characters that make up operators; a punctuation token is joint exactly when
// one of these follows it directly.
bool is_op_char(char c) {
  switch (c) {
    case '=':
    case '<':
    case '>':
    case '!':
    case '~':
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '^':
    case '&':
    case '|':
    case '@':
    case '.':
    case ',':
    case ';':
    case ':':
    case '#':
    case '$':
    case '?':
      return true;
    default:
      return false;
  }
}

// A character for a message: itself when printable, else an escape.
std::string show_char(uint32_t cp, std::string_view bytes) {
  if (cp < 0x20 || cp == 0x7F) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s = "\\u{";
    if (cp >= 0x10) s += kHex[cp >> 4];
    s += kHex[cp & 0xF];
    return s + "}";
  }
  return std::string(bytes);
}

// What a quoted literal is; decides which escapes and characters it may hold.
enum class Quoted : uint8_t { Char, Byte, Str, ByteStr, CStr };

bool is_byte_kind(Quoted q) { return q == Quoted::Byte || q == Quoted::ByteStr; }

struct OpenGroup {
  Delim delim;
  SpanId whole;
  SourcePos start;
};

char opening_char(Delim d) {
  switch (d) {
    case Delim::Paren:
      return '(';
    case Delim::Brace:
      return '{';
    case Delim::Bracket:
      return '[';
    case Delim::None:
      break;
  }
  return '?';
}

class Lexer {
 public:
  explicit Lexer(std::string_view src) : src_(src) { map_.spans.push_back(SourceSpan{}); }

  // Lexes the whole source; false with error() set on the first error.
  bool run();
  const LexError& error() const { return error_; }
  Lexed take() { return Lexed{std::move(buf_), std::move(map_)}; }

 private:
  SourcePos pos() const { return SourcePos{line_, col_}; }
  bool at_end() const { return off_ >= src_.size(); }
  // The byte n ahead, or 0 past the end.
  char peek(size_t n = 0) const { return off_ + n < src_.size() ? src_[off_ + n] : '\0'; }
  Char char_at(size_t at) const { return decode_at(src_, at); }
  Char cur() const { return char_at(off_); }
  // Steps over one byte, keeping line and column: a column counts characters, so
  // UTF-8 continuation bytes do not move it.
  void bump() {
    char c = src_[off_++];
    if (c == '\n') {
      ++line_;
      col_ = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++col_;
    }
  }
  void bump_n(size_t n) {
    for (size_t k = 0; k < n; ++k) bump();
  }
  bool fail(std::string message, SourcePos at) {
    error_ = LexError{std::move(message), at};
    return false;
  }
  SpanId add_span(SourcePos start, SourcePos end) {
    map_.spans.push_back(SourceSpan{start, end});
    return SpanId{map_.size() - 1};
  }
  // Whether a punctuation token ending here is joint: the next character is an
  // operator character that is not the start of a comment.
  bool joint_here() const {
    if (at_end() || !is_op_char(peek())) return false;
    return !(peek() == '/' && (peek(1) == '/' || peek(1) == '*'));
  }

  void skip_shebang();
  bool skip_whitespace();
  bool lex_token();
  bool lex_line_comment();
  bool lex_block_comment();
  void emit_doc(bool inner, std::string_view text, SourcePos start);
  bool lex_open(Delim d);
  bool lex_close(Delim d);
  bool lex_punct();
  bool lex_ident();
  bool lex_raw_ident();
  bool lex_apostrophe();
  bool lex_quoted(Quoted kind, size_t prefix_len);
  bool lex_char_body(Quoted kind, SourcePos start);
  bool lex_raw_string(Quoted kind, size_t prefix_len);
  bool lex_number();
  bool check_escape(Quoted kind);
  bool check_plain_char(Quoted kind, Char c);
  size_t eat_digits(bool hex, uint32_t* bad_digit_base, std::optional<SourcePos>* bad_digit);
  void eat_suffix();
  void push_literal(size_t begin, SourcePos start) {
    buf_.push_literal(src_.substr(begin, off_ - begin), add_span(start, pos()));
  }

  std::string_view src_;
  size_t off_ = 0;
  uint32_t line_ = 1;
  uint32_t col_ = 1;
  TokenBuffer buf_;
  SourceMap map_;
  std::vector<OpenGroup> groups_;
  LexError error_;
};

bool Lexer::run() {
  if (src_.size() > kMaxSource) return fail("the source is too large to lex (more than 256 MiB)", pos());
  // A byte order mark is not part of the text; the compiler does not count it
  // as a column either.
  if (src_.substr(0, 3) == "\xEF\xBB\xBF") off_ = 3;
  skip_shebang();
  while (true) {
    if (!skip_whitespace()) return false;
    if (at_end()) break;
    if (!lex_token()) return false;
  }
  if (!groups_.empty()) {
    const OpenGroup& g = groups_.back();
    return fail(std::string("unclosed delimiter `") + opening_char(g.delim) + "`", g.start);
  }
  return true;
}

// `#!` on the first line is a shebang unless it starts an inner attribute `#![`.
void Lexer::skip_shebang() {
  if (src_.substr(off_, 2) != "#!") return;
  size_t k = off_ + 2;
  while (k < src_.size() && is_whitespace(static_cast<unsigned char>(src_[k]))) ++k;
  if (k < src_.size() && src_[k] == '[') return;
  while (!at_end() && peek() != '\n') bump();
}

bool Lexer::skip_whitespace() {
  while (!at_end()) {
    Char c = cur();
    if (c.len == 0 || !is_whitespace(c.cp)) return true;
    bump_n(c.len);
  }
  return true;
}

bool Lexer::lex_token() {
  char c = peek();
  switch (c) {
    case '(':
      return lex_open(Delim::Paren);
    case '[':
      return lex_open(Delim::Bracket);
    case '{':
      return lex_open(Delim::Brace);
    case ')':
      return lex_close(Delim::Paren);
    case ']':
      return lex_close(Delim::Bracket);
    case '}':
      return lex_close(Delim::Brace);
    case '"':
      return lex_quoted(Quoted::Str, 0);
    case '\'':
      return lex_apostrophe();
    case '/':
      if (peek(1) == '/') return lex_line_comment();
      if (peek(1) == '*') return lex_block_comment();
      return lex_punct();
    default:
      break;
  }
  Char ch = cur();
  if (ch.len == 0) return fail("invalid UTF-8 in the source", pos());
  if (is_digit(ch.cp)) return lex_number();
  if (is_id_start(ch.cp)) return lex_ident();
  if (ch.cp < 0x80 && is_op_char(c)) return lex_punct();
  return fail("unknown start of token: " + show_char(ch.cp, src_.substr(off_, ch.len)), pos());
}

// `// text`, `/// doc` (not `////`) and `//! inner doc`.
bool Lexer::lex_line_comment() {
  SourcePos start = pos();
  bool inner = peek(2) == '!';
  bool outer = peek(2) == '/' && peek(3) != '/';
  bump_n(2);
  size_t text_begin = off_ + 1;
  while (!at_end() && peek() != '\n') bump();
  if (!inner && !outer) return true;
  std::string_view text = src_.substr(text_begin, off_ - text_begin);
  // A CRLF line end is a line end, not part of the comment.
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  emit_doc(inner, text, start);
  return true;
}

// `/* text */` (nesting), `/** doc */` (not `/***` or `/**/`) and `/*! inner */`.
bool Lexer::lex_block_comment() {
  SourcePos start = pos();
  bool inner = peek(2) == '!';
  bool outer = peek(2) == '*' && peek(3) != '*' && peek(3) != '/';
  bump_n(2);
  size_t text_begin = off_ + ((inner || outer) ? 1 : 0);
  uint32_t depth = 1;
  while (depth > 0) {
    if (at_end()) {
      return fail(inner || outer ? "unterminated block doc-comment" : "unterminated block comment", start);
    }
    if (peek() == '/' && peek(1) == '*') {
      ++depth;
      bump_n(2);
    } else if (peek() == '*' && peek(1) == '/') {
      --depth;
      bump_n(2);
    } else {
      bump();
    }
  }
  if (!inner && !outer) return true;
  // The text ends before the final `*/`; with `/**/`-like input it cannot start
  // past that point, since those are not doc comments.
  emit_doc(inner, src_.substr(text_begin, off_ - 2 - text_begin), start);
  return true;
}

// A doc comment as the attribute the compiler makes of it; every token of it has
// the comment's span.
void Lexer::emit_doc(bool inner, std::string_view text, SourcePos start) {
  SpanId s = add_span(start, pos());
  buf_.push_punct('#', inner ? Spacing::Joint : Spacing::Alone, s);
  if (inner) buf_.push_punct('!', Spacing::Alone, s);
  buf_.open_group(Delim::Bracket, s, s);
  buf_.push_ident("doc", false, s);
  buf_.push_punct('=', Spacing::Alone, s);
  buf_.push_literal(rust_string_literal(text), s);
  buf_.close_group(s);
}

bool Lexer::lex_open(Delim d) {
  SourcePos start = pos();
  bump();
  // The whole span's end is known only at the close.
  SpanId whole = add_span(start, start);
  SpanId open = add_span(start, pos());
  buf_.open_group(d, whole, open);
  groups_.push_back(OpenGroup{d, whole, start});
  return true;
}

bool Lexer::lex_close(Delim d) {
  SourcePos start = pos();
  char c = peek();
  if (groups_.empty()) return fail(std::string("unexpected closing delimiter: `") + c + "`", start);
  if (groups_.back().delim != d) {
    const OpenGroup& g = groups_.back();
    return fail(std::string("mismatched closing delimiter: `") + c + "`, the `" + opening_char(g.delim) + "` at " +
                    std::to_string(g.start.line) + ":" + std::to_string(g.start.col) + " is not closed",
                start);
  }
  bump();
  map_.spans[groups_.back().whole.v].end = pos();
  buf_.close_group(add_span(start, pos()));
  groups_.pop_back();
  return true;
}

bool Lexer::lex_punct() {
  SourcePos start = pos();
  char c = peek();
  bump();
  SpanId s = add_span(start, pos());
  buf_.push_punct(c, joint_here() ? Spacing::Joint : Spacing::Alone, s);
  return true;
}

// An identifier, or a literal with a prefix (`r"`, `r#"`, `b'`, `b"`, `br"`,
// `c"`, `cr"`), or a raw identifier `r#name`.
bool Lexer::lex_ident() {
  char c = peek();
  char c1 = peek(1);
  char c2 = peek(2);
  if (c == 'r' && c1 == '#') {
    if (is_id_start(char_at(off_ + 2).cp)) return lex_raw_ident();
    return lex_raw_string(Quoted::Str, 1);
  }
  if (c == 'r' && c1 == '"') return lex_raw_string(Quoted::Str, 1);
  if (c == 'b' && c1 == '\'') return lex_quoted(Quoted::Byte, 1);
  if (c == 'b' && c1 == '"') return lex_quoted(Quoted::ByteStr, 1);
  if (c == 'b' && c1 == 'r' && (c2 == '"' || c2 == '#')) return lex_raw_string(Quoted::ByteStr, 2);
  if (c == 'c' && c1 == '"') return lex_quoted(Quoted::CStr, 1);
  if (c == 'c' && c1 == 'r' && (c2 == '"' || c2 == '#')) return lex_raw_string(Quoted::CStr, 2);

  SourcePos start = pos();
  size_t begin = off_;
  while (true) {
    Char ch = cur();
    if (ch.len == 0 || !is_id_continue(ch.cp)) break;
    bump_n(ch.len);
  }
  std::string_view name = src_.substr(begin, off_ - begin);
  // Quotes and `#` right after an identifier are reserved for literal prefixes.
  if (peek() == '#' || peek() == '"' || peek() == '\'') {
    return fail("prefix `" + std::string(name) + "` is unknown", start);
  }
  buf_.push_ident(name, false, add_span(start, pos()));
  return true;
}

bool Lexer::lex_raw_ident() {
  SourcePos start = pos();
  bump_n(2);
  size_t begin = off_;
  while (true) {
    Char ch = cur();
    if (ch.len == 0 || !is_id_continue(ch.cp)) break;
    bump_n(ch.len);
  }
  std::string_view name = src_.substr(begin, off_ - begin);
  if (name == "_" || name == "crate" || name == "self" || name == "super" || name == "Self") {
    return fail("`" + std::string(name) + "` cannot be a raw identifier", start);
  }
  buf_.push_ident(name, true, add_span(start, pos()));
  return true;
}

// A lifetime (`'a`, `'r#a`) or a character literal (`'a'`, `'\n'`). As in the
// compiler, `'x` starts a lifetime when x may start an identifier and the
// character after it is not an apostrophe.
bool Lexer::lex_apostrophe() {
  SourcePos start = pos();
  Char c1 = char_at(off_ + 1);
  Char c2 = char_at(off_ + 1 + c1.len);
  bool starts_number = is_digit(c1.cp);
  bool may_be_lifetime = c1.len > 0 && c2.cp != '\'' && (is_id_start(c1.cp) || starts_number);
  if (!may_be_lifetime) return lex_char_body(Quoted::Char, start);

  bump();
  SourcePos name_start = pos();
  SpanId quote_span = add_span(start, name_start);
  bool raw = c1.cp == 'r' && c2.cp == '#' && is_id_start(char_at(off_ + 2).cp);
  if (raw) bump_n(2);
  size_t begin = off_;
  while (true) {
    Char ch = cur();
    if (ch.len == 0 || !is_id_continue(ch.cp)) break;
    bump_n(ch.len);
  }
  if (peek() == '\'') return fail("character literal may only contain one codepoint", start);
  if (starts_number) return fail("lifetimes cannot start with a number", start);
  std::string_view name = src_.substr(begin, off_ - begin);
  if (raw && (name == "_" || name == "static")) {
    return fail("`'" + std::string(name) + "` cannot be a raw lifetime", start);
  }
  buf_.push_punct('\'', Spacing::Joint, quote_span);
  buf_.push_ident(name, raw, add_span(name_start, pos()));
  return true;
}

// A quoted literal after its prefix: `"..."`, `b"..."`, `c"..."`, `b'x'`.
bool Lexer::lex_quoted(Quoted kind, size_t prefix_len) {
  SourcePos start = pos();
  if (kind == Quoted::Byte || kind == Quoted::Char) {
    bump_n(prefix_len);
    return lex_char_body(kind, start);
  }
  size_t begin = off_;
  bump_n(prefix_len + 1);
  while (true) {
    if (at_end()) {
      return fail(kind == Quoted::Str       ? "unterminated double quote string"
                  : kind == Quoted::ByteStr ? "unterminated double quote byte string"
                                            : "unterminated C string",
                  start);
    }
    char c = peek();
    if (c == '"') break;
    if (c == '\\') {
      if (!check_escape(kind)) return false;
      continue;
    }
    Char ch = cur();
    if (!check_plain_char(kind, ch)) return false;
    bump_n(ch.len);
  }
  bump();
  eat_suffix();
  push_literal(begin, start);
  return true;
}

// A character or byte literal from its opening apostrophe; `start` is where the
// literal (with its prefix) starts.
bool Lexer::lex_char_body(Quoted kind, SourcePos start) {
  size_t begin = off_ - (kind == Quoted::Byte ? 1 : 0);
  const char* unterminated = kind == Quoted::Byte ? "unterminated byte constant" : "unterminated character literal";
  bump();
  if (at_end()) return fail(unterminated, start);
  Char c = cur();
  bool closed_next = char_at(off_ + (c.len == 0 ? 1 : c.len)).cp == '\'';
  if (c.cp == '\'') {
    if (closed_next) return fail("character constant must be escaped: `'`", start);
    return fail(kind == Quoted::Byte ? "empty byte literal" : "empty character literal", start);
  }
  if (c.cp == '\\') {
    if (!check_escape(kind)) return false;
  } else if (c.cp == '\n' || c.cp == '\r' || c.cp == '\t') {
    if (!closed_next) return fail(unterminated, start);
    return fail(std::string("character constant must be escaped: `") +
                    (c.cp == '\n'   ? "\\n"
                     : c.cp == '\r' ? "\\r"
                                    : "\\t") +
                    "`",
                start);
  } else {
    if (!check_plain_char(kind, c)) return false;
    bump_n(c.len);
  }
  if (peek() != '\'') {
    // More characters before a closing apostrophe on this line mean the literal
    // holds too many; otherwise it is not closed at all.
    for (size_t k = off_; k < src_.size() && src_[k] != '\n'; ++k) {
      if (src_[k] == '\'') {
        return fail(kind == Quoted::Byte ? "byte literal may only contain one byte"
                                         : "character literal may only contain one codepoint",
                    start);
      }
    }
    return fail(unterminated, start);
  }
  bump();
  eat_suffix();
  push_literal(begin, start);
  return true;
}

// A character outside an escape: valid UTF-8, ASCII in byte literals, no NUL in
// C strings.
bool Lexer::check_plain_char(Quoted kind, Char c) {
  if (c.len == 0) return fail("invalid UTF-8 in the source", pos());
  if (is_byte_kind(kind) && c.cp >= 0x80) {
    return fail(
        kind == Quoted::Byte ? "non-ASCII character in byte literal" : "non-ASCII character in byte string literal",
        pos());
  }
  if (kind == Quoted::CStr && c.cp == 0) return fail("null characters in C string literals are not supported", pos());
  return true;
}

// Checks and steps over the escape at the backslash here.
bool Lexer::check_escape(Quoted kind) {
  SourcePos at = pos();
  bump();
  if (at_end()) return true;  // the caller reports the unterminated literal
  char c = peek();
  bool in_string = kind == Quoted::Str || kind == Quoted::ByteStr || kind == Quoted::CStr;
  const char* nul = "null characters in C string literals are not supported";
  switch (c) {
    case 'n':
    case 'r':
    case 't':
    case '\\':
    case '\'':
    case '"':
      bump();
      return true;
    case '0':
      bump();
      if (kind == Quoted::CStr) return fail(nul, at);
      return true;
    case '\n':
      if (!in_string) return fail("unknown character escape: `\\n`", at);
      bump();
      return true;
    case '\r':
      if (!in_string || peek(1) != '\n') return fail("unknown character escape: `\\r`", at);
      bump_n(2);
      return true;
    case 'x': {
      bump();
      uint32_t value = 0;
      for (int k = 0; k < 2; ++k) {
        Char h = cur();
        if (!is_hex_digit(h.cp)) return fail("numeric character escape is too short", at);
        value = value * 16 + hex_value(h.cp);
        bump();
      }
      if ((kind == Quoted::Char || kind == Quoted::Str) && value > 0x7F) {
        return fail("out of range hex escape: must be a character in the range [\\x00-\\x7f]", at);
      }
      if (kind == Quoted::CStr && value == 0) return fail(nul, at);
      return true;
    }
    case 'u': {
      bump();
      if (is_byte_kind(kind)) return fail("unicode escape in byte string", at);
      if (peek() != '{') return fail("incorrect unicode escape sequence: expected `{`", at);
      bump();
      uint32_t value = 0;
      uint32_t digits = 0;
      while (true) {
        if (at_end()) return fail("unterminated unicode escape: expected `}`", at);
        char d = peek();
        if (d == '}') break;
        if (d == '_') {
          if (digits == 0) return fail("invalid start of unicode escape: `_`", at);
        } else if (is_hex_digit(static_cast<unsigned char>(d))) {
          if (++digits > 6) return fail("overlong unicode escape: must have at most 6 hex digits", at);
          value = value * 16 + hex_value(static_cast<unsigned char>(d));
        } else {
          return fail("invalid character in unicode escape: `" + show_char(cur().cp, src_.substr(off_, 1)) + "`", at);
        }
        bump();
      }
      bump();
      if (digits == 0) return fail("empty unicode escape: must have at least 1 hex digit", at);
      if (value > 0x10FFFF) return fail("invalid unicode character escape: must be at most 10FFFF", at);
      if (value >= 0xD800 && value <= 0xDFFF) {
        return fail("invalid unicode character escape: must not be a surrogate", at);
      }
      if (kind == Quoted::CStr && value == 0) return fail(nul, at);
      return true;
    }
    default: {
      Char ch = cur();
      return fail("unknown character escape: `" + show_char(ch.cp, src_.substr(off_, ch.len == 0 ? 1 : ch.len)) + "`",
                  at);
    }
  }
}

// `r"..."`, `r#"..."#`, `br"..."`, `cr#"..."#`: no escapes; ends at a quote
// followed by as many `#` as opened it.
bool Lexer::lex_raw_string(Quoted kind, size_t prefix_len) {
  SourcePos start = pos();
  size_t begin = off_;
  bump_n(prefix_len);
  uint32_t hashes = 0;
  while (peek() == '#') {
    ++hashes;
    bump();
  }
  if (hashes > kMaxRawHashes) {
    return fail("too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols", start);
  }
  if (peek() != '"') {
    if (at_end()) return fail("unterminated raw string", start);
    return fail("found invalid character; only `#` is allowed in raw string delimitation", pos());
  }
  bump();
  while (true) {
    if (at_end()) return fail("unterminated raw string", start);
    if (peek() == '"') {
      uint32_t k = 0;
      while (k < hashes && peek(1 + k) == '#') ++k;
      if (k == hashes) {
        bump_n(1 + hashes);
        break;
      }
    }
    Char ch = cur();
    if (ch.len == 0) return fail("invalid UTF-8 in the source", pos());
    if (kind == Quoted::ByteStr && ch.cp >= 0x80) return fail("non-ASCII character in raw byte string literal", pos());
    if (kind == Quoted::CStr && ch.cp == 0)
      return fail("null characters in C string literals are not supported", pos());
    bump_n(ch.len);
  }
  eat_suffix();
  push_literal(begin, start);
  return true;
}

// Steps over digits and underscores; returns the number of digits. A digit
// too large for `base` is remembered in `bad_digit` (the first one only).
size_t Lexer::eat_digits(bool hex, uint32_t* base, std::optional<SourcePos>* bad_digit) {
  size_t digits = 0;
  while (true) {
    char c = peek();
    if (c == '_') {
      bump();
      continue;
    }
    auto u = static_cast<unsigned char>(c);
    if (hex ? !is_hex_digit(u) : !is_digit(u)) break;
    if (base != nullptr && !hex && static_cast<uint32_t>(u - '0') >= *base && !bad_digit->has_value()) {
      *bad_digit = pos();
    }
    ++digits;
    bump();
  }
  return digits;
}

// An identifier right after a literal is its suffix (`1u8`, `"a"suffix`).
void Lexer::eat_suffix() {
  if (!is_id_start(cur().cp)) return;
  while (true) {
    Char ch = cur();
    if (ch.len == 0 || !is_id_continue(ch.cp)) break;
    bump_n(ch.len);
  }
}

// Integers and floats as the compiler splits them: a `.` belongs to the number
// only when neither another `.` nor an identifier follows it, so `1..2`,
// `1.foo()` and `x.0.1` stay apart (the last as `x`, `.`, `0.1`).
bool Lexer::lex_number() {
  SourcePos start = pos();
  size_t begin = off_;
  uint32_t base = 10;
  std::optional<SourcePos> bad_digit;
  char first = peek();
  bump();
  bool just_zero = false;
  if (first == '0') {
    char c = peek();
    if (c == 'b' || c == 'o' || c == 'x') {
      base = c == 'b' ? 2 : c == 'o' ? 8 : 16;
      bump();
      if (eat_digits(base == 16, &base, &bad_digit) == 0) return fail("no valid digits found for number", start);
    } else if (is_digit(static_cast<unsigned char>(c)) || c == '_') {
      eat_digits(false, nullptr, nullptr);
    } else if (c != '.' && c != 'e' && c != 'E') {
      just_zero = true;
    }
  } else {
    eat_digits(false, nullptr, nullptr);
  }
  if (bad_digit) return fail("invalid digit for a base " + std::to_string(base) + " literal", *bad_digit);

  bool is_float = false;
  if (!just_zero) {
    auto eat_exponent = [&]() {
      SourcePos e = pos();
      bump();
      if (peek() == '+' || peek() == '-') bump();
      if (eat_digits(false, nullptr, nullptr) == 0) return fail("expected at least one digit in exponent", e);
      return true;
    };
    if (peek() == '.' && peek(1) != '.' && !is_id_start(char_at(off_ + 1).cp)) {
      is_float = true;
      bump();
      if (is_digit(static_cast<unsigned char>(peek()))) {
        eat_digits(false, nullptr, nullptr);
        if ((peek() == 'e' || peek() == 'E') && !eat_exponent()) return false;
      }
    } else if (peek() == 'e' || peek() == 'E') {
      is_float = true;
      if (!eat_exponent()) return false;
    }
  }
  if (is_float && base != 10) {
    return fail(std::string(base == 2   ? "binary"
                            : base == 8 ? "octal"
                                        : "hexadecimal") +
                    " float literal is not supported",
                start);
  }
  eat_suffix();
  push_literal(begin, start);
  return true;
}

}  // namespace

std::string rust_string_literal(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  for (char c : value) {
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (u < 0x20 || u == 0x7F) {
          out += "\\u{";
          if (u >= 0x10) out += kHex[u >> 4];
          out += kHex[u & 0xF];
          out += '}';
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::variant<Lexed, LexError> lex(std::string_view source) {
  Lexer lexer(source);
  if (!lexer.run()) return lexer.error();
  return lexer.take();
}

}  // namespace lv::source
