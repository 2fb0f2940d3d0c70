// SVG of a laid-out rule diagram (diagram_layout.h): boxes as rects with their
// text, tracks as paths of lines and arcs, rule references as links to the
// referenced rule's anchor. Appearance is left to the page's style sheet
// through class names:
//   track      every path of track (a loop's return track also `back`)
//   terminal   a literal, char, range, `nocase`, `Eof`
//   rule-ref   a reference to another rule (inside an `<a href="#anchor">`)
//   opaque     any other expression
//   frame      a wrapper's frame; also `lookahead` for `not` and `peek`
//   prec       the table of a precedence
//   label      small text: frame labels, loop counts, table rows
//   mapping    the rule's mapping label
//   silent     a group around an element whose output is dropped
// Every text is escaped; nothing is fetched, nothing runs.
#pragma once

#include <string>

#include "diagram_layout.h"

namespace lv::expand::diagram {

// Appends `<svg ...>...</svg>` for `rule`, laid out by layout_rule, to `out`.
// `title` is the SVG's accessible name. `m` must be the metrics it was laid
// out with.
void render_svg(std::string& out, const Box& rule, std::string_view title, const Metrics& m = Metrics{});

// `text` with `&`, `<`, `>`, `"` and `'` escaped, appended to `out`; control
// characters but tab and line breaks become U+FFFD.
void append_escaped(std::string& out, std::string_view text);

}  // namespace lv::expand::diagram
