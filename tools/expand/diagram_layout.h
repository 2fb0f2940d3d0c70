// The geometry of a railroad diagram: a tree of boxes, each with its size, its
// place inside its parent and the height at which the track enters and leaves
// it, computed once from a rule's node tree (diagram_tree.h). The SVG renderer
// (diagram_svg.h) draws the boxes and the tracks between them from these
// numbers alone; it measures nothing.
//
// Sizes are whole pixels. Text is drawn in a monospaced font, so a text's width
// is its number of characters times the font's advance (Metrics).
#pragma once

#include <string>
#include <vector>

#include "diagram_tree.h"

namespace lv::expand::diagram {

struct Metrics {
  int char_width = 8;     // advance of the box font (13px monospace), rounded up
  int label_width = 7;    // advance of the label font (11px monospace), rounded up
  int box_height = 24;    // a terminal's, a rule reference's, an opaque box's
  int box_padding = 9;    // between a box's text and its sides
  int gap = 14;           // track between two elements of a sequence
  int radius = 8;         // of the arcs where tracks split and join
  int branch_gap = 10;    // between two branches of a choice, above a bypass
  int label_height = 16;  // a frame's label line
  int frame_padding = 6;  // between a frame and what it holds
  int row_gap = 16;       // between two rows of a wrapped sequence
  int max_width = 860;    // a sequence wider than this wraps into rows
};

enum class BoxKind {
  Track,       // a plain stretch of track (a Skip, a loop's empty return)
  Sequence,    // children on one track; or, wrapped, children are Row boxes
  Row,         // one row of a wrapped sequence
  Choice,      // children are the branches
  Optional,    // children[0] with a bypass above
  Loop,        // children[0] on the track, children[1] (when present) on the return track, which
               // leaves from children[0]'s exit and comes back to its entry
  Frame,       // Lookahead and Wrapper: children[0] inside a labelled frame
  Text,        // Terminal, RuleRef, Opaque: a box of text
  Precedence,  // a table: children[0] the atom, then one operator per level
  Mapping,     // the rule's mapping label on the track
  Start,       // the rule's entry mark
  End,         // the rule's exit mark
  Rule,        // the whole diagram: Start, body, Mapping?, End on one track
};

struct Box {
  BoxKind kind = BoxKind::Track;
  // The node the box is drawn for; null for Row, Mapping, Start, End and Rule.
  const Node* node = nullptr;
  // Top-left corner, relative to the parent's.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // Where the track enters on the left and leaves on the right, measured from
  // the box's top. They differ only for a wrapped sequence, which leaves from
  // its last row, and for what holds one.
  int entry = 0;
  int exit = 0;
  // Text, Mapping, Frame and Loop: the text as drawn (a frame's label, a loop's
  // count, a mapping's `from(..)`).
  std::string text;
  std::vector<Box> children;
  // Precedence: the track height of each row, relative to the box (the atom's
  // row first), and the x where the operator column starts. Loop: rows[0] is
  // the height of the return track.
  std::vector<int> rows;
  int column = 0;
};

// The diagram of one rule: its start mark, its body, its mapping label when it
// has one, and its end mark. Kept apart from `rule` (it points into it).
Box layout_rule(const RuleDiagram& rule, const Metrics& m = Metrics{});

// The box of one node; a sequence wraps into rows when `may_wrap` and it is
// wider than m.max_width. `may_wrap` reaches through choices, wrappers,
// bypasses and loops (whose return track then runs under the whole body), and
// into an element of a wrapped sequence too wide for a row of its own, not
// into other elements: a wrapped box leaves from its last row, and only these
// can follow a track that leaves lower than it came in.
enum class Wrap { No, Yes };
Box layout_node(const Node& node, const Metrics& m, Wrap may_wrap = Wrap::No);

// The title of a precedence's table.
inline constexpr const char* kPrecedenceTitle = "precedence, loosest first";

// The width of `text` in the box font (code points times the advance).
int text_width(const std::string& text, int advance);

}  // namespace lv::expand::diagram
