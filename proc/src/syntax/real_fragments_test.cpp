// Fragments of real code (testdata/real_fragments.txt, taken from published
// crates by the corpus check) must each be read in full by their parser.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/cursor.h"
#include "source/lexer.h"
#include "syntax/derive_input.h"
#include "syntax/expressions.h"
#include "syntax/patterns.h"
#include "syntax/types.h"

namespace lv::syntax {
namespace {

// Reads code fragments from a fixture and requires each to be parsed to its end. read_fixture
// splits the file into entries, check picks the parser by the entry's kind, and read_in_full lexes
// the text, runs the parser and turns the outcome into a message, empty on success. One test
// reports these messages per entry; the other keeps the fixture from running short of a kind.
struct RealFragment {
  std::string kind;
  std::string source;
  std::string text;
  int line = 0;  // of the header in the fixture
};

std::string fixture_path() { return std::string(LORVEX_SOURCE_DIR) + "/proc/src/syntax/testdata/real_fragments.txt"; }

// Entries are `@@ KIND SOURCE` header lines, each followed by its text up to
// the next header; lines before the first header are comments.
std::vector<RealFragment> read_fixture(const std::string& path) {
  std::ifstream in(path);
  std::vector<RealFragment> out;
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return out;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Matches only at column 0 and with the space, so an indented `@@ ` or a bare `@@` stays part
    // of the text.
    if (line.rfind("@@ ", 0) == 0) {
      RealFragment f;
      f.line = number;
      std::string_view rest = std::string_view(line).substr(3);
      size_t space = rest.find(' ');
      f.kind = std::string(rest.substr(0, space));
      // `@@ expr a b` gives kind `expr` and source `a b`. Without a space the test for npos
      // matters: npos + 1 wraps to 0, and the source would repeat the kind.
      f.source = space == std::string_view::npos ? "" : std::string(rest.substr(space + 1));
      out.push_back(std::move(f));
    } else if (!out.empty()) {
      out.back().text += line + "\n";
    }
  }
  // Drops the blank lines that separate entries. An entry of blank lines alone ends up empty,
  // which EachIsReadInFull reports.
  for (RealFragment& f : out) {
    while (!f.text.empty() && (f.text.back() == '\n' || f.text.back() == ' ')) f.text.pop_back();
  }
  return out;
}

// Empty when `parse` read all of `text` into a value spanning all of it;
// otherwise what went wrong.
template <class F>
std::string read_in_full(const std::string& text, F&& parse) {
  auto lexed = source::lex(text);
  if (auto* e = std::get_if<source::LexError>(&lexed)) return "lex error: " + e->message;
  const source::Lexed& l = std::get<source::Lexed>(lexed);
  host::ParseContext ctx;
  host::Cursor c = host::Cursor::whole(l.tokens, ctx);
  auto r = parse(c);
  auto at = [&](host::SpanId s) {
    // Span 0 and spans past the map have no position to look up.
    if (s.v == 0 || s.v >= l.map.size()) return std::string("the end");
    return std::to_string(l.map[s].start.line) + ":" + std::to_string(l.map[s].start.col);
  };
  if (!r) return "error at " + at(r.error().start) + ": " + r.error().message;
  if (!c.at_end()) return "stopped at " + at(c.peek().span);
  // Compiled only for parsers whose value has a `range` member; for others, reaching the end is
  // enough.
  if constexpr (requires { r.value().range; }) {
    host::TokenRange whole{host::TokenIndex{0}, host::TokenIndex{l.tokens.size()}};
    if (r.value().range != whole) return "the value's range is not the whole text";
  }
  return "";
}

std::string check(const RealFragment& f) {
  // A lambda is needed here because parse_type is overloaded and its bare name could not be
  // deduced as F.
  if (f.kind == "type") return read_in_full(f.text, [](Cursor& c) { return parse_type(c); });
  if (f.kind == "expr") return read_in_full(f.text, [](Cursor& c) { return parse_expr(c); });
  if (f.kind == "pattern") return read_in_full(f.text, [](Cursor& c) { return parse_pattern(c); });
  if (f.kind == "derive") return read_in_full(f.text, [](Cursor& c) { return parse_derive_input(c); });
  return "unknown fragment kind `" + f.kind + "`";
}

TEST(RealFragments, EachIsReadInFull) {
  std::vector<RealFragment> fragments = read_fixture(fixture_path());
  // Stops here on an empty list, since the loop below would otherwise pass without checking
  // anything.
  ASSERT_FALSE(fragments.empty()) << "no entries in " << fixture_path();
  for (const RealFragment& f : fragments) {
    EXPECT_FALSE(f.text.empty()) << "entry at line " << f.line << " has no text";
    std::string why = check(f);
    EXPECT_EQ(why, "") << f.kind << " from " << f.source << " (fixture line " << f.line << "):\n" << f.text;
  }
}

TEST(RealFragments, CoverEveryParser) {
  std::vector<RealFragment> fragments = read_fixture(fixture_path());
  for (std::string_view kind : {"type", "expr", "pattern", "derive"}) {
    size_t n = 0;
    for (const RealFragment& f : fragments) n += f.kind == kind ? 1u : 0u;
    EXPECT_GE(n, 3u) << "too few `" << kind << "` entries in " << fixture_path();
  }
}

}  // namespace
}  // namespace lv::syntax
