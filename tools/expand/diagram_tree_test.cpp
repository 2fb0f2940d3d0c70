#include "diagram_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "diagram_testing.h"

namespace lv::expand::diagram {
namespace {

// One element expression in a grammar that also has the rules `Other`, `Row`
// (with a field) and `Gen` (generic), read into its node.
TEST(DiagramTree, ElementShapes) {
  struct Case {
    std::string_view element;
    std::string_view shape;
  } cases[] = {
      {"'a'", "T['a']"},
      {"\"ab\"", "T[\"ab\"]"},
      {"b'x'", "T[b'x']"},
      {"'0'..='9'", "T['0'..='9']"},
      {"'a'..'z'", "T['a'..'z']"},
      {"lor_vex::Eof", "T[Eof]"},
      {"::lor_vex::AnyChar", "T[AnyChar]"},
      {"lor_vex::nocase(\"select\")", "T[nocase(\"select\")]"},
      {"Other", "R[Other->g0-G.Other]"},
      {"Row { width: 3 }", "R[Row { width: 3 }->g0-G.Row]"},
      {"Gen::<u8>", "R[Gen::<u8>->g0-G.Gen]"},
      // Not a rule of this grammar: its text alone.
      {"Unknown", "O[Unknown]"},
      {"other::Other", "O[other::Other]"},
      {"lor_vex::opt('a')", "opt(T['a'])"},
      {"opt(Other)", "opt(R[Other->g0-G.Other])"},
      {"lor_vex::many0('a')", "opt(loop(T['a']))"},
      {"lor_vex::many1('a')", "loop(T['a'])"},
      {"lor_vex::sep_by(Other, ',')", "opt(loop(R[Other->g0-G.Other]; T[',']))"},
      {"lor_vex::sep_by1('a', \", \")", "loop(T['a']; T[\", \"])"},
      {"lor_vex::repeat('h', 4..=4)", "loop[repeat 4..=4](T['h'])"},
      {"lor_vex::not(lor_vex::Eof)", "not(T[Eof])"},
      {"lor_vex::peek('a')", "peek(T['a'])"},
      {"lor_vex::recognize(('-', Other))", "recognize(seq(T['-'], R[Other->g0-G.Other]))"},
      {"lor_vex::quiet('a')", "quiet(T['a'])"},
      {"lor_vex::memo(Other)", "memo(R[Other->g0-G.Other])"},
      {"lor_vex::spanned('a')", "spanned(T['a'])"},
      {"lor_vex::named(\"a word\", 'a')", "named \"a word\"(T['a'])"},
      {"lor_vex::trace(\"t\", 'a')", "trace \"t\"(T['a'])"},
      {"lor_vex::map(\"x\", |_| 1)", "map(T[\"x\"])"},
      {"lor_vex::choice(('a', Other, \"b\"))", "choice(T['a'] | R[Other->g0-G.Other] | T[\"b\"])"},
      {"lor_vex::precedence(Other, (lor_vex::left('+', add), right('^', pow), prefix('-', neg), postfix('!', f)))",
       "prec(R[Other->g0-G.Other]; left T['+'], right T['^'], prefix T['-'], postfix T['!'])"},
      {"precedence(Other, (left('+', add), weird))", "prec(R[Other->g0-G.Other]; left T['+'], ? O[weird])"},
      // A tuple is a sequence; parentheses alone are nothing.
      {"('a', 'b')", "seq(T['a'], T['b'])"},
      {"('a',)", "seq(T['a'])"},
      {"(Other)", "R[Other->g0-G.Other]"},
      // A described expression is shown by its description.
      {"lor_vex::pred(|c: char| c == 'a').describe(\"an a\")", "O[an a]"},
      {"lor_vex::pred(|c: char| c == 'a')", "O[lor_vex::pred(|c: char| c == 'a')]"},
      // Combinators called with other arguments than theirs are opaque.
      {"lor_vex::opt('a', 'b')", "O[lor_vex::opt('a', 'b')]"},
      {"lor_vex::choice('a')", "O[lor_vex::choice('a')]"},
      {"lor_vex::named(name, 'a')", "O[lor_vex::named(name, 'a')]"},
      {"-1", "O[-1]"},
      {"&Other", "O[&Other]"},
      // Combinators nest.
      {"lor_vex::many0(lor_vex::choice((Other, lor_vex::not('x'))))",
       "opt(loop(choice(R[Other->g0-G.Other] | not(T['x']))))"},
  };
  for (const Case& c : cases) {
    const std::string rules = "Other -> () = 'o';\nRow { width: usize } -> () = 'r';\nGen<T> -> () = 'g';\nX -> () = " +
                              std::string(c.element) + ";";
    GrammarDiagram d = diagram_of(rules);
    ASSERT_EQ(d.rules.size(), 4u) << c.element;
    EXPECT_EQ(shape(d.rules[3].body), c.shape) << c.element;
  }
}

// Alternatives are a choice of sequences; a single element is itself; `_`
// marks the element silent.
TEST(DiagramTree, AlternativesAndSilentElements) {
  GrammarDiagram d = diagram_of("A -> () = 'a';\nB -> char = _ 'x', A, 'y' : 'z';\nC -> () = _ A : A;");
  ASSERT_EQ(d.rules.size(), 3u);
  EXPECT_EQ(shape(d.rules[0].body), "T['a']");
  EXPECT_EQ(shape(d.rules[1].body), "choice(seq(_T['x'], R[A->g0-G.A], T['y']) | T['z'])");
  EXPECT_EQ(shape(d.rules[2].body), "choice(_R[A->g0-G.A] | R[A->g0-G.A])");
  // A reference's tooltip says what the rule yields.
  EXPECT_EQ(d.rules[1].body.children[0].children[1].title, "A -> ()");
}

// What heads a rule's diagram, and the grammar's own heading.
TEST(DiagramTree, Headings) {
  GrammarDiagram d = diagram_of(
      "/// Numbers.\n/// Two lines.\npub grammar Nums<[u8]> {\n"
      "  /// A number: `digits`.\n"
      "  pub Number -> u64 try_from(|s: &str| s.parse::<u64>()) = lor_vex::recognize(lor_vex::many1('0'..='9'));\n"
      "  #[doc = \"Escaped \\\"quotes\\\" and\\u{e9}.\"]\n"
      "  List<T> { width: usize } -> Vec<T> from(Vec::from) = 'l';\n"
      "  r#type -> () = 't';\n"
      "}",
      2);
  EXPECT_EQ(d.name, "Nums");
  EXPECT_EQ(d.anchor, "g2-Nums");
  EXPECT_EQ(d.input, "[u8]");
  EXPECT_EQ(d.doc, "Numbers.\nTwo lines.");
  ASSERT_EQ(d.rules.size(), 3u);
  const RuleDiagram& number = d.rules[0];
  EXPECT_EQ(number.name, "Number");
  EXPECT_EQ(number.anchor, "g2-Nums.Number");
  EXPECT_TRUE(number.is_public);
  EXPECT_EQ(number.output, "u64");
  EXPECT_EQ(number.mapping, "try_from(|s: &str| s.parse::<u64>())");
  EXPECT_EQ(number.doc, "A number: `digits`.");
  EXPECT_EQ(number.signature, "");
  const RuleDiagram& list = d.rules[1];
  EXPECT_FALSE(list.is_public);
  EXPECT_EQ(list.signature, "<T> { width: usize }");
  EXPECT_EQ(list.output, "Vec<T>");
  EXPECT_EQ(list.mapping, "from(Vec::from)");
  EXPECT_EQ(list.doc, "Escaped \"quotes\" and\xC3\xA9.");
  // A raw identifier keeps its `r#`, and its anchor holds no `#`.
  EXPECT_EQ(d.rules[2].name, "r#type");
  EXPECT_EQ(d.rules[2].anchor, "g2-Nums.r-23type");
}

// Names as Rust resolves them: `r#name` and `name` are one rule, whichever way
// it is declared and referred to; a keyword is a rule's name only when raw,
// and written plainly it is the keyword.
TEST(DiagramTree, RawIdentifiersNameTheSameRule) {
  struct Case {
    std::string_view element;
    std::string_view shape;
  } cases[] = {
      {"alpha", "R[alpha->g0-G.alpha]"},
      {"r#alpha", "R[r#alpha->g0-G.alpha]"},
      {"beta", "R[beta->g0-G.beta]"},
      {"r#beta", "R[r#beta->g0-G.beta]"},
      {"r#type", "R[r#type->g0-G.r-23type]"},
      {"r#true", "R[r#true->g0-G.r-23true]"},
      {"true", "O[true]"},
      {"lor_vex::opt(r#alpha)", "opt(R[r#alpha->g0-G.alpha])"},
      {"r#gamma", "O[r#gamma]"},
  };
  const std::string rules = "r#alpha -> () = 'a';\nbeta -> () = 'b';\nr#type -> () = 't';\nr#true -> () = 'u';\n";
  for (const Case& c : cases) {
    GrammarDiagram d = diagram_of(rules + "X -> () = " + std::string(c.element) + ";");
    ASSERT_EQ(d.rules.size(), 5u) << c.element;
    EXPECT_EQ(shape(d.rules[4].body), c.shape) << c.element;
  }
  // The anchors the references go to are the rules' own; the names stay as
  // written.
  GrammarDiagram d = diagram_of(rules);
  ASSERT_EQ(d.rules.size(), 4u);
  const std::string_view names[] = {"r#alpha", "beta", "r#type", "r#true"};
  const std::string_view anchors[] = {"g0-G.alpha", "g0-G.beta", "g0-G.r-23type", "g0-G.r-23true"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(d.rules[i].name, names[i]);
    EXPECT_EQ(d.rules[i].anchor, anchors[i]);
  }
  // Declared both ways (Rust refuses it): apart anchors, references to the first.
  GrammarDiagram both = diagram_of("a -> () = 'a';\nr#a -> () = 'b';\nX -> () = r#a;");
  ASSERT_EQ(both.rules.size(), 3u);
  EXPECT_EQ(both.rules[0].anchor, "g0-G.a");
  EXPECT_NE(both.rules[1].anchor, both.rules[0].anchor);
  EXPECT_EQ(shape(both.rules[2].body), "R[r#a->g0-G.a]");
}

TEST(DiagramTree, ShortenedText) {
  struct Case {
    std::string_view text;
    size_t max;
    std::string_view want;
  } cases[] = {
      {"short", 40, "short"},
      {"  spread \n   over\tlines  ", 40, "spread over lines"},
      {"abcdefghij", 10, "abcdefghij"},
      {"abcdefghijk", 10, "abcdef\xE2\x80\xA6ijk"},
      // Counted in code points, cut between them.
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4, "\xC3\xA9\xC3\xA9\xE2\x80\xA6\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(shorten(c.text, c.max), c.want) << c.text;
  // Long source is shortened in the node and kept whole in its title.
  GrammarDiagram d = diagram_of("X -> () = _ lor_vex::pred(|c: char| c != 'a' && c != 'b' && c != 'c' && c != 'd');");
  const Node& n = d.rules[0].body;
  EXPECT_EQ(n.kind, NodeKind::Opaque);
  EXPECT_EQ(n.text, "lor_vex::pred(|c: char| c \xE2\x80\xA6 && c != 'd')");
  EXPECT_EQ(n.title, "lor_vex::pred(|c: char| c != 'a' && c != 'b' && c != 'c' && c != 'd')");
}

}  // namespace
}  // namespace lv::expand::diagram
