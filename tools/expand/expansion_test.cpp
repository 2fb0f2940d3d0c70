/*
 * Checks how spans become file positions, how each kind of outcome becomes messages, and how
 * messages are printed. The tests lex source text, find its invocations and expand them under a
 * temporary crate whose manifest has or lacks the runtime. Small inline sources pin exact messages
 * and positions. The fixture directories then compare the tool with annotations written in the
 * fixtures themselves, using a small parser and a wildcard matcher defined here.
 */
#include "expansion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "expand_testing.h"
#include "host/testing.h"

namespace lv::expand {
namespace {

namespace fs = std::filesystem;
using host::SpanId;
using source::SourcePos;
using Level = Message::Level;

// Keeps the source map beside the invocations found in it, since an invocation's spans mean
// something only together with the map of the same text.
struct File {
  source::Lexed lexed;
  std::vector<Invocation> invocations;
  explicit File(std::string_view text) : lexed(host::lex_for_test(text)) {
    invocations = find_invocations(lexed.tokens);
  }
};

// The call site is the invocation's position; a derived span points where its
// first span (a join) or its location (a located span) does, and through
// derived spans down to the call site too.
TEST(Position, DerivedSpansAndTheCallSite) {
  // `a` is at 1:1, `b` at 2:3 and `c` at 2:5. With `c` as the site, a result of 2:5 shows that the
  // fallback was taken.
  const source::Lexed in = host::lex_for_test("a\n  b c");
  const SpanId a = in.tokens[host::TokenIndex{0}].span;
  const SpanId b = in.tokens[host::TokenIndex{1}].span;
  const SpanId c = in.tokens[host::TokenIndex{2}].span;
  const SpanId site = c;
  host::SpanTable spans(in.map.size());
  const SpanId joined = spans.join(b, c);
  const SpanId joined_at_site = spans.join(SpanId::call_site(), a);
  const SpanId located = spans.located(SpanId::call_site(), b);
  // Two steps: the location is `joined`, whose first span is `b`, so the answer is 2:3 and not the
  // 1:1 of `a`.
  const SpanId located_join = spans.located(a, joined);
  // Also two steps, but this chain ends at the call site and so gives 2:5.
  const SpanId from_site = spans.join(joined_at_site, b);
  struct Case {
    const char* name;
    SpanId span;
    SourcePos want;
  } cases[] = {
      {"a token", a, {1, 1}},
      {"the call site", SpanId::call_site(), {2, 5}},
      {"a join", joined, {2, 3}},
      {"a join from the call site", joined_at_site, {2, 5}},
      {"the call site located at a token", located, {2, 3}},
      {"a span located at a join", located_join, {2, 3}},
      {"a join of a join from the call site", from_site, {2, 5}},
      {"an id the file does not hold", SpanId{in.map.size() + 40}, {2, 5}},
  };
  for (const Case& k : cases) EXPECT_EQ(position(in.map, spans, k.span, site), k.want) << k.name;
}

struct MessageCase {
  const char* file;
  host::Outcome::Kind kind;
  std::vector<Message> messages;
};

// Expands every invocation of the case's file and compares the messages of all of them, in order,
// as one list. `kind` stays Tokens unless an invocation fails; if several fail, the last one sets
// it.
void check_messages(const MessageCase& k) {
  SCOPED_TRACE(testing::Message() << "file: " << k.file);
  File f(k.file);
  std::vector<Message> got;
  host::Outcome::Kind kind = host::Outcome::Kind::Tokens;
  for (const Invocation& inv : f.invocations) {
    Expansion e = expand_invocation(inv, f.lexed.map);
    if (!e.ok()) kind = e.kind;
    // Tokens and messages exclude each other: a success has tokens and no messages, a failure has
    // messages and no tokens.
    EXPECT_EQ(e.ok(), e.messages.empty());
    EXPECT_EQ(e.ok(), e.tokens.size() > 0);
    got.insert(got.end(), e.messages.begin(), e.messages.end());
  }
  EXPECT_EQ(kind, k.kind);
  // Stops here on a length mismatch, because the loop below indexes both lists by the same `i`.
  ASSERT_EQ(got.size(), k.messages.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].level, k.messages[i].level) << i;
    EXPECT_EQ(got[i].pos, k.messages[i].pos) << i << ": " << got[i].text;
    EXPECT_EQ(got[i].text, k.messages[i].text) << i;
  }
}

