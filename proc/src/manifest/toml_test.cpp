/*
 * Checks the TOML reader from outside through parse_toml: a document goes in as text, and its
 * result is compared as text or as an error. For accepted documents, three mutually dependent
 * render functions turn the root table back into one canonical line, so a single string comparison
 * covers nesting, key order, kinds and string contents. Refused documents are checked by line
 * number and message instead. Further tests cover the nesting limit, the accessors together with
 * the table's insert and find, and the leniency the reader promises. Cases stand in tables and
 * share no state, so one can be added without touching the others.
 */
#include "manifest/toml.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace lv::manifest {
namespace {

// One line of canonical text per document, so that an expected value reads like
// TOML: tables as `{k = v, ...}` in source order, strings quoted and escaped,
// and `skipped` for each value the reader steps over (numbers, dates, times).
std::string render(const TomlValue& value);

// Works byte by byte, not by character: bytes from 0x80 up fall through to the last branch
// unchanged, so UTF-8 text such as the two bytes of é appears in the expected strings as it was
// stored.
std::string render_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    // Plain char may be signed. Without this cast a byte such as 0xC3 would be negative, pass the
    // test for being below 0x20 and index kHex out of bounds.
    auto u = static_cast<unsigned char>(c);
    // The backslash must be escaped along with the quote; otherwise a stored backslash followed by
    // n would render the same as a stored new line.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Follows the table's own index order, so a reader that stored keys in another order would fail
// the comparisons even with every value right.
std::string render_table(const TomlTable& table) {
  std::string out = "{";
  for (size_t i = 0; i < table.size(); ++i) {
    // The string starts as the opening brace alone, so a length above 1 means an entry has been
    // written already. This puts the comma between entries and leaves an empty table as {}.
    if (out.size() > 1) {
      out += ", ";
    }
    const std::string& key = table.key(i);
    // The empty key needs its own test: find_first_not_of finds nothing in an empty string, which
    // would make it count as bare. Quoting the rest keeps one key `a.b` apart from a table `a`
    // holding `b`, while a key of digits such as `1` stays bare.
    bool bare =
        !key.empty() &&
        key.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") == std::string::npos;
    // Recurses through render, which is why render is declared ahead of its definition: tables
    // hold values and values hold tables.
    out += (bare ? key : render_string(key)) + " = " + render(table.value(i));
  }
  return out + "}";
}

// Tries the kinds in turn, relying on each accessor to give null for any kind but its own.
std::string render(const TomlValue& value) {
  if (const auto* s = value.as_string()) {
    return render_string(*s);
  }
  // The test is on the pointer and the value is read after it, so a stored false still renders as
  // `false` instead of falling through to the next kinds.
  if (const auto* b = value.as_bool()) {
    return *b ? "true" : "false";
  }
  // A skipped value has no accessor, so its kind is compared directly.
  if (value.kind == TomlValue::Kind::Skipped) {
    return "skipped";
  }
  if (const auto* a = value.as_array()) {
    std::string out = "[";
    for (const TomlValue& item : a->items) {
      // The length test works as in render_table, because no item renders as an empty string: even
      // an empty string gives two quotes.
      out += (out.size() > 1 ? ", " : "") + render(item);
    }
    return out + "]";
  }
  // The other four kinds have returned by now, so as_table cannot be null here. A new kind needs
  // its own branch above this line.
  return render_table(*value.as_table());
}

// Views are enough because the cases are string literals, which live for the whole program. The
// designated initializers in the tables must keep this member order.
struct ValidCase {
  std::string_view input;
  std::string_view expect;
};

TEST(TomlParse, ValidDocuments) {
  // In the quote case, four quotes open the string, three as the delimiter and one as content; the
  // five at the end are two of content and three that close, hence one quote before the word and
  // two after. The byte order mark is a separate literal because a hex escape takes every hex
  // digit that follows, and would swallow the `a` of the key.
  const ValidCase cases[] = {
      {.input = "", .expect = "{}"},
      {.input = "# only a comment\n\n  \t\n", .expect = "{}"},
      {.input = "a = 1\r\nb = 'x' # trailing\r\n", .expect = "{a = skipped, b = \"x\"}"},
      // Tables and headers.
      {.input = "[package]\nname = \"lor-vex\"\nversion = \"0.1.0\"\n",
       .expect = "{package = {name = \"lor-vex\", version = \"0.1.0\"}}"},
      {.input = "[a.b]\nx = 1\n[a]\ny = 2\n", .expect = "{a = {b = {x = skipped}, y = skipped}}"},
      {.input = "[ a . b ]\n", .expect = "{a = {b = {}}}"},
      {.input = "[target.'cfg(unix)'.dependencies]\nlibc = \"0.2\"\n",
       .expect = "{target = {\"cfg(unix)\" = {dependencies = {libc = \"0.2\"}}}}"},
      {.input = "[\"a.b\"]\n\"c.d\" = 1\n'' = 2\n", .expect = "{\"a.b\" = {\"c.d\" = skipped, \"\" = skipped}}"},
      // Arrays of tables, and headers below their last element.
      {.input = "[[bin]]\nname = \"a\"\n[[bin]]\nname = \"b\"\n[bin.x]\nk = 1\n",
       .expect = "{bin = [{name = \"a\"}, {name = \"b\", x = {k = skipped}}]}"},
      {.input = "[[a.b]]\n[[a.b]]\nc = 1\n", .expect = "{a = {b = [{}, {c = skipped}]}}"},
      // Dotted keys, and headers below tables made by them.
      {.input = "lor-vex.workspace = true\n", .expect = "{lor-vex = {workspace = true}}"},
      {.input = "a.b = 1\na.c = 2\n", .expect = "{a = {b = skipped, c = skipped}}"},
      {.input = "[d]\nx.y = 1\n[d.x.z]\nw = 2\n", .expect = "{d = {x = {y = skipped, z = {w = skipped}}}}"},
      {.input = "a . \"b.c\" . 'd' = 1\n", .expect = "{a = {\"b.c\" = {d = skipped}}}"},
      {.input = "1.2 = 3\n", .expect = "{1 = {2 = skipped}}"},
      // Inline tables, nested, with dotted keys and, as newer writers emit them,
      // new lines and a trailing comma.
      {.input = "p = { path = \"..\", features = [\"a\", \"b\"] }\n",
       .expect = "{p = {path = \"..\", features = [\"a\", \"b\"]}}"},
      {.input = "p = {a = {b = {c = 1}}, d.e = 2, d.f = 3}\n",
       .expect = "{p = {a = {b = {c = skipped}}, d = {e = skipped, f = skipped}}}"},
      {.input = "p = {}\nq = {\n  x = 1, # note\n  y = 2,\n}\n", .expect = "{p = {}, q = {x = skipped, y = skipped}}"},
      // Strings.
      {.input = R"(s = "tab\there \"q\" \\ \u00E9 \U0001F600 \b\f\r\e \x41")",
       .expect = "{s = \"tab\\there \\\"q\\\" \\\\ \xC3\xA9 \xF0\x9F\x98\x80 \\u0008\\u000C\\u000D\\u001B A\"}"},
      {.input = R"(s = 'C:\no\escape "here"')", .expect = R"({s = "C:\\no\\escape \"here\""})"},
      {.input = "s = \"\"\"\nline one\nline two\"\"\"\n", .expect = "{s = \"line one\\nline two\"}"},
      {.input = "s = \"\"\"one \\\n   \n    two\"\"\"\n", .expect = "{s = \"one two\"}"},
      {.input = "s = \"\"\"a \\   \r\n  b\"\"\"", .expect = "{s = \"a b\"}"},
      {.input = "s = \"\"\"\"quoted\"\"\"\"\"\n", .expect = "{s = \"\\\"quoted\\\"\\\"\"}"},
      {.input = "s = '''\nraw \\n 'x' ''\n'''\n", .expect = "{s = \"raw \\\\n 'x' ''\\n\"}"},
      {.input = "s = ''''x'''''\n", .expect = "{s = \"'x''\"}"},
      {.input = "s = \"caf\xC3\xA9\"\n", .expect = "{s = \"caf\xC3\xA9\"}"},
      // Booleans are kept; numbers, dates and times are stepped over, a date
      // and a time parted by a space as one value.
      {.input = "t = true\nf = false\n", .expect = "{t = true, f = false}"},
      {.input = "a = 0\nb = +17\nc = -1_000\nd = 0xDEAD_beef\ne = 0o755\nf = 0b1101\ng = 1.5\nh = -0.25e2\n"
                "i = inf\nj = nan\nk = True\nl = truely\n",
       .expect = "{a = skipped, b = skipped, c = skipped, d = skipped, e = skipped, f = skipped, g = skipped, "
                 "h = skipped, i = skipped, j = skipped, k = skipped, l = skipped}"},
      {.input = "a = 1979-05-27T07:32:00Z\nb = 1979-05-27 07:32:00.999-07:00\nc = 1979-05-27\nd = 07:32:00\n"
                "e = [1979-05-27 07:32:00, 1]\nf = {t = 1979-05-27 07:32:00}\n",
       .expect = "{a = skipped, b = skipped, c = skipped, d = skipped, e = [skipped, skipped], f = {t = skipped}}"},
      // Arrays: multi-line, comments, trailing comma, nesting, mixed kinds.
      {.input = "a = [\n  1, # one\n  2,\n]\nb = [[1, 2], [\"x\"], []]\nc = [{x = 1}, 2.0, 'y']\n",
       .expect = "{a = [skipped, skipped], b = [[skipped, skipped], [\"x\"], []], c = [{x = skipped}, skipped, "
                 "\"y\"]}"},
      // A byte order mark is skipped.
      {.input = "\xEF\xBB\xBF"
                "a = 1",
       .expect = "{a = skipped}"},
  };
  for (const ValidCase& c : cases) {
    // Puts the input into every failure reported during this round of the loop, since the line
    // number of the assertion is the same for all cases.
    SCOPED_TRACE(testing::Message() << "input:\n" << c.input);
    auto parsed = parse_toml(c.input);
    // The pointer is set only when parsing failed, so the branch both tests for the error and
    // names it.
    if (const auto* error = (parsed.ok ? nullptr : &parsed.error)) {
      ADD_FAILURE() << "line " << error->line << ": " << error->message;
      // There is no complete root to compare after an error. Going on, rather than returning, lets
      // one run report every failing document.
      continue;
    }
    EXPECT_EQ(render_table(parsed.root), c.expect);
  }
}

