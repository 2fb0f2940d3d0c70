/*
 * Runs lex over tables of short sources and compares what comes back with expected text, messages
 * and positions. Token tests go through check_tokens, which unwraps the result with lexed_ok and
 * renders it with dump, so one string shows text, order, rawness and jointness at once. Error
 * tests read the other half of the variant, and span tests follow a token's span id into the map
 * returned with the tokens. Results are read by reference, so the variant has to stay in a local
 * while its tokens are in use.
 */
#include "source/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace lv::source {
namespace {

using namespace lv::host;  // NOLINT: the token model these tests build and read

// One word per token: identifiers as written (`r#x` when raw), punctuation as its
// character with `j` appended when joint, literals as their text, delimiters as
// themselves.
std::string dump(const TokenBuffer& buf) {
  std::string out;
  for (uint32_t i = 0; i < buf.size(); ++i) {
    TokenIndex t{i};
    if (!out.empty()) out += ' ';
    switch (buf[t].kind) {
      case TokenKind::Ident:
        if (buf.is_raw(t)) out += "r#";
        out += buf.text(t);
        break;
      case TokenKind::Punct:
        out += buf.punct(t);
        if (buf.joint(t)) out += 'j';
        break;
      case TokenKind::Literal:
        out += buf.text(t);
        break;
      case TokenKind::Open:
        // The delimiter's numeric value picks the character, so this string and the one for Close
        // must follow the order of the Delim enumerators: 0 gives `(`, 1 gives `{`, 2 gives `[`.
        out += "({["[static_cast<int>(buf.delim(t))];
        break;
      case TokenKind::Close:
        out += ")}]"[static_cast<int>(buf.delim(t))];
        break;
    }
  }
  return out;
}

// Unwraps a result that should hold tokens. On an error it records a test failure and returns an
// empty Lexed, so the caller goes on and must guard any fixed token index itself. On success the
// reference points into `r`, which has to outlive it; a temporary passed in would leave it
// dangling.
const Lexed& lexed_ok(const std::variant<Lexed, LexError>& r, std::string_view input) {
  if (const auto* e = std::get_if<LexError>(&r)) {
    ADD_FAILURE() << "input: " << input << "\nunexpected error " << e->pos.line << ":" << e->pos.col << ": "
                  << e->message;
    // Static, because a reference to an ordinary local would dangle on return.
    static const Lexed empty;
    return empty;
  }
  return std::get<Lexed>(r);
}

struct TokenCase {
  std::string_view input;
  std::string_view tokens;
};

// The checks are non-fatal, so a bad case does not hide the later ones. A source that fails to lex
// is reported by lexed_ok and then again as a mismatch with the empty dump, unless the expected
// text is empty too.
void check_tokens(const TokenCase* cases, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    const TokenCase& c = cases[k];
    auto r = lex(c.input);
    EXPECT_EQ(dump(lexed_ok(r, c.input).tokens), c.tokens) << "input: " << c.input;
  }
}

TEST(Lexer, Identifiers) {
  // A raw identifier allows no gap: `r#x` is one token, `r #x` is three. Letters that can begin a
  // literal, such as `b` or `cr`, are plain identifiers when no quote follows. Blank input gives
  // zero tokens, not an error.
  const TokenCase cases[] = {
      {.input = "foo _ _x x1 Self", .tokens = "foo _ _x x1 Self"},
      {.input = "r#match r#x", .tokens = "r#match r#x"},
      {.input = "r #x", .tokens = "r # x"},
      {.input = "über naïve 变量 ñ_1", .tokens = "über naïve 变量 ñ_1"},
      // A combining mark continues an identifier.
      {.input = "e\xCC\x81t", .tokens = "e\xCC\x81t"},
      {.input = "b c br cr rb", .tokens = "b c br cr rb"},
      {.input = "", .tokens = ""},
      {.input = "  \t\r\n ", .tokens = ""},
  };
  check_tokens(cases, std::size(cases));
}

