// The layout works in two passes over the flat tokens. Backwards, each brace
// group learns whether it is laid out over lines (a body); its children come
// after it in the array, so they are decided first. Forwards, the tokens are
// printed with the space, or the line break, that their neighbours call for.
// Every guess looks at a bounded stretch of tokens, so the whole is linear.
//
// Two rules keep the tokens themselves intact whatever the guesses: nothing is
// put between a joint punctuation and what follows it (but `/` before `/` or
// `*`, which would start a comment), and a space always separates an alone
// punctuation from a following operator character, which would otherwise read
// as joint.
#include "pretty.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "source/print.h"
#include "syntax/ident.h"

namespace lv::expand {

using host::Delim;
using host::Token;
using host::TokenBuffer;
using host::TokenIndex;
using host::TokenKind;

namespace {

// Keywords that stand for a value or a path segment: what follows them is
// what follows an operand (`self.name()`, `Self::A`, `true && x`).
constexpr std::string_view kValueKeywords[] = {"self", "Self", "super", "crate", "true", "false", "await"};

// Keywords whose brace group is a body: an item's or a control expression's.
constexpr std::string_view kBodyKeywords[] = {"fn",    "impl",   "mod",    "trait",      "struct", "enum",
                                              "union", "match",  "if",     "else",       "while",  "loop",
                                              "for",   "unsafe", "extern", "macro_rules"};

template <size_t N>
bool in(const std::string_view (&list)[N], std::string_view s) {
  return std::find(std::begin(list), std::end(list), s) != std::end(list);
}

// Operators of more than one character, longest first.
constexpr std::string_view kOperators[] = {"<<=", ">>=", "...", "..=", "::", "->", "=>", "==", "!=", "<=", ">=", "&&",
                                           "||",  "+=",  "-=",  "*=",  "/=", "%=", "^=", "&=", "|=", "<<", ">>", ".."};

bool is_op_char(char c) { return std::string_view("=<>!~+-*/%^&|@.,;:#$?").find(c) != std::string_view::npos; }

// What a printed atom is, as far as its neighbours care.
enum class Cat : uint8_t {
  Start,         // nothing before on the line
  OpenParen,     // `(` or `[`
  OpenBrace,     // `{` of a group on one line
  Word,          // an identifier that is no keyword
  Keyword,       // a keyword that is not a value
  Value,         // literal, value keyword, lifetime name, `)`, `]`
  CloseBrace,    // `}`
  GenericOpen,   // `<` of generics
  GenericClose,  // `>` of generics
  ClosureOpen,   // `|` before a closure's parameters
  ClosureClose,  // `|` after them
  ClosureEmpty,  // `||` of a closure without parameters
  Question,      // postfix `?`
  Unary,         // prefix operator: `&`, `*`, `-`, `!`, `&&`, `&mut`'s `&`
  Binary,        // infix operator
  Comma,
  Semi,
  Colon,
  PathSep,  // `::`
  Dot,      // `.`, `..`, `..=`, `...`
  Bang,     // a macro's `!`
  Hash,     // `#`, `#!`, `$`
  Quote,    // a lifetime's `'`
};

bool ends_operand(Cat c) {
  return c == Cat::Word || c == Cat::Value || c == Cat::GenericClose || c == Cat::CloseBrace || c == Cat::Question;
}

// Bounds on the stretch a guess looks at.
constexpr uint32_t kLookahead = 256;
constexpr uint32_t kLookbehind = 512;

class Printer {
 public:
  explicit Printer(const TokenBuffer& b) : b_(b), n_(b.size()), block_(n_), mark_(n_) {}

  std::string run() {
    decide_blocks();
    frames_.push_back(Frame{Delim::None, true, n_});
    for (uint32_t i = 0; i < n_;) i = print(i);
    while (!out_.empty() && (out_.back() == '\n' || out_.back() == ' ')) out_.pop_back();
    return out_;
  }

 private:
  enum Mark : uint8_t { None = 0, GenericClose = 1, ClosureClose = 2 };
  struct Frame {
    Delim delim;
    bool block;
    uint32_t close;         // index of the group's Close (n_ for the whole stream)
    uint32_t generics = 0;  // generics opened and not yet closed in the group
    bool in_where = false;  // between an item's `where` and its body or `;`
    bool tight = false;     // a brace group in a path (`use a::{b, c}`): no inner spaces
  };

