/*
 * Tests the pages as plain strings, with small search helpers in place of an HTML parser. The
 * DiagramPage tests build diagrams with diagram_of and call the renderers directly. The
 * DiagramCommand tests go through draw, which lexes a source text, finds its invocations and
 * captures the status and both output streams of draw_diagrams. expect_links_resolve serves both
 * groups and ties each link to an id on the same page.
 */
#include "diagram_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "diagram_command.h"
#include "diagram_testing.h"
#include "expand_testing.h"
#include "host/testing.h"

namespace lv::expand::diagram {
namespace {

namespace fs = std::filesystem;

// Every `attr="..."` value of `page`.
std::vector<std::string> values_of(const std::string& page, const std::string& attr) {
  std::vector<std::string> found;
  // The leading space makes the name match whole, so "id" does not also find an attribute that
  // merely ends in it. Escaped text cannot match by chance, since its quotes are written as
  // &quot;.
  const std::string key = " " + attr + "=\"";
  for (size_t at = page.find(key); at != std::string::npos; at = page.find(key, at + 1)) {
    const size_t start = at + key.size();
    // The value is returned still escaped. Ids and links are escaped alike, so they can be
    // compared as they are.
    found.push_back(page.substr(start, page.find('"', start) - start));
  }
  return found;
}

// Each `href="#x"` of the page names an `id="x"` of it.
void expect_links_resolve(const std::string& page, const std::string& what) {
  const std::vector<std::string> ids = values_of(page, "id");
  const std::set<std::string> id_set(ids.begin(), ids.end());
  // The set drops repeats, so equal sizes mean that no id occurs twice.
  EXPECT_EQ(id_set.size(), ids.size()) << what << ": ids are not unique";
  for (const std::string& href : values_of(page, "href")) {
    // A failed ASSERT leaves this helper, not the calling test. It also keeps an empty href from
    // reaching substr(1).
    ASSERT_TRUE(href.starts_with("#")) << what << ": " << href;
    EXPECT_TRUE(id_set.contains(href.substr(1))) << what << ": " << href << " names no id";
  }
}

// Each search resumes one character after the last hit, so overlapping matches count: "aa" is
// found twice in "aaa".
size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// The page in order: per grammar its heading with the input type and its doc,
// an index, then per rule its section, heading, doc, diagram and users.
TEST(DiagramPage, GrammarsAndRulesInOrder) {
  // The numbers 0 and 1 passed along match the prefixes g0 and g1 in the expected anchors. The
  // angle brackets in the doc, the types and the file name exercise the escaping.
  std::vector<GrammarDiagram> grammars;
  grammars.push_back(
      diagram_of("/// The first <grammar>.\ngrammar First<str> {\n"
                 "  /// Uses `B`.\n  ///\n  /// Second paragraph.\n  pub A -> Vec<u8> = B, 'a';\n"
                 "  B -> u8 from(|c| c as u8) = 'b';\n}",
                 0));
  grammars.push_back(diagram_of("grammar Second<[Token]> { C -> () = _ lor_vex::Eof; }", 1));
  const std::string page = render_page("src/my <file>.rs", grammars);

  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">")) << page;
  EXPECT_TRUE(page.ends_with("</html>\n"));
  EXPECT_NE(page.find("<title>src/my &lt;file&gt;.rs"), std::string::npos);
  std::vector<std::string> in_order = {
      "<section class=\"grammar\" id=\"g0-First\">",
      "&lt;str&gt;</code></h2>",
      "<p>The first &lt;grammar&gt;.</p>",
      "<ul class=\"index\"><li class=\"pub\"><a href=\"#g0-First.A\">A</a></li><li><a href=\"#g0-First.B\">B</a>",
      "<section class=\"rule\" id=\"g0-First.A\">",
      "<span class=\"pub\">pub</span><a href=\"#g0-First.A\">A</a>",
      "<span class=\"out\">Vec&lt;u8&gt;</span><a class=\"up\" href=\"#g0-First\"",
      "<div class=\"doc\"><p>Uses <code>B</code>.</p><p>Second paragraph.</p></div>",
      "<svg class=\"diagram\"",
      "<section class=\"rule\" id=\"g0-First.B\">",
      ">from(|c| c as u8)</text>",
      "<p class=\"used\">used by <a href=\"#g0-First.A\">A</a></p>",
      "<section class=\"grammar\" id=\"g1-Second\">",
      "&lt;[Token]&gt;</code></h2>",
      "<section class=\"rule\" id=\"g1-Second.C\">",
  };
  // Each search starts behind the previous hit, so a piece that occurs only earlier counts as
  // missing. The loop has to stop at a miss, because npos would spoil the next starting point.
  size_t at = 0;
  for (const std::string& s : in_order) {
    const size_t found = page.find(s, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << s << "\n" << page;
    at = found + s.size();
  }
  // One rule: no index; one diagram per rule.
  EXPECT_EQ(count(page, "<ul class=\"index\">"), 2u) << "the grammars' index and First's";
  EXPECT_EQ(count(page, "<svg "), 3u);
  expect_links_resolve(page, "page");
  // Self-contained: a style sheet of its own, nothing to run or fetch.
  for (const char* absent : {"<script", "<link", "<img", "src=", "url(", "@import", "http:", "https:"}) {
    // The ban on "http:" also keeps an xmlns attribute off the diagrams; SVG inside HTML does not
    // need one.
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
  }
}

// A grammar without rules still gets its section and a note, whereas a file without grammars gets
// a page with no diagram.
TEST(DiagramPage, EmptyGrammarAndEmptyFile) {
  std::vector<GrammarDiagram> grammars{diagram_of("grammar Nothing<str> {}")};
  const std::string page = render_page("a.rs", grammars);
  EXPECT_NE(page.find("No rules."), std::string::npos);
  const std::string empty = render_empty_page("b.rs");
  EXPECT_NE(empty.find("This file holds no grammar"), std::string::npos) << empty;
  EXPECT_EQ(empty.find("<svg"), std::string::npos);
}

struct Drawing {
  int status;
  std::string out, err;
};

// The name "file.rs" is fixed here and returns in the expected error messages.
Drawing draw(std::string_view source) {
  const source::Lexed lexed = host::lex_for_test(source);
  std::ostringstream out, err;
  int status = draw_diagrams("file.rs", lexed, find_invocations(lexed.tokens), out, err);
  return Drawing{status, out.str(), err.str()};
}

// The command: a page and status 0; for a file without grammar, a page that
// says so and status 1; for a grammar with errors, the errors as the
// expansion gives them, no page, status 1.
TEST(DiagramCommand, StatusPageAndErrors) {
  TestCrate crate;
  Drawing ok = draw("fn f() {}\nlor_vex::define! { grammar G<str> { A -> char = 'a'; } }\n");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.err, "");
  EXPECT_NE(ok.out.find("id=\"g0-G.A\""), std::string::npos);