// `line` must match exactly, while `message` need only occur within the reported text.
struct InvalidCase {
  std::string_view input;
  int line;
  std::string_view message;
};

// What the reader cannot read its way past. It checks nothing more: the lookup
// reads manifests that Cargo has accepted, so the shapes of numbers, dates and
// times, control characters, UTF-8 and tables defined twice are not checked
// (nor tested) here.
TEST(TomlParse, InvalidDocuments) {
  const InvalidCase cases[] = {
      // Keys and lines.
      {.input = "a = 1\nb\n", .line = 2, .message = "expected `=` after key `b`, found a new line"},
      {.input = "a = 1 b = 2\n", .line = 1, .message = "expected a new line, found `b`"},
      {.input = "= 1\n", .line = 1, .message = "expected a key, found `=`"},
      {.input = "a. = 1\n", .line = 1, .message = "expected a key, found `=`"},
      {.input = "\"\"\"k\"\"\" = 1\n", .line = 1, .message = "a key cannot be a multi-line string"},
      {.input = "a = \n", .line = 1, .message = "expected a value, found a new line"},
      {.input = "a = [1,\nb = ", .line = 2, .message = "expected `,` or `]` in array, found `=`"},
      {.input = "a = ", .line = 1, .message = "expected a value, found end of input"},
      {.input = "a = 1\r\nb = 2\r", .line = 2, .message = "carriage return not followed by a new line"},
      // Redefinitions.
      {.input = "a = 1\na = 2\n", .line = 2, .message = "duplicate key `a`"},
      {.input = "a = 1\n\"a\" = 2\n", .line = 2, .message = "duplicate key `a`"},
      {.input = "a.b = 1\na.b.c = 2\n", .line = 2, .message = "key `a.b` is already defined as a value, not a table"},
      {.input = "a = {b = 1, b = 2}\n", .line = 1, .message = "duplicate key `b`"},
      {.input = "a = [1]\n[[a]]\n", .line = 2, .message = "`a` is already defined, not as an array of tables"},
      {.input = "[a]\n[[a]]\n", .line = 2, .message = "`a` is already defined, not as an array of tables"},
      {.input = "a = [{b = 1}]\n[a.c]\n", .line = 2, .message = "`a` is an array value, not an array of tables"},
      {.input = "a = 1\n[a.b]\n", .line = 2, .message = "key `a` is already defined as a value, not a table"},
      // Headers.
      {.input = "[a\n", .line = 1, .message = "expected `]` after table name, found a new line"},
      {.input = "[[a]\n", .line = 1, .message = "expected `]]` after table name, found `]`"},
      {.input = "[a] x = 1\n", .line = 1, .message = "expected a new line, found `x`"},
      {.input = "[]\n", .line = 1, .message = "expected a key, found `]`"},
      // Strings.
      {.input = "a = \"open\nb = 1\n", .line = 1, .message = "unterminated string"},
      {.input = "a = 'open\n", .line = 1, .message = "unterminated string"},
      {.input = "x = 1\na = \"\"\"\nnever\nclosed\n", .line = 2, .message = "unterminated multi-line string"},
      {.input = "a = '''\n\nnever", .line = 1, .message = "unterminated multi-line string"},
      {.input = "a = \"\\q\"\n", .line = 1, .message = "invalid escape sequence `\\q`"},
      {.input = "a = \"\\u12\"\n", .line = 1, .message = "expected 4 hex digits after `\\u`"},
      {.input = "a = \"\\uD800\"\n", .line = 1, .message = "escape `\\uD800` is not a unicode scalar value"},
      {.input = "a = \"\\U00110000\"\n", .line = 1, .message = "escape `\\U00110000` is not a unicode scalar value"},
      {.input = "a = \"\"\"\n\n\"\"\"\"\"\"\n", .line = 3, .message = "too many quotes"},
      {.input = "a = \"\"\"x \\ y\"\"\"\n", .line = 1, .message = "invalid escape sequence `\\ `"},
      // Arrays and inline tables.
      {.input = "a = [1 2]\n", .line = 1, .message = "expected `,` or `]` in array, found `2`"},
      {.input = "a = [,]\n", .line = 1, .message = "expected a value, found `,`"},
      {.input = "x = 1\na = [1,\n2,\n", .line = 2, .message = "unterminated array"},
      {.input = "a = [1, 2\n", .line = 1, .message = "unterminated array"},
      {.input = "a = {x = 1 y = 2}\n", .line = 1, .message = "expected `,` or `}` in inline table, found `y`"},
      {.input = "a = {x = 1,, }\n", .line = 1, .message = "expected a key, found `,`"},
      {.input = "a = {x = 1\n", .line = 1, .message = "unterminated inline table"},
      {.input = "a = {x = 1,\n\n", .line = 1, .message = "unterminated inline table"},
  };
  for (const InvalidCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "input:\n" << c.input);
    auto parsed = parse_toml(c.input);
    const auto* error = (parsed.ok ? nullptr : &parsed.error);
    // A document that parses although it should not is shown in rendered form, which tells what
    // the reader took it for.
    if (error == nullptr) {
      ADD_FAILURE() << "parsed as " << render_table(parsed.root);
      continue;
    }
    // The message is printed along with a wrong line, since a different fault than the expected
    // one is a likely cause.
    EXPECT_EQ(error->line, c.line) << error->message;
    EXPECT_NE(error->message.find(c.message), std::string::npos) << "message: " << error->message;
  }
}

