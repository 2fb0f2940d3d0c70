// `lor-vex-expand --diagram FILE.rs`: the railroad diagrams of every `define!`
// in a file, as one HTML page (diagram_page.h). Each grammar is expanded first,
// exactly as the tool expands it otherwise, so that a grammar the macro refuses
// gives the same errors and no page.
#pragma once

#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "diagram_tree.h"
#include "extract.h"
#include "source/lexer.h"

namespace lv::expand {

// Writes the page of the grammars among `invocations` (the file's, in source
// order; derives are passed over) to `out` and returns 0. When a grammar has
// errors, writes them to `err` as `FILE:LINE:COL: error: message`, writes no
// page and returns 1; when there is no grammar, writes a page that says so and
// returns 1. `file_name` is the file as given, `file` what it lexed into.
int draw_diagrams(std::string_view file_name, const source::Lexed& file, const std::vector<Invocation>& invocations,
                  std::ostream& out, std::ostream& err);

// The diagram of the grammar of `inv`, a `define!` of the file whose source map
// is `map`, as the page's grammar number `index`; nothing when it does not
// parse. draw_diagrams calls it for grammars that expanded without error.
std::optional<diagram::GrammarDiagram> read_diagram(const Invocation& inv, const source::SourceMap& map, size_t index);

}  // namespace lv::expand