TEST(Lexer, Lifetimes) {
  // A lifetime is two tokens, a joint apostrophe and an identifier, so `'a` dumps as `'j a`. The
  // name may be raw or non-ASCII. What tells it from a character literal is the missing closing
  // quote: `'a'` would be a single literal.
  const TokenCase cases[] = {
      {.input = "'a", .tokens = "'j a"},
      {.input = "&'a T", .tokens = "& 'j a T"},
      {.input = "<'a, 'static>", .tokens = "< 'j a , 'j static >"},
      {.input = "'_", .tokens = "'j _"},
      {.input = "'r#a", .tokens = "'j r#a"},
      {.input = "'input:", .tokens = "'j input :"},
      {.input = "'été", .tokens = "'j été"},
      {.input = "'a: loop {}", .tokens = "'j a : loop { }"},
  };
  check_tokens(cases, std::size(cases));
}

TEST(Lexer, CharAndByteLiterals) {
  // Literals keep their source spelling: the escape `\n` comes back as a backslash and a letter,
  // not as a line feed. A suffix belongs to the same token, so `'a'suffix` is one literal.
  const TokenCase cases[] = {
      {.input = "'a'", .tokens = "'a'"},
      {.input = "'\\n' '\\r' '\\t' '\\\\' '\\0'", .tokens = "'\\n' '\\r' '\\t' '\\\\' '\\0'"},
      {.input = "'\\''", .tokens = "'\\''"},
      {.input = "'\"'", .tokens = "'\"'"},
      {.input = "'\\x7f'", .tokens = "'\\x7f'"},
      {.input = "'\\u{1F600}' '\\u{0}' '\\u{10_FFFF}'", .tokens = "'\\u{1F600}' '\\u{0}' '\\u{10_FFFF}'"},
      {.input = "'é' '😀' '1' ' '", .tokens = "'é' '😀' '1' ' '"},
      {.input = "'a'suffix", .tokens = "'a'suffix"},
      {.input = "b'a' b'\\xff' b'\\''", .tokens = "b'a' b'\\xff' b'\\''"},
      // An identifier after a character literal makes the punct before it alone.
      {.input = "='a'", .tokens = "= 'a'"},
  };
  check_tokens(cases, std::size(cases));
}

TEST(Lexer, StringLiterals) {
  // Line breaks and backslash continuations inside the quotes stay as written. A raw string ends
  // at a quote followed by as many `#` as it opened with: in `r##"x"#y"##` the quote after `x` has
  // one `#`, so the literal runs on to the quote that has two.
  const TokenCase cases[] = {
      {.input = "\"\"", .tokens = "\"\""},
      {.input = "\"a b\"", .tokens = "\"a b\""},
      {.input = "\"\\\"\\\\\\n\\x41\\u{e9}\"", .tokens = "\"\\\"\\\\\\n\\x41\\u{e9}\""},
      {.input = "\"line\\\n  continued\"", .tokens = "\"line\\\n  continued\""},
      {.input = "\"multi\nline\"", .tokens = "\"multi\nline\""},
      {.input = "\"é😀\"", .tokens = "\"é😀\""},
      {.input = "\"a\"suffix", .tokens = "\"a\"suffix"},
      {.input = "r\"raw \\ \"", .tokens = "r\"raw \\ \""},
      {.input = "r#\"a \"quote\" b\"#", .tokens = "r#\"a \"quote\" b\"#"},
      {.input = "r##\"x\"#y\"##", .tokens = "r##\"x\"#y\"##"},
      {.input = "b\"bytes\\xff\\0\"", .tokens = "b\"bytes\\xff\\0\""},
      {.input = "br\"raw\" br#\"r\"#", .tokens = "br\"raw\" br#\"r\"#"},
      {.input = "c\"cstr\\xff\\u{e9}é\"", .tokens = "c\"cstr\\xff\\u{e9}é\""},
      {.input = "cr\"raw\" cr#\"\"#", .tokens = "cr\"raw\" cr#\"\"#"},
  };
  check_tokens(cases, std::size(cases));
}

