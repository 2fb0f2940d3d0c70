/*
 * Turns grammar text into a diagram through the same parser and `read_grammar` that real input
 * would pass, and flattens node trees into one-line strings. The parse runs inside the host's
 * reporting wrapper, so its result reaches the caller only through variables captured by
 * reference.
 */
#include "diagram_testing.h"

#include <gtest/gtest.h>

#include "extract.h"
#include "grammar/parser.h"
#include "host/cursor.h"
#include "host/outcome.h"
#include "host/testing.h"

namespace lv::expand::diagram {

GrammarDiagram diagram_of(std::string_view rules, size_t index) {
  const size_t keyword = rules.find("grammar ");
  // A `grammar ` that first appears after a `{`, say inside a literal, does not count as a header,
  // so such rules are still wrapped.
  const bool whole = keyword != std::string_view::npos && keyword < rules.find('{');
  const std::string source = whole ? std::string(rules) : "grammar G<str> {\n" + std::string(rules) + "\n}";
  const source::Lexed lexed = host::lex_for_test(source);
  GrammarDiagram d;
  bool parsed = false;
  host::SpanTable spans(lexed.map.size());
  host::Outcome o = host::run_reporting(
      [&](host::TokenWriter&) {
        host::ParseContext ctx;
        host::Cursor c = host::Cursor::whole(lexed.tokens, ctx);
        host::Result<grammar::Grammar> g = grammar::parse_grammar(c, spans);
        if (!g) {
          ADD_FAILURE() << g.error().message << "\nin: " << source;
          return;
        }
        d = read_grammar(lexed.tokens, g.value(), index);
        parsed = true;
      },
      &spans);
  // The early return above leaves `parsed` false, so a failed parse fails here too, whatever kind
  // the outcome has.
  EXPECT_TRUE(parsed && o.kind == host::Outcome::Kind::Tokens) << source;
  return d;
}

std::string shape(const Node& n) {
  std::string s = n.silent ? "_" : "";
  // Appends to `s` in place, so a case must add its opening text before calling it.
  auto list = [&](size_t from, const char* sep) {
    for (size_t i = from; i < n.children.size(); ++i) {
      if (i > from) s += sep;
      s += shape(n.children[i]);
    }
  };
  switch (n.kind) {
    case NodeKind::Skip:
      return s + "skip";
    case NodeKind::Sequence:
      s += "seq(";
      list(0, ", ");
      return s + ")";
    case NodeKind::Choice:
      s += "choice(";
      list(0, " | ");
      return s + ")";
    case NodeKind::Optional:
      return s + "opt(" + shape(n.children[0]) + ")";
    case NodeKind::Loop:
      s += "loop";
      // The text is the whole label: `repeat('a', 4..=4)` gives `loop[repeat 4..=4](T['a'])`.
      if (!n.text.empty()) s += "[" + n.text + "]";
      s += "(";
      list(0, "; ");
      return s + ")";
    case NodeKind::Lookahead:
    case NodeKind::Wrapper:
      return s + n.text + "(" + shape(n.children[0]) + ")";
    case NodeKind::Terminal:
      return s + "T[" + n.text + "]";
    case NodeKind::RuleRef:
      return s + "R[" + n.text + "->" + n.target + "]";
    case NodeKind::Opaque:
      return s + "O[" + n.text + "]";
    case NodeKind::Precedence:
      // Child 0 is the atom and level i's operator is child i + 1, so `children` must hold one
      // more entry than `levels`.
      s += "prec(" + shape(n.children[0]) + ";";
      for (size_t i = 0; i < n.levels.size(); ++i) {
        s += i > 0 ? ", " : " ";
        s += n.levels[i] + " " + shape(n.children[i + 1]);
      }
      return s + ")";
  }
  return s;
}

}  // namespace lv::expand::diagram
