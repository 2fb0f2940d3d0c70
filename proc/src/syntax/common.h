// Names every syntax file uses: the cursor, results and token handles of host/.
#pragma once

#include <optional>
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

// The range from `begin` up to where the cursor stands now.
inline TokenRange range_from(TokenIndex begin, const Cursor& c) { return TokenRange{begin, c.index()}; }

}  // namespace lv::syntax