TEST(Lexer, NumberLiterals) {
  // The dot belongs to the number in `1.0`, and in `2.` before a space, `)` or the end, but a
  // second dot or a name right after it leaves it outside, as in `1..2`, `1.foo()` and `1.e5`.
  // What precedes a number does not matter: `x.0.1` yields the float `0.1`. In `0x1e5` the `e` is
  // a hex digit, not an exponent.
  const TokenCase cases[] = {
      {.input = "0 1 42 1_000u32 0u8", .tokens = "0 1 42 1_000u32 0u8"},
      {.input = "0x_FF 0xdead_BEEFu64 0b1010 0b_1_0i8 0o77 0o7_7",
       .tokens = "0x_FF 0xdead_BEEFu64 0b1010 0b_1_0i8 0o77 0o7_7"},
      {.input = "0x1e5", .tokens = "0x1e5"},
      {.input = "1e10 1E+5 1e-3 1_e5", .tokens = "1e10 1E+5 1e-3 1_e5"},
      {.input = "1.0 1.5e-3f64 2. 0.1 1.0_f32 007", .tokens = "1.0 1.5e-3f64 2. 0.1 1.0_f32 007"},
      {.input = "1f32 1suffix", .tokens = "1f32 1suffix"},
      {.input = "1..2", .tokens = "1 .j . 2"},
      {.input = "0..1", .tokens = "0 .j . 1"},
      {.input = "r\"a\"x br#\"b\"#y", .tokens = "r\"a\"x br#\"b\"#y"},
      {.input = "1..=2", .tokens = "1 .j .j = 2"},
      {.input = "1.foo()", .tokens = "1 . foo ( )"},
      {.input = "1.e5", .tokens = "1 . e5"},
      {.input = "1.0.1", .tokens = "1.0 . 1"},
      {.input = "x.0.1", .tokens = "x . 0.1"},
      {.input = "x.0 .1", .tokens = "x . 0 . 1"},
      {.input = "2.", .tokens = "2."},
      {.input = "(2.)", .tokens = "( 2. )"},
      {.input = "-1", .tokens = "- 1"},
  };
  check_tokens(cases, std::size(cases));
}

TEST(Lexer, Punctuation) {
  // A punctuation character is joint when the very next character is an operator character too,
  // even if the pair is no Rust operator: `,;` gives `,j ;`. Brackets, quotes, digits and letters
  // do not count, so in `#![` the `#` is joint and the `!` alone.
  const TokenCase cases[] = {
      {.input = "a::b", .tokens = "a :j : b"},
      {.input = "-> => <= >= == != && || ..= ...", .tokens = "-j > =j > <j = >j = =j = !j = &j & |j | .j .j = .j .j ."},
      {.input = "a + b", .tokens = "a + b"},
      {.input = "x+=1;", .tokens = "x +j = 1 ;"},
      {.input = "# [x] #![y] $x @ ~ ? %", .tokens = "# [ x ] #j ! [ y ] $ x @ ~ ? %"},
      {.input = "::<>()", .tokens = ":j :j <j > ( )"},
      {.input = "a,b;c", .tokens = "a , b ; c"},
      {.input = ",;", .tokens = ",j ;"},
      {.input = "=()", .tokens = "= ( )"},
      // An apostrophe is no operator character: `&` before a lifetime is alone.
      {.input = "&'a", .tokens = "& 'j a"},
      // A comment directly after punctuation makes it alone.
      {.input = "+// c\n-", .tokens = "+ -"},
      {.input = "+/* c */-", .tokens = "+ -"},
      {.input = "+/-", .tokens = "+j /j -"},
      {.input = "a/b", .tokens = "a / b"},
      {.input = "+\"s\"", .tokens = "+ \"s\""},
      {.input = "+1", .tokens = "+ 1"},
  };
  check_tokens(cases, std::size(cases));
}

TEST(Lexer, CommentsAndDocComments) {
  const TokenCase cases[] = {
      {.input = "a // line\nb", .tokens = "a b"},
      {.input = "a /* block */ b", .tokens = "a b"},
      {.input = "a /* outer /* inner */ still */ b", .tokens = "a b"},
      {.input = "/// doc\nfn", .tokens = "# [ doc = \" doc\" ] fn"},
      {.input = "//! inner", .tokens = "#j ! [ doc = \" inner\" ]"},
      {.input = "/** block doc */", .tokens = "# [ doc = \" block doc \" ]"},
      {.input = "/*! inner block */", .tokens = "#j ! [ doc = \" inner block \" ]"},
      {.input = "//// not doc\n/***/ /**/ /*** x */", .tokens = ""},
      {.input = "///", .tokens = "# [ doc = \"\" ]"},
      {.input = "///\"quoted\" \\ \t", .tokens = "# [ doc = \"\\\"quoted\\\" \\\\ \\t\" ]"},
      {.input = "/** a\n b */", .tokens = "# [ doc = \" a\\n b \" ]"},
      {.input = "/// crlf\r\nx", .tokens = "# [ doc = \" crlf\" ] x"},
      {.input = "///! outer", .tokens = "# [ doc = \"! outer\" ]"},
      {.input = "/** nested /* c */ */", .tokens = "# [ doc = \" nested /* c */ \" ]"},
      {.input = "#!/usr/bin/env run\nfn", .tokens = "fn"},
      {.input = "#![allow(x)]", .tokens = "#j ! [ allow ( x ) ]"},
      {.input = "\xEF\xBB\xBFx", .tokens = "x"},
  };
  check_tokens(cases, std::size(cases));
}