  const Token& tok(uint32_t i) const { return b_[TokenIndex{i}]; }
  bool is_punct(uint32_t i, char c) const {
    return i < n_ && tok(i).kind == TokenKind::Punct && b_.punct(TokenIndex{i}) == c;
  }
  bool is_none_delim(uint32_t i) const {
    return (tok(i).kind == TokenKind::Open || tok(i).kind == TokenKind::Close) &&
           b_.delim(TokenIndex{i}) == Delim::None;
  }
  std::string_view word(uint32_t i) const {
    return tok(i).kind == TokenKind::Ident && !b_.is_raw(TokenIndex{i}) ? b_.text(TokenIndex{i}) : std::string_view();
  }
  uint32_t next_tree(uint32_t i) const { return b_.next_tree(TokenIndex{i}).v; }

  // Backwards: a brace group is a body when it holds a statement (`;`) or a
  // body of its own, or when a body keyword comes before it in its statement.
  void decide_blocks() {
    std::vector<uint8_t> has_semi(n_), has_block(n_);
    for (uint32_t i = n_; i-- > 0;) {
      if (tok(i).kind != TokenKind::Open) continue;
      const uint32_t close = tok(i).a;
      bool semi = false, blocky = false;
      for (uint32_t k = i + 1; k < close; k = next_tree(k)) {
        if (is_punct(k, ';')) semi = true;
        if (tok(k).kind == TokenKind::Open) {
          if (b_.delim(TokenIndex{k}) == Delim::None) semi = semi || has_semi[k];
          blocky = blocky || has_block[k] || block_[k];
        }
      }
      has_semi[i] = semi;
      has_block[i] = blocky;
      if (b_.delim(TokenIndex{i}) == Delim::Brace && close > i + 1)
        block_[i] = semi || blocky || body_keyword_before(i);
    }
  }

  // Walks back over the siblings before `open` to the start of its statement
  // (`;`, `,` outside generics, `=>`, a brace group, the enclosing group).
  bool body_keyword_before(uint32_t open) const {
    uint32_t k = open;
    int angle = 0;
    for (uint32_t steps = 0; k > 0 && steps < kLookbehind; ++steps) {
      const uint32_t p = k - 1;
      const Token& t = tok(p);
      if (t.kind == TokenKind::Open) return false;
      if (t.kind == TokenKind::Close) {
        if (b_.delim(TokenIndex{p}) == Delim::Brace) return false;
        k = t.a;
        continue;
      }
      if (t.kind == TokenKind::Punct) {
        const char c = b_.punct(TokenIndex{p});
        const bool arrow =
            c == '>' && p > 0 && (is_punct(p - 1, '-') || is_punct(p - 1, '=')) && b_.joint(TokenIndex{p - 1});
        if (c == ';') return false;
        if (arrow && is_punct(p - 1, '=') && angle == 0) return false;
        if (c == '>' && !arrow) ++angle;
        if (c == '<' && angle > 0) --angle;
        if (c == ',' && angle == 0) return false;
      }
      if (in(kBodyKeywords, word(p))) return true;
      k = p;
    }
    return false;
  }

