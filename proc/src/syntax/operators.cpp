#include "syntax/operators.h"

#include <array>

namespace lv::syntax {

// Storage for the single-character answers: index = the character.
static constexpr std::array<char, 128> kAscii = [] {
  std::array<char, 128> chars{};
  for (size_t i = 0; i < chars.size(); ++i) chars[i] = static_cast<char>(i);
  return chars;
}();

// The compiler's glue, greedily from the left: the first two characters make a
// two-character operator or nothing; a third joins only `<<`, `>>` and `..`
// (every three-character operator starts with one of those).
static std::string_view glue(char a, char b, bool third, char c) {
  switch (a) {
    case '<':
      if (b == '<') return third && c == '=' ? "<<=" : "<<";
      if (b == '=') return "<=";
      if (b == '-') return "<-";
      return {};
    case '>':
      if (b == '>') return third && c == '=' ? ">>=" : ">>";
      if (b == '=') return ">=";
      return {};
    case '.':
      if (b != '.') return {};
      if (third && c == '.') return "...";
      if (third && c == '=') return "..=";
      return "..";
    case ':':
      return b == ':' ? "::" : std::string_view{};
    case '-':
      return b == '>' ? "->" : b == '=' ? "-=" : std::string_view{};
    case '=':
      return b == '>' ? "=>" : b == '=' ? "==" : std::string_view{};
    case '!':
      return b == '=' ? "!=" : std::string_view{};
    case '&':
      return b == '&' ? "&&" : b == '=' ? "&=" : std::string_view{};
    case '|':
      return b == '|' ? "||" : b == '=' ? "|=" : std::string_view{};
    case '+':
      return b == '=' ? "+=" : std::string_view{};
    case '*':
      return b == '=' ? "*=" : std::string_view{};
    case '/':
      return b == '=' ? "/=" : std::string_view{};
    case '%':
      return b == '=' ? "%=" : std::string_view{};
    case '^':
      return b == '=' ? "^=" : std::string_view{};
    default:
      return {};
  }
}

std::string_view peek_operator(const Cursor& c) {
  if (!c.is_punct()) return {};
  const TokenBuffer& buf = *c.buf;
  TokenIndex at = c.index();
  char first = buf.punct(at);
  // A joint punctuation token is always followed by another one in its scope.
  if (buf.joint(at) && c.pos + 1 < c.end) {
    TokenIndex second{c.pos + 1};
    if (buf[second].kind == host::TokenKind::Punct) {
      bool third = buf.joint(second) && c.pos + 2 < c.end && buf[TokenIndex{c.pos + 2}].kind == host::TokenKind::Punct;
      char c3 = third ? buf.punct(TokenIndex{c.pos + 2}) : '\0';
      std::string_view op = glue(first, buf.punct(second), third, c3);
      if (!op.empty()) return op;
    }
  }
  auto code = static_cast<unsigned char>(first);
  if (code >= kAscii.size()) return {};
  return std::string_view(&kAscii[code], 1);
}

}  // namespace lv::syntax