TEST(Lexer, RustStringLiteral) {
  struct Case {
    std::string_view value;
    std::string_view text;
  };
  const Case cases[] = {
      {.value = "", .text = "\"\""},
      {.value = "plain é", .text = "\"plain é\""},
      {.value = "q\"b\\", .text = "\"q\\\"b\\\\\""},
      {.value = "\n\r\t", .text = "\"\\n\\r\\t\""},
      {.value = std::string_view("\0\x01\x1f\x7f", 4), .text = "\"\\0\\u{1}\\u{1f}\\u{7f}\""},
  };
  for (const Case& c : cases) {
    std::string text = rust_string_literal(c.value);
    EXPECT_EQ(text, c.text) << "value: " << c.value;
    // The result lexes as one string literal.
    auto r = lex(text);
    const Lexed& l = lexed_ok(r, text);
    // Fatal, since the next line reads token 0, and after a failed lex `l` is the empty Lexed with
    // size 0.
    ASSERT_EQ(l.tokens.size(), 1u) << text;
    EXPECT_EQ(l.tokens[TokenIndex{0}].kind, TokenKind::Literal) << text;
  }
}

// A source that must not lex, with the exact message and position. Columns count characters from
// 1: in `é €` the `€` is at column 3 although it starts at the fourth byte.
struct ErrorCase {
  std::string_view input;
  std::string_view message;
  uint32_t line;
  uint32_t col;
};

