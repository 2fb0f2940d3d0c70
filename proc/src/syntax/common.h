// Names every syntax file uses: the cursor, results and token handles of host/.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/cursor.h"
#include "host/error.h"
#include "host/output.h"
#include "host/tokens.h"

namespace lv::syntax {

using host::Cursor;
using host::DepthGuard;
using host::Error;
using host::Ok;
using host::Result;
using host::SpanId;
using host::Status;
using host::TokenBuffer;
using host::TokenIndex;
using host::TokenRange;
using host::TokenWriter;

// `message` at the next token (at the scope's end, at its end), without the
// "unexpected end of input" prefix that Cursor::error adds there.
inline Error error_at(const Cursor& c, std::string message) {
  SpanId s = c.span();
  return Error{std::move(message), s, s};
}

// The range from `begin` up to where the cursor stands now.
inline TokenRange range_from(TokenIndex begin, const Cursor& c) { return TokenRange{begin, c.index()}; }

}  // namespace lv::syntax
