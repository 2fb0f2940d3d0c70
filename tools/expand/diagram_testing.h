// For the diagram tests: the diagram of a grammar written as text, and a
// compact text of a node tree to compare with.
#pragma once

#include <string>
#include <string_view>

#include "diagram_tree.h"

namespace lv::expand::diagram {

// The diagram of `grammar G<str> { rules }`, or of `rules` as they stand when
// they hold a grammar's header (`grammar` before the first `{`). Fails the
// test and returns an empty diagram when they do not parse.
GrammarDiagram diagram_of(std::string_view rules, size_t index = 0);

// A node tree as text: `T[..]` terminal, `R[..->anchor]` rule reference,
// `O[..]` opaque, `seq(a, b)`, `choice(a | b)`, `opt(a)`, `loop(a)`,
// `loop(a; sep)`, `loop[count](a)`, `not(a)`, `quiet(a)` (a wrapper by its
// label), `prec(atom; left op, ...)`, `skip`; a leading `_` marks a silent node.
std::string shape(const Node& n);

}  // namespace lv::expand::diagram
