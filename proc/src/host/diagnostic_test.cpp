/*
 * Covers the compile-error form and then how run_reporting turns the end of a body into an
 * Outcome. A body writes tokens, reports diagnostics or read errors, and returns or throws; the
 * outcomes rank a panic over diagnostics, diagnostics over read errors, and those over plain
 * tokens. Reports pass through a record per thread, so the later tests also check that a run
 * starts with an empty record and that two threads do not mix theirs.
 */
#include "host/diagnostic.h"

#include <gtest/gtest.h>

#include <future>
#include <new>
#include <stdexcept>
#include <thread>

#include "host/panic.h"
#include "host/testing.h"
#include "source/print.h"

namespace lv::host {
namespace {

const TokenBuffer kNoInput;

TEST(CompileError, TokensAndSpans) {
  TokenWriter out;
  render_compile_error(out, nullptr, Error{"expected `;`, found \"x\"", SpanId{3}, SpanId{8}});
  // The quotes around `x` in the message must come out escaped, or the literal would end early.
  EXPECT_EQ(token_diff(out, kNoInput, "::core::compile_error!{\"expected `;`, found \\\"x\\\"\"}"), std::nullopt);
  TokenBuffer buf = source::materialize(out, kNoInput);
  // `::core::compile_error!` carries the start span, the braces and the message
  // the end span.
  EXPECT_EQ(uniform_span_diff(buf, 0, 7, SpanId{3}), std::nullopt);
  // The group is tokens 7 to 9: opening brace, literal, closing brace.
  EXPECT_EQ(uniform_span_diff(buf, 7, 10, SpanId{8}), std::nullopt);
  EXPECT_EQ(span_diff(buf, {{.token = 7, .span = SpanId{8}, .open_span = true}}), std::nullopt);
  EXPECT_FALSE(buf.joint(TokenIndex{6})) << "`!` is alone before the group";
}

// With the invocation's table, `::core` resolves at the call site, located at
// the start span; the rest is as without one. An error at the call site itself
// derives nothing.
TEST(CompileError, RootResolvesAtTheCallSite) {
  SpanTable spans(10);
  TokenWriter out;
  render_compile_error(out, &spans, Error{"bad", SpanId{3}, SpanId{8}});
  TokenBuffer buf = source::materialize(out, kNoInput);
  ASSERT_EQ(spans.joins().size(), 1u);
  // Derived ids start at the number the table was built with, so the first one is 10.
  const SpanId root{10};
  EXPECT_EQ(spans.derived(root).kind, Derivation::Located);
  EXPECT_EQ(spans.derived(root).first, SpanId::call_site());
  EXPECT_EQ(spans.derived(root).last, SpanId{3});
  // The derived span stops after `core`, token 2; `::compile_error!` at 3 to 6 keeps the user's
  // own span.
  EXPECT_EQ(uniform_span_diff(buf, 0, 3, root), std::nullopt);
  EXPECT_EQ(uniform_span_diff(buf, 3, 7, SpanId{3}), std::nullopt);
  EXPECT_EQ(uniform_span_diff(buf, 7, 10, SpanId{8}), std::nullopt);

  TokenWriter at_call_site;
  render_compile_error(at_call_site, &spans, Error{"bad", SpanId::call_site(), SpanId::call_site()});
  // The count stays at 1: locating the call site at itself gives the call site back and adds no
  // entry.
  EXPECT_EQ(spans.joins().size(), 1u);
  EXPECT_EQ(uniform_span_diff(source::materialize(at_call_site, kNoInput), 0, 10, SpanId::call_site()), std::nullopt);
}

TEST(CompileError, DiagnosticWithNotes) {
  TokenWriter out;
  render_diagnostic_as_errors(
      out, nullptr,
      Diagnostic{
          "duplicate rule `a`", SpanId{4}, {Note{"first defined here", SpanId{2}}, Note{"and here", SpanId{6}}}});
  EXPECT_EQ(token_diff(out, kNoInput,
                       "::core::compile_error!{\"duplicate rule `a`\"}"
                       "::core::compile_error!{\"note: first defined here\"}"
                       "::core::compile_error!{\"note: and here\"}"),
            std::nullopt);
  TokenBuffer buf = source::materialize(out, kNoInput);
  EXPECT_EQ(uniform_span_diff(buf, 0, 10, SpanId{4}), std::nullopt);
  // Each message takes ten tokens, so the first note begins at 10 and the second at 20, each with
  // its own span instead of the error's.
  EXPECT_EQ(uniform_span_diff(buf, 10, 20, SpanId{2}), std::nullopt);
  EXPECT_EQ(uniform_span_diff(buf, 20, 30, SpanId{6}), std::nullopt);
}

TEST(RunReporting, Tokens) {
  Outcome o = run_reporting([](TokenWriter& out) { out.ident("expanded", SpanId{1}); });
  EXPECT_EQ(o.kind, Outcome::Kind::Tokens);
  EXPECT_EQ(token_diff(o.tokens, kNoInput, "expanded"), std::nullopt);
  EXPECT_TRUE(o.diagnostics.empty());
}

TEST(RunReporting, DiagnosticsReplaceTheTokens) {
  // Both rows expect the same outcome: a reported diagnostic decides it, whether or not the body
  // goes on to abort.
  struct Case {
    const char* name;
    bool abort;
  };
  const Case cases[] = {{.name = "reported, then returned", .abort = false},
                        {.name = "reported, then aborted", .abort = true}};
  for (const Case& c : cases) {
    Outcome o = run_reporting([&](TokenWriter& out) {
      // Written before the first report, to show that tokens already in the writer do not survive
      // into the outcome.
      out.ident("partial", SpanId{1});
      report(Diagnostic{"first", SpanId{2}, {Note{"see", SpanId{3}}}});
      report(Diagnostic{"second", SpanId{4}, {}});
      // The abort skips the `more` token below; without it the token is written, and is dropped as
      // well.
      if (c.abort) abort_invocation();
      out.ident("more", SpanId{1});
    });
    EXPECT_EQ(o.kind, Outcome::Kind::Diagnostics) << c.name;
    ASSERT_EQ(o.diagnostics.size(), 2u) << c.name;
    EXPECT_EQ(o.diagnostics[0].message, "first") << c.name;
    ASSERT_EQ(o.diagnostics[0].notes.size(), 1u) << c.name;
    EXPECT_EQ(o.diagnostics[0].notes[0].span, SpanId{3}) << c.name;
    EXPECT_EQ(o.diagnostics[1].span, SpanId{4}) << c.name;
    // The tokens of a diagnosed outcome are its compile-error form. A note follows its own error,
    // so `note: see` stands before `second`.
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
  // Two tables built alike: the expected form is rendered with its own, so that it adds nothing to
  // the invocation's table.
  SpanTable spans(6), want_spans(6);
  Outcome one = run_reporting([&](TokenWriter& out) { report_read_error(out, spans, first); });
  EXPECT_EQ(one.kind, Outcome::Kind::ReadErrors);
  ASSERT_EQ(one.read_errors.size(), 1u);
  EXPECT_EQ(one.read_errors[0].message, first.message);
  EXPECT_EQ(one.read_errors[0].start, first.start);
  EXPECT_EQ(one.read_errors[0].end, first.end);
  TokenWriter want;
  // Rendered directly, to show that report_read_error writes the same form and adds only the
  // record.
  render_compile_error(want, &want_spans, first);
  EXPECT_EQ(token_diff(source::materialize(one.tokens, kNoInput), source::materialize(want, kNoInput)), std::nullopt);

  Outcome two = run_reporting([&](TokenWriter& out) {
    // Repeated read errors add up: both are recorded and both forms are written, in the order of
    // the calls.
    report_read_error(out, spans, first);
    report_read_error(out, spans, second);
  });
  EXPECT_EQ(two.kind, Outcome::Kind::ReadErrors);
  ASSERT_EQ(two.read_errors.size(), 2u);
  EXPECT_EQ(two.read_errors[1].message, second.message);
  EXPECT_EQ(token_diff(two.tokens, kNoInput,
                       "::core::compile_error!{\"expected `;`\"} ::core::compile_error!{\"unexpected token\"}"),
            std::nullopt);

  Outcome diagnosed = run_reporting([&](TokenWriter& out) {
    // This form is already in the writer when the diagnostic is reported, yet neither its tokens
    // nor its record reach the outcome.
    report_read_error(out, spans, first);
    report(Diagnostic{"duplicate", SpanId{4}, {}});
  });
  EXPECT_EQ(diagnosed.kind, Outcome::Kind::Diagnostics);
  EXPECT_TRUE(diagnosed.read_errors.empty());
  EXPECT_EQ(token_diff(diagnosed.tokens, kNoInput, "::core::compile_error!{\"duplicate\"}"), std::nullopt);

  Outcome panicked = run_reporting([&](TokenWriter& out) {
    report_read_error(out, spans, first);
    // Thrown after the read error was recorded and written, so both have to be discarded.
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
  // `body` throws in its own way, and `panic` is the exact text the outcome must then carry.
  struct Case {
    const char* name;
    void (*body)(TokenWriter&);
    const char* panic;
  };
  // A Panic's text is passed on as it is, while a logic_error's is prefixed with `lor-vex:
  // internal error: `. bad_alloc has a message of its own although it is a std::exception too, so
  // it must be told apart before the general case. The thrown int has no text to pass on and can
  // be caught only by its type or by a catch-all.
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
    Outcome o = run_reporting([&](TokenWriter& out) {
      // The token and the diagnostic give each throw something to discard; without them the
      // emptiness checks below would prove nothing.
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
    // The four runs end by returning, by an abort, by a Panic and by another exception, each with
    // a diagnostic on record.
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
  // This body reports nothing, so a diagnostic left by one of the runs above would turn its
  // outcome from Tokens into Diagnostics.
  Outcome clean = run_reporting([](TokenWriter& out) { out.ident("ok", SpanId{1}); });
  EXPECT_EQ(clean.kind, Outcome::Kind::Tokens);
  EXPECT_TRUE(clean.diagnostics.empty());

  // A run on another thread reports, then waits while this thread runs a whole
  // invocation: neither sees the other's diagnostics.
  std::promise<void> reported;
  // The two promises fix the order: the other thread reports and signals, this thread runs its
  // whole invocation, then it lets the other one finish. Without the waits the runs might not
  // overlap, and a shared record could go unnoticed.
  std::promise<void> main_done;
  Outcome other;
  std::thread t([&] {
    other = run_reporting([&](TokenWriter&) {
      report(Diagnostic{"elsewhere", SpanId{1}, {}});
      // Signalled from inside the body, so that the other run is still open and its diagnostic
      // still on record.
      reported.set_value();
      main_done.get_future().wait();
    });
  });
  reported.get_future().wait();
  Outcome here = run_reporting([](TokenWriter& out) {
    // With a shared record this run would end with two diagnostics, `elsewhere` and `here`, and
    // would leave none for the other.
    report(Diagnostic{"here", SpanId{2}, {}});
    out.ident("x", SpanId{1});
  });
  main_done.set_value();
  // `other` is assigned on the second thread, so it may be read only after the join.
  t.join();
  ASSERT_EQ(here.diagnostics.size(), 1u);
  EXPECT_EQ(here.diagnostics[0].message, "here");
  ASSERT_EQ(other.diagnostics.size(), 1u);
  EXPECT_EQ(other.diagnostics[0].message, "elsewhere");
}

}  // namespace
}  // namespace lv::host
