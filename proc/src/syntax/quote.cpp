#include "syntax/quote.h"

#include <stdexcept>
#include <variant>

#include "host/lexer.h"

namespace lv::syntax {

using host::Delim;
using host::Spacing;
using host::TokenKind;

Piece Piece::range(const TokenBuffer& buf, TokenRange range) {
  Piece p;
  p.kind_ = Kind::Range;
  p.buf_ = &buf;
  p.range_ = range;
  return p;
}

Piece Piece::tree(TokenIndex token) {
  Piece p;
  p.kind_ = Kind::Tree;
  p.range_ = TokenRange{token, token};
  return p;
}

Piece Piece::writer(const TokenWriter& w) {
  Piece p;
  p.kind_ = Kind::Writer;
  p.writer_ = &w;
  return p;
}

Piece Piece::fn(std::function<void(TokenWriter&)> write) {
  Piece p;
  p.kind_ = Kind::Fn;
  p.fn_ = std::move(write);
  return p;
}


Piece Piece::ident(std::string_view text, SpanId span) {
  Piece p;
  p.kind_ = Kind::Ident;
  p.text_ = text;
  p.span_ = span;
  return p;
}

Piece Piece::raw_ident(std::string_view text, SpanId span) {
  Piece p = ident(text, span);
  p.kind_ = Kind::RawIdent;
  return p;
}

Piece Piece::lifetime(std::string_view name, SpanId span) {
  Piece p = ident(name, span);
  p.kind_ = Kind::Lifetime;
  return p;
}

Piece Piece::string_literal(std::string_view value, SpanId span) {
  Piece p = ident(value, span);
  p.kind_ = Kind::String;
  return p;
}

Piece Piece::usize_literal(uint64_t value, SpanId span) {
  Piece p;
  p.kind_ = Kind::Usize;
  p.value_ = value;
  p.span_ = span;
  return p;
}

Piece Piece::none() { return Piece{}; }

void Piece::write(TokenWriter& out) const {
  switch (kind_) {
    case Kind::Range:
      out.copy_range(*buf_, range_);
      break;
    case Kind::Tree:
      out.copy(range_.begin);
      break;
    case Kind::Writer:
      out.append(*writer_);
      break;
    case Kind::Fn: {
      size_t depth = out.open_depth();
      size_t size = out.tokens().size();
      fn_(out);
      if (out.open_depth() != depth) {
        throw std::logic_error("a quote callback left its groups unbalanced");
      }
      // A callback that closed an outer group and opened a new one keeps the
      // depth; its first Close would then match an Open from before it.
      for (size_t i = size; i < out.tokens().size(); ++i) {
        const host::OutToken& t = out.tokens()[i];
        if (t.kind == host::OutKind::Close && t.a < size) {
          throw std::logic_error("a quote callback closed a group it did not open");
        }
      }
      break;
    }
    case Kind::Ident:
      out.ident(text_, span_);
      break;
    case Kind::RawIdent:
      out.raw_ident(text_, span_);
      break;
    case Kind::Lifetime:
      out.lifetime(text_, span_);
      break;
    case Kind::String:
      out.string_literal(text_, span_);
      break;
    case Kind::Usize:
      out.usize_literal(value_, span_);
      break;
    case Kind::None:
      break;
  }
}

Template::Template(std::string_view rust_text) : text_(rust_text) {
  auto lexed = host::lex(rust_text);
  if (auto* e = std::get_if<host::LexError>(&lexed)) {
    throw std::logic_error("quote template does not lex: " + std::to_string(e->pos.line) + ":" +
                           std::to_string(e->pos.col) + ": " + e->message + " in `" + text_ + "`");
  }
  const host::Lexed& l = std::get<host::Lexed>(lexed);
  const TokenBuffer& t = l.tokens;
  for (uint32_t k = 0; k < t.size(); ++k) {
    TokenIndex i{k};
    Item item;
    switch (t[i].kind) {
      case TokenKind::Ident:
        item.kind = t.is_raw(i) ? Item::Kind::RawIdent : Item::Kind::Ident;
        item.text = t.text(i);
        break;
      case TokenKind::Literal:
        item.kind = Item::Kind::Literal;
        item.text = t.text(i);
        break;
      case TokenKind::Open:
        item.kind = Item::Kind::Open;
        item.delim = t.delim(i);
        break;
      case TokenKind::Close:
        item.kind = Item::Kind::Close;
        item.delim = t.delim(i);
        break;
      case TokenKind::Punct: {
        TokenIndex next{k + 1};
        // `#` directly before an identifier: the source map tells whether
        // anything stood between them.
        bool hole = t.punct(i) == '#' && next.v < t.size() && t[next].kind == TokenKind::Ident &&
                    l.map[t[i].span].end == l.map[t[next].span].start;
        if (hole) {
          if (t.is_raw(next)) {
            throw std::logic_error("quote template hole `#r#" + std::string(t.text(next)) +
                                   "`: a hole name cannot be a raw identifier, in `" + text_ + "`");
          }
          item.kind = Item::Kind::Hole;
          item.text = t.text(next);
          bool known = false;
          for (const std::string& n : hole_names_) known = known || n == item.text;
          if (!known) hole_names_.push_back(item.text);
          // Punctuation before a hole cannot know what follows it.
          if (!items_.empty() && items_.back().kind == Item::Kind::Punct) items_.back().spacing = Spacing::Alone;
          ++k;
        } else {
          item.kind = Item::Kind::Punct;
          item.punct = t.punct(i);
          item.spacing = t.joint(i) ? Spacing::Joint : Spacing::Alone;
        }
        break;
      }
    }
    items_.push_back(std::move(item));
  }
}

void Template::emit(TokenWriter& out, SpanId span, Holes holes) const {
  for (auto it = holes.begin(); it != holes.end(); ++it) {
    bool known = false;
    for (const std::string& n : hole_names_) known = known || n == it->first;
    if (!known) {
      throw std::logic_error("quote template has no hole `#" + std::string(it->first) + "`: `" + text_ + "`");
    }
    for (auto jt = holes.begin(); jt != it; ++jt) {
      if (jt->first == it->first) {
        throw std::logic_error("quote template hole `#" + std::string(it->first) + "` given twice: `" + text_ +
                               "`");
      }
    }
  }
  for (const std::string& n : hole_names_) {
    bool given = false;
    for (const auto& h : holes) given = given || h.first == n;
    if (!given) throw std::logic_error("quote template hole `#" + n + "` not given: `" + text_ + "`");
  }
  for (const Item& item : items_) {
    switch (item.kind) {
      case Item::Kind::Ident:
        out.ident(item.text, span);
        break;
      case Item::Kind::RawIdent:
        out.raw_ident(item.text, span);
        break;
      case Item::Kind::Punct:
        out.punct(item.punct, item.spacing, span);
        break;
      case Item::Kind::Literal:
        out.literal(item.text, span);
        break;
      case Item::Kind::Open:
        out.open(item.delim, span);
        break;
      case Item::Kind::Close:
        out.close();
        break;
      case Item::Kind::Hole:
        for (const auto& h : holes) {
          if (h.first == item.text) {
            h.second.write(out);
            break;
          }
        }
        break;
    }
  }
}

TokenWriter Template::build(SpanId span, Holes holes) const {
  TokenWriter out;
  emit(out, span, holes);
  return out;
}

}  // namespace lv::syntax
