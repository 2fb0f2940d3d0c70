/*
 * Runs parse_grammar over small texts and compares the outcome as text. run() lexes, parses and
 * keeps whichever result came out: a grammar, a syntax error, or the diagnostics of an aborted
 * invocation. The *_text helpers then turn parts of the model back into strings, and describe()
 * does the same for spans, so that each test is a table of inputs and expected strings. Most loops
 * go on after a bad case, so one run shows several failures. The last test calls the body parsers
 * directly to see where they stop.
 */
#include "grammar/parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/diagnostic.h"
#include "host/outcome.h"
#include "host/testing.h"
#include "syntax/parse_testing.h"

namespace lv::grammar {
namespace {

using syntax::testing::flat_text;
using syntax::testing::normalize;
using syntax::testing::position;
using syntax::testing::range_text;
using syntax::testing::token_word;

// One run of parse_grammar over a text, inside the reporting wrapper (a
// duplicate rule aborts through it).
struct Run {
  // The grammar holds indices into these tokens rather than text, so it can be read only together
  // with this buffer.
  source::Lexed lexed;
  // Holds the joined and located spans that parsing creates; describe() needs it to take them
  // apart again.
  host::SpanTable spans;
  // Set only when parsing succeeded. It stays empty, like `error`, when a duplicate rule aborts
  // the run.
  std::optional<Grammar> grammar;
  std::optional<host::Error> error;
  host::Outcome outcome;
};

// The results are written through the captured pointer because the callback itself returns
// nothing. When the parser aborts, control leaves the callback before either assignment, so
// `grammar` and `error` are both empty and only the outcome tells what happened.
std::unique_ptr<Run> run(std::string_view text) {
  auto r = std::make_unique<Run>();
  r->lexed = host::lex_for_test(text);
  // Has to follow the lexing, since the table is set up with the size of this text's source map.
  r->spans = host::SpanTable(r->lexed.map.size());
  r->outcome = host::run_reporting([&](host::TokenWriter&) {
    host::ParseContext ctx;
    host::Cursor c = host::Cursor::whole(r->lexed.tokens, ctx);
    host::Result<Grammar> g = parse_grammar(c, r->spans);
    // A parser that returns at all sets exactly one of the two fields.
    if (g) {
      r->grammar = std::move(g).value();
    } else {
      r->error = g.error();
    }
  });
  return r;
}

// The grammar of `text`, failing the test (and returning null) on any error.
const Grammar* parsed(const Run& r, std::string_view text) {
  // Tells the two ways of having no grammar apart: a syntax error is shown with its position, an
  // abort with its number of diagnostics. ADD_FAILURE is used because a fatal assertion needs a
  // function returning void.
  if (r.error) {
    ADD_FAILURE() << "input: " << text << "\nerror at " << position(r.lexed.map, r.error->start) << ": "
                  << r.error->message;
  } else if (!r.grammar) {
    ADD_FAILURE() << "input: " << text << "\naborted with " << r.outcome.diagnostics.size() << " diagnostic(s)";
  }
  // The pointer leads into `r`, so the caller has to keep the Run alive while using it.
  return r.grammar ? &*r.grammar : nullptr;
}

// A span as text: "call site", "line:col", or for a derived one "join(A, B)"
// or "located(A, B)" (resolving as A, at B).
std::string describe(const Run& r, host::SpanId s) {
  if (r.spans.is_derived(s)) {
    const host::SpanJoin& j = r.spans.derived(s);
    const char* kind = j.kind == host::Derivation::Located ? "located(" : "join(";
    return kind + describe(r, j.first) + ", " + describe(r, j.last) + ")";
  }
  return position(r.lexed.map, s);
}

std::string tree_text(const host::TokenBuffer& buf, host::TokenIndex tree) {
  // next_tree gives the index behind the whole tree, so a group is printed with everything inside
  // it and its closing delimiter.
  return flat_text(buf, tree.v, buf.next_tree(tree).v);
}

// The body as written back from the model: elements with their `,` tokens,
// alternatives with their `:` tokens, a silent element as `_ ` and its
// expression.
std::string body_text(const host::TokenBuffer& buf, const RuleGroup& g) {
  std::string out;
  // One separator stands between two neighbours, so n alternatives need n - 1 colons. Checking
  // this first keeps the index p - 1 below in range. The text returned on a mismatch equals no
  // expected body, so the comparison fails and names the cause.
  if (g.separators.size() + 1 != g.paths.size()) return "<bad alternative separators>";
  for (size_t p = 0; p < g.paths.size(); ++p) {
    const RulePath& path = g.paths[p];
    // The separator is printed from its recorded token rather than as a fixed `:`, so a wrong
    // index shows up in the text.
    if (p > 0) out += " " + token_word(buf, g.separators[p - 1]) + " ";
    // The same rule for commas, checked per alternative: `a, b : c` has one comma in its first
    // path and none in its second.
    if (path.separators.size() + 1 != path.elements.size()) return "<bad element separators>";
    for (size_t e = 0; e < path.elements.size(); ++e) {
      const ElementTy& el = path.elements[e];
      if (e > 0) out += " " + token_word(buf, path.separators[e - 1]) + " ";
      // The flag and the recorded token must agree in both directions; this also makes the
      // dereference on the next line valid.
      if (el.silent != el.underscore.has_value()) return "<silent flag without its `_`>";
      if (el.silent) out += token_word(buf, *el.underscore) + " ";
      out += range_text(buf, el.expr.range);
    }
  }
  return out;
}

std::string attrs_text(const host::TokenBuffer& buf, const std::vector<syntax::Attribute>& attrs) {
  std::string out;
  // A space goes before each attribute but the first, which is recognised by the still empty
  // string.
  for (const syntax::Attribute& a : attrs) out += (out.empty() ? "" : " ") + range_text(buf, a.range);
  return out;
}

std::string generics_text(const host::TokenBuffer& buf, const syntax::Generics& g) {
  // Without `<` there must be no parameters either. Parameters without it yield a text that no
  // case expects, where an empty string would hide them.
  if (!g.lt) return g.params.empty() ? "" : "<params without `<`>";
  // Relies on `gt` being set whenever `lt` is; the + 1 takes in the closing `>`, as the end is
  // exclusive.
  return flat_text(buf, g.lt->v, g.gt->v + 1);
}

std::string fields_text(const host::TokenBuffer& buf, const Fields& f) {
  // A missing list and an empty one stay distinct: `a -> T` gives an empty string, while `a {} ->
  // ()` gives `{}`.
  if (f.kind == Fields::Kind::Unit) return "";
  return tree_text(buf, f.named.group);
}

std::string map_text(const host::TokenBuffer& buf, const MapFunc& m) {
  // The leading word comes from the recorded kind, not from the input, so a mapping filed under
  // the wrong kind fails the comparison even when its expression is right.
  switch (m.kind) {
    case MapFunc::Kind::None:
      return "";
    case MapFunc::Kind::From:
      return "from " + range_text(buf, m.expr.range);
    case MapFunc::Kind::TryFrom:
      return "try_from " + range_text(buf, m.expr.range);
  }
  // Reached only by a kind outside the enumerators.
  return "?";
}

std::string where_text(const host::TokenBuffer& buf, const std::optional<syntax::WhereClause>& w) {
  if (!w) return "";
  if (!w->where_kw) return "<where clause without `where`>";
  // The end is found in steps: just behind `where` when there are no predicates, otherwise behind
  // the last predicate, including its comma if it has one. In `where T: Copy, 'a: 'static` the
  // last predicate has no comma, so its own range decides.
  uint32_t end = w->where_kw->v + 1;
  if (!w->predicates.empty()) {
    const syntax::WherePredicate& last = w->predicates.back();
    end = last.comma ? last.comma->v + 1 : last.range.end.v;
  }
  return flat_text(buf, w->where_kw->v, end);
}

// A grammar holding one rule definition, and every part of that rule as text.
struct RuleCase {
  // The definition alone; the test wraps it in a grammar header.
  std::string_view rule;
  std::string_view name;
  // An empty default is an expectation too: a case that leaves a part out demands that the parser
  // found none.
  std::string_view attrs = "";
  std::string_view vis = "";
  std::string_view generics = "";
  std::string_view fields = "";  // empty: Fields::Unit
  std::string_view ty;
  std::string_view map = "";
  std::string_view where_clause = "";
  std::string_view body;
};

// Checks that each part of a definition lands in its own field. Many cases are about where one
// part ends and the next begins, above all which `,`, `:` and `|` belong to an expression and
// which separate elements or alternatives.
TEST(GrammarParser, RuleParts) {
  const RuleCase cases[] = {
      {.rule = "a -> u8 = x;", .name = "a", .ty = "u8", .body = "x"},
      {.rule = "#[doc = \"d\"] #[inline] pub(crate) r<'a, T: Clone> { pub f: T, g: &'a u8, } -> Vec<T> "
               "from(make(f, g)) where T: Copy, 'a: 'static = x, _ y : z;",
       .name = "r",
       .attrs = "#[doc = \"d\"] #[inline]",
       .vis = "pub(crate)",
       .generics = "<'a, T: Clone>",
       .fields = "{pub f: T, g: &'a u8,}",
       .ty = "Vec<T>",
       .map = "from make(f, g)",
       .where_clause = "where T: Copy, 'a: 'static",
       .body = "x , _ y : z"},
      {.rule = "a -> T try_from(T::new) = x;", .name = "a", .ty = "T", .map = "try_from T::new", .body = "x"},
      // A where clause does not go into the generics, which stay empty.
      {.rule = "a -> T where T: Clone = x;", .name = "a", .ty = "T", .where_clause = "where T: Clone", .body = "x"},
      {.rule = "a<T> -> T where T: Clone = x;",
       .name = "a",
       .generics = "<T>",
       .ty = "T",
       .where_clause = "where T: Clone",
       .body = "x"},
      {.rule = "a {} -> () = x;", .name = "a", .fields = "{}", .ty = "()", .body = "x"},
      {.rule = "a -> T = a, b : c;", .name = "a", .ty = "T", .body = "a , b : c"},
      // Only `:` separates alternatives: `|` is part of the expression.
      {.rule = "a -> T = a | b;", .name = "a", .ty = "T", .body = "a | b"},
      // `::` after an element continues a path; a third `:` joint to it is the
      // separator before a `::y` path.
      {.rule = "a -> T = x :: y;", .name = "a", .ty = "T", .body = "x::y"},
      {.rule = "a -> T = \"x\":::y;", .name = "a", .ty = "T", .body = "\"x\" : ::y"},
      // `,` and `:` nested in groups, struct literals and closure parameters
      // belong to the expression.
      {.rule = "a -> T = f(a, b) : [x, y] : S { p: q, r: s } : |u, v| u, w;",
       .name = "a",
       .ty = "T",
       .body = "f(a, b) : [x, y] : S {p: q, r: s} : |u, v| u , w"},
      {.rule = "a -> T = |u: u8| u : { p; q };", .name = "a", .ty = "T", .body = "|u: u8| u : {p; q}"},
      {.rule = "a -> T = 'a'..='z', \"lit\" : x as u8;",
       .name = "a",
       .ty = "T",
       .body = "'a'..='z' , \"lit\" : x as u8"},
      // Only the lone `_` is the silent marker.
      {.rule = "a -> T = _x, _ y, __;", .name = "a", .ty = "T", .body = "_x , _ y , __"},
      {.rule = "a -> T = _ _x : _ (a, b);", .name = "a", .ty = "T", .body = "_ _x : _ (a, b)"},
      // Rule names may be keywords in their raw form, weak keywords and the
      // contextual words.
      {.rule = "r#type -> T = x;", .name = "r#type", .ty = "T", .body = "x"},
      {.rule = "union -> T = x;", .name = "union", .ty = "T", .body = "x"},
      {.rule = "grammar -> T = x;", .name = "grammar", .ty = "T", .body = "x"},
      {.rule = "from -> T = x;", .name = "from", .ty = "T", .body = "x"},
      {.rule = "try_from -> T from(x) = x;", .name = "try_from", .ty = "T", .map = "from x", .body = "x"},
      {.rule = "r#match -> T = x;", .name = "r#match", .ty = "T", .body = "x"},
      // `|` of what may combine is an element of its own.
      {.rule = "a -> T = 'a' | b, 1 | 2, b'a' | b'b', \"x\" | y;",
       .name = "a",
       .ty = "T",
       .body = "'a' | b , 1 | 2 , b'a' | b'b' , \"x\" | y"},
  };
  for (const RuleCase& k : cases) {
    std::string text = "grammar G<str> { " + std::string(k.rule) + " }";
    auto r = run(text);
    const Grammar* g = parsed(*r, text);
    // parsed() has already recorded the failure, so the loop only moves on to the next case.
    if (!g) continue;
    // entries()[0] below needs exactly one rule; more than one would mean that a body was cut in
    // two.
    if (g->rules.size() != 1) {
      ADD_FAILURE() << "input: " << text << "\n" << g->rules.size() << " rules";
      continue;
    }
    const host::TokenBuffer& buf = r->lexed.tokens;
    const RuleMap::Entry& e = g->rules.entries()[0];
    const RuleBody& b = e.body;
    // Names are compared exactly as written, because key_of keeps `r#`. The other parts have their
    // expected text passed through normalize first.
    EXPECT_EQ(key_of(buf, e.name), k.name) << "input: " << text;
    EXPECT_EQ(attrs_text(buf, b.attrs), normalize(k.attrs)) << "input: " << text;
    EXPECT_EQ(range_text(buf, b.vis.range), normalize(k.vis)) << "input: " << text;
    EXPECT_EQ(generics_text(buf, b.generics), normalize(k.generics)) << "input: " << text;
    // Reads the group as it stood in the input, so the trailing comma in `{ pub f: T, g: &'a u8,
    // }` must still be there.
    EXPECT_EQ(fields_text(buf, b.fields), normalize(k.fields)) << "input: " << text;
    EXPECT_EQ(range_text(buf, b.ty.range), normalize(k.ty)) << "input: " << text;
    EXPECT_EQ(map_text(buf, b.map_func), normalize(k.map)) << "input: " << text;
    EXPECT_EQ(where_text(buf, b.where_clause), normalize(k.where_clause)) << "input: " << text;
    // Covers the separators as well as the elements, since body_text prints both from the recorded
    // tokens.
    EXPECT_EQ(body_text(buf, b.group), normalize(k.body)) << "input: " << text;
  }
}

struct HeaderCase {
  std::string_view input;
  std::string_view attrs = "";
  std::string_view vis = "";
  std::string_view ident;
  std::string_view ty;
  // Joined by single spaces; empty stands for a grammar without rules, which is valid.
  std::string_view rules = "";  // rule names in map order
};

// The header and the rule list are checked together, here without looking into the rules. The doc
// comment case shows that `/// doc` reaches the parser as the attribute `#[doc = " doc"]`.
TEST(GrammarParser, HeaderAndRuleOrder) {
  const HeaderCase cases[] = {
      {.input = "grammar G<str> {}", .ident = "G", .ty = "str"},
      {.input = "/// doc\n#[cfg(test)] pub(crate) grammar Json<[Token<'a>]> {}",
       .attrs = "#[doc = \" doc\"] #[cfg(test)]",
       .vis = "pub(crate)",
       .ident = "Json",
       .ty = "[Token<'a>]"},
      {.input = "pub grammar r#G<Vec<u8>> {}", .vis = "pub", .ident = "r#G", .ty = "Vec<u8>"},
      {.input = "grammar grammar<str> {}", .ident = "grammar", .ty = "str"},
      // Definition order, not name order; a raw name and the plain word are
      // different rules.
      {.input = "grammar G<str> { b -> u8 = x; a -> u8 = y; r#b -> u8 = z; }",
       .ident = "G",
       .ty = "str",
       .rules = "b a r#b"},
  };
  for (const HeaderCase& k : cases) {
    auto r = run(k.input);
    const Grammar* g = parsed(*r, k.input);
    if (!g) continue;
    const host::TokenBuffer& buf = r->lexed.tokens;
    EXPECT_EQ(attrs_text(buf, g->attrs), normalize(k.attrs)) << "input: " << k.input;
    EXPECT_EQ(range_text(buf, g->vis.range), normalize(k.vis)) << "input: " << k.input;
    // The grammar's own name keeps its raw form as well, so `r#G` does not turn into `G`.
    EXPECT_EQ(key_of(buf, g->ident), k.ident) << "input: " << k.input;
    EXPECT_EQ(range_text(buf, g->ty.range), normalize(k.ty)) << "input: " << k.input;
    std::string names;
    // Follows the order of entries(). For `b`, `a`, `r#b` this gives `b a r#b`; a sorted map would
    // put `a` first, and one that dropped `r#` would have refused the third rule as a duplicate.
    for (const RuleMap::Entry& e : g->rules.entries()) names += (names.empty() ? "" : " ") + key_of(buf, e.name);
    EXPECT_EQ(names, k.rules) << "input: " << k.input;
  }
}

struct SpanCase {
  std::string_view rule;  // on line 2 of the input
  // In the notation of describe(), where `located(A, B)` resolves names as A and stands at B.
  std::string_view span;
};

// Attributes lie outside the span in every case: `#[x] a -> u8 = x;` starts at column 6, the name,
// and not at column 1.
TEST(GrammarParser, RuleSpanRunsFromVisibilityToSemicolon) {
  const SpanCase cases[] = {
      // Without visibility: from the name to the `;`, resolving at the call site.
      {.rule = "a -> u8 = x;", .span = "located(call site, join(2:1, 2:12))"},
      {.rule = "#[x] a -> u8 = x;", .span = "located(call site, join(2:6, 2:17))"},
      {.rule = "r#a<T> { f: T } -> u8 = x;", .span = "located(call site, join(2:1, 2:26))"},
      {.rule = "pub a -> u8 = x;", .span = "join(2:1, 2:16)"},
      {.rule = "#[x] pub a -> u8 = x;", .span = "join(2:6, 2:21)"},
      // A restriction: `pub` joined to its group first.
      {.rule = "pub(crate) a -> u8 = x;", .span = "join(join(2:1, 2:4), 2:23)"},
      {.rule = "pub(in a::b) a -> u8 = x;", .span = "join(join(2:1, 2:4), 2:25)"},
  };
  for (const SpanCase& k : cases) {
    std::string text = "grammar G<str> {\n" + std::string(k.rule) + "\n}";
    auto r = run(text);
    const Grammar* g = parsed(*r, text);
    if (!g || g->rules.size() != 1) continue;
    EXPECT_EQ(describe(*r, g->rules.entries()[0].body.span), k.span) << "input: " << text;
  }
}

struct ErrorCase {
  std::string_view input;
  // The whole message is compared, hints included, so a change of wording in the parser has to be
  // made here too.
  std::string_view message;
  // Where the error starts. Input that ends inside a group is reported at the closing delimiter,
  // as in `a -> u8 = x, }` at the brace in 1:31. Input that ends outside all groups has no such
  // token and is reported at the call site.
  std::string_view at;
};

// Besides the messages, the table fixes which error wins. After `a -> u8 = x` a following `b ->`
// looks like a new rule, so the error stands at `x` in 1:28, while a following `y;` does not and
// is itself blamed at 1:30. In `_ 'x' | _ 'y'` the second `_` is read as an operand of `|`, so
// parsing stops at `'y'` in 1:38, and the `|` inside the element adds the hint about `:`.
TEST(GrammarParser, SyntaxErrors) {
  const ErrorCase cases[] = {
      // Header.
      {.input = "", .message = "unexpected end of input, expected `grammar`", .at = "call site"},
      {.input = "#[x] pub", .message = "unexpected end of input, expected `grammar`", .at = "call site"},
      {.input = "gramar G<str> {}", .message = "expected `grammar`", .at = "1:1"},
      {.input = "r#grammar G<str> {}", .message = "expected `grammar`", .at = "1:1"},
      {.input = "pub struct G<str> {}", .message = "expected `grammar`", .at = "1:5"},
      {.input = "grammar type<str> {}",
       .message = "expected identifier, found keyword `type`: a grammar named `type` is written `r#type`",
       .at = "1:9"},
      {.input = "grammar self<str> {}",
       .message = "expected identifier, found keyword `self`, which cannot name a grammar",
       .at = "1:9"},
      {.input = "pub pub grammar G<str> {}",
       .message = "unexpected second `pub`: a visibility is written once",
       .at = "1:5"},
      {.input = "pub(x) grammar G<str> {}",
       .message =
           "incorrect visibility restriction: expected `pub(crate)`, `pub(self)`, `pub(super)` or `pub(in path)`",
       .at = "1:4"},
      {.input = "grammar _<str> {}", .message = "expected identifier", .at = "1:9"},
      {.input = "grammar", .message = "unexpected end of input, expected identifier", .at = "call site"},
      {.input = "grammar G str> {}", .message = "expected `<`", .at = "1:11"},
      {.input = "grammar G<str {}", .message = "expected `>`", .at = "1:15"},
      {.input = "grammar G<str", .message = "expected `>`", .at = "call site"},
      {.input = "grammar G<str>", .message = "unexpected end of input, expected curly braces", .at = "call site"},
      {.input = "grammar G<str> ()", .message = "expected curly braces", .at = "1:16"},
      {.input = "grammar G<str> [a -> u8 = x;]", .message = "expected curly braces", .at = "1:16"},
      // After the grammar.
      {.input = "grammar G<str> {} extra", .message = "unexpected token", .at = "1:19"},
      {.input = "grammar G<str> {} {}", .message = "unexpected token", .at = "1:19"},
      {.input = "grammar G<str> {};", .message = "unexpected token", .at = "1:18"},
      // Rule headers.
      {.input = "grammar G<str> { ; }", .message = "expected identifier", .at = "1:18"},
      {.input = "grammar G<str> { a -> u8 = x; ; b -> u8 = y; }", .message = "expected identifier", .at = "1:31"},
      {.input = "grammar G<str> { _ -> u8 = x; }", .message = "expected identifier", .at = "1:18"},
      {.input = "grammar G<str> { a u8 = x; }", .message = "expected `->`", .at = "1:20"},
      // A keyword names no rule; the raw form does, where there is one.
      {.input = "grammar G<str> { fn -> u8 = x; }",
       .message = "expected identifier, found keyword `fn`: a rule named `fn` is written `r#fn`",
       .at = "1:18"},
      {.input = "grammar G<str> { pub self -> u8 = x; }",
       .message = "expected identifier, found keyword `self`, which cannot name a rule",
       .at = "1:22"},
      {.input = "grammar G<str> { a -> u8 = x; Self -> u8 = x; }",
       .message = "expected identifier, found keyword `Self`, which cannot name a rule",
       .at = "1:31"},
      // What goes wrong after a visibility.
      {.input = "grammar G<str> { pub pub a -> u8 = x; }",
       .message = "unexpected second `pub`: a visibility is written once",
       .at = "1:22"},
      {.input = "grammar G<str> { pub(nonsense) a -> u8 = x; }",
       .message =
           "incorrect visibility restriction: expected `pub(crate)`, `pub(self)`, `pub(super)` or `pub(in path)`",
       .at = "1:21"},
      {.input = "grammar G<str> { pub(crate) (x) a -> u8 = x; }", .message = "expected identifier", .at = "1:29"},
      {.input = "grammar G<str> { a - > u8 = x; }", .message = "expected `->`", .at = "1:20"},
      {.input = "grammar G<str> { a -> u8 x; }", .message = "expected `=`", .at = "1:26"},
      // A missing `;` before the next rule or the end: after the rule's last
      // token; elsewhere at the token that does not fit.
      {.input = "grammar G<str> { a -> u8 = x }",
       .message = "expected `;` after this, to end the rule `a`",
       .at = "1:28"},
      {.input = "grammar G<str> { a -> u8 = x b -> u8 = y; }",
       .message = "expected `;` after this, to end the rule `a`",
       .at = "1:28"},
      {.input = "grammar G<str> { a -> u8 = f(x) pub b -> u8 = y; }",
       .message = "expected `;` after this, to end the rule `a`",
       .at = "1:31"},
      {.input = "grammar G<str> { r#a -> u8 = x #[d] b -> u8 = y; }",
       .message = "expected `;` after this, to end the rule `r#a`",
       .at = "1:30"},
      {.input = "grammar G<str> { a -> u8 = x b<T> -> u8 = y; }",
       .message = "expected `;` after this, to end the rule `a`",
       .at = "1:28"},
      {.input = "grammar G<str> { a -> u8 = x b { f: u8 } -> u8 = y; }",
       .message = "expected `;` after this, to end the rule `a`",
       .at = "1:28"},
      {.input = "grammar G<str> { a -> u8 = x y; }", .message = "expected `;`", .at = "1:30"},
      // `|` taken for the separator of alternatives.
      {.input = "grammar G<str> { a -> () = _ 'x' | _ 'y'; }",
       .message = "expected `;`; alternatives are separated by `:`, not `|`",
       .at = "1:38"},
      {.input = "grammar G<str> { a -> char = 'x' | 'y'; }",
       .message = "unexpected `|`: alternatives are separated by `:`",
       .at = "1:34"},
      {.input = "grammar G<str> { a -> char = b : \"if\" | \"else\" | 'x'; }",
       .message = "unexpected `|`: alternatives are separated by `:`",
       .at = "1:39"},
      // Missing punctuation is never "unexpected end of input".
      {.input = "grammar G<str> { a -> u8 = x; b }", .message = "expected `->`", .at = "1:33"},
      // Mappings.
      {.input = "grammar G<str> { a -> u8 from x = y; }", .message = "expected parentheses", .at = "1:31"},
      {.input = "grammar G<str> { a -> u8 from [x] = y; }", .message = "expected parentheses", .at = "1:31"},
      {.input = "grammar G<str> { a -> u8 try_from }",
       .message = "unexpected end of input, expected parentheses",
       .at = "1:35"},
      {.input = "grammar G<str> { a -> u8 from(x) try_from(y) = z; }", .message = "expected `=`", .at = "1:34"},
      {.input = "grammar G<str> { a -> u8 where u8: Copy from(x) = z; }", .message = "expected `=`", .at = "1:41"},
      {.input = "grammar G<str> { a -> u8 from() = z; }",
       .message = "unexpected end of input, expected an expression",
       .at = "1:31"},
      {.input = "grammar G<str> { a -> u8 r#from(x) = z; }", .message = "expected `=`", .at = "1:26"},
      // Leftovers behind a mapping's expression: only when all else is well
      // formed, and then the first of them.
      {.input = "grammar G<str> { a -> u8 from(x, y) = z; }",
       .message = "unexpected token, expected `)`",
       .at = "1:32"},
      {.input = "grammar G<str> { a -> u8 try_from(x y) = z; b -> u8 from(p, q) = r; }",
       .message = "unexpected token, expected `)`",
       .at = "1:37"},
      {.input = "grammar G<str> { a -> u8 from(x, y) = z; b -> u8 = ; }",
       .message = "expected an expression",
       .at = "1:52"},
      {.input = "grammar G<str> { a -> u8 from(x, y) = z; } extra", .message = "unexpected token", .at = "1:44"},
      {.input = "grammar G<str> { a -> u8 from(x, y) = z }",
       .message = "expected `;` after this, to end the rule `a`",
       .at = "1:39"},
      // Bodies.
      {.input = "grammar G<str> { a -> u8 = ; }", .message = "expected an expression", .at = "1:28"},
      {.input = "grammar G<str> { a -> u8 = x, ; }", .message = "expected an expression", .at = "1:31"},
      {.input = "grammar G<str> { a -> u8 = x : ; }", .message = "expected an expression", .at = "1:32"},
      {.input = "grammar G<str> { a -> u8 = x, : y; }", .message = "expected an expression", .at = "1:31"},
      {.input = "grammar G<str> { a -> u8 = _ ; }", .message = "expected an expression", .at = "1:30"},
      {.input = "grammar G<str> { a -> u8 = _, x; }", .message = "expected an expression", .at = "1:29"},
      {.input = "grammar G<str> { a -> u8 = _ : x; }", .message = "expected an expression", .at = "1:30"},
      {.input = "grammar G<str> { a -> u8 = x, }",
       .message = "unexpected end of input, expected an expression",
       .at = "1:31"},
  };
  for (const ErrorCase& k : cases) {
    auto r = run(k.input);
    // Also catches a run that aborted, since that leaves no error either.
    if (!r->error) {
      ADD_FAILURE() << "input: " << k.input << "\nno syntax error; expected " << k.message;
      continue;
    }
    EXPECT_EQ(r->error->message, k.message) << "input: " << k.input;
    // Only the start is compared; where the error ends is not covered here.
    EXPECT_EQ(position(r->lexed.map, r->error->start), k.at) << "input: " << k.input;
    // Syntax errors travel back as the returned Result; an entry here would mean that the parser
    // had reported something on its own as well.
    EXPECT_TRUE(r->outcome.diagnostics.empty()) << "input: " << k.input;
  }
}

struct DuplicateCase {
  std::string_view input;
  // Must be the span of the definition that came too late, as the main message points there.
  std::string_view error_at;  // the second definition's span
  std::string_view note_at;   // the first definition's span
};

// Unlike a syntax error, a repeated name ends the run from inside parse_rule. That explains the
// precedence: a mapping leftover is looked at only after all rules, and later rules or text behind
// the brace group are not reached.
TEST(GrammarParser, DuplicateRuleAbortsWithOneDiagnostic) {
  const DuplicateCase cases[] = {
      {.input = "grammar G<str> {\na -> u8 = x;\npub a -> u16 = y;\n}",
       .error_at = "join(3:1, 3:17)",
       .note_at = "located(call site, join(2:1, 2:12))"},
      // A third definition is never looked at, even when it is malformed.
      {.input = "grammar G<str> {\na -> u8 = x;\nb -> u8 = x;\na -> u8 = y;\na -> u8 = ;\n}",
       .error_at = "located(call site, join(4:1, 4:12))",
       .note_at = "located(call site, join(2:1, 2:12))"},
      // The duplicate wins over a mapping leftover before it and over any error
      // after it.
      {.input = "grammar G<str> {\na -> u8 from(x, y) = x;\na -> u8 = y;\n}\nextra",
       .error_at = "located(call site, join(3:1, 3:12))",
       .note_at = "located(call site, join(2:1, 2:23))"},
      {.input = "grammar G<str> {\nr#a -> u8 = x;\nr#a -> u8 = y;\n}",
       .error_at = "located(call site, join(3:1, 3:14))",
       .note_at = "located(call site, join(2:1, 2:14))"},
  };
  for (const DuplicateCase& k : cases) {
    auto r = run(k.input);
    // No grammar and no error together are the mark of an abort; the outcome's kind then confirms
    // that it ended in diagnostics.
    EXPECT_FALSE(r->grammar) << "input: " << k.input;
    EXPECT_FALSE(r->error) << "input: " << k.input;
    EXPECT_EQ(r->outcome.kind, host::Outcome::Kind::Diagnostics) << "input: " << k.input;
    // Guards the access to the first diagnostic and holds the parser to a single report per run.
    if (r->outcome.diagnostics.size() != 1) {
      ADD_FAILURE() << "input: " << k.input << "\n" << r->outcome.diagnostics.size() << " diagnostics";
      continue;
    }
    const host::Diagnostic& d = r->outcome.diagnostics[0];
    EXPECT_EQ(d.message, "cannot have duplicate rules") << "input: " << k.input;
    // By the time of the report the second rule has been moved into the insert call, so this also
    // shows that its span was saved beforehand.
    EXPECT_EQ(describe(*r, d.span), k.error_at) << "input: " << k.input;
    // Fatal, unlike the checks around it, because the next lines index the notes.
    ASSERT_EQ(d.notes.size(), 1u) << "input: " << k.input;
    EXPECT_EQ(d.notes[0].message, "first definition of rule here") << "input: " << k.input;
    // The note's span comes from the entry that insert returned. It names the earlier lines only
    // because a refused insert leaves the stored rule as it was.
    EXPECT_EQ(describe(*r, d.notes[0].span), k.note_at) << "input: " << k.input;
  }
}

// The body parsers on their own, where they stop and what they fail with.
TEST(GrammarParser, BodyStopsBeforeTheRuleEnd) {
  using syntax::testing::ValidCase;
  // `rest` is what the parser must leave unread. The group parser does not judge the token it
  // stops at: `;` is left for parse_rule to consume, and `b` in `a b` is no error at this level.
  const ValidCase cases[] = {
      {.input = "a, b : c; rest", .rest = "; rest"},
      {.input = "a b", .rest = "b"},
      // `=` continues an expression (an assignment); `=>` cannot.
      {.input = "a = b", .rest = ""},
      {.input = "a => b", .rest = "=> b"},
      {.input = "a", .rest = ""},
  };
  for (const ValidCase& k : cases)
    syntax::testing::expect_valid(k, [](host::Cursor& c) { return parse_rule_group(c); });

  // A single alternative ends at the `:`, which stays unread so that parse_rule_group can record
  // it as a separator.
  const ValidCase paths[] = {
      {.input = "a, b : c", .rest = ": c"},
  };
  for (const ValidCase& k : paths) syntax::testing::expect_valid(k, [](host::Cursor& c) { return parse_rule_path(c); });

  // An element ends at either separator. In `_a: b` the first token is the identifier `_a`, so it
  // is the expression itself and the `:` is left over.
  const ValidCase elements[] = {
      {.input = "_ a, b", .rest = ", b"},
      {.input = "_a: b", .rest = ": b"},
  };
  for (const ValidCase& k : elements)
    syntax::testing::expect_valid(k, [](host::Cursor& c) { return parse_element(c); });
}

}  // namespace
}  // namespace lv::grammar