TEST(Lexer, Errors) {
  const ErrorCase cases[] = {
      {.input = "a \"open", .message = "unterminated double quote string", .line = 1, .col = 3},
      {.input = "\"a\\\"", .message = "unterminated double quote string", .line = 1, .col = 1},
      {.input = "b\"x", .message = "unterminated double quote byte string", .line = 1, .col = 1},
      {.input = "c\"x", .message = "unterminated C string", .line = 1, .col = 1},
      {.input = "x\n  r#\"abc\"", .message = "unterminated raw string", .line = 2, .col = 3},
      {.input = "r##\"abc\"#", .message = "unterminated raw string", .line = 1, .col = 1},
      {.input = "r#", .message = "unterminated raw string", .line = 1, .col = 1},
      {.input = "r# x",
       .message = "found invalid character; only `#` is allowed in raw string delimitation",
       .line = 1,
       .col = 3},
      {.input = "'\\n", .message = "unterminated character literal", .line = 1, .col = 1},
      {.input = "'\\", .message = "unterminated character literal", .line = 1, .col = 1},
      {.input = "' ", .message = "unterminated character literal", .line = 1, .col = 1},
      {.input = "b'", .message = "unterminated byte constant", .line = 1, .col = 1},
      {.input = "'''", .message = "character constant must be escaped: `'`", .line = 1, .col = 1},
      {.input = "''", .message = "empty character literal", .line = 1, .col = 1},
      {.input = "'\t'", .message = "character constant must be escaped: `\\t`", .line = 1, .col = 1},
      {.input = "'ab'", .message = "character literal may only contain one codepoint", .line = 1, .col = 1},
      {.input = "' a'", .message = "character literal may only contain one codepoint", .line = 1, .col = 1},
      {.input = "'1a", .message = "lifetimes cannot start with a number", .line = 1, .col = 1},
      {.input = "'r#static", .message = "`'static` cannot be a raw lifetime", .line = 1, .col = 1},
      {.input = "\"\\q\"", .message = "unknown character escape: `q`", .line = 1, .col = 2},
      {.input = "'\\x80'",
       .message = "out of range hex escape: must be a character in the range [\\x00-\\x7f]",
       .line = 1,
       .col = 2},
      {.input = "\"\\x4\"", .message = "numeric character escape is too short", .line = 1, .col = 2},
      {.input = "b\"\\u{41}\"", .message = "unicode escape in byte string", .line = 1, .col = 3},
      {.input = "\"\\u41\"", .message = "incorrect unicode escape sequence: expected `{`", .line = 1, .col = 2},
      {.input = "\"\\u{}\"", .message = "empty unicode escape: must have at least 1 hex digit", .line = 1, .col = 2},
      {.input = "\"\\u{1234567}\"",
       .message = "overlong unicode escape: must have at most 6 hex digits",
       .line = 1,
       .col = 2},
      {.input = "\"\\u{D800}\"",
       .message = "invalid unicode character escape: must not be a surrogate",
       .line = 1,
       .col = 2},
      {.input = "\"\\u{110000}\"",
       .message = "invalid unicode character escape: must be at most 10FFFF",
       .line = 1,
       .col = 2},
      {.input = "\"\\u{12", .message = "unterminated unicode escape: expected `}`", .line = 1, .col = 2},
      {.input = "b'é'", .message = "non-ASCII character in byte literal", .line = 1, .col = 3},
      {.input = "b\"é\"", .message = "non-ASCII character in byte string literal", .line = 1, .col = 3},
      {.input = "br\"é\"", .message = "non-ASCII character in raw byte string literal", .line = 1, .col = 4},
      {.input = "c\"\\0\"", .message = "null characters in C string literals are not supported", .line = 1, .col = 3},
      {.input = "c\"\\u{0}\"",
       .message = "null characters in C string literals are not supported",
       .line = 1,
       .col = 3},
      {.input = "/* open", .message = "unterminated block comment", .line = 1, .col = 1},
      {.input = "x /* a /* b */", .message = "unterminated block comment", .line = 1, .col = 3},
      {.input = "/** doc", .message = "unterminated block doc-comment", .line = 1, .col = 1},
      {.input = "( a", .message = "unclosed delimiter `(`", .line = 1, .col = 1},
      {.input = "{ [ }",
       .message = "mismatched closing delimiter: `}`, the `[` at 1:3 is not closed",
       .line = 1,
       .col = 5},
      {.input = "a )", .message = "unexpected closing delimiter: `)`", .line = 1, .col = 3},
      {.input = "a \\ b", .message = "unknown start of token: \\", .line = 1, .col = 3},
      {.input = "é €", .message = "unknown start of token: €", .line = 1, .col = 3},
      {.input = "a\xC2\xA0", .message = "unknown start of token: \xC2\xA0", .line = 1, .col = 2},
      {.input = "`", .message = "unknown start of token: `", .line = 1, .col = 1},
      {.input = std::string_view("\0", 1), .message = "unknown start of token: \\u{0}", .line = 1, .col = 1},
      {.input = "a \xFF", .message = "invalid UTF-8 in the source", .line = 1, .col = 3},
      {.input = "\"\xC3\"", .message = "invalid UTF-8 in the source", .line = 1, .col = 2},
      {.input = "0b", .message = "no valid digits found for number", .line = 1, .col = 1},
      {.input = "0x_", .message = "no valid digits found for number", .line = 1, .col = 1},
      {.input = "0b102", .message = "invalid digit for a base 2 literal", .line = 1, .col = 5},
      {.input = "0o8", .message = "invalid digit for a base 8 literal", .line = 1, .col = 3},
      {.input = "1e", .message = "expected at least one digit in exponent", .line = 1, .col = 2},
      {.input = "1.5e+f32", .message = "expected at least one digit in exponent", .line = 1, .col = 4},
      {.input = "0x1.5", .message = "hexadecimal float literal is not supported", .line = 1, .col = 1},
      {.input = "0b1e5", .message = "binary float literal is not supported", .line = 1, .col = 1},
      {.input = "x\"a\"", .message = "prefix `x` is unknown", .line = 1, .col = 1},
      {.input = "foo#", .message = "prefix `foo` is unknown", .line = 1, .col = 1},
      {.input = "r#_", .message = "`_` cannot be a raw identifier", .line = 1, .col = 1},
      {.input = "r#self", .message = "`self` cannot be a raw identifier", .line = 1, .col = 1},
  };
  for (const ErrorCase& c : cases) {
    auto r = lex(c.input);
    const auto* e = std::get_if<LexError>(&r);
    // The source lexed after all. `e` is null, so the checks below, which read through it, have to
    // be skipped.
    if (e == nullptr) {
      ADD_FAILURE() << "input: " << c.input << "\nexpected error: " << c.message
                    << "\ngot tokens: " << dump(std::get<Lexed>(r).tokens);
      continue;
    }
    EXPECT_EQ(e->message, c.message) << "input: " << c.input;
    // The parentheses around the SourcePos are needed: braces do not group for the preprocessor,
    // so the comma inside would split the macro's arguments.
    EXPECT_EQ(e->pos, (SourcePos{c.line, c.col}))
        << "input: " << c.input << "\nat " << e->pos.line << ":" << e->pos.col;
  }
}

