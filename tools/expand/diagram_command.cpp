/*
 * Collects the diagrams of a file's grammars in one loop and writes to `out` only after it, so an
 * error in a late grammar leaves no partial page. Each `Define` is expanded first, then parsed by
 * read_diagram. Errors go to `err` as they are met.
 */
#include "diagram_command.h"

#include <optional>
#include <utility>

#include "diagram_page.h"
#include "diagram_tree.h"
#include "expansion.h"
#include "grammar/parser.h"
#include "host/cursor.h"
#include "host/outcome.h"

namespace lv::expand {

std::optional<diagram::GrammarDiagram> read_diagram(const Invocation& inv, const source::SourceMap& map, size_t index) {
  std::optional<diagram::GrammarDiagram> d;
  host::SpanTable spans(map.size());
  host::run_reporting(
      [&](host::TokenWriter&) {
        host::ParseContext ctx;
        host::Cursor c = host::Cursor::whole(inv.input, ctx);
        host::Result<grammar::Grammar> g = grammar::parse_grammar(c, spans);
        // `d` stays empty when parsing fails, which is how the caller learns of it.
        if (g) d = diagram::read_grammar(inv.input, g.value(), index);
      },
      &spans);
  return d;
}

int draw_diagrams(std::string_view file_name, const source::Lexed& file, const std::vector<Invocation>& invocations,
                  std::ostream& out, std::ostream& err) {
  std::vector<diagram::GrammarDiagram> grammars;
  bool failed = false;
  for (const Invocation& inv : invocations) {
    if (inv.kind != MacroKind::Define) continue;
    Expansion e = expand_invocation(inv, file.map);
    if (!e.ok()) {
      for (const Message& m : e.messages) err << format_message(file_name, m) << "\n";
      failed = true;
      continue;
    }
    // After a failure, later grammars are still expanded for their errors, but not read.
    if (failed) continue;
    // The index counts grammars kept so far: define, derive, define gives 0 and 1.
    std::optional<diagram::GrammarDiagram> d = read_diagram(inv, file.map, grammars.size());
    if (!d) {
      source::SourcePos at = position(file.map, host::SpanTable(file.map.size()), inv.site, inv.site);
      err << file_name << ":" << at.line << ":" << at.col << ": error: the grammar could not be read for its diagram\n";
      failed = true;
      continue;
    }
    grammars.push_back(std::move(*d));
  }
  // Tested before emptiness, so a lone failing grammar doesn't produce the empty page.
  if (failed) return 1;
  if (grammars.empty()) {
    out << diagram::render_empty_page(file_name);
    return 1;
  }
  out << diagram::render_page(file_name, grammars);
  return 0;
}

}  // namespace lv::expand