// Absurd nesting of every kind is a clean error, never a stack overflow; nesting
// up to the limit still parses (and is destroyed without trouble).
TEST(TomlParse, DeepNestingIsBounded) {
  // Owns its strings, unlike the other case types: these inputs are built at run time, and a view
  // of such a temporary would dangle.
  struct DeepCase {
    std::string name;
    std::string input;
  };
  auto repeat = [](std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
      out += s;
    }
    return out;
  };
  // Far beyond the limit of 128, so that a reader recursing once per level without a bound would
  // be likely to exhaust the stack rather than pass by luck.
  const int absurd = 100000;
  const DeepCase cases[] = {
      {.name = "arrays", .input = "a = " + repeat("[", absurd)},
      {.name = "inline tables", .input = "a = " + repeat("{b = ", absurd)},
      {.name = "mixed", .input = "a = " + repeat("[{b = ", absurd)},
      {.name = "dotted key", .input = "a" + repeat(".a", absurd) + " = 1\n"},
      {.name = "header", .input = "[a" + repeat(".a", absurd) + "]\n"},
      {.name = "array header", .input = "[[a" + repeat(".a", absurd) + "]]\n"},
      {.name = "header plus dotted", .input = "[a" + repeat(".a", 100) + "]\n" + "b" + repeat(".b", 100) + " = 1\n"},
  };
  for (const DeepCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_toml(c.input);
    const auto* error = (parsed.ok ? nullptr : &parsed.error);
    // Must be an ASSERT, which leaves the test at once, because the next lines read through the
    // pointer.
    ASSERT_NE(error, nullptr);
    // Compared in full on purpose: several of these inputs are also unterminated, and only the
    // exact message shows that the depth limit stopped the reader first.
    EXPECT_EQ(error->message, "nesting deeper than 128 levels");
    EXPECT_EQ(error->line, c.name == "header plus dotted" ? 2 : 1);
  }
  // The deepest value accepted: 128 levels of arrays below the root table.
  auto ok = parse_toml("a = " + repeat("[", kTomlMaxDepth) + repeat("]", kTomlMaxDepth));
  EXPECT_TRUE(ok.ok);
  // One level more, 129, with the brackets still balanced, so that depth is the only thing wrong
  // with it. Together with the case above this pins the limit exactly.
  auto too_deep = parse_toml("a = " + repeat("[", kTomlMaxDepth + 1) + repeat("]", kTomlMaxDepth + 1));
  EXPECT_TRUE(!too_deep.ok);
}