// Positions of the token at `index`: line:col of its start and its end.
struct SpanCase {
  std::string_view input;
  uint32_t index;
  SourcePos start;
  // One past the last character, so `foo` at 1:1 ends at 1:4.
  SourcePos end;
};

TEST(Lexer, SpansHaveLinesAndCharacterColumns) {
  const SpanCase cases[] = {
      {.input = "foo", .index = 0, .start = {1, 1}, .end = {1, 4}},
      {.input = "a\n  bc", .index = 1, .start = {2, 3}, .end = {2, 5}},
      // Columns count characters, not bytes.
      {.input = "éé x", .index = 1, .start = {1, 4}, .end = {1, 5}},
      {.input = "\"😀\" x", .index = 0, .start = {1, 1}, .end = {1, 4}},
      {.input = "\"😀\" x", .index = 1, .start = {1, 5}, .end = {1, 6}},
      {.input = "\"a\nbc\" x", .index = 0, .start = {1, 1}, .end = {2, 4}},
      {.input = "\"a\nbc\" x", .index = 1, .start = {2, 5}, .end = {2, 6}},
      {.input = "r#type", .index = 0, .start = {1, 1}, .end = {1, 7}},
      {.input = " 'ab", .index = 0, .start = {1, 2}, .end = {1, 3}},
      {.input = " 'ab", .index = 1, .start = {1, 3}, .end = {1, 5}},
      {.input = "1.5e3f32", .index = 0, .start = {1, 1}, .end = {1, 9}},
      {.input = "\xEF\xBB\xBFx", .index = 0, .start = {1, 1}, .end = {1, 2}},
      {.input = "/* é\n */ x", .index = 0, .start = {2, 5}, .end = {2, 6}},
  };
  for (const SpanCase& c : cases) {
    auto r = lex(c.input);
    const Lexed& l = lexed_ok(r, c.input);
    // Fatal, so a source with too few tokens ends the test here instead of reading past the
    // buffer; later cases then do not run.
    ASSERT_LT(c.index, l.tokens.size()) << "input: " << c.input;
    const SourceSpan& s = l.map[l.tokens[TokenIndex{c.index}].span];
    EXPECT_EQ(s.start, c.start) << "input: " << c.input << "\nstart " << s.start.line << ":" << s.start.col;
    EXPECT_EQ(s.end, c.end) << "input: " << c.input << "\nend " << s.end.line << ":" << s.end.col;
  }
}