  // The `>` that closes generics opened by the `<` at `open`, if what lies
  // between reads as generic arguments.
  std::optional<uint32_t> generic_close(uint32_t open) const {
    int depth = 1;
    const uint32_t limit = frames_.back().close;
    uint32_t steps = 0;
    for (uint32_t k = open + 1; k < limit && steps < kLookahead; k = next_tree(k), ++steps) {
      const Token& t = tok(k);
      if (t.kind == TokenKind::Open && b_.delim(TokenIndex{k}) == Delim::Brace) return std::nullopt;
      if (t.kind == TokenKind::Literal) {
        const char first = b_.text(TokenIndex{k}).front();
        if (first < '0' || first > '9') return std::nullopt;
      }
      if (t.kind != TokenKind::Punct) continue;
      const char c = b_.punct(TokenIndex{k});
      const bool joint = b_.joint(TokenIndex{k});
      auto followed_by = [&](char d) { return joint && is_punct(k + 1, d); };
      if (c == '<') {
        if (followed_by('=')) return std::nullopt;
        ++depth;
      } else if (c == '>') {
        const bool arrow =
            k > open + 1 && (is_punct(k - 1, '-') || is_punct(k - 1, '=')) && b_.joint(TokenIndex{k - 1});
        if (arrow) continue;
        if (followed_by('=')) return std::nullopt;
        if (--depth == 0) return k;
      } else if (c == ';' || c == '.' || c == '|' || c == '#' || c == '@' || c == '%' || c == '^' || c == '/') {
        return std::nullopt;
      } else if ((c == '&' && followed_by('&')) || (c == '=' && followed_by('=')) || (c == '!' && followed_by('='))) {
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // The `|` that ends the parameters of a closure whose `|` is at `open`.
  std::optional<uint32_t> closure_close(uint32_t open) const {
    const uint32_t limit = frames_.back().close;
    uint32_t steps = 0;
    for (uint32_t k = open + 1; k < limit && steps < kLookahead; k = next_tree(k), ++steps) {
      if (is_punct(k, ';')) return std::nullopt;
      if (is_punct(k, '|')) return k;
    }
    return std::nullopt;
  }

  // The number of punctuation tokens of the operator starting at `i`.
  uint32_t operator_length(uint32_t i) const {
    if (mark_[i] != Mark::None || !b_.joint(TokenIndex{i})) return 1;
    for (std::string_view op : kOperators) {
      bool fits = i + op.size() <= n_;
      for (uint32_t k = 0; fits && k < op.size(); ++k) {
        const uint32_t at = i + k;
        fits = is_punct(at, op[k]) && (k + 1 == op.size() || b_.joint(TokenIndex{at})) &&
               (k == 0 || mark_[at] == Mark::None);
      }
      if (fits) return static_cast<uint32_t>(op.size());
    }
    return 1;
  }

  Cat classify_punct(uint32_t i, std::string_view op) {
    // A new line starts a statement: what begins it is no infix operator.
    const bool unary_position = pending_newline_ || !ends_operand(prev_);
    if (op == ",") return Cat::Comma;
    if (op == ";") return Cat::Semi;
    if (op == ":") return Cat::Colon;
    if (op == "::") return Cat::PathSep;
    if (op == "." || op == ".." || op == "..=" || op == "...") return Cat::Dot;
    // `?Sized` against `x?`.
    if (op == "?") return unary_position ? Cat::Unary : Cat::Question;
    if (op == "#" || op == "$") return Cat::Hash;
    if (op == "'") return Cat::Quote;
    if (op == "!") {
      if (prev_ == Cat::Hash) return Cat::Hash;
      // `name!(..)`, and `macro_rules! name`.
      if (prev_ == Cat::Word && i + 1 < n_ &&
          (tok(i + 1).kind == TokenKind::Open || tok(i + 1).kind == TokenKind::Ident)) {
        return Cat::Bang;
      }
      return Cat::Unary;
    }
    if (op == "&" || op == "*" || op == "-" || op == "&&" || op == "~")
      return unary_position ? Cat::Unary : Cat::Binary;
    if (op == "|") {
      if (mark_[i] == Mark::ClosureClose) return Cat::ClosureClose;
      if (unary_position) {
        if (std::optional<uint32_t> end = closure_close(i)) {
          mark_[*end] = Mark::ClosureClose;
          return Cat::ClosureOpen;
        }
      }
      return Cat::Binary;
    }
    if (op == "||") return unary_position ? Cat::ClosureEmpty : Cat::Binary;
    if (op == "<") {
      const bool after_path = prev_ == Cat::Word || prev_ == Cat::PathSep || prev_ == Cat::Value ||
                              (prev_ == Cat::Keyword && (prev_word_ == "impl" || prev_word_ == "for"));
      if (after_path || unary_position) {
        if (std::optional<uint32_t> end = generic_close(i)) {
          mark_[*end] = Mark::GenericClose;
          return Cat::GenericOpen;
        }
      }
      return Cat::Binary;
    }
    if (op == ">" && mark_[i] == Mark::GenericClose) return Cat::GenericClose;
    return Cat::Binary;
  }

  // Whether `next` is written right after `prev_` on a line, without a space.
  bool glued(Cat next, bool next_is_close) const {
    if (prev_ == Cat::Start) return true;
    if (next_is_close && (prev_ == Cat::OpenParen || prev_ == Cat::OpenBrace)) return true;
    if (prev_ == Cat::OpenParen) return true;
    if (prev_ == Cat::OpenBrace) return false;
    if (next_is_close) return next != Cat::CloseBrace;
    switch (next) {
      case Cat::Comma:
      case Cat::Semi:
      case Cat::Colon:
      case Cat::GenericOpen:
      case Cat::GenericClose:
      case Cat::Bang:
      case Cat::ClosureClose:
      case Cat::Question:
        return true;
      default:
        break;
    }
    if (prev_ == Cat::Comma || prev_ == Cat::Semi || prev_ == Cat::Colon) return false;
    if (prev_ == Cat::Bang) return next != Cat::Word && next != Cat::Keyword && next != Cat::Value;
    if (prev_ == Cat::PathSep || prev_ == Cat::Dot || prev_ == Cat::Unary || prev_ == Cat::Hash ||
        prev_ == Cat::Quote || prev_ == Cat::GenericOpen || prev_ == Cat::ClosureOpen) {
      return true;
    }
    // A lifetime ends no path: `&'static ::core::primitive::str`.
    if (next == Cat::PathSep && prev_lifetime_) return false;
    if (next == Cat::PathSep || next == Cat::Dot) return ends_operand(prev_) && prev_ != Cat::CloseBrace;
    if (next == Cat::OpenParen) {
      return prev_ == Cat::Word || prev_ == Cat::Value || prev_ == Cat::GenericClose ||
             (prev_ == Cat::Keyword && (prev_word_ == "fn" || prev_word_ == "pub"));
    }
    return false;
  }

  void newline() { pending_newline_ = true; }

  void emit(std::string_view text, Cat cat, bool is_close, bool is_punct_token, char first) {
    // A line break after joint punctuation would part it from what follows.
    if (pending_newline_ && prev_joint_) pending_newline_ = false;
    if (pending_newline_) {
      out_ += '\n';
      out_.append(static_cast<size_t>(indent_) * 4, ' ');
      prev_ = Cat::Start;
      pending_newline_ = false;
      prev_joint_ = false;
      prev_alone_punct_ = false;
    }
    bool space;
    if (prev_joint_) {
      space = prev_char_ == '/' && (first == '/' || first == '*');
    } else if (prev_alone_punct_ && is_punct_token && is_op_char(first)) {
      space = true;
    } else {
      space = !glued(cat, is_close);
    }
    if (space && prev_ != Cat::Start) out_ += ' ';
    out_ += text;
  }

  // Prints the atom at `i`; returns the index after it.
  uint32_t print(uint32_t i) {
    const Token& t = tok(i);
    if (is_none_delim(i)) return i + 1;
    Frame& frame = frames_.back();
    switch (t.kind) {
      case TokenKind::Ident: {
        std::string_view w = word(i);
        // A lifetime's name, a raw identifier, a word, a keyword. A keyword
        // for spacing is a strict or reserved one (syntax/keywords.h); a weak
        // keyword is a word: `a.union(b)` is a call, and `union U` spaces
        // alike either way.
        const bool lifetime = prev_ == Cat::Quote;
        Cat cat = lifetime                 ? Cat::Value
                  : !syntax::is_keyword(w) ? Cat::Word
                  : in(kValueKeywords, w)  ? Cat::Value
                                           : Cat::Keyword;
        // An item's where clause: `where` on a line, each predicate on one
        // more, then the body (see end_where).
        const bool where = w == "where" && frame.block && frame.generics == 0 && !frame.in_where;
        if (where) newline();
        emit(source::token_text(b_, TokenIndex{i}), cat, false, false, 'a');
        finish(cat, w, false, 0);
        prev_lifetime_ = lifetime;
        if (where) {
          frame.in_where = true;
          ++indent_;
          newline();
        }
        return i + 1;
      }
      case TokenKind::Literal:
        emit(b_.text(TokenIndex{i}), Cat::Value, false, false, '0');
        finish(Cat::Value, {}, false, 0);
        return i + 1;
      case TokenKind::Punct: {
        const uint32_t len = operator_length(i);
        std::string op;
        for (uint32_t k = 0; k < len; ++k) op += b_.punct(TokenIndex{i + k});
        // A `#` that starts a line and an attribute: the attribute has a line.
        const bool attribute =
            prev_is_line_start() && op == "#" && frame.block &&
            ((i + 1 < n_ && tok(i + 1).kind == TokenKind::Open && b_.delim(TokenIndex{i + 1}) == Delim::Bracket) ||
             (is_punct(i + 1, '!') && i + 2 < n_ && tok(i + 2).kind == TokenKind::Open &&
              b_.delim(TokenIndex{i + 2}) == Delim::Bracket));
        const Cat cat = classify_punct(i, op);
        if (cat == Cat::Semi) end_where(frame, false);
        emit(op, cat, false, true, op[0]);
        const uint32_t last = i + len - 1;
        if (attribute) attribute_close_ = tok(is_punct(i + 1, '!') ? i + 2 : i + 1).a;
        finish(cat, {}, b_.joint(TokenIndex{last}), b_.punct(TokenIndex{last}));
        prev_alone_punct_ = !b_.joint(TokenIndex{last});
        if (cat == Cat::GenericOpen) ++frame.generics;
        if (cat == Cat::GenericClose && frame.generics > 0) --frame.generics;
        if ((cat == Cat::Semi || cat == Cat::Comma) && frame.block && frame.generics == 0) newline();
        return i + len;
      }
      case TokenKind::Open: {
        const Delim d = b_.delim(TokenIndex{i});
        const bool block = d == Delim::Brace && block_[i];
        const bool tight = d == Delim::Brace && prev_ == Cat::PathSep;
        const Cat cat = d == Delim::Brace && !tight ? Cat::OpenBrace : Cat::OpenParen;
        if (d == Delim::Brace) end_where(frame, true);
        emit(source::token_text(b_, TokenIndex{i}), cat, false, false, '(');
        finish(cat, {}, false, 0);
        frames_.push_back(Frame{d, block, t.a});
        frames_.back().tight = tight;
        if (block) {
          ++indent_;
          newline();
        }
        return i + 1;
      }
      case TokenKind::Close: {
        const bool block = frame.block;
        const Delim d = frame.delim;
        const bool tight = frame.tight;
        frames_.pop_back();
        if (block) {
          --indent_;
          newline();
        }
        const Cat cat = d == Delim::Brace ? Cat::CloseBrace : Cat::Value;
        // A tight group closes as a parenthesis does.
        emit(source::token_text(b_, TokenIndex{i}), tight ? Cat::Value : cat, true, false, ')');
        finish(cat, {}, false, 0);
        if (attribute_close_ == i) {
          attribute_close_ = UINT32_MAX;
          newline();
        } else if (block && frames_.back().block && !continues_statement(i + 1)) {
          newline();
        }
        return i + 1;
      }
    }
    return i + 1;
  }

  // The body (`{`, on a line of its own) or the `;` that ends an item's where
  // clause.
  void end_where(Frame& frame, bool body) {
    if (!frame.in_where || frame.generics != 0) return;
    frame.in_where = false;
    --indent_;
    if (body) newline();
  }

  bool prev_is_line_start() const { return pending_newline_ || prev_ == Cat::Start; }

  // Whether the token at `i` goes on the line of the body that ends before it:
  // `};`, `},`, `} else {`, `}.f()`, `}?`.
  bool continues_statement(uint32_t i) const {
    while (i < n_ && is_none_delim(i) && tok(i).kind == TokenKind::Open) ++i;
    if (i >= n_) return false;
    const Token& t = tok(i);
    if (t.kind == TokenKind::Close) return true;
    if (t.kind == TokenKind::Ident) return word(i) == "else";
    if (t.kind != TokenKind::Punct) return false;
    const char c = b_.punct(TokenIndex{i});
    return c == ';' || c == ',' || c == '.' || c == '?';
  }

  void finish(Cat cat, std::string_view w, bool joint, char last_char) {
    prev_ = cat;
    prev_word_ = w;
    prev_joint_ = joint;
    prev_char_ = last_char;
    prev_alone_punct_ = false;
    prev_lifetime_ = false;
  }

  const TokenBuffer& b_;
  const uint32_t n_;
  std::vector<uint8_t> block_;  // a brace Open: laid out over lines
  std::vector<uint8_t> mark_;   // Mark of a `>` or `|` decided by the atom opening it
  std::vector<Frame> frames_;
  std::string out_;
  int indent_ = 0;
  bool pending_newline_ = false;
  uint32_t attribute_close_ = UINT32_MAX;
  Cat prev_ = Cat::Start;
  std::string_view prev_word_;
  bool prev_joint_ = false;
  bool prev_alone_punct_ = false;
  bool prev_lifetime_ = false;  // the last atom was a lifetime's name
  char prev_char_ = 0;
};

}  // namespace

std::string pretty_rust(const TokenBuffer& buf) { return Printer(buf).run(); }

}  // namespace lv::expand
