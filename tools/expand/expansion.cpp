/*
 * Runs an invocation's macro body and turns its outcome into either expanded tokens or messages
 * placed in the file. Running the body adds derived spans to the span table, and resolving walks
 * those spans back to ids the source map holds. Both steps therefore need the same table, which
 * must start at the map's size.
 */
#include "expansion.h"

#include "define.h"
#include "derive/derive_named.h"
#include "host/wire.h"
#include "source/print.h"

namespace lv::expand {

using host::Outcome;
using host::SpanId;
using source::SourcePos;

host::Outcome run_invocation(const Invocation& inv, host::SpanTable& spans, codegen::Tracing tracing) {
  host::MacroBody define = tracing == codegen::Tracing::On ? &lv::define_traced : &lv::define;
  // Tracing selects between the two `define!` bodies only; a derive runs the same body either way.
  host::MacroBody body = inv.kind == MacroKind::Define ? define : &lv::derive::derive_named;
  return host::run_reporting([&](host::TokenWriter& out) { body(inv.input, spans, out); }, &spans);
}

SourcePos position(const source::SourceMap& map, const host::SpanTable& spans, SpanId s, SpanId site) {
  // A derived span can rest on another derived span, so this repeats until none is left. The
  // second condition stops at ids beyond the table's entries, which then fall back to `site`.
  while (spans.is_derived(s) && s.v - spans.input_count() < spans.joins().size()) {
    const host::SpanJoin& d = spans.derived(s);
    s = d.kind == host::Derivation::Join ? d.first : d.last;
  }
  if (s == SpanId::call_site() || s.v >= map.size()) s = site;
  // `site` may itself be an id without a place in the map, so it is checked before indexing.
  if (s.v == 0 || s.v >= map.size()) return SourcePos{};
  return map[s].start;
}

Expansion resolve(const Invocation& inv, const source::SourceMap& map, const host::SpanTable& spans, const Outcome& o) {
  Expansion e;
  e.kind = o.kind;
  auto add = [&](Message::Level level, SpanId span, std::string text) {
    e.messages.push_back(Message{level, position(map, spans, span, inv.site), std::move(text)});
  };
  switch (o.kind) {
    case Outcome::Kind::Tokens:
      e.tokens = source::materialize(o.tokens, inv.input);
      break;
    case Outcome::Kind::ReadErrors:
      for (const host::Error& err : o.read_errors) add(Message::Level::Error, err.start, err.message);
      break;
    case Outcome::Kind::Diagnostics:
      for (const host::Diagnostic& d : o.diagnostics) {
        // Each diagnostic goes in ahead of its own notes, which keeps the notes attached to the
        // right error.
        add(Message::Level::Error, d.span, d.message);
        for (const host::Note& n : d.notes) add(Message::Level::Note, n.span, n.message);
      }
      break;
    case Outcome::Kind::Panic:
      // A panic carries text but no span, so it is placed at the invocation.
      add(Message::Level::Error, inv.site, std::string(macro_name(inv.kind)) + " panicked: " + o.panic);
      break;
  }
  return e;
}

Expansion expand_invocation(const Invocation& inv, const source::SourceMap& map) {
  host::SpanTable spans(map.size());
  Outcome o = run_invocation(inv, spans);
  return resolve(inv, map, spans, o);
}

std::string format_message(std::string_view file, const Message& m) {
  std::string s(file);
  // Piece by piece: g++ 12 at -O3 warns of a false overlap in `":" + ...`.
  s += ':';
  s += std::to_string(m.pos.line);
  s += ':';
  s += std::to_string(m.pos.col);
  s += m.level == Message::Level::Error ? ": error: " : ": note: ";
  s += m.text;
  return s;
}

std::string_view macro_name(MacroKind kind) { return kind == MacroKind::Define ? "define!" : "derive(NamedRule)"; }

}  // namespace lv::expand