// Every way an invocation fails gives messages, never an expansion: an error at
// the very end of the input, errors at the call site, diagnostics with notes.
TEST(ExpandInvocation, FailuresAreMessages) {
  // Must stay alive while the cases run, as it holds CARGO_MANIFEST_DIR at a manifest that
  // declares the runtime.
  TestCrate crate;
  const MessageCase cases[] = {
      {.file = "lor_vex::define! {\n    grammar G<str> { R char = 'a'; }\n}",
       .kind = host::Outcome::Kind::ReadErrors,
       .messages = {{Level::Error, {2, 24}, "expected `->`"}}},
      {.file = "\n  lor_vex::define! {}",
       .kind = host::Outcome::Kind::ReadErrors,
       .messages = {{Level::Error, {2, 3}, "unexpected end of input, expected `grammar`"}}},
      {.file = "lor_vex::define! {\n  grammar G<str> {\n    pub A -> char = 'a';\n    pub A -> char = 'b';\n  }\n}",
       .kind = host::Outcome::Kind::Diagnostics,
       .messages = {{Level::Error, {4, 5}, "cannot have duplicate rules"},
                    {Level::Note, {3, 5}, "first definition of rule here"}}},
      {.file = "#[derive(NamedRule)]\nfn f() {}",
       .kind = host::Outcome::Kind::ReadErrors,
       .messages = {{Level::Error, {2, 1}, "expected one of: `struct`, `enum`, `union`"}}},
      // The misplaced derive is reported at itself.
      {.file = "pub #[derive(NamedRule)] pub #[derive(NamedRule)] struct S;",
       .kind = host::Outcome::Kind::ReadErrors,
       .messages = {{Level::Error, {1, 5}, "expected one of: `struct`, `enum`, `union`"}}},
      {.file = "lor_vex::define! { grammar G<str> { pub A -> char = 'a'; } }\n#[derive(NamedRule)] struct S;",
       .kind = host::Outcome::Kind::Tokens,
       .messages = {}},
  };
  for (const MessageCase& k : cases) check_messages(k);
}

TEST(ExpandInvocation, APanicIsAnErrorAtTheCallSite) {
  // Without the runtime in the manifest the lookup fails, which is what makes the derive panic.
  TestCrate crate(TestCrate::Runtime::Missing);
  File f("mod m {\n  #[derive(Debug, lor_vex::NamedRule)] struct S;\n}");
  ASSERT_EQ(f.invocations.size(), 1u);
  Expansion e = expand_invocation(f.invocations[0], f.lexed.map);
  EXPECT_EQ(e.kind, host::Outcome::Kind::Panic);
  ASSERT_EQ(e.messages.size(), 1u);
  // Column 19 is where `lor_vex::NamedRule` begins inside the derive list, not the `#` of the
  // attribute at column 3.
  EXPECT_EQ(e.messages[0].pos, (SourcePos{2, 19}));
  // `rfind` with position 0 is a prefix test, so whatever follows this text in the message is left
  // open.
  EXPECT_EQ(e.messages[0].text.rfind("derive(NamedRule) panicked: lor-vex should be present in `Cargo.toml`", 0), 0u)
      << e.messages[0].text;
}

// --trace: every rule's body runs through the trace; a derive is what it is.
TEST(ExpandInvocation, TracedExpansionWrapsEveryRuleBody) {
  TestCrate crate;
  File f("lor_vex::define! { grammar G<str> { pub A -> char = 'a'; B -> () = _ A; } }\n#[derive(NamedRule)] struct S;");
  ASSERT_EQ(f.invocations.size(), 2u);
  const auto count = [](const host::TokenBuffer& tokens, std::string_view text) {
    // `n` is both the count so far and the number of the occurrence asked for next, so the loop
    // ends at the first one not found.
    uint32_t n = 0;
    while (host::find_token(tokens, text, n)) ++n;
    return n;
  };
  for (const codegen::Tracing tracing : {codegen::Tracing::Off, codegen::Tracing::On}) {
    // One wrapper for each of the two rules, `A` and `B`.
    const uint32_t wrappers = tracing == codegen::Tracing::On ? 2 : 0;
    for (const Invocation& inv : f.invocations) {
      // Each run gets a fresh table, and `resolve` must be given that same one. The two steps are
      // called separately because `expand_invocation` takes no tracing argument.
      host::SpanTable spans(f.lexed.map.size());
      const host::Outcome o = run_invocation(inv, spans, tracing);
      const Expansion e = resolve(inv, f.lexed.map, spans, o);
      ASSERT_TRUE(e.ok());
      EXPECT_EQ(count(e.tokens, "__trace_rule"), inv.kind == MacroKind::Define ? wrappers : 0u);
    }
  }
}

TEST(FormatMessage, FileLineColumnLevel) {
  EXPECT_EQ(format_message("src/a.rs", Message{Level::Error, {3, 14}, "expected `;`"}),
            "src/a.rs:3:14: error: expected `;`");
  EXPECT_EQ(format_message("a.rs", Message{Level::Note, {1, 1}, "first definition of rule here"}),
            "a.rs:1:1: note: first definition of rule here");
}

// The end-to-end fixtures pin what the compiler reports. Every message the tool
// gives for a compile-fail fixture is one of its annotations, at the same line
// and column; every invocation of a run-pass fixture expands.
struct Annotation {
  Level level;
  SourcePos pos;
  std::string message;  // `{..}` and `$DIR` match any text
};