TEST(Lexer, SpanIdsAreFreshAndGroupsHaveThree) {
  auto r = lex("a (b\n c) d");
  const Lexed& l = lexed_ok(r, "group");
  const TokenBuffer& t = l.tokens;
  ASSERT_EQ(dump(t), "a ( b c ) d");
  // Ids in source order from 1: a=1, group whole=2, open=3, b=4, c=5, close=6, d=7.
  EXPECT_EQ(t[TokenIndex{0}].span, SpanId{1});
  // An Open has two ids: `span` covers the group through its `)`, open_span the `(` alone. The
  // group's third id, for `)`, is on the Close token.
  EXPECT_EQ(t[TokenIndex{1}].span, SpanId{2});
  EXPECT_EQ(t.open_span(TokenIndex{1}), SpanId{3});
  EXPECT_EQ(t[TokenIndex{2}].span, SpanId{4});
  EXPECT_EQ(t[TokenIndex{3}].span, SpanId{5});
  EXPECT_EQ(t[TokenIndex{4}].span, SpanId{6});
  EXPECT_EQ(t[TokenIndex{5}].span, SpanId{7});
  ASSERT_EQ(l.map.size(), 8u);
  EXPECT_EQ(l.map[SpanId{0}].start.line, 0u);
  const SourceSpan& whole = l.map[SpanId{2}];
  EXPECT_EQ(whole.start, (SourcePos{1, 3}));
  EXPECT_EQ(whole.end, (SourcePos{2, 4}));
  EXPECT_EQ(l.map[SpanId{3}].end, (SourcePos{1, 4}));
  EXPECT_EQ(l.map[SpanId{6}].start, (SourcePos{2, 3}));
  // Open and Close know each other.
  EXPECT_EQ(t.close_of(TokenIndex{1}), TokenIndex{4});
  // The Close keeps the index of its Open in `a`. From that Open, next_tree skips the group: the
  // Close is token 4, so the next tree is `d` at 5.
  EXPECT_EQ(t[TokenIndex{4}].a, 1u);
  EXPECT_EQ(t.next_tree(TokenIndex{1}), TokenIndex{5});
}

TEST(Lexer, DocCommentTokensShareTheCommentSpan) {
  auto r = lex("x\n  /// hi\ny");
  const Lexed& l = lexed_ok(r, "doc");
  const TokenBuffer& t = l.tokens;
  ASSERT_EQ(dump(t), "x # [ doc = \" hi\" ] y");
  SpanId doc = t[TokenIndex{1}].span;
  for (uint32_t i = 1; i <= 6; ++i) EXPECT_EQ(t[TokenIndex{i}].span, doc) << "token " << i;
  EXPECT_EQ(t.open_span(TokenIndex{2}), doc);
  EXPECT_EQ(l.map[doc].start, (SourcePos{2, 3}));
  // `/// hi` is six characters from column 3, so it ends at column 9 and the line feed lies
  // outside.
  EXPECT_EQ(l.map[doc].end, (SourcePos{2, 9}));
  EXPECT_NE(t[TokenIndex{7}].span, doc);
}

TEST(Lexer, DeepNestingNeedsNoRecursion) {
  // Deep enough that a lexer using one stack frame per nesting level would be likely to overflow
  // the call stack, so finishing at all is part of the check.
  constexpr int kDepth = 200000;
  std::string deep(kDepth, '(');
  deep += std::string(kDepth, ')');
  auto r = lex(deep);
  const Lexed& l = lexed_ok(r, "200000 nested parentheses");
  ASSERT_EQ(l.tokens.size(), 2u * kDepth);
  EXPECT_EQ(l.tokens.close_of(TokenIndex{0}), TokenIndex{2 * kDepth - 1});

  std::string unclosed(kDepth, '[');
  auto e = lex(unclosed);
  ASSERT_TRUE(std::holds_alternative<LexError>(e));
  EXPECT_EQ(std::get<LexError>(e).message, "unclosed delimiter `[`");
  // With many groups open the innermost one is reported, the last `[`, at column 200000.
  EXPECT_EQ(std::get<LexError>(e).pos, (SourcePos{1, kDepth}));

  std::string comments;
  for (int i = 0; i < kDepth; ++i) comments += "/*";
  for (int i = 0; i < kDepth; ++i) comments += "*/";
  auto c = lex(comments + "x");
  EXPECT_EQ(dump(lexed_ok(c, "200000 nested comments").tokens), "x");
}

// The buffer the lexer builds is what the host would send: it passes the same
// validation as a wire array.
TEST(Lexer, OutputIsAWellFormedWireArray) {
  const std::string_view inputs[] = {"fn f<'a>(x: &'a [u8; 4]) -> Option<()> { /// d\n x.0.1 }", "#![a] {[()]} ()"};
  for (std::string_view input : inputs) {
    auto r = lex(input);
    const Lexed& l = lexed_ok(r, input);
    TokenBuffer copy;
    EXPECT_TRUE(copy.assign(l.tokens.tokens().data(), l.tokens.size(), l.tokens.arena())) << "input: " << input;
    for (const Token& t : l.tokens.tokens()) EXPECT_LT(t.span.v, l.map.size()) << "input: " << input;
  }
}

}  // namespace
}  // namespace lv::source
