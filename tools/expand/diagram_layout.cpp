// Each node's box is laid out from its children's, bottom up, in one pass. The
// spacing keeps every split and join drawable with two arcs: wherever a track
// turns from one height to another, the heights differ by at least twice the
// radius (the constants of Metrics are chosen so that they do).
#include "diagram_layout.h"

#include <algorithm>
#include <utility>

#include "support/utf8.h"

namespace lv::expand::diagram {

namespace {

// A wrapper or a bypass around the whole of an alternative lets what it holds
// wrap; its track then leaves from the last row, as the sequence's does.
Metrics narrower(const Metrics& m, int by) {
  Metrics inner = m;
  inner.max_width = m.max_width - by;
  return inner;
}

Box text_box(const Node& node, const std::string& text, const Metrics& m) {
  Box b;
  b.kind = BoxKind::Text;
  b.node = &node;
  b.text = text;
  b.width = text_width(text, m.char_width) + 2 * m.box_padding;
  b.height = m.box_height;
  b.entry = b.exit = b.height / 2;
  return b;
}

// Children side by side on one track, `gap` apart.
Box row_of(BoxKind kind, const Node* node, std::vector<Box> items, const Metrics& m) {
  Box b;
  b.kind = kind;
  b.node = node;
  int track = 0;
  for (const Box& c : items) track = std::max(track, c.entry);
  int x = 0;
  for (Box& c : items) {
    c.x = x;
    c.y = track - c.entry;
    x += c.width + m.gap;
    b.height = std::max(b.height, c.y + c.height);
  }
  b.width = items.empty() ? 0 : x - m.gap;
  b.entry = track;
  // A row of one element that wraps in turn leaves from its last row.
  b.exit = items.empty() ? track : items.back().y + items.back().exit;
  b.children = std::move(items);
  return b;
}

Box sequence(const Node& node, const Metrics& m, Wrap may_wrap) {
  std::vector<Box> items;
  items.reserve(node.children.size());
  int total = 0;
  for (const Node& c : node.children) {
    items.push_back(layout_node(c, m));
    total += items.back().width + m.gap;
  }
  if (may_wrap == Wrap::No || total - m.gap <= m.max_width) {
    return row_of(BoxKind::Sequence, &node, std::move(items), m);
  }
  // Rows as full as the width allows, each entered from the left after the
  // track has come back from the end of the row above.
  const int r = m.radius, limit = m.max_width - 4 * r;
  Box b;
  b.kind = BoxKind::Sequence;
  b.node = &node;
  std::vector<Box> row;
  int width = 0;
  auto flush = [&] {
    Box rb = row_of(BoxKind::Row, nullptr, std::move(row), m);
    row.clear();
    width = 0;
    rb.x = 2 * r;
    rb.y = b.children.empty() ? 0 : b.height + m.row_gap;
    b.height = rb.y + rb.height;
    b.width = std::max(b.width, rb.x + rb.width + 2 * r);
    b.children.push_back(std::move(rb));
  };
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].width > limit) {
      // Too wide for any row: alone on one, where what it holds may wrap.
      if (!row.empty()) flush();
      row.push_back(layout_node(node.children[i], narrower(m, 4 * r), Wrap::Yes));
      flush();
      continue;
    }
    if (!row.empty() && width + m.gap + items[i].width > limit) flush();
    width += (row.empty() ? 0 : m.gap) + items[i].width;
    row.push_back(std::move(items[i]));
  }
  if (!row.empty()) flush();
  b.entry = b.children.front().y + b.children.front().entry;
  b.exit = b.children.back().y + b.children.back().exit;
  return b;
}

