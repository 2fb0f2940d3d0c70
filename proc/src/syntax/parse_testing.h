// Test helpers of the syntax layer: lex a text, run a parse function on it, and
// describe where it stopped or where its error points, as line:col.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "host/cursor.h"
#include "host/tokens.h"
#include "source/lexer.h"

namespace lv::syntax::testing {

// `$[ ... ]` in the text stands for an invisible group (how a `$t:ty` arrives
// from macro_rules), which the source lexer cannot write: the bracket group
// after a `$` becomes a none-delimited group and the `$` goes.
inline host::TokenBuffer with_invisible_groups(const host::TokenBuffer& in) {
  host::TokenBuffer out;
  for (uint32_t i = 0; i < in.size(); ++i) {
    const host::TokenIndex t{i};
    const bool dollar_group = in[t].kind == host::TokenKind::Punct && in.punct(t) == '$' && i + 1 < in.size() &&
                              in[host::TokenIndex{i + 1}].kind == host::TokenKind::Open &&
                              in.delim(host::TokenIndex{i + 1}) == host::Delim::Bracket;
    if (!dollar_group) {
      out.push_copy(in, t);
      continue;
    }
    ++i;
    const host::Token& open = in[host::TokenIndex{i}];
    out.open_group(host::Delim::None, open.span, in.open_span(host::TokenIndex{i}));
  }
  return out;
}

struct Parsed {
  source::Lexed lexed;
  host::ParseContext ctx;
};

// Lexes `text` (failing the test on a lex error) with `$[...]` read as above.
inline Parsed lex_for_test(std::string_view text) {
  auto r = source::lex(text);
  if (auto* e = std::get_if<source::LexError>(&r)) {
    ADD_FAILURE() << "lex error in `" << text << "`: " << e->message;
    return Parsed{};
  }
  source::Lexed l = std::move(std::get<source::Lexed>(r));
  l.tokens = with_invisible_groups(l.tokens);
  return Parsed{std::move(l), host::ParseContext{}};
}

// One token as text, as the tests spell it.
inline std::string token_word(const host::TokenBuffer& buf, host::TokenIndex t) {
  const host::Token& tok = buf[t];
  switch (tok.kind) {
    case host::TokenKind::Ident:
      return (buf.is_raw(t) ? "r#" : "") + std::string(buf.text(t));
    case host::TokenKind::Literal:
      return std::string(buf.text(t));
    case host::TokenKind::Punct:
      return std::string(1, buf.punct(t));
    case host::TokenKind::Open:
      return std::string(1, "({[$"[static_cast<int>(buf.delim(t))]);
    case host::TokenKind::Close:
      return std::string(1, ")}]$"[static_cast<int>(buf.delim(t))]);
  }
  return "?";
}

// The tokens from `begin` to `end` (flat indices) as Rust text: one space
// between tokens, none after joint punctuation, after an opening or before a
// closing delimiter.
inline std::string flat_text(const host::TokenBuffer& buf, uint32_t begin, uint32_t end) {
  std::string out;
  bool glue = true;
  for (uint32_t i = begin; i < end; ++i) {
    host::TokenIndex t{i};
    const host::Token& tok = buf[t];
    if (!glue && tok.kind != host::TokenKind::Close) out += ' ';
    out += token_word(buf, t);
    glue = tok.kind == host::TokenKind::Open || (tok.kind == host::TokenKind::Punct && buf.joint(t));
  }
  return out;
}

inline std::string range_text(const host::TokenBuffer& buf, host::TokenRange r) {
  return flat_text(buf, r.begin.v, r.end.v);
}

// "line:col" of a span's start; "call site" for the call-site span.
inline std::string position(const source::SourceMap& map, host::SpanId s) {
  if (s == host::SpanId::call_site()) return "call site";
  if (s.v >= map.size()) return "derived span " + std::to_string(s.v);
  const source::SourcePos& p = map[s].start;
  return std::to_string(p.line) + ":" + std::to_string(p.col);
}

// What a parse function did with a text: where it stopped (the text it left,
// which the case names), or its error.
struct Outcome {
  bool ok = false;
  std::string rest;     // ok: the tokens left after the parse
  std::string message;  // !ok: the error message
  std::string at;       // !ok: the error's start position
};

// Runs `parse(cursor)` (a callable returning a Result or Status) over the whole
// of `text` and reports the outcome.
template <class F>
Outcome run_parse(std::string_view text, F&& parse) {
  Parsed p = lex_for_test(text);
  host::Cursor c = host::Cursor::whole(p.lexed.tokens, p.ctx);
  auto r = parse(c);
  Outcome o;
  if (r) {
    o.ok = true;
    o.rest = flat_text(p.lexed.tokens, c.pos, c.end);
  } else {
    o.message = r.error().message;
    o.at = position(p.lexed.map, r.error().start);
  }
  return o;
}

// A valid case: the parse succeeds and leaves `rest`.
struct ValidCase {
  std::string_view input;
  std::string_view rest = "";
};

// An invalid case: the parse fails with `message` starting at `at` ("line:col"
// or "call site").
struct InvalidCase {
  std::string_view input;
  std::string_view message;
  std::string_view at;
};

// `text` lexed and printed back by flat_text, so that expected texts may be
// written with the spacing of ordinary Rust.
inline std::string normalize(std::string_view text) {
  Parsed p = lex_for_test(text);
  return flat_text(p.lexed.tokens, 0, p.lexed.tokens.size());
}

template <class F>
void expect_valid(const ValidCase& k, F&& parse) {
  Outcome o = run_parse(k.input, parse);
  if (!o.ok) {
    ADD_FAILURE() << "input: " << k.input << "\nunexpected error at " << o.at << ": " << o.message;
    return;
  }
  EXPECT_EQ(o.rest, normalize(k.rest)) << "input: " << k.input;
}

template <class F>
void expect_invalid(const InvalidCase& k, F&& parse) {
  Outcome o = run_parse(k.input, parse);
  if (o.ok) {
    ADD_FAILURE() << "input: " << k.input << "\nparsed, leaving `" << o.rest << "`; expected error: " << k.message;
    return;
  }
  EXPECT_EQ(o.message, k.message) << "input: " << k.input;
  EXPECT_EQ(o.at, k.at) << "input: " << k.input;
}

}  // namespace lv::syntax::testing
