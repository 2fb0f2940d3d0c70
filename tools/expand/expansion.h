// Runs one invocation's macro as the compiler would and says what came of it:
// the expansion, or the messages the compiler would print, each at a position
// of the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codegen/traced_body.h"
#include "extract.h"
#include "host/outcome.h"
#include "host/spans.h"
#include "source/lexer.h"

namespace lv::expand {

struct Message {
  enum class Level { Error, Note };
  Level level = Level::Error;
  source::SourcePos pos;
  std::string text;
};

struct Expansion {
  // Tokens: the macro expanded, into `tokens`. Every other kind (the input
  // could not be read, a diagnostic, a panic): `messages` says why, in the
  // order the compiler reports it, and `tokens` is empty.
  host::Outcome::Kind kind = host::Outcome::Kind::Tokens;
  host::TokenBuffer tokens;
  std::vector<Message> messages;
  bool ok() const { return kind == host::Outcome::Kind::Tokens; }
};

// The macro's outcome on the invocation's input; `spans` gets its derived spans.
// With `tracing` on, `define!` expands as with lor-vex's feature `trace`.
host::Outcome run_invocation(const Invocation& inv, host::SpanTable& spans,
                             codegen::Tracing tracing = codegen::Tracing::Off);

// What `o`, an outcome of `inv`, comes to; `spans` is the table it was run with
// and `map` the file's source map.
Expansion resolve(const Invocation& inv, const source::SourceMap& map, const host::SpanTable& spans,
                  const host::Outcome& o);

// run_invocation, then resolve.
Expansion expand_invocation(const Invocation& inv, const source::SourceMap& map);

// Where span `s` points in the file: a join where its first span does, a
// located span where its location does, and the call site (or any span the file
// does not hold) at `site`, the invocation's own position.
source::SourcePos position(const source::SourceMap& map, const host::SpanTable& spans, host::SpanId s,
                           host::SpanId site);

// `FILE:LINE:COL: error: text` (or `note:`), as the compiler's short form.
std::string format_message(std::string_view file, const Message& m);

// `define!` or `derive(NamedRule)`.
std::string_view macro_name(MacroKind kind);

}  // namespace lv::expand
