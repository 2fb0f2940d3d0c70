// The C ABI between the Rust boundary and the core. Subtle on purpose: these
// structs are mirrored field for field by `proc/src/host.rs`; change both or
// neither. Both sides check every struct's size, alignment and field offsets
// against one table of numbers (below, and the const assertions of host.rs),
// so a change made on one side only fails to compile.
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
#include "host/output.h"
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

// The layout of everything that crosses the ABI, checked here and, with the
// same numbers, by the const assertions of proc/src/host.rs. Sizes, alignments
// and offsets are in bytes for the 16-byte tokens and the span joins, and in
// multiples of P, the size of a pointer (which is also that of size_t), for the
// structs that hold pointers: 8 bytes on 64-bit targets, 4 on 32-bit ones.
#define LV_LAYOUT(type, size, align) \
  static_assert(sizeof(type) == (size) && alignof(type) == (align), #type " has the layout host.rs expects")
#define LV_OFFSET(type, field, at) \
  static_assert(offsetof(type, field) == (at), #type "::" #field " lies where host.rs reads it")
namespace lv::host::abi {
inline constexpr size_t P = sizeof(void*);
static_assert(sizeof(size_t) == P, "size_t is as wide as a pointer (Rust's usize)");
}  // namespace lv::host::abi

LV_LAYOUT(lv::host::Token, 16, 4);
LV_OFFSET(lv::host::Token, kind, 0);
LV_OFFSET(lv::host::Token, flags, 1);
LV_OFFSET(lv::host::Token, reserved, 2);
LV_OFFSET(lv::host::Token, span, 4);
LV_OFFSET(lv::host::Token, a, 8);
LV_OFFSET(lv::host::Token, b, 12);
LV_LAYOUT(lv::host::OutToken, 16, 4);
LV_OFFSET(lv::host::OutToken, kind, 0);
LV_OFFSET(lv::host::OutToken, flags, 1);
LV_OFFSET(lv::host::OutToken, reserved, 2);
LV_OFFSET(lv::host::OutToken, span, 4);
LV_OFFSET(lv::host::OutToken, a, 8);
LV_OFFSET(lv::host::OutToken, b, 12);
LV_LAYOUT(lv::host::SpanJoin, 12, 4);
LV_OFFSET(lv::host::SpanJoin, first, 0);
LV_OFFSET(lv::host::SpanJoin, last, 4);
LV_OFFSET(lv::host::SpanJoin, kind, 8);
LV_LAYOUT(LvText, 2 * lv::host::abi::P, lv::host::abi::P);
LV_OFFSET(LvText, ptr, 0);
LV_OFFSET(LvText, len, lv::host::abi::P);
LV_LAYOUT(LvInput, 5 * lv::host::abi::P, lv::host::abi::P);
LV_OFFSET(LvInput, tokens, 0);
LV_OFFSET(LvInput, n_tokens, lv::host::abi::P);
LV_OFFSET(LvInput, text, 2 * lv::host::abi::P);
LV_OFFSET(LvInput, text_len, 3 * lv::host::abi::P);
LV_OFFSET(LvInput, n_spans, 4 * lv::host::abi::P);
LV_LAYOUT(LvNote, 3 * lv::host::abi::P, lv::host::abi::P);
LV_OFFSET(LvNote, message, 0);
LV_OFFSET(LvNote, span, 2 * lv::host::abi::P);
LV_LAYOUT(LvDiagnostic, 5 * lv::host::abi::P, lv::host::abi::P);
LV_OFFSET(LvDiagnostic, message, 0);
LV_OFFSET(LvDiagnostic, span, 2 * lv::host::abi::P);
LV_OFFSET(LvDiagnostic, notes, 3 * lv::host::abi::P);
LV_OFFSET(LvDiagnostic, n_notes, 4 * lv::host::abi::P);
LV_LAYOUT(LvOutput, 12 * lv::host::abi::P, lv::host::abi::P);
LV_OFFSET(LvOutput, kind, 0);
LV_OFFSET(LvOutput, tokens, lv::host::abi::P);
LV_OFFSET(LvOutput, n_tokens, 2 * lv::host::abi::P);
LV_OFFSET(LvOutput, text, 3 * lv::host::abi::P);
LV_OFFSET(LvOutput, text_len, 4 * lv::host::abi::P);
LV_OFFSET(LvOutput, joins, 5 * lv::host::abi::P);
LV_OFFSET(LvOutput, n_joins, 6 * lv::host::abi::P);
LV_OFFSET(LvOutput, diagnostics, 7 * lv::host::abi::P);
LV_OFFSET(LvOutput, n_diagnostics, 8 * lv::host::abi::P);
LV_OFFSET(LvOutput, panic, 9 * lv::host::abi::P);
LV_OFFSET(LvOutput, owner, 11 * lv::host::abi::P);
static_assert(sizeof(lv::host::Delim) == 1 && sizeof(lv::host::TokenKind) == 1 && sizeof(lv::host::OutKind) == 1,
              "the kinds and delimiters are the tokens' u8 fields");
#undef LV_LAYOUT
#undef LV_OFFSET

namespace lv::host {

// What a macro entry does, given the decoded input.
using MacroBody = void (*)(const TokenBuffer& input, SpanTable& spans, TokenWriter& out);

// Decodes `in`, runs `body` inside run_reporting and encodes the outcome. Never
// throws and never returns null: every failure becomes a panic result.
LvOutput* run_entry(const LvInput* in, MacroBody body) noexcept;

// Frees what run_entry returned. Accepts null.
void free_output(LvOutput* out) noexcept;

}  // namespace lv::host