// The accessors answer for their own kind only, and find() sees every key, a
// skipped value's too.
TEST(TomlTable, LookupAndKinds) {
  auto parsed = parse_toml("s = 'x'\ni = 3\nf = 0.5\nb = true\nd = 1979-05-27\na = [1]\nt = {k = 'v'}\n");
  // Stops here on failure, since the lookups below dereference what they find.
  ASSERT_TRUE(parsed.ok);
  const TomlTable& root = parsed.root;
  // Seven keys went in and seven must come out: `i`, `f` and `d` count although their values are
  // skipped.
  ASSERT_EQ(root.size(), 7u);
  EXPECT_EQ(*root.find("s")->as_string(), "x");
  EXPECT_EQ(root.find("s")->as_bool(), nullptr);
  for (std::string_view skipped : {"i", "f", "d"}) {
    // Separates a key that was dropped from one kept with the wrong kind, and guards the
    // dereferences below.
    ASSERT_NE(root.find(skipped), nullptr) << skipped;
    EXPECT_EQ(root.find(skipped)->kind, TomlValue::Kind::Skipped) << skipped;
    EXPECT_EQ(root.find(skipped)->as_string(), nullptr) << skipped;
  }
  // The star matters: the pointer alone would also be true for a stored false.
  EXPECT_TRUE(*root.find("b")->as_bool());
  EXPECT_EQ(root.find("b")->as_table(), nullptr);
  // The number in the array is skipped as a value but still takes its place as an item.
  EXPECT_EQ(root.find("a")->as_array()->items.size(), 1u);
  EXPECT_EQ(*root.find("t")->as_table()->find("k")->as_string(), "v");
  EXPECT_EQ(root.find("missing"), nullptr);

  TomlTable table;
  // The explicit std::string is needed: for a bare literal, overload resolution prefers the bool
  // constructor, as pointer to bool is a built-in conversion. The `second` of the result tells
  // whether the key was added.
  EXPECT_TRUE(table.insert("k", TomlValue{std::string("1")}).second);
  EXPECT_FALSE(table.insert("k", TomlValue{std::string("2")}).second);
  // The first value stays after the refused insert; it is not overwritten.
  EXPECT_EQ(*table.find("k")->as_string(), "1");
}

