#include "diagram_svg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagram_testing.h"

namespace lv::expand::diagram {
namespace {

const Metrics m;
const int r = m.radius;

struct Drawn {
  GrammarDiagram d;
  Box box;
  std::string svg;
  explicit Drawn(std::string_view rules) : d(diagram_of(rules)) {
    box = layout_rule(d.rules.back(), m);
    render_svg(svg, box, d.rules.back().name, m);
  }
  bool has(const std::string& s) const { return svg.find(s) != std::string::npos; }
};

// A box and where it is on the canvas.
struct Placed {
  const Box* box;
  int x, y;
};
void collect(const Box& b, int ox, int oy, std::vector<Placed>& out) {
  out.push_back(Placed{&b, ox + b.x, oy + b.y});
  for (const Box& c : b.children) collect(c, ox + b.x, oy + b.y, out);
}
std::vector<Placed> placed(const Box& root) {
  std::vector<Placed> all;
  collect(root, 0, 0, all);
  return all;
}

std::string rect(const char* cls, const Placed& p, int rx) {
  std::string s = "<rect class=\"" + std::string(cls) + "\" x=\"" + std::to_string(p.x) + "\" y=\"" +
                  std::to_string(p.y) + "\" width=\"" + std::to_string(p.box->width) + "\" height=\"" +
                  std::to_string(p.box->height) + "\"";
  if (rx > 0) s += " rx=\"" + std::to_string(rx) + "\"";
  return s + "/>";
}

// Boxes are drawn where the layout put them, in the class of what they show,
// with their text escaped; a rule reference is a link to the rule's anchor.
TEST(DiagramSvg, BoxesAndLinks) {
  Drawn s("Other -> () = 'o';\nX -> () = '<', Other, _ lor_vex::pred(|c: char| c == '&');");
  EXPECT_TRUE(s.svg.starts_with("<svg class=\"diagram\" role=\"img\" width=\"" + std::to_string(s.box.width) +
                                "\" height=\"" + std::to_string(s.box.height) + "\" viewBox=\"0 0 " +
                                std::to_string(s.box.width) + " " + std::to_string(s.box.height) +
                                "\"><title>X</title>"))
      << s.svg;
  EXPECT_TRUE(s.svg.ends_with("</svg>"));
  int texts = 0;
  const Placed* opaque = nullptr;
  const std::vector<Placed> all = placed(s.box);
  for (const Placed& p : all) {
    if (p.box->kind != BoxKind::Text) continue;
    ++texts;
    switch (p.box->node->kind) {
      case NodeKind::Terminal:
        EXPECT_TRUE(s.has(rect("terminal", p, m.box_height / 2))) << s.svg;
        break;
      case NodeKind::RuleRef:
        EXPECT_TRUE(s.has("<a href=\"#g0-G.Other\"><title>Other -&gt; ()</title>" + rect("rule-ref", p, 0))) << s.svg;
        break;
      default:
        opaque = &p;
    }
  }
  EXPECT_EQ(texts, 3);
  EXPECT_TRUE(s.has(">&#39;&lt;&#39;</text>")) << s.svg;
  EXPECT_TRUE(s.has(">Other</text></a>")) << s.svg;
  EXPECT_TRUE(s.has("c == &#39;&amp;&#39;)</text>")) << s.svg;
  // The silent element is in a group of its own.
  ASSERT_NE(opaque, nullptr);
  EXPECT_TRUE(s.has("<g class=\"silent\"><g>" + rect("opaque", *opaque, 3))) << s.svg;
  EXPECT_EQ(s.svg.find("<script"), std::string::npos);
}

// The track: straight between a sequence's elements; a choice splits from and
// joins the main track with two arcs per branch; an optional's bypass runs
// above; a loop's return track is drawn apart, with its arrow.
TEST(DiagramSvg, Tracks) {
  Drawn seq("X -> (char, char) = 'a', 'b';");
  const std::vector<Placed> p = placed(seq.box);
  // Rule, Start, Sequence, 'a', 'b', End.
  ASSERT_EQ(p.size(), 6u);
  const Placed &a = p[3], &b = p[4];
  const int t = a.y + a.box->entry;
  EXPECT_TRUE(seq.has("<path class=\"track\" d=\"M" + std::to_string(a.x + a.box->width) + " " + std::to_string(t) +
                      "H" + std::to_string(b.x) + "\"/>"))
      << seq.svg;

  Drawn choice("X -> char = 'a' : 'b';");
  const std::vector<Placed> q = placed(choice.box);
  const Placed& c = q[2];
  ASSERT_EQ(c.box->kind, BoxKind::Choice);
  const Placed& second = q[4];
  const int top = c.y + c.box->entry, low = second.y + second.box->entry;
  // Down to the second branch: right, an arc down, the vertical, an arc right.
  const std::string split = "M" + std::to_string(c.x) + " " + std::to_string(top) + "A" + std::to_string(r) + " " +
                            std::to_string(r) + " 0 0 1 " + std::to_string(c.x + r) + " " + std::to_string(top + r) +
                            "V" + std::to_string(low - r) + "A" + std::to_string(r) + " " + std::to_string(r) +
                            " 0 0 0 " + std::to_string(c.x + 2 * r) + " " + std::to_string(low);
  EXPECT_TRUE(choice.has(split)) << choice.svg;

  Drawn opt("X -> Option<char> = lor_vex::opt('a');");
  const Placed o = placed(opt.box)[2];
  ASSERT_EQ(o.box->kind, BoxKind::Optional);
  // The bypass reaches the top of the box.
  EXPECT_TRUE(opt.has("V" + std::to_string(o.y + r) + "A" + std::to_string(r) + " " + std::to_string(r) + " 0 0 1 " +
                      std::to_string(o.x + 2 * r) + " " + std::to_string(o.y) + "H"))
      << opt.svg;

  Drawn loop("X -> Vec<char> = lor_vex::sep_by1('a', ',');");
  EXPECT_TRUE(loop.has("<path class=\"track back\" d=\"")) << loop.svg;
  EXPECT_TRUE(loop.has("<path class=\"arrow\"")) << loop.svg;
  // The arrow (6 wide) sits on the return track between the arc that climbs
  // back and the separator, clear of both, whether the separator is narrower
  // than the item or as wide or wider.
  for (const char* rules :
       {"X -> Vec<char> = lor_vex::sep_by1(\"long item\", ',');", "X -> Vec<char> = lor_vex::sep_by1('a', ',');",
        "X -> Vec<char> = lor_vex::sep_by1('a', \"long separator\");"}) {
    Drawn d(rules);
    const std::vector<Placed> all = placed(d.box);
    const Placed& l = all[2];
    ASSERT_EQ(l.box->kind, BoxKind::Loop) << rules;
    const Placed& sep = all[4];
    const std::string mark = "<path class=\"arrow\" d=\"M";
    const size_t at = d.svg.find(mark);
    ASSERT_NE(at, std::string::npos) << rules;
    const int left = std::stoi(d.svg.substr(at + mark.size()));
    EXPECT_GE(left, l.x + 2 * r + 3) << rules << "\n" << d.svg;
    EXPECT_LE(left + 6 + 3, sep.x) << rules << "\n" << d.svg;
  }

  // Around a wrapped body: down from the last row's exit on the right, up to
  // the first row's entry on the left.
  std::string tuple = "(";
  for (int i = 0; i < 40; ++i) tuple += (i > 0 ? ", \"word" : "\"word") + std::to_string(i) + "\"";
  Drawn wrapped("X -> () = lor_vex::many1(" + tuple + "));");
  const Placed w = placed(wrapped.box)[2];
  ASSERT_EQ(w.box->kind, BoxKind::Loop);
  const int in = w.y + w.box->entry, out = w.y + w.box->exit, back = w.y + w.box->rows.front();
  const int right = w.x + w.box->width - 2 * r;
  ASSERT_GT(out, in);
  const std::string arc = "A" + std::to_string(r) + " " + std::to_string(r);
  EXPECT_TRUE(wrapped.has("<path class=\"track back\" d=\"M" + std::to_string(right) + " " + std::to_string(out) + arc +
                          " 0 0 1 " + std::to_string(right + r) + " " + std::to_string(out + r) + "V" +
                          std::to_string(back - r)))
      << wrapped.svg;
  EXPECT_TRUE(wrapped.has("V" + std::to_string(in + r) + arc + " 0 0 1 " + std::to_string(w.x + 2 * r) + " " +
                          std::to_string(in) + "\"/>"))
      << wrapped.svg;
  // The track out of the loop leaves at the last row's height.
  EXPECT_TRUE(wrapped.has("H" + std::to_string(w.x + w.box->width) + "\"/>")) << wrapped.svg;
}

// Labels: a frame's, a loop's count, the mapping, the rows of a table.
TEST(DiagramSvg, Labels) {
  Drawn s("X -> Vec<char> from(f) = lor_vex::quiet(lor_vex::repeat('a', 4..=4)), lor_vex::not('b');");
  EXPECT_TRUE(s.has(">quiet</text>")) << s.svg;
  EXPECT_TRUE(s.has(">repeat 4..=4</text>")) << s.svg;
  EXPECT_TRUE(s.has("<g class=\"frame lookahead\"><rect class=\"frame lookahead\"")) << s.svg;
  EXPECT_TRUE(s.has(">not \xC2\xB7 lookahead</text>")) << s.svg;
  EXPECT_TRUE(s.has("<rect class=\"mapping\"")) << s.svg;
  EXPECT_TRUE(s.has(">from(f)</text>")) << s.svg;

  Drawn p(
      "Op -> char = '+';\nX -> i64 = lor_vex::precedence('1', (lor_vex::left(Op, add), lor_vex::postfix('!', f)));");
  EXPECT_TRUE(p.has("<rect class=\"prec\"")) << p.svg;
  for (const char* row : {">atom</text>", ">1 left</text>", ">2 postfix</text>", "<a href=\"#g0-G.Op\">"}) {
    EXPECT_TRUE(p.has(row)) << row << "\n" << p.svg;
  }
}

TEST(DiagramSvg, Escaping) {
  std::string out;
  constexpr char raw[] = "<a href=\"x\">'&'</a>\n\t\x01\0";
  append_escaped(out, std::string_view(raw, sizeof raw - 1));
  EXPECT_EQ(out, "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;\n\t\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace lv::expand::diagram
