/*
 * Runs a macro body over input from a C caller and hands the result back as one heap block of
 * plain pointers and lengths. run_entry decodes the tokens, has run_reporting turn what the body
 * does into an Outcome, and lets fill point the header at the block's own vectors. Those pointers
 * hold until free_output deletes the block through the header's `owner`.
 */
#include "host/wire.h"

#include <new>
#include <string>
#include <vector>

#include "host/panic.h"

namespace lv::host {

namespace {

// Everything one LvOutput points into.
struct Block {
  LvOutput header{};
  Outcome outcome;
  std::vector<SpanJoin> joins;
  std::vector<LvDiagnostic> diagnostics;
  std::vector<std::vector<LvNote>> notes;
};

LvText text_of(const std::string& s) { return LvText{s.data(), s.size()}; }

// Stores raw pointers into `b`, so the outcome and joins must be in place first and the block must
// not move or change afterwards.
void fill(Block& b) {
  LvOutput& h = b.header;
  Outcome& o = b.outcome;
  h.owner = &b;
  h.tokens = o.tokens.tokens().data();
  h.n_tokens = o.tokens.tokens().size();
  h.text = o.tokens.arena().data();
  h.text_len = o.tokens.arena().size();
  h.joins = b.joins.data();
  h.n_joins = b.joins.size();
  switch (o.kind) {
    case Outcome::Kind::Tokens:
    case Outcome::Kind::ReadErrors:
      h.kind = LV_TOKENS;
      break;
    case Outcome::Kind::Diagnostics:
      h.kind = LV_DIAGNOSTICS;
      break;
    case Outcome::Kind::Panic:
      h.kind = LV_PANIC;
      break;
  }
  b.notes.resize(o.diagnostics.size());
  for (size_t i = 0; i < o.diagnostics.size(); ++i) {
    const Diagnostic& d = o.diagnostics[i];
    for (const Note& n : d.notes) b.notes[i].push_back(LvNote{text_of(n.message), n.span.v});
    // The note pointer is taken once this diagnostic's notes are all pushed, since a push may move
    // their storage.
    b.diagnostics.push_back(LvDiagnostic{text_of(d.message), d.span.v, b.notes[i].data(), b.notes[i].size()});
  }
  h.diagnostics = b.diagnostics.data();
  h.n_diagnostics = b.diagnostics.size();
  h.panic = text_of(o.panic);
}

// Returned when not even the output block can be allocated.
LvOutput out_of_memory = {
    LV_PANIC, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, LvText{"lor-vex: out of memory", 22}, nullptr};

}  // namespace

LvOutput* run_entry(const LvInput* in, MacroBody body) noexcept {
  // Owned here until returned; freed by free_output.
  Block* block = nullptr;
  try {
    block = new Block();
  } catch (...) {
    // This static result has a null `owner`, so free_output leaves it alone.
    return &out_of_memory;
  }
  try {
    TokenBuffer input;
    // One span, the call site, so that a SpanTable can be built even when `in` is null or refused.
    uint32_t n_spans = 1;
    // A length without storage behind it is as malformed as a bad token.
    bool decoded = in != nullptr && in->n_tokens <= UINT32_MAX && in->n_spans >= 1 &&
                   (in->tokens != nullptr || in->n_tokens == 0) && (in->text != nullptr || in->text_len == 0) &&
                   input.assign(in->tokens, static_cast<uint32_t>(in->n_tokens),
                                in->text == nullptr ? std::string_view() : std::string_view(in->text, in->text_len));
    if (decoded) n_spans = in->n_spans;
    SpanTable spans(n_spans);
    block->outcome = run_reporting(
        [&](TokenWriter& out) {
          // Thrown inside the callback so that run_reporting makes it a panic result; outside, the
          // catch below would report it as out of memory.
          if (!decoded) throw Panic("lor-vex: the host handed over a malformed token stream");
          body(input, spans, out);
        },
        &spans);
    block->joins = spans.joins();
    fill(*block);
  } catch (...) {
    delete block;
    return &out_of_memory;
  }
  return &block->header;
}

void free_output(LvOutput* out) noexcept {
  if (out == nullptr || out->owner == nullptr) return;
  delete static_cast<Block*>(out->owner);
}

}  // namespace lv::host