// Documents Cargo would refuse read without complaint where the structure is
// still plain: a table given twice gathers both, a header adds to an inline
// table. (Cargo refuses them before the lookup could see them.)
TEST(TomlParse, NoChecksBeyondTheStructure) {
  // Leniency covers tables, not keys: a second `[a]` reopens the table and adds `c`, whereas a
  // repeated key is still an error in InvalidDocuments. The number `01` and the month 13 pass
  // because skipped values are not checked for shape.
  const ValidCase cases[] = {
      {.input = "[a]\nb = 'x'\n[a]\nc = 'y'\n", .expect = "{a = {b = \"x\", c = \"y\"}}"},
      {.input = "a = {b = 'x'}\n[a.c]\n", .expect = "{a = {b = \"x\", c = {}}}"},
      {.input = "a = \"tab\tbell \x07\"\n", .expect = "{a = \"tab\\tbell \\u0007\"}"},
      {.input = "a = 01\nb = 1979-13-01\n", .expect = "{a = skipped, b = skipped}"},
  };
  for (const ValidCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "input:\n" << c.input);
    auto parsed = parse_toml(c.input);
    // An ASSERT, so unlike in ValidDocuments the first refused document ends the test and later
    // cases do not run.
    ASSERT_TRUE(parsed.ok) << "line " << parsed.error.line << ": " << parsed.error.message;
    EXPECT_EQ(render_table(parsed.root), c.expect);
  }
}

}  // namespace
}  // namespace lv::manifest
