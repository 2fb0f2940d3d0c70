/*
 * Runs a macro body and folds its way out into one Outcome. An inner try sorts a normal return by
 * what the body reported and a throw by its type; the finishing functions then move this thread's
 * reports into the Outcome, or drop the partial results for a panic. An outer try covers a failure
 * while that is being built.
 */
#include "host/outcome.h"

#include <exception>
#include <new>

#include "host/compile_error.h"
#include "host/panic.h"

namespace lv::host {

namespace {
struct ResetReported {
  ~ResetReported() {
    Reported& r = reported_on_this_thread();
    r.diagnostics.clear();
    r.read_errors.clear();
  }
};
}  // namespace

static void finish_diagnostics(Outcome& o, SpanTable* spans) {
  o.kind = Outcome::Kind::Diagnostics;
  // Rendering below appends to the writer, so a half-written expansion has to go first.
  o.tokens.clear();
  o.diagnostics = std::move(reported_on_this_thread().diagnostics);
  for (const Diagnostic& d : o.diagnostics) render_diagnostic_as_errors(o.tokens, spans, d);
}

static void finish_read_errors(Outcome& o) {
  o.kind = Outcome::Kind::ReadErrors;
  o.read_errors = std::move(reported_on_this_thread().read_errors);
}

static void finish_panic(Outcome& o, std::string message) {
  o.kind = Outcome::Kind::Panic;
  o.tokens.clear();
  o.read_errors.clear();
  o.diagnostics.clear();
  o.panic = std::move(message);
}

Outcome run_reporting(WriteFn body, SpanTable* spans) noexcept {
  Outcome o;
  try {
    // Stands outside the inner try so that its destructor runs after the handlers, which still
    // need the reports.
    ResetReported reset;
    try {
      body(o.tokens);
      const Reported& reported = reported_on_this_thread();
      if (!reported.diagnostics.empty()) {
        finish_diagnostics(o, spans);
      } else if (!reported.read_errors.empty()) {
        finish_read_errors(o);
      }
    } catch (const Abort&) {
      finish_diagnostics(o, spans);
    } catch (const Panic& p) {
      finish_panic(o, p.message);
    } catch (const std::bad_alloc&) {
      // A bad_alloc is also a std::exception, so this handler must precede the general one.
      finish_panic(o, "lor-vex: out of memory while expanding the macro");
    } catch (const std::exception& e) {
      finish_panic(o, std::string("lor-vex: internal error: ") + e.what());
    } catch (...) {
      finish_panic(o, "lor-vex: internal error: unknown exception");
    }
  } catch (...) {
    // Building the outcome itself failed (out of memory); report what we can.
    o.kind = Outcome::Kind::Panic;
    o.panic = "lor-vex: out of memory while reporting an error";
  }
  return o;
}

}  // namespace lv::host
