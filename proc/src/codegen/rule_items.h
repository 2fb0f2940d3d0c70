// The three items of a rule: its type, its NamedRule implementation and its Rule
// implementation with the frame of `parse_at`. The entry point is
// `grammar::RuleBody::tokenize` (declared in grammar/model.h, defined in
// rule_items.cpp); this header exposes the check it runs on its own output.
#pragma once

#include <vector>

#include "host/error.h"
#include "host/output.h"
#include "host/tokens.h"

namespace lv::codegen {

// The structural check of a rule's generated items: exactly three writers, each
// with balanced groups; the first a type ("struct" at its top level, ending in
// ";" or a brace group), the other two implementations (starting with "impl",
// ending in a brace group). `input` is the buffer that copied tokens point into.
// The error names the item and what is wrong with it.
host::Status check_rule_items(const host::TokenBuffer& input, const std::vector<host::TokenWriter>& items);

}  // namespace lv::codegen
