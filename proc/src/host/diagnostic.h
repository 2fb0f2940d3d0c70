// Errors found in well-formed input are diagnostics: an error with a span and
// notes at other spans. A reported diagnostic is followed by an abort, which ends
// the invocation; the entry's wrapper (run_reporting, outcome.h) catches it and
// the user sees the diagnostic and no expansion.
//
// An entry that cannot read its input returns the read error in its
// compile-error form (compile_error.h) through report_read_error, so that its
// outcome says so.
#pragma once

#include <string>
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

// Thrown by abort_invocation(); only run_reporting catches it.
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

// What the invocation running on this thread has reported so far: run_reporting
// takes it into the outcome and empties it whatever the outcome.
struct Reported {
  std::vector<Diagnostic> diagnostics;
  std::vector<Error> read_errors;
};
Reported& reported_on_this_thread();

}  // namespace lv::host
