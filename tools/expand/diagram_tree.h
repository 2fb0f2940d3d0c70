// What a railroad diagram of a grammar shows, read off the grammar model: per
// rule its heading (name, output type, doc comment, mapping) and a tree of
// nodes for its body. The alternatives are a choice of sequences; each element
// expression is read for what the runtime's combinators make of it (`opt` a
// bypass, `many0` a loop with a bypass, `precedence` a table, ...). What is no
// known shape becomes an opaque node holding its source text, so nothing the
// grammar says is left out. Nothing here knows sizes or SVG: see
// diagram_layout.h and diagram_svg.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "grammar/model.h"
#include "host/tokens.h"

namespace lv::expand::diagram {

enum class NodeKind {
  Skip,        // nothing: the track alone
  Sequence,    // children one after the other
  Choice,      // children as branches, the first on the main track
  Optional,    // children[0] with a bypass
  Loop,        // children[0] repeated; children[1], when present, between repeats
  Lookahead,   // children[0] tested without consuming (`not`, `peek`); text: the label
  Wrapper,     // children[0] inside a labelled frame (`recognize`, `quiet`, ...); text: the label
  Terminal,    // a literal, char, range, `nocase`, `Eof`; text: as written
  RuleRef,     // another rule of the grammar; text: as written, target: its anchor
  Opaque,      // any other expression; text: its source, shortened
  Precedence,  // children[0] the atom, then one operator per level (levels)
};

struct Node {
  NodeKind kind = NodeKind::Skip;
  // What the node shows (see NodeKind); a Loop's count label (`repeat`).
  std::string text;
  // The whole source text where `text` is shortened or stands for it (a
  // described expression's source); for a RuleRef, also the rule's output
  // type (`Value -> Json`). Shown as the node's tooltip.
  std::string title;
  // RuleRef: the anchor of the rule's diagram.
  std::string target;
  // The element's output is dropped (`_`): drawn dimmed.
  bool silent = false;
  std::vector<Node> children;
  // Precedence: the associativity of each level (`left`, `right`, `prefix`,
  // `postfix`), in the order written; children[i + 1] is level i's operator.
  std::vector<std::string> levels;
};

struct RuleDiagram {
  std::string name;       // as written, `r#` included
  std::string anchor;     // the id of its diagram in the page
  std::string signature;  // generics and fields as written (`<T>`, `{ width: usize }`), or empty
  std::string output;     // the declared output type
  std::string mapping;    // `from(f)` or `try_from(f)`, shortened, or empty
  std::string doc;        // the doc comment's text, lines joined by '\n'
  bool is_public = false;
  Node body;
};

struct GrammarDiagram {
  std::string name;
  std::string anchor;
  std::string input;  // the input type
  std::string doc;
  std::vector<RuleDiagram> rules;
};

// The longest text a node shows; longer source is shortened with "…".
inline constexpr size_t kMaxText = 40;

// The diagram of `g`, parsed from `input`. `index` numbers the grammar in its
// file (from 0), so that the anchors of two grammars of one file differ even
// when their names do not.
GrammarDiagram read_grammar(const host::TokenBuffer& input, const grammar::Grammar& g, size_t index);

// `text` as one line of at most `max` characters (counted in code points):
// runs of white space become one space, and the middle of longer text gives way
// to "…".
std::string shorten(std::string_view text, size_t max = kMaxText);

// The text of the `#[doc = "..."]` attributes among `attrs`, one line each,
// with the one space after `///` removed.
std::string doc_text(const host::TokenBuffer& buf, const std::vector<syntax::Attribute>& attrs);

}  // namespace lv::expand::diagram
