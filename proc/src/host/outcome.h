// The result of running one macro entry, and the wrapper that runs it: every way
// out of an entry's body (its tokens, the diagnostics it reported, an abort, a
// panic, any other exception) becomes one Outcome, which the wire format
// (wire.h) hands to the Rust side and the expansion tool prints.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "host/diagnostic.h"
#include "host/error.h"
#include "host/output.h"
#include "host/spans.h"

namespace lv::host {

// The result of running one macro entry.
struct Outcome {
  // ReadErrors reach the host as tokens, like Tokens; the kind tells callers
  // that the tokens are errors, not an expansion.
  enum class Kind { Tokens, ReadErrors, Diagnostics, Panic };
  Kind kind = Kind::Tokens;
  // Tokens: the expansion. ReadErrors: the compile-error form of read_errors.
  // Diagnostics: the same diagnostics as compile errors (each note its own
  // error, prefixed "note: "), for hosts without a diagnostic interface.
  TokenWriter tokens;
  std::vector<Error> read_errors;
  std::vector<Diagnostic> diagnostics;
  std::string panic;
};

// A reference to a callable taking the TokenWriter to write into, without owning
// or copying it (std::function would do both, and costs far more to compile).
// The callable must outlive the reference: pass a lambda straight to the call.
class WriteFn {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, WriteFn>>>
  WriteFn(F&& f)  // NOLINT: implicit by design, like std::function
      : callable_(const_cast<void*>(static_cast<const void*>(&f))),
        call_([](void* callable, TokenWriter& out) { (*static_cast<std::remove_reference_t<F>*>(callable))(out); }) {}

  void operator()(TokenWriter& out) const { call_(callable_, out); }

 private:
  void* callable_;
  void (*call_)(void* callable, TokenWriter& out);
};

// Runs `body`, which writes the expansion into the writer it is given, and turns
// every way out of it into an Outcome: normal return (tokens, or the diagnostics
// reported on the way, or else the read errors reported), abort (the
// diagnostics, no tokens), a Panic (its message unchanged), any other exception
// (a panic naming it as an internal error). The per-thread diagnostic state is
// reset whatever the outcome. Never throws. `spans`, the invocation's table, is
// where the compile-error form of diagnostics derives its spans; without it
// they are written as by render_compile_error without a table.
Outcome run_reporting(WriteFn body, SpanTable* spans = nullptr) noexcept;

}  // namespace lv::host
