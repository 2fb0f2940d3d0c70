#include "host/error.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace lv::host {
namespace {

// A value type that owns memory, so that a copy or a destruction done wrong
// shows (under the sanitizers as a leak or a double free, here as wrong text).
using Words = std::vector<std::string>;

Result<Words> words(bool ok) {
  if (!ok) return Error{"expected words", SpanId{1}, SpanId{2}};
  return Words{"alpha", "a string too long for the small-string buffer"};
}

std::string describe(const Result<Words>& r) {
  if (!r.ok()) return "error " + r.error().message;
  std::string out = "value";
  for (const std::string& w : r.value()) out += " " + w;
  return out;
}

constexpr const char* kValue = "value alpha a string too long for the small-string buffer";
constexpr const char* kError = "error expected words";

// Every way a Result changes hands keeps what it holds: copy, move, and
// assignment between each pair of states.
TEST(Result, CopiesMovesAndAssignmentsKeepTheContents) {
  struct Case {
    const char* name;
    bool from_ok;
    bool to_ok;
  };
  const Case cases[] = {
      {.name = "value over value", .from_ok = true, .to_ok = true},
      {.name = "value over error", .from_ok = true, .to_ok = false},
      {.name = "error over value", .from_ok = false, .to_ok = true},
      {.name = "error over error", .from_ok = false, .to_ok = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* want = c.from_ok ? kValue : kError;

    Result<Words> source = words(c.from_ok);
    Result<Words> copied = source;
    EXPECT_EQ(describe(copied), want);
    EXPECT_EQ(describe(source), want);

    Result<Words> moved = std::move(copied);
    EXPECT_EQ(describe(moved), want);

    Result<Words> target = words(c.to_ok);
    target = source;
    EXPECT_EQ(describe(target), want);
    EXPECT_EQ(describe(source), want);

    Result<Words> moved_into = words(c.to_ok);
    moved_into = std::move(target);
    EXPECT_EQ(describe(moved_into), want);
  }
}

TEST(Result, TheErrorKeepsItsSpans) {
  Result<Words> r = words(false);
  ASSERT_FALSE(r);
  Error e = std::move(r).error();
  EXPECT_EQ(e.message, "expected words");
  EXPECT_EQ(e.start, SpanId{1});
  EXPECT_EQ(e.end, SpanId{2});
}

// Reading what a Result does not hold is a bug of the core: it throws, which the
// entry turns into an internal-error panic, instead of reading the wrong member.
TEST(Result, ReadingWhatItDoesNotHoldThrows) {
  Result<Words> value = words(true);
  Result<Words> error = words(false);
  EXPECT_THROW((void)value.error(), std::logic_error);
  EXPECT_THROW((void)std::move(value).error(), std::logic_error);
  EXPECT_THROW((void)error.value(), std::logic_error);
  EXPECT_THROW((void)std::move(error).value(), std::logic_error);
  const Result<Words>& const_error = error;
  EXPECT_THROW((void)const_error.value(), std::logic_error);
}

}  // namespace
}  // namespace lv::host
