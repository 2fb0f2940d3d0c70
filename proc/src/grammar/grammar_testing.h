// Test helper of the grammar layer and the layers above it: a grammar parsed
// from its `define!` text, with the lexed input its fragments point into.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "grammar/model.h"
#include "grammar/parser.h"
#include "host/cursor.h"
#include "host/spans.h"
#include "host/testing.h"
#include "source/lexer.h"

namespace lv::grammar::testing {

// A grammar with the lexed input its fragments point into.
struct ParsedGrammar {
  source::Lexed lexed;
  host::SpanTable spans;
  Grammar grammar;

  const host::TokenBuffer& buf() const { return lexed.tokens; }
  // The rule named `key`; throws when there is none.
  const RuleMap::Entry& rule(std::string_view key) const {
    const RuleMap::Entry* e = grammar.rules.find(key);
    if (e == nullptr) throw std::runtime_error("no rule `" + std::string(key) + "` in the fixture");
    return *e;
  }
};

// Lexes and parses a whole `define!` input; throws std::runtime_error with the
// parser's message when it does not parse.
inline std::unique_ptr<ParsedGrammar> parse_for_test(std::string_view source) {
  source::Lexed lexed = host::lex_for_test(source);
  auto g = std::unique_ptr<ParsedGrammar>(new ParsedGrammar{std::move(lexed), host::SpanTable(0), Grammar{}});
  g->spans = host::SpanTable(g->lexed.map.size());
  host::ParseContext pc;
  host::Cursor c = host::Cursor::whole(g->lexed.tokens, pc);
  host::Result<Grammar> r = parse_grammar(c, g->spans);
  if (!r) throw std::runtime_error("fixture does not parse: " + r.error().message + "\n" + std::string(source));
  g->grammar = std::move(r).value();
  return g;
}

// The grammar `grammar G<str> { rules }`, its rules from line 2, one per line.
inline std::unique_ptr<ParsedGrammar> parse_rules_for_test(std::string_view rules) {
  return parse_for_test("grammar G<str> {\n" + std::string(rules) + "\n}");
}

}  // namespace lv::grammar::testing
