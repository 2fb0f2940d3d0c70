/*
 * Writes the whole HTML page by appending to one string, front to back. render_page opens the
 * document with head, adds the heading and legend, calls grammar_section once per grammar and
 * closes with tail; render_empty_page shares head and tail but draws nothing. For each rule,
 * layout_rule turns the tree into boxes and render_svg appends them as inline SVG. Links depend on
 * anchors: the string written as a section's id is the one its links name. Names, signatures and
 * doc text go through append_escaped, while the fixed markup and the style sheet are appended as
 * they stand.
 */
#include "diagram_page.h"

#include <algorithm>
#include <unordered_map>

#include "diagram_svg.h"

namespace lv::expand::diagram {

namespace {

// Plain colours that print well; a dark scheme for readers who ask for one.
constexpr std::string_view kStyle = R"css(
:root{--fg:#1f2328;--muted:#59636e;--bg:#fff;--line:#d1d9e0;--track:#59636e;
--term-bg:#dafbe1;--term:#1a7f37;--ref-bg:#ddf4ff;--ref:#0969da;--ref-hover:#b6e3ff;
--opaque-bg:#f6f8fa;--opaque:#818b98;--frame:#9a6700;--ahead:#8250df;--map-bg:#fff8c5;--map:#9a6700;--hit:#fff8c5}
@media (prefers-color-scheme:dark){:root{--fg:#e6edf3;--muted:#9198a1;--bg:#0d1117;--line:#3d444d;--track:#9198a1;
--term-bg:#12261e;--term:#3fb950;--ref-bg:#0c2d6b;--ref:#4493f8;--ref-hover:#1f4788;--opaque-bg:#151b23;
--opaque:#656c76;--frame:#d29922;--ahead:#ab7df8;--map-bg:#272115;--map:#d29922;--hit:#272115}}
*{box-sizing:border-box}
body{margin:0;background:var(--bg);color:var(--fg);font:15px/1.5 system-ui,-apple-system,"Segoe UI",Roboto,"Noto Sans",Arial,sans-serif}
main{max-width:1180px;margin:0 auto;padding:20px 28px 60px}
h1{font-size:21px;margin:0 0 4px}
h1 code,h2 code,h3 code{font-weight:normal}
code{font-family:ui-monospace,"DejaVu Sans Mono","Liberation Mono",Menlo,Consolas,monospace;font-size:.92em}
a{color:var(--ref);text-decoration:none}
a:hover{text-decoration:underline}
.legend{display:flex;flex-wrap:wrap;gap:6px 18px;color:var(--muted);font-size:13px;margin:6px 0 14px;padding:0;list-style:none}
.legend span{display:inline-block;width:26px;height:12px;margin-right:6px;vertical-align:-1px;border:1.5px solid}
.legend .terminal{background:var(--term-bg);border-color:var(--term);border-radius:6px}
.legend .rule-ref{background:var(--ref-bg);border-color:var(--ref)}
.legend .opaque{background:var(--opaque-bg);border-color:var(--opaque);border-style:dashed;border-radius:2px}
.legend .frame{border-color:var(--frame);border-radius:4px}
.legend .lookahead{border-color:var(--ahead);border-style:dashed;border-radius:4px}
.legend .silent{background:var(--ref-bg);border-color:var(--ref);opacity:.4}
.grammar{margin-top:26px}
.grammar>h2{font-size:19px;margin:0 0 6px;padding-bottom:6px;border-bottom:1px solid var(--line)}
.kw{color:var(--muted);font-weight:normal}
.doc{margin:2px 0 8px;color:var(--muted);max-width:80ch}
.doc p{margin:0 0 4px}
.index{columns:10em auto;column-gap:18px;margin:8px 0 18px;padding:0;list-style:none;font-size:14px}
.index li{break-inside:avoid}
.index .pub a{font-weight:600}
.rule{margin:0 0 6px;padding:10px 0 4px;border-top:1px solid var(--line)}
.rule:target{background:var(--hit)}
.rule h3{margin:0;font-size:15px;font-weight:600;font-family:ui-monospace,"DejaVu Sans Mono","Liberation Mono",Menlo,Consolas,monospace}
.rule h3 a{color:var(--fg)}
.rule h3 .sig,.rule h3 .out{font-weight:normal}
.rule h3 .arrow{color:var(--muted);font-weight:normal;padding:0 4px;white-space:nowrap}
.rule h3 a.up{color:var(--muted);font-weight:normal;margin-left:10px;visibility:hidden}
.rule:hover h3 a.up,.rule:target h3 a.up{visibility:visible}
.rule h3 .pub{color:var(--muted);font-weight:normal;font-size:12px;margin-right:6px}
.rule .doc{margin:2px 0 0}
.used{color:var(--muted);font-size:13px;margin:0}
.scroll{overflow-x:auto}
svg.diagram{display:block}
svg text{font:13px ui-monospace,"DejaVu Sans Mono","Liberation Mono",Menlo,Consolas,monospace;fill:var(--fg)}
svg text.label,svg text.mapping{font-size:11px;fill:var(--muted)}
svg .track{fill:none;stroke:var(--track);stroke-width:1.5}
svg .arrow{fill:var(--track)}
svg rect.terminal{fill:var(--term-bg);stroke:var(--term);stroke-width:1.5}
svg rect.rule-ref{fill:var(--ref-bg);stroke:var(--ref);stroke-width:1.5}
svg a:hover rect.rule-ref{fill:var(--ref-hover)}
svg text.rule-ref{fill:var(--ref)}
svg rect.opaque{fill:var(--opaque-bg);stroke:var(--opaque);stroke-width:1.2;stroke-dasharray:4 3}
svg text.opaque{font-style:italic}
svg rect.frame{fill:none;stroke:var(--frame);stroke-width:1.2}
svg rect.frame.lookahead{stroke:var(--ahead);stroke-dasharray:5 3}
svg g.lookahead text.label{fill:var(--ahead)}
svg rect.prec{fill:none;stroke:var(--line);stroke-width:1.2}
svg rect.mapping{fill:var(--map-bg);stroke:var(--map);stroke-width:1}
svg .silent{opacity:.42}
.empty{font-size:16px;margin-top:28px}
)css";

// Leaves body and main open, so each caller has to finish with tail. The file name is escaped
// because it may hold characters such as < or &.
void head(std::string& out, std::string_view file) {
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  append_escaped(out, file);
  // The three bytes are an em dash in UTF-8, which the charset declared above makes readable.
  out += " \xE2\x80\x94 railroad diagrams</title>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n<main>\n";
}

// Closes, innermost first, the elements that head left open.
void tail(std::string& out) { out += "</main>\n</body>\n</html>\n"; }

// Doc text as paragraphs (a blank line between them), `code` in backticks.
void doc(std::string& out, std::string_view text) {
  // No text gives no markup at all, so a rule without a doc comment leaves no empty block.
  if (text.empty()) return;
  out += "<div class=\"doc\"><p>";
  // The state carried from character to character: whether a code element is open, and whether a
  // blank line was seen whose paragraph break is still to be written.
  bool code = false, blank_line = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      // In a run of newlines all but the last only set the flag, and the last writes one break.
      // For "a\n\n\nb" the first two set it and the third writes a single paragraph break. A lone
      // newline becomes a space, joining wrapped lines.
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        blank_line = true;
        continue;
      }
      if (blank_line) {
        // A code element may not reach across the end of a paragraph, so an unpaired backtick
        // stops here; the next backtick then opens a new element.
        if (code) out += "</code>";
        code = false;
        out += "</p><p>";
        blank_line = false;
      } else {
        out += ' ';
      }
      continue;
    }
    if (c == '`') {
      out += code ? "</code>" : "<code>";
      code = !code;
      continue;
    }
    // Escaping one byte at a time keeps UTF-8 intact, since append_escaped passes bytes of 0x80
    // and above through unchanged.
    append_escaped(out, std::string_view(&c, 1));
  }
  // Closes the code element of a backtick left unpaired in the last paragraph.
  if (code) out += "</code>";
  out += "</p></div>\n";
}

// Collects the targets depth first, a node before its children, with repeats kept. The pointers
// lead into the tree, so it must stay in place while refs is in use.
void refs_of(const Node& n, std::vector<const std::string*>& refs) {
  if (n.kind == NodeKind::RuleRef) refs.push_back(&n.target);
  for (const Node& c : n.children) refs_of(c, refs);
}

// The swatches are empty spans. Their style rules take the same colour variables as the SVG's, so
// a changed variable shows in the legend and the diagrams alike.
void legend(std::string& out) {
  out +=
      "<ul class=\"legend\">"
      "<li><span class=\"terminal\"></span>literal, char, range, end of input</li>"
      "<li><span class=\"rule-ref\"></span>rule (a link)</li>"
      "<li><span class=\"opaque\"></span>other expression</li>"
      "<li><span class=\"frame\"></span>wrapper, labelled</li>"
      "<li><span class=\"lookahead\"></span>lookahead: consumes nothing</li>"
      "<li><span class=\"silent\"></span>output dropped (<code>_</code>)</li>"
      "</ul>\n";
}

// The grammar's anchor is the section's id and also the target of the up arrow beside each rule's
// heading. References are gathered for all rules before the first one is written, because a rule
// may be used by a later one.
void grammar_section(std::string& out, const GrammarDiagram& g, const Metrics& m) {
  out += "<section class=\"grammar\" id=\"";
  append_escaped(out, g.anchor);
  out += "\">\n<h2><span class=\"kw\">grammar</span> <a href=\"#";
  append_escaped(out, g.anchor);
  out += "\">";
  append_escaped(out, g.name);
  out += "</a><code>&lt;";
  append_escaped(out, g.input);
  out += "&gt;</code></h2>\n";
  doc(out, g.doc);
  if (g.rules.empty()) out += "<p class=\"doc\">No rules.</p>\n";

  // Who refers to whom, for each rule's "used by" line.
  std::unordered_map<std::string_view, size_t> by_anchor;
  // The keys are views into the rules' own anchors, so the rules must not change while the map
  // lives. If an anchor came twice, emplace would keep the first index.
  for (size_t i = 0; i < g.rules.size(); ++i) by_anchor.emplace(g.rules[i].anchor, i);
  std::vector<std::vector<size_t>> used_by(g.rules.size());
  std::vector<const std::string*> refs;
  for (size_t i = 0; i < g.rules.size(); ++i) {
    refs.clear();
    refs_of(g.rules[i].body, refs);
    for (const std::string* target : refs) {
      auto at = by_anchor.find(*target);
      // A target that is not a rule of this grammar gets no "used by" entry.
      if (at == by_anchor.end()) continue;
      std::vector<size_t>& users = used_by[at->second];
      // Looking at the last entry is enough to avoid repeats, because i only grows. If rule 0
      // refers to B, C and B again, the second B finds 0 at the back of its list and adds nothing.
      // A rule that refers to itself is listed as its own user.
      if (users.empty() || users.back() != i) users.push_back(i);
    }
  }

  // An index of a single rule would only point at the section right below it.
  if (g.rules.size() > 1) {
    out += "<ul class=\"index\">";
    for (const RuleDiagram& r : g.rules) {
      out += r.is_public ? "<li class=\"pub\"><a href=\"#" : "<li><a href=\"#";
      append_escaped(out, r.anchor);
      out += "\">";
      append_escaped(out, r.name);
      out += "</a></li>";
    }
    out += "</ul>\n";
  }
  for (size_t i = 0; i < g.rules.size(); ++i) {
    const RuleDiagram& r = g.rules[i];
    // This id is where the rule boxes of the diagrams, the index and the "used by" lines all lead.
    out += "<section class=\"rule\" id=\"";
    append_escaped(out, r.anchor);
    out += "\">\n<h3>";
    if (r.is_public) out += "<span class=\"pub\">pub</span>";
    out += "<a href=\"#";
    append_escaped(out, r.anchor);
    out += "\">";
    append_escaped(out, r.name);
    out += "</a>";
    if (!r.signature.empty()) {
      out += "<span class=\"sig\"> ";
      append_escaped(out, r.signature);
      out += "</span>";
    }
    out += "<span class=\"arrow\">-&gt;</span><span class=\"out\">";
    append_escaped(out, r.output);
    out += "</span><a class=\"up\" href=\"#";
    append_escaped(out, g.anchor);
    out += "\" title=\"to the grammar&#39;s rules\">\xE2\x86\x91</a></h3>\n";
    doc(out, r.doc);
    out += "<div class=\"scroll\">";
    // Layout and drawing must get the same metrics: render_svg bends its tracks by the radius and
    // gaps in m and relies on the boxes having been spaced by them.
    Box box = layout_rule(r, m);
    render_svg(out, box, r.name, m);
    out += "</div>\n";
    // A rule that no rule of the grammar refers to has no such line.
    if (!used_by[i].empty()) {
      out += "<p class=\"used\">used by ";
      for (size_t k = 0; k < used_by[i].size(); ++k) {
        if (k > 0) out += ", ";
        const RuleDiagram& user = g.rules[used_by[i][k]];
        out += "<a href=\"#";
        append_escaped(out, user.anchor);
        out += "\">";
        append_escaped(out, user.name);
        out += "</a>";
      }
      out += "</p>\n";
    }
    out += "</section>\n";
  }
  out += "</section>\n";
}

}  // namespace

