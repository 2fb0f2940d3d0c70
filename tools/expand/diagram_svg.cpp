// One walk over the box tree with the absolute offset of each box. A box
// draws its own frame or text and the track inside it that joins its children
// (lines between a sequence's items, a choice's splits and joins, a loop's
// return track); a child draws itself.
#include "diagram_svg.h"

#include <charconv>

namespace lv::expand::diagram {

namespace {

// Sixteen bytes hold any 32-bit int, the longest being -2147483648 with 11 characters, so the
// error result needs no check. to_chars writes no terminator, hence the append by range.
void append_int(std::string& out, int v) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Appends SVG elements to out in painting order: what is written later covers what came before.
// Coordinates are absolute within the diagram and y grows downward. Both references must outlive
// the object.
struct Svg {
  std::string& out;
  const Metrics& m;

  void num(int v) { append_int(out, v); }
  // ` name="v"`
  void attr(const char* name, int v) {
    out += ' ';
    out += name;
    out += "=\"";
    num(v);
    out += '"';
  }

  // Path commands, appended to `d`.
  struct Path {
    // Capital letters are used for the commands, so all coordinates are absolute. h, v and arc go
    // on from where the pen stands; a path therefore has to begin with move, line or connect.
    Svg& s;
    std::string& d;
    void move(int x, int y) {
      d += 'M';
      append_int(d, x);
      d += ' ';
      append_int(d, y);
    }
    void h(int x) {
      d += 'H';
      append_int(d, x);
    }
    void v(int y) {
      d += 'V';
      append_int(d, y);
    }
    // A quarter circle of the metrics' radius to (x, y).
    void arc(int x, int y, bool clockwise) {
      d += 'A';
      append_int(d, s.m.radius);
      d += ' ';
      append_int(d, s.m.radius);
      // The last flag is the sweep: 1 turns clockwise on screen. The end point must lie one radius
      // away on both axes, or the arc is no quarter circle.
      d += clockwise ? " 0 0 1 " : " 0 0 0 ";
      append_int(d, x);
      d += ' ';
      append_int(d, y);
    }
    // A horizontal line at y from x1 to x2.
    void line(int x1, int y, int x2) {
      // Boxes that touch need no line between them.
      if (x1 == x2) return;
      move(x1, y);
      h(x2);
    }
    // From (x1, y1) right to (x2, y2), turning on the vertical at vx.
    void connect(int x1, int y1, int x2, int y2, int vx) {
      const int r = s.m.radius;
      move(x1, y1);
      // With radius 10, going from (0, 20) to (60, 80) with vx 10 gives an arc to (10, 30), a
      // vertical to 70, an arc to (20, 80) and a line to 60. Unequal heights must be at least two
      // radii apart, or the vertical would run backwards. Equal heights need just a straight line.
      if (y1 != y2) {
        const bool down = y2 > y1;
        if (vx - r != x1) h(vx - r);
        arc(vx, y1 + (down ? r : -r), down);
        v(y2 - (down ? r : -r));
        arc(vx + r, y2, !down);
      }
      h(x2);
    }
  };

  void track(const std::string& d, const char* extra = nullptr) {
    // Kinds that draw no track of their own, such as Text and Mapping, leave d empty and get no
    // path element.
    if (d.empty()) return;
    out += "<path class=\"track";
    if (extra != nullptr) {
      out += ' ';
      out += extra;
    }
    out += "\" d=\"";
    out += d;
    out += "\"/>";
  }

  void rect(const char* cls, int x, int y, int w, int h, int rx) {
    out += "<rect class=\"";
    out += cls;
    out += '"';
    attr("x", x);
    attr("y", y);
    attr("width", w);
    attr("height", h);
    if (rx > 0) attr("rx", rx);
    out += "/>";
  }

  void text(const char* cls, int x, int y, std::string_view s, const char* anchor = nullptr) {
    out += "<text";
    if (cls != nullptr) {
      out += " class=\"";
      out += cls;
      out += '"';
    }
    attr("x", x);
    attr("y", y);
    if (anchor != nullptr) {
      out += " text-anchor=\"";
      out += anchor;
      out += '"';
    }
    out += '>';
    append_escaped(out, s);
    out += "</text>";
  }

  void title(std::string_view s) {
    if (s.empty()) return;
    out += "<title>";
    append_escaped(out, s);
    out += "</title>";
  }

  // The children of `b` joined one after the other on its track.
  void joined(const Box& b, int x, int y, std::string& d) {
    Path p{*this, d};
    // Writing i + 1 < size keeps an empty list out of the loop, where size - 1 would wrap around.
    for (size_t i = 0; i + 1 < b.children.size(); ++i) {
      const Box& a = b.children[i];
      const Box& c = b.children[i + 1];
      // The line is level at the left child's exit, so the layout must place the next child's
      // entry at that same height.
      p.line(x + a.x + a.width, y + a.y + a.exit, x + c.x);
    }
  }

