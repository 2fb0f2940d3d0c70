// A panic of the macro invocation: the message reaches the compiler unchanged,
// which reports that the macro panicked. Thrown by any part of the core; the C ABI
// entries catch it and return it as a panic result.
#pragma once

#include <string>
#include <utility>

namespace lv::host {

struct Panic {
  std::string message;
  explicit Panic(std::string m) : message(std::move(m)) {}
};

}  // namespace lv::host