Box choice(const Node& node, const Metrics& m, Wrap may_wrap) {
  Box b;
  b.kind = BoxKind::Choice;
  b.node = &node;
  const int r = m.radius;
  const Metrics inner = narrower(m, 4 * r);
  int widest = 0;
  for (const Node& c : node.children) {
    Box branch = layout_node(c, inner, may_wrap);
    branch.x = 2 * r;
    branch.y = b.children.empty() ? 0 : b.height + m.branch_gap;
    b.height = branch.y + branch.height;
    widest = std::max(widest, branch.width);
    b.children.push_back(std::move(branch));
  }
  b.width = widest + 4 * r;
  b.entry = b.exit = b.children.empty() ? 0 : b.children.front().y + b.children.front().entry;
  return b;
}

Box optional(const Node& node, const Metrics& m, Wrap may_wrap) {
  const int r = m.radius;
  Box child = layout_node(node.children[0], narrower(m, 4 * r), may_wrap);
  Box b;
  b.kind = BoxKind::Optional;
  b.node = &node;
  child.x = 2 * r;
  child.y = std::max(m.branch_gap, 2 * r + 4 - child.entry);
  b.width = child.width + 4 * r;
  b.height = child.y + child.height;
  b.entry = child.y + child.entry;
  b.exit = child.y + child.exit;
  b.children.push_back(std::move(child));
  return b;
}

// The stretch of return track left of a loop's separator that its arrow needs.
constexpr int kArrowRoom = 14;

// A body too wide for a row wraps as other sequences do; the track then comes
// out of its last row, and the return track leaves from there, runs under the
// whole body and climbs back to where the body is entered.
Box loop(const Node& node, const Metrics& m, Wrap may_wrap) {
  const int r = m.radius;
  Box b;
  b.kind = BoxKind::Loop;
  b.node = &node;
  b.text = node.text;
  Box body = layout_node(node.children[0], narrower(m, 4 * r), may_wrap);
  body.x = 2 * r;
  b.entry = body.entry;
  b.exit = body.exit;
  int inner = body.width;
  // The return track: under the body, through the separator when there is one.
  int back = std::max(body.height + m.branch_gap / 2, body.exit + 2 * r);
  b.height = back;
  if (node.children.size() > 1) {
    Box sep = layout_node(node.children[1], m);
    sep.y = std::max(body.height + m.branch_gap, body.exit + 2 * r - sep.entry);
    back = sep.y + sep.entry;
    // Room on either side of the separator for the arrow on the return track.
    inner = std::max(inner, sep.width + 2 * kArrowRoom);
    sep.x = 2 * r + (inner - sep.width) / 2;
    b.height = sep.y + sep.height;
    b.children.push_back(std::move(body));
    b.children.push_back(std::move(sep));
  } else {
    b.children.push_back(std::move(body));
  }
  if (!b.text.empty()) {
    inner = std::max(inner, text_width(b.text, m.label_width) + r);
    b.height = std::max(b.height, back) + m.label_height;
  }
  b.width = inner + 4 * r;
  if (b.children.size() > 1) b.children[1].x = 2 * r + (inner - b.children[1].width) / 2;
  // Where the return track runs, for the renderer: kept in `rows`.
  b.rows.push_back(back);
  return b;
}

Box frame(const Node& node, const Metrics& m, Wrap may_wrap) {
  Box b;
  b.kind = BoxKind::Frame;
  b.node = &node;
  b.text = node.kind == NodeKind::Lookahead ? node.text + " \xC2\xB7 lookahead" : node.text;
  Box child = layout_node(node.children[0], narrower(m, 2 * m.frame_padding), may_wrap);
  child.x = m.frame_padding;
  child.y = m.label_height + m.frame_padding / 2;
  b.width = std::max(child.width, text_width(b.text, m.label_width)) + 2 * m.frame_padding;
  b.height = child.y + child.height + m.frame_padding;
  b.entry = child.y + child.entry;
  b.exit = child.y + child.exit;
  b.children.push_back(std::move(child));
  return b;
}

