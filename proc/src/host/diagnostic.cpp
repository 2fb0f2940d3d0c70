/*
 * Keeps what an invocation reports in one thread-local record, apart from its tokens, so that the
 * record outlives the throw of abort_invocation.
 */
#include "host/diagnostic.h"

#include "host/compile_error.h"

namespace lv::host {

namespace {
thread_local Reported reported;
}  // namespace

Reported& reported_on_this_thread() { return reported; }

void report(Diagnostic d) { reported.diagnostics.push_back(std::move(d)); }

void abort_invocation() { throw Abort{}; }

void report_read_error(TokenWriter& out, SpanTable& spans, const Error& e) {
  render_compile_error(out, &spans, e);
  reported.read_errors.push_back(e);
}

}  // namespace lv::host
