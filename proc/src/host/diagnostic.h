// Errors found in well-formed input are diagnostics: an error with a span and
// notes at other spans. A reported diagnostic is followed by an abort, which ends
// the invocation; the entry's wrapper (run_reporting) catches it and the user sees
// the diagnostic and no expansion.
//
// Also here: the compile-error form in which read errors of the macro input are
// returned, `::core::compile_error!{"message"}` once per error; an entry that
// cannot read its input returns it through report_read_error, so that its
// outcome says so.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "host/error.h"
#include "host/output.h"
#include "host/spans.h"
#include "host/tokens.h"

namespace lv::host {

struct Note {
  std::string message;
  SpanId span;
};

struct Diagnostic {
  std::string message;
  SpanId span;
  std::vector<Note> notes;
};

// Thrown by abort(); only run_reporting catches it.
struct Abort {};

// Records an error diagnostic for the running invocation (per thread).
void report(Diagnostic d);
// Ends the invocation after report(). Requires a surrounding run_reporting.
[[noreturn]] void abort_invocation();

// Writes the compile-error form of `e`, a read error of the macro input, as the
// invocation's whole output (`out` holds nothing else) and records `e`, so that
// the outcome is ReadErrors. The body returns normally afterwards. Requires a
// surrounding run_reporting. `spans` is the invocation's table (see
// render_compile_error).
void report_read_error(TokenWriter& out, SpanTable& spans, const Error& e);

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

// Writes the compile-error form of `e`: `::core::compile_error!` located at
// e.start, the brace group and the message literal with e.end. With a table,
// `::` and `core` carry a span that resolves names at the call site: with the
// user's own span, `::core` would be the crate's root in a crate of edition
// 2015, where it names nothing. Without one they carry e.start.
void render_compile_error(TokenWriter& out, SpanTable* spans, const Error& e);
// Writes a diagnostic as compile errors: the error, then each note as an error
// whose message starts with "note: ".
void render_diagnostic_as_errors(TokenWriter& out, SpanTable* spans, const Diagnostic& d);

}  // namespace lv::host