// The table of a precedence: a title line, then the atom's row and one row per
// level, each a label ("atom", "1 left") and the operand's or operator's box.
Box precedence(const Node& node, const Metrics& m) {
  Box b;
  b.kind = BoxKind::Precedence;
  b.node = &node;
  int labels = text_width("atom", m.label_width);
  for (size_t i = 0; i < node.levels.size(); ++i) {
    labels = std::max(labels, text_width(std::to_string(i + 1) + " " + node.levels[i], m.label_width));
  }
  b.column = m.frame_padding + labels + m.gap;
  int y = m.label_height + m.frame_padding / 2;
  int widest = 0;
  for (const Node& c : node.children) {
    Box cell = layout_node(c, m);
    cell.x = b.column;
    cell.y = y;
    b.rows.push_back(y + cell.entry);
    y += cell.height + m.frame_padding;
    widest = std::max(widest, cell.width);
    b.children.push_back(std::move(cell));
  }
  b.width =
      std::max(b.column + widest, m.frame_padding + text_width(kPrecedenceTitle, m.label_width)) + m.frame_padding;
  b.height = y;
  b.entry = b.exit = b.rows.empty() ? b.height / 2 : b.rows.front();
  return b;
}

}  // namespace

int text_width(const std::string& text, int advance) { return static_cast<int>(support::code_points(text)) * advance; }

Box layout_node(const Node& node, const Metrics& m, Wrap may_wrap) {
  switch (node.kind) {
    case NodeKind::Skip: {
      Box b;
      b.node = &node;
      return b;
    }
    case NodeKind::Sequence:
      return sequence(node, m, may_wrap);
    case NodeKind::Choice:
      return choice(node, m, may_wrap);
    case NodeKind::Optional:
      return optional(node, m, may_wrap);
    case NodeKind::Loop:
      return loop(node, m, may_wrap);
    case NodeKind::Lookahead:
    case NodeKind::Wrapper:
      return frame(node, m, may_wrap);
    case NodeKind::Terminal:
    case NodeKind::RuleRef:
    case NodeKind::Opaque:
      return text_box(node, node.text, m);
    case NodeKind::Precedence:
      return precedence(node, m);
  }
  return Box{};
}

Box layout_rule(const RuleDiagram& rule, const Metrics& m) {
  constexpr int kMargin = 10;
  const int mark = 2 * m.radius;
  Box b;
  b.kind = BoxKind::Rule;
  Box body = layout_node(rule.body, m, Wrap::Yes);
  auto mark_box = [mark](BoxKind kind) {
    Box b;
    b.kind = kind;
    b.width = mark;
    b.height = 2 * mark;
    b.entry = b.exit = mark;
    return b;
  };
  Box start = mark_box(BoxKind::Start);
  Box end = mark_box(BoxKind::End);
  // Start and body meet on the body's entry track; the mapping and the end
  // follow on its exit track.
  const int top = std::max(start.entry - body.entry, 0);
  start.x = kMargin;
  start.y = kMargin + top + body.entry - start.entry;
  body.x = start.x + start.width + m.gap / 2;
  body.y = kMargin + top;
  int x = body.x + body.width + m.gap / 2;
  const int exit = body.y + body.exit;
  std::vector<Box> after;
  if (!rule.mapping.empty()) {
    Box map;
    map.kind = BoxKind::Mapping;
    map.text = rule.mapping;
    map.x = x;
    map.height = 18;
    map.entry = map.exit = 9;
    map.width = text_width(map.text, m.label_width) + 12;
    map.y = exit - map.entry;
    x += map.width + m.gap / 2;
    after.push_back(std::move(map));
  }
  end.x = x;
  end.y = exit - end.entry;
  after.push_back(std::move(end));
  b.height = std::max(start.y + start.height, body.y + body.height);
  for (const Box& a : after) b.height = std::max(b.height, a.y + a.height);
  b.height += kMargin;
  b.width = x + mark + kMargin;
  b.entry = start.y + start.entry;
  b.exit = exit;
  b.children.push_back(std::move(start));
  b.children.push_back(std::move(body));
  for (Box& a : after) b.children.push_back(std::move(a));
  return b;
}

}  // namespace lv::expand::diagram
