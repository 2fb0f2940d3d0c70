/*
 * Drives run_reporting with small lambdas that write tokens, report, abort or throw, and checks
 * which parts of the Outcome survive. Bodies tend to write or report something before they leave,
 * so that a test can tell a cleared field from one that was never filled. Reports live in
 * per-thread state between the body and the Outcome, so later runs on the same thread, and one on
 * a second thread, check that nothing leaks across.
 */
#include "host/outcome.h"

#include <gtest/gtest.h>

#include <future>
#include <new>
#include <stdexcept>
#include <thread>

#include "host/compile_error.h"
#include "host/panic.h"
#include "host/testing.h"
#include "source/print.h"

namespace lv::host {
namespace {

// The bodies here copy no input trees, so their output can be compared against an empty input.
const TokenBuffer kNoInput;

TEST(RunReporting, Tokens) {
  Outcome o = run_reporting([](TokenWriter& out) { out.ident("expanded", SpanId{1}); });
  EXPECT_EQ(o.kind, Outcome::Kind::Tokens);
  EXPECT_EQ(token_diff(o.tokens, kNoInput, "expanded"), std::nullopt);
  EXPECT_TRUE(o.diagnostics.empty());
}

// Returning and aborting after a report must give the same Outcome, so both cases share one set of
// expectations.
TEST(RunReporting, DiagnosticsReplaceTheTokens) {
  struct Case {
    const char* name;
    bool abort;
  };
  const Case cases[] = {{.name = "reported, then returned", .abort = false},
                        {.name = "reported, then aborted", .abort = true}};
  for (const Case& c : cases) {
    Outcome o = run_reporting([&](TokenWriter& out) {
      out.ident("partial", SpanId{1});
      report(Diagnostic{"first", SpanId{2}, {Note{"see", SpanId{3}}}});
      report(Diagnostic{"second", SpanId{4}, {}});
      // Aborting leaves by an exception, so `more` is written only in the case that returns;
      // neither it nor `partial` may show in the result.
      if (c.abort) abort_invocation();
      out.ident("more", SpanId{1});
    });
    EXPECT_EQ(o.kind, Outcome::Kind::Diagnostics) << c.name;
    ASSERT_EQ(o.diagnostics.size(), 2u) << c.name;
    EXPECT_EQ(o.diagnostics[0].message, "first") << c.name;
    ASSERT_EQ(o.diagnostics[0].notes.size(), 1u) << c.name;
    EXPECT_EQ(o.diagnostics[0].notes[0].span, SpanId{3}) << c.name;
    EXPECT_EQ(o.diagnostics[1].span, SpanId{4}) << c.name;
    // Two diagnostics give three errors, because the note of the first becomes an error of its
    // own, placed before the second diagnostic.
    EXPECT_EQ(token_diff(o.tokens, kNoInput,
                         "::core::compile_error!{\"first\"} ::core::compile_error!{\"note: see\"} "
                         "::core::compile_error!{\"second\"}"),
              std::nullopt)
        << c.name;
  }
}

// A read error is the whole output, in its compile-error form, and the outcome
// says the tokens are errors; a diagnostic reported as well wins, and a panic
// drops both.
TEST(RunReporting, ReadErrors) {
  const Error first{"expected `;`", SpanId{2}, SpanId{3}};
  const Error second{"unexpected token", SpanId{5}, SpanId{5}};
  // Two tables of the same size: the run derives spans in one and the expected rendering in the
  // other, so both start from the same state.
  SpanTable spans(6), want_spans(6);
  Outcome one = run_reporting([&](TokenWriter& out) { report_read_error(out, spans, first); });
  EXPECT_EQ(one.kind, Outcome::Kind::ReadErrors);
  ASSERT_EQ(one.read_errors.size(), 1u);
  EXPECT_EQ(one.read_errors[0].message, first.message);
  EXPECT_EQ(one.read_errors[0].start, first.start);
  EXPECT_EQ(one.read_errors[0].end, first.end);
  TokenWriter want;
  render_compile_error(want, &want_spans, first);
  EXPECT_EQ(token_diff(source::materialize(one.tokens, kNoInput), source::materialize(want, kNoInput)), std::nullopt);

  // Reporting a read error does not end the body, so a second one can follow; both are kept, in
  // the order reported.
  Outcome two = run_reporting([&](TokenWriter& out) {
    report_read_error(out, spans, first);
    report_read_error(out, spans, second);
  });
  EXPECT_EQ(two.kind, Outcome::Kind::ReadErrors);
  ASSERT_EQ(two.read_errors.size(), 2u);
  EXPECT_EQ(two.read_errors[1].message, second.message);
  EXPECT_EQ(token_diff(two.tokens, kNoInput,
                       "::core::compile_error!{\"expected `;`\"} ::core::compile_error!{\"unexpected token\"}"),
            std::nullopt);

  // The read error has already put tokens into the writer. They must be cleared before the
  // diagnostic is rendered, or the output would hold both errors.
  Outcome diagnosed = run_reporting([&](TokenWriter& out) {
    report_read_error(out, spans, first);
    report(Diagnostic{"duplicate", SpanId{4}, {}});
  });
  EXPECT_EQ(diagnosed.kind, Outcome::Kind::Diagnostics);
  EXPECT_TRUE(diagnosed.read_errors.empty());
  EXPECT_EQ(token_diff(diagnosed.tokens, kNoInput, "::core::compile_error!{\"duplicate\"}"), std::nullopt);

  // A panic takes nothing out of the thread's read errors, so here only the reset at the end of
  // the run removes them; the run after this one checks that it did.
  Outcome panicked = run_reporting([&](TokenWriter& out) {
    report_read_error(out, spans, first);
    throw Panic("p");
  });
  EXPECT_EQ(panicked.kind, Outcome::Kind::Panic);
  EXPECT_TRUE(panicked.read_errors.empty());
  EXPECT_TRUE(panicked.tokens.empty());

  // Nothing is left for the next run on this thread.
  Outcome clean = run_reporting([](TokenWriter& out) { out.ident("ok", SpanId{1}); });
  EXPECT_EQ(clean.kind, Outcome::Kind::Tokens);
  EXPECT_TRUE(clean.read_errors.empty());
}

TEST(RunReporting, PanicsAndExceptions) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*body)(TokenWriter&);
    const char* panic;
  };
  const Case cases[] = {
      {.name = "panic",
       .body = [](TokenWriter&) { throw Panic("lor-vex: no runtime crate `lor-vex` in Cargo.toml"); },
       .panic = "lor-vex: no runtime crate `lor-vex` in Cargo.toml"},
      {.name = "logic_error",
       .body = [](TokenWriter&) { throw std::logic_error("quote template hole `#x` not given"); },
       .panic = "lor-vex: internal error: quote template hole `#x` not given"},
      {.name = "bad_alloc",
       .body = [](TokenWriter&) { throw std::bad_alloc(); },
       .panic = "lor-vex: out of memory while expanding the macro"},
      {.name = "not an exception",
       .body = [](TokenWriter&) { throw 42; },
       .panic = "lor-vex: internal error: unknown exception"},
  };
  for (const Case& c : cases) {
    // Each case first leaves a token and a diagnostic behind, so the empty checks below show that
    // the panic dropped them.
    Outcome o = run_reporting([&](TokenWriter& out) {
      out.ident("partial", SpanId{1});
      report(Diagnostic{"lost", SpanId{2}, {}});
      c.body(out);
    });
    EXPECT_EQ(o.kind, Outcome::Kind::Panic) << c.name;
    EXPECT_EQ(o.panic, c.panic) << c.name;
    EXPECT_TRUE(o.tokens.empty()) << c.name;
    EXPECT_TRUE(o.diagnostics.empty()) << c.name;
  }
}