std::string render_page(std::string_view file, const std::vector<GrammarDiagram>& grammars, const Metrics& m) {
  std::string out;
  size_t rules = 0;
  // The count serves only to reserve room: 10 rules give 8192 + 30720 = 38912 bytes. A longer page
  // still grows the string as usual.
  for (const GrammarDiagram& g : grammars) rules += g.rules.size();
  // A rule's diagram is some 3 kB of SVG.
  out.reserve(8192 + rules * 3072);
  head(out, file);
  out += "<h1>Railroad diagrams of <code>";
  append_escaped(out, file);
  out += "</code></h1>\n";
  legend(out);
  // The list of grammars borrows the class of the rule index, so anything that counts index lists
  // counts this one too.
  if (grammars.size() > 1) {
    out += "<nav><ul class=\"index\">";
    for (const GrammarDiagram& g : grammars) {
      out += "<li><a href=\"#";
      append_escaped(out, g.anchor);
      out += "\">grammar ";
      append_escaped(out, g.name);
      out += "</a></li>";
    }
    out += "</ul></nav>\n";
  }
  // All grammars share one document, so anchors must differ across the whole page, not just within
  // a grammar.
  for (const GrammarDiagram& g : grammars) grammar_section(out, g, m);
  tail(out);
  return out;
}

// The name is escaped as on a full page. The tests look for the opening words of the message.
std::string render_empty_page(std::string_view file) {
  std::string out;
  head(out, file);
  out += "<h1>Railroad diagrams of <code>";
  append_escaped(out, file);
  out +=
      "</code></h1>\n<p class=\"empty\">This file holds no grammar: no <code>define!</code> invocation was found "
      "in it.</p>\n";
  tail(out);
  return out;
}

}  // namespace lv::expand::diagram
