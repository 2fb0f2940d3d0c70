// Errors are values: a message and the span range it covers. Parse functions
// return Result<T>, the value or one error; the first error ends the parse.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "host/tokens.h"

namespace lv::host {

// A read error of the macro input. `start` goes on the path tokens of the
// compile-error form and `end` on its message literal, so the whole range is
// underlined even where spans cannot be joined.
struct Error {
  std::string message;
  SpanId start;
  SpanId end;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}      // NOLINT: implicit by design
  Result(Error error) : v_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const Error& error() const& { return std::get<1>(v_); }
  Error&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

// A result without a value.
struct Ok {};
using Status = Result<Ok>;

}  // namespace lv::host

#define LV_CAT_INNER(a, b) a##b
#define LV_CAT(a, b) LV_CAT_INNER(a, b)

// LV_TRY(auto x, parse_thing(c)); binds the value or returns the error.
#define LV_TRY(decl, expr)                                                             \
  auto LV_CAT(lv_try_, __LINE__) = (expr);                                             \
  if (!LV_CAT(lv_try_, __LINE__)) return std::move(LV_CAT(lv_try_, __LINE__)).error(); \
  decl = std::move(LV_CAT(lv_try_, __LINE__)).value()

// LV_CHECK(parse_thing(c)); returns the error, drops the value.
#define LV_CHECK(expr)                                   \
  do {                                                   \
    auto lv_check_ = (expr);                             \
    if (!lv_check_) return std::move(lv_check_).error(); \
  } while (0)