TEST(RunReporting, StateIsResetBetweenRunsAndPerThread) {
  // Runs that end every way leave nothing behind for the next run.
  (void)run_reporting([](TokenWriter&) { report(Diagnostic{"a", SpanId{1}, {}}); });
  (void)run_reporting([](TokenWriter&) {
    report(Diagnostic{"b", SpanId{1}, {}});
    abort_invocation();
  });
  (void)run_reporting([](TokenWriter&) {
    report(Diagnostic{"c", SpanId{1}, {}});
    throw Panic("p");
  });
  (void)run_reporting([](TokenWriter&) {
    report(Diagnostic{"d", SpanId{1}, {}});
    throw std::runtime_error("e");
  });
  // Had any diagnostic from the four runs above stayed behind, this run would end as Diagnostics
  // although its body reports nothing.
  Outcome clean = run_reporting([](TokenWriter& out) { out.ident("ok", SpanId{1}); });
  EXPECT_EQ(clean.kind, Outcome::Kind::Tokens);
  EXPECT_TRUE(clean.diagnostics.empty());

  // A run on another thread reports, then waits while this thread runs a whole
  // invocation: neither sees the other's diagnostics.
  std::promise<void> reported;
  // The two promises fix the interleaving: `reported` holds this thread back until the other has a
  // pending diagnostic, and `main_done` keeps that run open until this thread's run is over.
  std::promise<void> main_done;
  Outcome other;
  std::thread t([&] {
    other = run_reporting([&](TokenWriter&) {
      report(Diagnostic{"elsewhere", SpanId{1}, {}});
      reported.set_value();
      // The diagnostic stays in the other thread's state during this wait, since it is moved into
      // the Outcome only after the body returns.
      main_done.get_future().wait();
    });
  });
  reported.get_future().wait();
  Outcome here = run_reporting([](TokenWriter& out) {
    report(Diagnostic{"here", SpanId{2}, {}});
    out.ident("x", SpanId{1});
  });
  // This must come before the join: the other thread is blocked on the promise, so joining first
  // would wait forever.
  main_done.set_value();
  t.join();
  // `other` is written by the second thread, so it is read only after the join.
  ASSERT_EQ(here.diagnostics.size(), 1u);
  EXPECT_EQ(here.diagnostics[0].message, "here");
  ASSERT_EQ(other.diagnostics.size(), 1u);
  EXPECT_EQ(other.diagnostics[0].message, "elsewhere");
}

}  // namespace
}  // namespace lv::host
