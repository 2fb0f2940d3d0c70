// Errors are values: a message and the span range it covers. Parse functions
// return Result<T>, the value or one error; the first error ends the parse.
#pragma once

#include <new>
#include <string>
#include <type_traits>
#include <utility>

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

// Throws std::logic_error: a Result was asked for what it does not hold.
[[noreturn]] void bad_result_access();

// What a Result does with its error, out of line (error.cpp): the error paths
// of every parse function stay calls rather than a string's moves and frees.
void move_error(void* to, Error& from) noexcept;
void copy_error(void* to, const Error& from);
void destroy_error(Error& e) noexcept;

// Holds the value or the error in one union with a flag, rather than in a
// std::variant: every parse function returns one of these, and a variant's
// machinery, instantiated for each T, was a large part of the core's compile time.
template <class T>
class [[nodiscard]] Result {
  // Moves and assignment rebuild in place, which needs moves that cannot throw.
  static_assert(std::is_nothrow_move_constructible_v<T>, "a Result's value type moves without throwing");

 public:
  // Implicit by design, so that a parse function returns its value or its error.
  Result(T value) : ok_(true) { ::new (static_cast<void*>(&value_)) T(std::move(value)); }  // NOLINT
  Result(Error&& error) : ok_(false) { move_error(&error_, error); }                        // NOLINT
  Result(const Error& error) : ok_(false) { copy_error(&error_, error); }                   // NOLINT
  Result(Result&& other) noexcept : ok_(other.ok_) {
    if (ok_) {
      ::new (static_cast<void*>(&value_)) T(std::move(other.value_));
    } else {
      move_error(&error_, other.error_);
    }
  }
  Result(const Result& other) : ok_(other.ok_) {
    if (ok_) {
      ::new (static_cast<void*>(&value_)) T(other.value_);
    } else {
      copy_error(&error_, other.error_);
    }
  }
  Result& operator=(Result other) noexcept {
    destroy();
    ::new (static_cast<void*>(this)) Result(std::move(other));
    return *this;
  }
  ~Result() { destroy(); }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok(); }
  // The value; requires ok(). The error; requires !ok(). Asking for the other one
  // is a bug of the core, reported as std::logic_error.
  T& value() & {
    if (!ok_) bad_result_access();
    return value_;
  }
  const T& value() const& {
    if (!ok_) bad_result_access();
    return value_;
  }
  T&& value() && {
    if (!ok_) bad_result_access();
    return std::move(value_);
  }
  const Error& error() const& {
    if (ok_) bad_result_access();
    return error_;
  }
  Error&& error() && {
    if (ok_) bad_result_access();
    return std::move(error_);
  }

 private:
  void destroy() {
    if (ok_) {
      value_.~T();
    } else {
      destroy_error(error_);
    }
  }

  union {
    T value_;
    Error error_;
  };
  bool ok_;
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