// Matches the whole text, not a part of it. The text before the first wildcard must agree exactly;
// the rest of the pattern is then tried at every later point. For `a{..}c` and `abbc`, the head
// `a` fits and `c` is tried against `bbc`, `bc` and `c`, where it succeeds.
bool matches(std::string_view pattern, std::string_view text) {
  size_t wild = std::string_view::npos;
  for (std::string_view w : {std::string_view("{..}"), std::string_view("$DIR")}) {
    wild = std::min(wild, pattern.find(w));
  }
  if (wild == std::string_view::npos) return pattern == text;
  std::string_view head = pattern.substr(0, wild);
  // Both wildcards are four characters long, so one offset skips either.
  std::string_view rest = pattern.substr(wild + 4);
  if (text.substr(0, head.size()) != head) return false;
  // `at` may equal the text's size, which lets a wildcard at the end of the pattern match nothing.
  for (size_t at = head.size(); at <= text.size(); ++at) {
    if (matches(rest, text.substr(at))) return true;
  }
  return false;
}

// Reads marks of the form `//~ ERROR 4:5 message`, at most one per line. The position comes from
// the mark, not from the line it is written on. Marks of another kind, such as `MANIFEST`, or
// without a `line:column` pair are skipped.
std::vector<Annotation> annotations(const std::string& source) {
  std::vector<Annotation> out;
  std::istringstream lines(source);
  for (std::string line; std::getline(lines, line);) {
    size_t at = line.find("//~");
    if (at == std::string::npos) continue;
    std::string rest = line.substr(at + 3);
    // `[stable]` is eight characters; once it is dropped, the mark reads like a plain one.
    if (rest.rfind("[stable]", 0) == 0) rest = rest.substr(8);
    std::istringstream words(rest);
    std::string kind, pos;
    words >> kind >> pos;
    if (kind != "ERROR" && kind != "NOTE" && kind != "PANIC") continue;
    unsigned line_no = 0, col = 0;
    if (std::sscanf(pos.c_str(), "%u:%u", &line_no, &col) != 2) continue;
    std::string message;
    std::getline(words >> std::ws, message);
    // A PANIC mark counts as an error, the level `resolve` gives a panic.
    out.push_back(Annotation{kind == "NOTE" ? Level::Note : Level::Error, {line_no, col}, message});
  }
  return out;
}

std::vector<fs::path> fixtures(const char* mode) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(fs::path(LORVEX_SOURCE_DIR) / "tests/fixtures" / mode)) {
    if (entry.path().extension() == ".rs") out.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting makes runs and their failure output
  // repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ExpandInvocation, CompileFailFixturesReportWhatTheCompilerReports) {
  const std::vector<fs::path> files = fixtures("compile_fail");
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(files.empty());
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    const std::string source = read_file(path);
    // Either marker selects the crate that lacks the runtime, so both kinds of fixture take the
    // panic path.
    const bool with_runtime = source.find("//~ MANIFEST macros-only") == std::string::npos &&
                              source.find("//~ MANIFEST none") == std::string::npos;
    TestCrate crate(with_runtime ? TestCrate::Runtime::Declared : TestCrate::Runtime::Missing);
    const std::vector<Annotation> want = annotations(source);
    File f(source);
    for (const Invocation& inv : f.invocations) {
      Expansion e = expand_invocation(inv, f.lexed.map);
      for (const Message& m : e.messages) {
        std::string text = m.text;
        // Annotations hold the panic's own text, so the macro name and `panicked: `, ten
        // characters, are cut off before matching.
        if (e.kind == host::Outcome::Kind::Panic) text = text.substr(text.find("panicked: ") + 10);
        bool annotated = false;
        // Level, position and text must all agree with one and the same annotation. The check runs
        // one way: an annotation that no message meets does not fail the test.
        for (const Annotation& a : want) {
          annotated = annotated || (a.level == m.level && a.pos == m.pos && matches(a.message, text));
        }
        EXPECT_TRUE(annotated) << format_message(path.filename().string(), m);
      }
    }
  }
}

TEST(ExpandInvocation, RunPassFixturesExpand) {
  const std::vector<fs::path> files = fixtures("run_pass");
  ASSERT_FALSE(files.empty());
  // One crate serves all the files, since every fixture here is expanded with the runtime
  // declared.
  TestCrate crate;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    File f(read_file(path));
    for (const Invocation& inv : f.invocations) {
      Expansion e = expand_invocation(inv, f.lexed.map);
      // On failure only the first message is shown, which is enough to find the place in the
      // fixture.
      EXPECT_TRUE(e.ok()) << (e.messages.empty() ? "" : format_message(path.filename().string(), e.messages[0]));
    }
  }
}

}  // namespace
}  // namespace lv::expand
