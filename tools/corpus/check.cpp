#include "check.h"

#include "host/cursor.h"
#include "syntax/derive_input.h"
#include "syntax/expressions.h"
#include "syntax/patterns.h"
#include "syntax/types.h"

namespace lv::corpus {

namespace {

// Renders at most this many tokens of an unread rest in a message.
constexpr uint32_t kRestTokens = 12;

template <class R>
CheckResult judge(const R& r, const host::Cursor& c) {
  if (!r) return CheckResult{false, r.error().message, r.error().start};
  if (c.at_end()) return CheckResult{true, {}, {}};
  uint32_t end = std::min(c.end, c.pos + kRestTokens);
  std::string rest = fragment_text(*c.buf, host::TokenRange{c.index(), host::TokenIndex{end}});
  if (end < c.end) rest += " ...";
  return CheckResult{false, "stopped before the end, leaving `" + rest + "`", c.peek().span};
}

}  // namespace

CheckResult check_fragment(const host::TokenBuffer& tokens, FragmentParser parser) {
  host::ParseContext ctx;
  host::Cursor c = host::Cursor::whole(tokens, ctx);
  switch (parser) {
    case FragmentParser::DeriveInput: return judge(syntax::parse_derive_input(c), c);
    case FragmentParser::Type: return judge(syntax::parse_type(c), c);
    case FragmentParser::Expr: return judge(syntax::parse_expr(c), c);
    case FragmentParser::Pattern: return judge(syntax::parse_pattern(c), c);
  }
  return CheckResult{false, "unknown parser", {}};
}

std::string fragment_text(const host::TokenBuffer& buf, host::TokenRange range) {
  static constexpr char kOpens[] = "({[";
  static constexpr char kCloses[] = ")}]";
  std::string out;
  bool glue = true;
  for (uint32_t i = range.begin.v; i < range.end.v; ++i) {
    host::TokenIndex t{i};
    const host::Token& k = buf[t];
    if (!glue && k.kind != host::TokenKind::Close) out += ' ';
    auto d = static_cast<size_t>(buf.delim(t));
    switch (k.kind) {
      case host::TokenKind::Ident:
        if (buf.is_raw(t)) out += "r#";
        out += buf.text(t);
        break;
      case host::TokenKind::Literal: out += buf.text(t); break;
      case host::TokenKind::Punct: out += buf.punct(t); break;
      // An invisible group has no delimiter to print.
      case host::TokenKind::Open:
        if (d < 3) out += kOpens[d];
        break;
      case host::TokenKind::Close:
        if (d < 3) out += kCloses[d];
        break;
    }
    glue = k.kind == host::TokenKind::Open || (k.kind == host::TokenKind::Punct && buf.joint(t));
  }
  return out;
}

}  // namespace lv::corpus