  // Finding no grammar gives status 1 but is not reported as an error: the page itself says so and
  // err stays empty.
  Drawing none = draw("#[derive(NamedRule)] struct S;\nfn main() {}\n");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "");
  EXPECT_NE(none.out.find("This file holds no grammar"), std::string::npos);

  Drawing bad = draw(
      "lor_vex::define! { grammar G<str> { A -> char = 'a'; } }\n"
      "lor_vex::define! {\n  grammar H<str> {\n    A -> char = 'a';\n    A -> char = 'b';\n  }\n}\n"
      "lor_vex::define! { grammar J<str> { A -> char 'a'; } }\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err,
            "file.rs:5:5: error: cannot have duplicate rules\n"
            "file.rs:4:5: note: first definition of rule here\n"
            "file.rs:8:47: error: expected `=`\n");
}

// The example grammars' pages: every rule has its anchor and every link
// lands.
TEST(DiagramCommand, ExamplePages) {
  // The test reads the example files from the source tree, so an edit to them can change its
  // outcome.
  const fs::path dir = fs::path(LORVEX_SOURCE_DIR) / "runtime" / "examples";
  TestCrate crate;
  for (const fs::path& file : {dir / "common" / "json_runs_grammar.rs", dir / "calc.rs", dir / "lang.rs"}) {
    Drawing run = draw(read_file(file));
    EXPECT_EQ(run.status, 0) << file << "\n" << run.err;
    expect_links_resolve(run.out, file.string());
    // Equal counts show that no rule lacks its diagram, whatever number of rules an example holds.
    EXPECT_EQ(count(run.out, "<section class=\"rule\""), count(run.out, "<svg ")) << file;
  }
  Drawing json = draw(read_file(dir / "common" / "json_runs_grammar.rs"));
  // Only these names are required; a rule added to the example does not break the test.
  for (const char* rule : {"Ws", "Value", "Inner", "Number", "Text", "Hex4", "Array", "Object", "Document"}) {
    EXPECT_NE(json.out.find("id=\"g0-Grammar." + std::string(rule) + "\""), std::string::npos) << rule;
  }
}

}  // namespace
}  // namespace lv::expand::diagram
