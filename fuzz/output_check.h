// What a fuzz target holds an entry's output to: everything the Rust side
// (proc/src/host.rs) needs to rebuild it without panicking, so that the
// compiler never reports a crash of the macro.
#pragma once

#include <optional>
#include <string>

#include "host/wire.h"

namespace lv::fuzz {

// The first thing wrong with `out`, the output of an entry run on `in`, or
// nothing:
//   - a panic (the fuzz targets declare the runtime, so no panic is expected);
//   - text that is not UTF-8;
//   - an identifier the host cannot make (not an identifier; a raw `self`,
//     `super`, `crate`, `Self` or `_`), a punctuation character it has no
//     token for, a literal that is not one literal token;
//   - groups that do not pair, a copy of no input token tree, a span id that
//     names no span, a derived span that names itself or a later one;
//   - a diagnostic without a message.
std::optional<std::string> output_problem(const LvInput& in, const LvOutput& out);

}  // namespace lv::fuzz
