#include "diagram_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "diagram_command.h"
#include "diagram_testing.h"
#include "expand_testing.h"
#include "extract.h"
#include "host/testing.h"

namespace lv::expand::diagram {
namespace {

const Metrics m;
const int r = m.radius;

// The body of the last rule of `rules`, laid out.
struct Laid {
  GrammarDiagram d;
  Box box;
  explicit Laid(std::string_view rules, Wrap wrap = Wrap::No) : d(diagram_of(rules)) {
    box = layout_node(d.rules.back().body, m, wrap);
  }
};

int text_box_width(size_t chars) { return static_cast<int>(chars) * m.char_width + 2 * m.box_padding; }

TEST(DiagramLayout, TextBoxes) {
  Laid t("X -> () = \"abc\";");
  EXPECT_EQ(t.box.kind, BoxKind::Text);
  EXPECT_EQ(t.box.text, "\"abc\"");
  EXPECT_EQ(t.box.width, text_box_width(5));
  EXPECT_EQ(t.box.height, m.box_height);
  EXPECT_EQ(t.box.entry, m.box_height / 2);
  EXPECT_EQ(t.box.exit, t.box.entry);
  // Width goes by characters, not bytes.
  Laid e("X -> () = \"\xC3\xA9\";");
  EXPECT_EQ(e.box.width, text_box_width(3));
}

// Elements side by side, a gap apart, their tracks on one line: a box with a
// bypass above sits lower, so that its track meets the others'.
TEST(DiagramLayout, SequenceAlignsTracks) {
  Laid s("X -> () = 'a', lor_vex::opt('b'), 'c';");
  ASSERT_EQ(s.box.kind, BoxKind::Sequence);
  ASSERT_EQ(s.box.children.size(), 3u);
  const Box &a = s.box.children[0], &opt = s.box.children[1], &c = s.box.children[2];
  EXPECT_EQ(opt.kind, BoxKind::Optional);
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(opt.x, a.width + m.gap);
  EXPECT_EQ(c.x, opt.x + opt.width + m.gap);
  EXPECT_EQ(s.box.width, c.x + c.width);
  for (const Box& b : s.box.children) EXPECT_EQ(b.y + b.entry, s.box.entry);
  EXPECT_EQ(opt.y, 0);
  EXPECT_EQ(a.y, opt.entry - a.entry);
  EXPECT_EQ(s.box.height, opt.height);
}

// Branches one under the other, indented for the arcs that split and join
// them; the track runs through the first.
TEST(DiagramLayout, ChoiceStacksBranches) {
  Laid c("X -> () = 'a' : \"long\" : 'c';");
  ASSERT_EQ(c.box.kind, BoxKind::Choice);
  ASSERT_EQ(c.box.children.size(), 3u);
  int y = 0;
  for (const Box& b : c.box.children) {
    EXPECT_EQ(b.x, 2 * r);
    EXPECT_EQ(b.y, y);
    y += b.height + m.branch_gap;
  }
  EXPECT_EQ(c.box.width, text_box_width(6) + 4 * r);
  EXPECT_EQ(c.box.height, y - m.branch_gap);
  EXPECT_EQ(c.box.entry, c.box.children[0].entry);
}

// opt: the bypass runs along the top, the element on the track below it.
TEST(DiagramLayout, OptionalHasBypassAbove) {
  Laid o("X -> () = lor_vex::opt('a');");
  ASSERT_EQ(o.box.kind, BoxKind::Optional);
  const Box& a = o.box.children[0];
  EXPECT_EQ(a.x, 2 * r);
  EXPECT_EQ(a.y, m.branch_gap);
  EXPECT_EQ(o.box.width, a.width + 4 * r);
  EXPECT_EQ(o.box.entry, a.y + a.entry);
  EXPECT_GE(o.box.entry, 2 * r);
}

// Loops: the return track under the element, through the separator of a
// sep_by, over the count of a repeat; many0 is a loop with a bypass.
TEST(DiagramLayout, Loops) {
  Laid plain("X -> Vec<char> = lor_vex::many1('a');");
  ASSERT_EQ(plain.box.kind, BoxKind::Loop);
  const Box& body = plain.box.children[0];
  EXPECT_EQ(body.x, 2 * r);
  EXPECT_EQ(plain.box.rows.front(), body.height + m.branch_gap / 2);
  EXPECT_GE(plain.box.rows.front() - plain.box.entry, 2 * r);

  Laid sep("X -> Vec<char> = lor_vex::sep_by1('a', \"long separator\");");
  ASSERT_EQ(sep.box.children.size(), 2u);
  const Box &item = sep.box.children[0], &s = sep.box.children[1];
  EXPECT_EQ(s.width, text_box_width(16));
  // The separator is wider than the item: the loop is as wide as it and the
  // stretches of return track either side, where the arrow goes.
  EXPECT_GT(sep.box.width, s.width + 4 * r);
  EXPECT_EQ(sep.box.width - 4 * r - s.width, 2 * (s.x - 2 * r));
  EXPECT_GE(s.y, item.y + item.height);
  EXPECT_EQ(sep.box.rows.front(), s.y + s.entry);
  EXPECT_EQ(sep.box.height, s.y + s.height);

  Laid count("X -> Vec<char> = lor_vex::repeat('a', 2..=3);");
  EXPECT_EQ(count.box.text, "repeat 2..=3");
  EXPECT_EQ(count.box.height, count.box.rows.front() + m.label_height);
  EXPECT_GE(count.box.width, text_width("repeat 2..=3", m.label_width) + 4 * r);

  Laid many0("X -> Vec<char> = lor_vex::many0('a');");
  ASSERT_EQ(many0.box.kind, BoxKind::Optional);
  EXPECT_EQ(many0.box.children[0].kind, BoxKind::Loop);
}

// Frames put their label above what they hold; a lookahead says so.
TEST(DiagramLayout, FramesAndTables) {
  Laid q("X -> () = lor_vex::quiet('a');");
  ASSERT_EQ(q.box.kind, BoxKind::Frame);
  EXPECT_EQ(q.box.text, "quiet");
  const Box& a = q.box.children[0];
  EXPECT_EQ(a.x, m.frame_padding);
  EXPECT_EQ(a.y, m.label_height + m.frame_padding / 2);
  EXPECT_EQ(q.box.entry, a.y + a.entry);
  EXPECT_EQ(q.box.width, a.width + 2 * m.frame_padding);

  Laid n("X -> () = lor_vex::not('a');");
  EXPECT_EQ(n.box.text, "not \xC2\xB7 lookahead");
  // The label is wider than the element: the frame is as wide as the label.
  EXPECT_EQ(n.box.width, text_width(n.box.text, m.label_width) + 2 * m.frame_padding);

  Laid p("X -> i64 = lor_vex::precedence('1', (lor_vex::left('+', add), lor_vex::prefix(\"neg\", neg)));");
  ASSERT_EQ(p.box.kind, BoxKind::Precedence);
  ASSERT_EQ(p.box.children.size(), 3u);
  ASSERT_EQ(p.box.rows.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const Box& cell = p.box.children[i];
    EXPECT_EQ(cell.x, p.box.column);
    EXPECT_EQ(p.box.rows[i], cell.y + cell.entry);
    if (i > 0) {
      EXPECT_GE(cell.y, p.box.children[i - 1].y + p.box.children[i - 1].height);
    }
  }
  EXPECT_EQ(p.box.entry, p.box.rows[0]);
  EXPECT_GE(p.box.column, text_width("2 prefix", m.label_width));
}

// A rule's sequence wider than the page wraps into rows, each entered from
// the left; nested sequences do not wrap.
TEST(DiagramLayout, LongSequencesWrap) {
  std::string rule = "X -> () = ";
  for (int i = 0; i < 40; ++i) rule += (i > 0 ? ", _ \"word" : "_ \"word") + std::to_string(i) + "\"";
  Laid wrapped(rule + ";", Wrap::Yes);
  const Box& seq = wrapped.box;
  ASSERT_EQ(seq.kind, BoxKind::Sequence);
  ASSERT_GT(seq.children.size(), 2u);
  size_t items = 0;
  int y = 0;
  for (const Box& row : seq.children) {
    EXPECT_EQ(row.kind, BoxKind::Row);
    EXPECT_EQ(row.x, 2 * r);
    EXPECT_EQ(row.y, y);
    EXPECT_LE(row.width, m.max_width - 4 * r);
    y += row.height + m.row_gap;
    items += row.children.size();
  }
  EXPECT_EQ(items, 40u);
  EXPECT_LE(seq.width, m.max_width);
  EXPECT_EQ(seq.entry, seq.children.front().entry);
  EXPECT_EQ(seq.exit, seq.children.back().y + seq.children.back().entry);

  Laid unwrapped(rule + ";", Wrap::No);
  EXPECT_EQ(unwrapped.box.children.size(), 40u);
  EXPECT_GT(unwrapped.box.width, m.max_width);

  // A tuple that is the whole alternative wraps inside its wrapper or bypass,
  // whose track then leaves from the last row; one beside other elements
  // does not.
  std::string tuple = "(";
  for (int i = 0; i < 40; ++i) tuple += (i > 0 ? ", \"word" : "\"word") + std::to_string(i) + "\"";
  tuple += ")";
  for (const char* around : {"lor_vex::recognize", "lor_vex::opt", "lor_vex::quiet(lor_vex::opt"}) {
    const std::string close = std::string(around).find('(') != std::string::npos ? "))" : ")";
    Laid whole("X -> () = " + std::string(around) + "(" + tuple + close + ";", Wrap::Yes);
    const Box* inner = &whole.box;
    int exit = whole.box.exit, entry = whole.box.entry;
    while (inner->kind != BoxKind::Sequence) {
      const Box& c = inner->children.front();
      EXPECT_EQ(entry, c.y + c.entry) << around;
      EXPECT_EQ(exit, c.y + c.exit) << around;
      entry = c.entry;
      exit = c.exit;
      inner = &c;
    }
    EXPECT_EQ(inner->children.front().kind, BoxKind::Row) << around;
    EXPECT_GT(whole.box.exit, whole.box.entry) << around;
    EXPECT_LE(whole.box.width, m.max_width) << around;
  }
  // Beside other elements, on a row of its own, it wraps too.
  Laid beside("X -> () = 'a', lor_vex::recognize(" + tuple + "), 'b';", Wrap::Yes);
  ASSERT_EQ(beside.box.children.size(), 3u);
  const Box& own = beside.box.children[1];
  ASSERT_EQ(own.children.size(), 1u);
  const Box& frame = own.children.front();
  ASSERT_EQ(frame.kind, BoxKind::Frame);
  EXPECT_GT(frame.exit, frame.entry);
  EXPECT_EQ(own.exit, frame.y + frame.exit);
  EXPECT_LE(beside.box.width, m.max_width);
}

// A long sequence inside a loop wraps too: the loop leaves from the body's
// last row, and its return track (through the separator, over the count) runs
// under the whole body back to where the body is entered.
TEST(DiagramLayout, LongSequencesWrapInsideLoops) {
  std::string tuple = "(";
  for (int i = 0; i < 40; ++i) tuple += (i > 0 ? ", \"word" : "\"word") + std::to_string(i) + "\"";
  tuple += ")";
  struct Case {
    std::string element;
    bool bypass;     // drawn inside an opt's bypass
    bool separator;  // with a separator on the return track
  } cases[] = {
      {"lor_vex::many1(" + tuple + ")", false, false},
      {"lor_vex::many0(" + tuple + ")", true, false},
      {"lor_vex::sep_by1(" + tuple + ", \",\")", false, true},
      {"lor_vex::sep_by(" + tuple + ", \",\")", true, true},
      {"lor_vex::repeat(" + tuple + ", 2..=3)", false, false},
      {"lor_vex::quiet(lor_vex::many1(" + tuple + "))", false, false},
  };
  for (const Case& c : cases) {
    Laid laid("X -> () = " + c.element + ";", Wrap::Yes);
    const Box* loop = &laid.box;
    while (loop->kind != BoxKind::Loop) {
      ASSERT_FALSE(loop->children.empty()) << c.element;
      loop = &loop->children.front();
    }
    EXPECT_EQ(laid.box.kind, c.bypass            ? BoxKind::Optional
                             : loop == &laid.box ? BoxKind::Loop
                                                 : BoxKind::Frame)
        << c.element;
    ASSERT_EQ(loop->children.size(), c.separator ? 2u : 1u) << c.element;
    const Box& body = loop->children[0];
    ASSERT_EQ(body.kind, BoxKind::Sequence) << c.element;
    ASSERT_GT(body.children.size(), 1u) << c.element;
    EXPECT_EQ(body.children.front().kind, BoxKind::Row) << c.element;
    EXPECT_EQ(body.x, 2 * r) << c.element;
    EXPECT_EQ(loop->entry, body.y + body.entry) << c.element;
    EXPECT_EQ(loop->exit, body.y + body.exit) << c.element;
    EXPECT_GT(loop->exit, loop->entry) << c.element;
    const int back = loop->rows.front();
    EXPECT_GE(back, body.y + body.height) << c.element;
    EXPECT_GE(back - loop->exit, 2 * r) << c.element;
    EXPECT_LE(back, loop->height) << c.element;
    if (c.separator) {
      const Box& sep = loop->children[1];
      EXPECT_GE(sep.y, body.y + body.height) << c.element;
      EXPECT_EQ(back, sep.y + sep.entry) << c.element;
    }
    EXPECT_GT(laid.box.exit, laid.box.entry) << c.element;
    EXPECT_LE(laid.box.width, m.max_width) << c.element;
  }
  // A short body stays on one row, the return track under it.
  Laid short_loop("X -> () = lor_vex::many1(('a', 'b'));", Wrap::Yes);
  ASSERT_EQ(short_loop.box.kind, BoxKind::Loop);
  EXPECT_EQ(short_loop.box.exit, short_loop.box.entry);
  EXPECT_EQ(short_loop.box.children[0].children.size(), 2u);
}

// The rule: start mark, body, mapping label, end mark on the track; after a
// wrapped body, the mapping and the end follow on its last row.
TEST(DiagramLayout, RuleMarksAndMapping) {
  GrammarDiagram d = diagram_of("X -> u8 from(|c| c as u8) = 'a';\nY -> () = 'b';");
  Box x = layout_rule(d.rules[0], m);
  ASSERT_EQ(x.children.size(), 4u);
  EXPECT_EQ(x.children[0].kind, BoxKind::Start);
  EXPECT_EQ(x.children[1].kind, BoxKind::Text);
  EXPECT_EQ(x.children[2].kind, BoxKind::Mapping);
  EXPECT_EQ(x.children[2].text, "from(|c| c as u8)");
  EXPECT_EQ(x.children[3].kind, BoxKind::End);
  for (const Box& b : x.children) EXPECT_EQ(b.y + b.entry, x.entry) << static_cast<int>(b.kind);
  for (size_t i = 0; i + 1 < x.children.size(); ++i) {
    EXPECT_LT(x.children[i].x + x.children[i].width, x.children[i + 1].x);
  }
  Box y = layout_rule(d.rules[1], m);
  EXPECT_EQ(y.children.size(), 3u);

  std::string rule = "Z -> () from(f) = ";
  for (int i = 0; i < 40; ++i) rule += (i > 0 ? ", \"word" : "\"word") + std::to_string(i) + "\"";
  GrammarDiagram w = diagram_of(rule + ";");
  Box z = layout_rule(w.rules[0], m);
  const Box& body = z.children[1];
  ASSERT_EQ(body.children.front().kind, BoxKind::Row);
  EXPECT_EQ(z.children[0].y + z.children[0].entry, body.y + body.entry);
  EXPECT_EQ(z.children[2].y + z.children[2].entry, body.y + body.exit);
  EXPECT_GT(body.exit, body.entry);
}

// Every box of every example grammar lies inside its parent, and every track
// that changes height between a box and its neighbour does so by two arcs'
// worth at least.
void check_box(const Box& b, const std::string& where) {
  EXPECT_GE(b.width, 0) << where;
  EXPECT_GE(b.entry, 0) << where;
  EXPECT_LE(b.entry, b.height) << where;
  EXPECT_LE(b.exit, b.height) << where;
  for (const Box& c : b.children) {
    EXPECT_GE(c.x, 0) << where;
    EXPECT_GE(c.y, 0) << where;
    EXPECT_LE(c.x + c.width, b.width) << where;
    EXPECT_LE(c.y + c.height, b.height) << where;
    if (b.kind == BoxKind::Choice) {
      const int dy = std::abs(c.y + c.entry - b.entry);
      EXPECT_TRUE(dy == 0 || dy >= 2 * r) << where;
    }
    check_box(c, where);
  }
}

TEST(DiagramLayout, ExampleGrammarsFitTheirBoxes) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(LORVEX_SOURCE_DIR) / "runtime" / "examples";
  size_t rules = 0;
  for (const fs::path& file : {dir / "common" / "json_runs_grammar.rs", dir / "common" / "json_grammar.rs",
                               dir / "calc.rs", dir / "ini.rs", dir / "csv.rs", dir / "lang.rs"}) {
    const source::Lexed lexed = host::lex_for_test(read_file(file));
    for (const Invocation& inv : find_invocations(lexed.tokens)) {
      if (inv.kind != MacroKind::Define) continue;
      const std::optional<GrammarDiagram> d = read_diagram(inv, lexed.map, 0);
      ASSERT_TRUE(d) << file;
      for (const RuleDiagram& rule : d->rules) {
        check_box(layout_rule(rule, m), file.filename().string() + " " + rule.name);
        ++rules;
      }
    }
  }
  EXPECT_GT(rules, 60u);
}

}  // namespace
}  // namespace lv::expand::diagram
