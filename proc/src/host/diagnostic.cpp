/*
 * Runs a macro body and turns its result, errors or exceptions into one Outcome. While the body
 * runs, report and report_read_error collect into two per-thread lists; when it ends,
 * run_reporting moves the list that decides the outcome into it and clears both. Reported
 * diagnostics take precedence over read errors, and an exception other than Abort over both.
 */
#include "host/diagnostic.h"

#include <exception>
#include <new>

#include "host/panic.h"

namespace lv::host {

namespace {
// Diagnostics and read errors reported by the invocation running on this thread.
thread_local std::vector<Diagnostic> reported;
thread_local std::vector<Error> read_errors;

struct ResetReported {
  ~ResetReported() {
    reported.clear();
    read_errors.clear();
  }
};
}  // namespace

void report(Diagnostic d) { reported.push_back(std::move(d)); }

void abort_invocation() { throw Abort{}; }

void report_read_error(TokenWriter& out, SpanTable& spans, const Error& e) {
  render_compile_error(out, &spans, e);
  read_errors.push_back(e);
}

static void finish_diagnostics(Outcome& o, SpanTable* spans) {
  o.kind = Outcome::Kind::Diagnostics;
  // The body may have written part of an expansion before it failed, so the tokens are replaced by
  // errors. Rendering reads o.diagnostics because reported has been moved from by then.
  o.tokens.clear();
  o.diagnostics = std::move(reported);
  for (const Diagnostic& d : o.diagnostics) render_diagnostic_as_errors(o.tokens, spans, d);
}

static void finish_read_errors(Outcome& o) {
  o.kind = Outcome::Kind::ReadErrors;
  o.read_errors = std::move(read_errors);
}

static void finish_panic(Outcome& o, std::string message) {
  o.kind = Outcome::Kind::Panic;
  o.tokens.clear();
  // An allocation failure inside finish_diagnostics can lead here after it filled the outcome, so
  // the lists are emptied along with the tokens.
  o.read_errors.clear();
  o.diagnostics.clear();
  o.panic = std::move(message);
}

Outcome run_reporting(WriteFn body, SpanTable* spans) noexcept {
  Outcome o;
  try {
    // Declared outside the inner try so that its handlers still see the reported diagnostics; the
    // lists are cleared only after they have run.
    ResetReported reset;
    try {
      body(o.tokens);
      if (!reported.empty()) {
        finish_diagnostics(o, spans);
      } else if (!read_errors.empty()) {
        finish_read_errors(o);
      }
    } catch (const Abort&) {
      finish_diagnostics(o, spans);
    } catch (const Panic& p) {
      finish_panic(o, p.message);
    } catch (const std::bad_alloc&) {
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

void render_compile_error(TokenWriter& out, SpanTable* spans, const Error& e) {
  const SpanId root = spans == nullptr ? e.start : spans->located(SpanId::call_site(), e.start);
  out.op("::", root);
  out.ident("core", root);
  out.op("::", e.start);
  out.ident("compile_error", e.start);
  out.punct('!', Spacing::Alone, e.start);
  out.open(Delim::Brace, e.end);
  out.string_literal(e.message, e.end);
  out.close();
}

void render_diagnostic_as_errors(TokenWriter& out, SpanTable* spans, const Diagnostic& d) {
  render_compile_error(out, spans, Error{d.message, d.span, d.span});
  // A diagnostic with two notes becomes three compile_error invocations.
  for (const Note& n : d.notes) render_compile_error(out, spans, Error{"note: " + n.message, n.span, n.span});
}

}  // namespace lv::host
