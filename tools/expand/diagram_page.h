// The HTML page of a file's railroad diagrams: one self-contained document
// (its style sheet inline, every diagram an inline SVG, no script, nothing
// fetched). Per grammar, in the order given: its name, input type and doc
// comment, an index of its rules, then each rule's diagram headed by its name,
// signature, output type and doc comment, with the rules that refer to it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "diagram_layout.h"
#include "diagram_tree.h"

namespace lv::expand::diagram {

// The page of `grammars`, read from the file named `file`.
std::string render_page(std::string_view file, const std::vector<GrammarDiagram>& grammars,
                        const Metrics& m = Metrics{});

// The page of a file that holds no grammar: it says so.
std::string render_empty_page(std::string_view file);

}  // namespace lv::expand::diagram
