// The C ABI between the Rust boundary and the core. Subtle on purpose: these
// structs are mirrored field for field by `proc/src/host.rs`; change both or
// neither.
//
// Input: the flattened token trees (16-byte tokens, see tokens.h), their text
// arena, and the number of span ids the Rust side holds (call site included).
// Output: one heap block owned by the core until lv_output_free. Derived span
// ids start at the input's span count; the i-th derived span (a join or a
// located span, see spans.h) has id n_spans + i and may name earlier derived ids.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/outcome.h"
#include "host/spans.h"
#include "host/tokens.h"

extern "C" {

struct LvText {
  const char* ptr;
  size_t len;
};

struct LvInput {
  const lv::host::Token* tokens;
  size_t n_tokens;
  const char* text;
  size_t text_len;
  uint32_t n_spans;
};

struct LvNote {
  LvText message;
  uint32_t span;
};

struct LvDiagnostic {
  LvText message;
  uint32_t span;
  const LvNote* notes;
  size_t n_notes;
};

enum LvOutputKind : uint32_t { LV_TOKENS = 0, LV_DIAGNOSTICS = 1, LV_PANIC = 2 };

struct LvOutput {
  uint32_t kind;
  const lv::host::OutToken* tokens;
  size_t n_tokens;
  const char* text;
  size_t text_len;
  const lv::host::SpanJoin* joins;
  size_t n_joins;
  const LvDiagnostic* diagnostics;
  size_t n_diagnostics;
  LvText panic;
  void* owner;
};

}  // extern "C"

namespace lv::host {

// What a macro entry does, given the decoded input.
using MacroBody = void (*)(const TokenBuffer& input, SpanTable& spans, TokenWriter& out);

// Decodes `in`, runs `body` inside run_reporting and encodes the outcome. Never
// throws and never returns null: every failure becomes a panic result.
LvOutput* run_entry(const LvInput* in, MacroBody body) noexcept;

// Frees what run_entry returned. Accepts null.
void free_output(LvOutput* out) noexcept;

}  // namespace lv::host
