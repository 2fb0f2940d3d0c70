#include "syntax/operators.h"

#include <gtest/gtest.h>

#include <string>

#include "syntax/parse_testing.h"

namespace lv::syntax {
namespace {

// The operators of a text, as peek_operator reads them one after another,
// separated by spaces; other tokens are skipped.
static std::string operators_of(std::string_view text) {
  testing::Parsed p = testing::lex_for_test(text);
  Cursor c = Cursor::whole(p.lexed.tokens, p.ctx);
  std::string out;
  while (!c.at_end()) {
    std::string_view op = peek_operator(c);
    if (op.empty()) {
      c.advance();
      continue;
    }
    if (!out.empty()) out += ' ';
    out += op;
    advance_operator(c, op);
  }
  return out;
}

TEST(OperatorsGlue, JointCharactersGlueGreedilyFromTheLeft) {
  struct Case {
    std::string_view input;
    std::string_view ops;
  };
  const Case cases[] = {
      {"a <<= b >>= c", "<<= >>="},
      {"a << b >> c < d > e", "<< >> < >"},
      {"a <= b >= c == d != e", "<= >= == !="},
      {"a += b -= c *= d /= e %= f ^= g &= h |= i", "+= -= *= /= %= ^= &= |="},
      {"a && b || c & d | e", "&& || & |"},
      {"a..b ..=c ...d", ".. ..= ..."},
      {"a::b -> c => d", ":: -> =>"},
      // `&&=` is no operator: `&&` then `=`. `<-` is one (the compiler's arrow).
      {"a &&= b", "&& ="},
      {"a<-b", "<-"},
      {"a||=b", "|| ="},
      {"a==-b", "== -"},
      {"&&&x", "&& &"},
      {"a....b", "... ."},
      {"x::<<T>::A>", ":: << > :: >"},
      // Characters apart from each other stay apart.
      {"a < < b", "< <"},
      {"a : : b", ": :"},
      {"a . . b", ". ."},
      {"# ! ? @ $ ~ , ;", "# ! ? @ $ ~ , ;"},
      {"'a: x", "' :"},
  };
  for (const Case& k : cases) EXPECT_EQ(operators_of(k.input), k.ops) << "input: " << k.input;
}

// A scope's end stops the glue: a joint `<` as the last token of a group (a
// buffer the host may hand over) is alone.
TEST(OperatorsGlue, GroupEndStopsTheGlue) {
  TokenBuffer buf;
  buf.open_group(host::Delim::Paren, SpanId{1}, SpanId{2});
  buf.push_punct('<', host::Spacing::Joint, SpanId{3});
  buf.close_group(SpanId{4});
  buf.push_punct('=', host::Spacing::Alone, SpanId{5});
  host::ParseContext ctx;
  Cursor in = Cursor::whole(buf, ctx).enter_group();
  EXPECT_EQ(peek_operator(in), "<");
}

}  // namespace
}  // namespace lv::syntax