  // A box's position is relative to its parent; the sum of the offsets is handed down to the
  // children. A silent node's group stays open until its children are drawn, so the whole subtree
  // is dimmed.
  void draw(const Box& b, int ox, int oy) {
    const int x = ox + b.x, y = oy + b.y, r = m.radius;
    const bool silent = b.node != nullptr && b.node->silent;
    if (silent) out += "<g class=\"silent\">";
    std::string d;
    Path p{*this, d};
    switch (b.kind) {
      case BoxKind::Track:
        p.line(x, y + b.entry, x + b.width);
        break;
      case BoxKind::Rule:
      case BoxKind::Row:
        joined(b, x, y, d);
        break;
      case BoxKind::Sequence:
        // The first child decides: a sequence whose first child is a Row is taken as wrapped, and
        // all its children are treated as rows.
        if (!b.children.empty() && b.children.front().kind == BoxKind::Row) {
          // Wrapped: into the first row, from the end of each row down and
          // back to the start of the next, out of the last.
          const Box& first = b.children.front();
          p.line(x, y + b.entry, x + first.x);
          for (size_t i = 0; i + 1 < b.children.size(); ++i) {
            const Box& row = b.children[i];
            const Box& next = b.children[i + 1];
            // Say the radius is 10, row_gap is 20, and a row leaves at y 20 with its bottom at 40.
            // Then mid is 50: the track turns down to 30, drops to 40, turns left at 50, runs back
            // and turns down again to 60. It ends at x + 2r, so the next row has to begin there.
            const int end = x + row.x + row.width, from = y + row.y + row.exit;
            const int mid = y + row.y + row.height + m.row_gap / 2, to = y + next.y + next.entry;
            p.move(end, from);
            p.arc(end + r, from + r, true);
            p.v(mid - r);
            p.arc(end, mid, true);
            p.h(x + 2 * r);
            p.arc(x + r, mid + r, false);
            p.v(to - r);
            p.arc(x + 2 * r, to, false);
          }
          const Box& last = b.children.back();
          p.line(x + last.x + last.width, y + b.exit, x + b.width);
        } else {
          joined(b, x, y, d);
        }
        break;
      case BoxKind::Choice:
        for (const Box& c : b.children) {
          // All branches turn on the same two verticals, one radius in from either side, so their
          // tracks overlap into one trunk at the split and one at the join.
          p.connect(x, y + b.entry, x + c.x, y + c.y + c.entry, x + r);
          p.connect(x + c.x + c.width, y + c.y + c.exit, x + b.width, y + b.exit, x + b.width - r);
        }
        break;
      case BoxKind::Optional: {
        const Box& c = b.children.front();
        const int t = y + b.entry, out = y + b.exit;
        p.line(x, t, x + c.x);
        p.line(x + c.x + c.width, out, x + b.width);
        // The bypass climbs to the top edge of the box and runs above the child. With radius 10
        // and entry 30 it goes from 30 to 20, up to 10 and levels off at 0, so entry and exit must
        // lie at least two radii below the top.
        p.move(x, t);
        p.arc(x + r, t - r, false);
        p.v(y + r);
        p.arc(x + 2 * r, y, true);
        p.h(x + b.width - 2 * r);
        p.arc(x + b.width - r, y + r, true);
        p.v(out - r);
        p.arc(x + b.width, out, false);
        break;
      }
      case BoxKind::Loop: {
        // Out of the body at its exit (its last row, when it wraps), under
        // it and back up to its entry.
        const Box& body = b.children.front();
        // For a loop, the first value in rows is the height of the return track, measured from the
        // top of the box.
        const int t = y + b.entry, leave = y + b.exit, back = y + b.rows.front(), right = x + b.width - 2 * r;
        p.line(x, t, x + body.x);
        p.line(x + body.x + body.width, leave, x + b.width);
        std::string ret;
        Path q{*this, ret};
        q.move(right, leave);
        q.arc(right + r, leave + r, true);
        q.v(back - r);
        q.arc(right, back, true);
        // The return track runs right to left, so it reaches the separator at its right edge,
        // breaks off and resumes at its left edge. The separator draws itself later, as a child.
        if (b.children.size() > 1) {
          const Box& sep = b.children[1];
          q.h(x + sep.x + sep.width);
          q.move(x + sep.x, back);
        }
        q.h(x + 2 * r);
        q.arc(x + r, back - r, true);
        q.v(t + r);
        q.arc(x + 2 * r, t, true);
        track(ret, "back");
        // Which way the return track runs.
        const int ax = b.children.size() > 1 ? x + 2 * r + (b.children[1].x - 2 * r) / 2 : x + b.width / 2;
        // The triangle starts at its tip and widens to the right, so it points left, the way the
        // track runs.
        out += "<path class=\"arrow\" d=\"M";
        num(ax - 3);
        out += ' ';
        num(back);
        out += "l6 -4v8z\"/>";
        if (!b.text.empty()) text("label count", x + b.width - 2 * r, back + m.label_height - 3, b.text, "end");
        break;
      }
      case BoxKind::Frame: {
        const Box& c = b.children.front();
        const bool ahead = b.node != nullptr && b.node->kind == NodeKind::Lookahead;
        out += "<g class=\"";
        out += ahead ? "frame lookahead" : "frame";
        out += "\">";
        rect(ahead ? "frame lookahead" : "frame", x, y, b.width, b.height, 6);
        text("label", x + m.frame_padding, y + m.label_height - 4, b.text);
        title(b.node != nullptr ? b.node->title : std::string_view{});
        // The group closes before the child is drawn, so the label colour of a lookahead does not
        // spread to frames nested in it, and the tooltip covers only the frame itself.
        out += "</g>";
        p.line(x, y + b.entry, x + c.x);
        p.line(x + c.x + c.width, y + b.exit, x + b.width);
        break;
      }
      case BoxKind::Precedence: {
        rect("prec", x, y, b.width, b.height, 6);
        text("label", x + m.frame_padding, y + m.label_height - 4, kPrecedenceTitle);
        // Row 0 is the atom and row i belongs to levels[i - 1], so three rows read "atom", "1 "
        // with the first level and "2 " with the second. A box with more than one row must have a
        // node with enough levels.
        for (size_t i = 0; i < b.rows.size(); ++i) {
          std::string label = i == 0 ? "atom" : std::to_string(i) + " " + b.node->levels[i - 1];
          text("label", x + m.frame_padding, y + b.rows[i] + 4, label);
        }
        break;
      }
      case BoxKind::Text: {
        // A text box without a node is drawn as opaque. A RuleRef kind therefore implies a node,
        // which makes reading its target below valid.
        const NodeKind k = b.node != nullptr ? b.node->kind : NodeKind::Opaque;
        const char* cls = k == NodeKind::Terminal ? "terminal" : k == NodeKind::RuleRef ? "rule-ref" : "opaque";
        if (k == NodeKind::RuleRef) {
          out += "<a href=\"#";
          append_escaped(out, b.node->target);
          out += "\">";
        } else {
          out += "<g>";
        }
        title(b.node != nullptr ? b.node->title : std::string_view{});
        // Half the height as corner radius gives a terminal round ends; a radius of 0 leaves the
        // corners square.
        rect(cls, x, y, b.width, b.height, k == NodeKind::Terminal ? b.height / 2 : k == NodeKind::Opaque ? 3 : 0);
        // The y of SVG text is its baseline, not its middle, so the extra 4 brings the text down
        // to look centred.
        text(cls, x + b.width / 2, y + b.height / 2 + 4, b.text, "middle");
        out += k == NodeKind::RuleRef ? "</a>" : "</g>";
        break;
      }
      case BoxKind::Mapping:
        rect("mapping", x, y, b.width, b.height, b.height / 2);
        text("mapping", x + b.width / 2, y + b.height / 2 + 4, b.text, "middle");
        break;
      case BoxKind::Start: {
        const int t = y + b.entry;
        // Two bars 4 apart, each reaching one radius above and below the track, which starts at
        // the second bar. End mirrors this and stops its track at the first bar.
        p.move(x, t - r);
        p.v(t + r);
        p.move(x + 4, t - r);
        p.v(t + r);
        p.line(x + 4, t, x + b.width);
        break;
      }
      case BoxKind::End: {
        const int t = y + b.entry;
        p.line(x, t, x + b.width - 4);
        p.move(x + b.width - 4, t - r);
        p.v(t + r);
        p.move(x + b.width, t - r);
        p.v(t + r);
        break;
      }
    }
    // The track goes out before the children, so their filled boxes cover any line that meets
    // them.
    track(d);
    for (const Box& c : b.children) draw(c, x, y);
    if (silent) out += "</g>";
  }
};

}  // namespace

// Escapes both kinds of quote, so the result fits element text and attribute values alike. Text
// must arrive unescaped: a second pass would turn &lt; into &amp;lt;.
void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        // Control characters other than white space have no place in a
        // document: each shows as the replacement character.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t' && c != '\r') {
          out += "\xEF\xBF\xBD";
        } else {
          // Bytes of multi-byte UTF-8 characters end up here as well. Without the unsigned cast
          // above, a signed char would make them negative and they would be replaced.
          out += c;
        }
    }
  }
}

// The viewBox has the same size as the element, so one unit is one CSS pixel and a wide diagram
// scrolls instead of shrinking. It starts at 0 0, so the outermost box is expected at that origin.
void render_svg(std::string& out, const Box& rule, std::string_view title, const Metrics& m) {
  Svg s{out, m};
  out += "<svg class=\"diagram\" role=\"img\"";
  s.attr("width", rule.width);
  s.attr("height", rule.height);
  out += " viewBox=\"0 0 ";
  s.num(rule.width);
  out += ' ';
  s.num(rule.height);
  out += "\">";
  s.title(title);
  s.draw(rule, 0, 0);
  out += "</svg>";
}

}  // namespace lv::expand::diagram
