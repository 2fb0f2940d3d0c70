/*
 * Lexes template text once, compiles it into a list of steps over prebuilt runs of tokens, and
 * replays those steps into a writer on each emission. Construction goes from the lexer through
 * items_of, which also numbers the holes, to gather_runs, which fills steps_ and runs_; emit later
 * just reads them. An emission first binds the given pieces to slots, then walks the steps, and a
 * Hole step hands the output to Piece::write. The numbers from hole_index tie these stages
 * together: a Hole step's index, a slot's position and the place in hole_names_ are the same
 * number.
 */
#include "syntax/quote.h"

#include <stdexcept>
#include <variant>

#include "source/lexer.h"

namespace lv::syntax {

using host::Delim;
using host::Spacing;
using host::TokenKind;

// The end of the range is exclusive: from 2 to 5 it copies tokens 2, 3 and 4.
Piece Piece::range(const TokenBuffer& buf, TokenRange range) {
  Piece p;
  p.kind_ = Kind::Range;
  p.buf_ = &buf;
  p.range_ = range;
  return p;
}

// Only range_.begin counts for this kind; the equal end makes it an empty range, so it must not be
// written as a Range. No buffer is kept: the index refers to the input the output is later
// resolved against.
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

// Also the base of raw_ident, lifetime and string_literal, which take text and span from here and
// then change the kind alone.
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

// The value is kept as given; escaping is left to the writer, so `q"` comes out as `"q\""`.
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

// A hole given this piece still counts as given, since bind looks for a null slot and not for an
// empty piece.
Piece Piece::none() { return Piece{}; }

// Compares the open groups before and after the callback. In `( #h )` the depth is 1 beforehand: a
// callback that only opens a group leaves 2 and fails the first check, while one that closes and
// reopens leaves 1 and is caught by the second. Both checks run after the callback has written, so
// a throw does not take its tokens back out.
void Piece::write_fn(TokenWriter& out) const {
  const size_t depth = out.open_depth();
  // At depth 0 there is no innermost group to ask for; the 0 is a filler, and the second check
  // skips that case.
  const uint32_t enclosing = depth > 0 ? out.innermost_open() : 0;
  invoke_(fn_, out);
  if (out.open_depth() != depth) {
    throw std::logic_error("a quote callback left its groups unbalanced");
  }
  // A callback that closed an outer group and opened a new one keeps the depth,
  // but the innermost open group is then another one: groups close in order, so
  // the enclosing group is still innermost exactly when nothing closed it.
  if (depth > 0 && out.innermost_open() != enclosing) {
    throw std::logic_error("a quote callback closed a group it did not open");
  }
}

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
    case Kind::Fn:
      write_fn(out);
      break;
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

// A lexed template token, or a hole.
struct Template::Item {
  // Lifetimes need no kind of their own: `'input` arrives as a joint apostrophe and an identifier,
  // and goes into the run as those two.
  enum class Kind : uint8_t { Ident, RawIdent, Punct, Literal, Open, Close, Hole };
  Kind kind = Kind::Hole;
  Spacing spacing = Spacing::Alone;
  Delim delim = Delim::Paren;
  char punct = 0;
  uint32_t hole = 0;      // Hole: the index of its name
  std::string_view text;  // Ident, RawIdent, Literal: into the lexed template
};

// The text is copied before lexing because the error messages of construction and of bind quote
// it.
Template::Template(std::string_view rust_text) : text_(rust_text) {
  auto lexed = source::lex(rust_text);
  if (auto* e = std::get_if<source::LexError>(&lexed)) {
    throw std::logic_error("quote template does not lex: " + std::to_string(e->pos.line) + ":" +
                           std::to_string(e->pos.col) + ": " + e->message + " in `" + text_ + "`");
  }
  // The items hold views into `lexed`, so they have to be used up while this local is alive.
  gather_runs(items_of(std::get<source::Lexed>(lexed)));
}

// Flattens the tokens in order and folds each `#` and its name into one Hole. `a #x #y #x` becomes
// an identifier and the holes 0, 1 and 0.
std::vector<Template::Item> Template::items_of(const source::Lexed& l) {
  const TokenBuffer& t = l.tokens;
  std::vector<Item> items;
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
        // `next` may lie past the end, so the test below checks its bound before reading the
        // token; a `#` that ends the template stays punctuation.
        TokenIndex next{k + 1};
        // `#` directly before an identifier: the source map tells whether
        // anything stood between them.
        bool hole = t.punct(i) == '#' && next.v < t.size() && t[next].kind == TokenKind::Ident &&
                    l.map[t[i].span].end == l.map[t[next].span].start;
        if (hole) {
          // `#r#x` lexes as `#` directly followed by a raw identifier, so it passes the hole test
          // and has to be refused here.
          if (t.is_raw(next)) {
            throw std::logic_error("quote template hole `#r#" + std::string(t.text(next)) +
                                   "`: a hole name cannot be a raw identifier, in `" + text_ + "`");
          }
          // Only the last item before the hole is changed: in `::#h` the second colon becomes
          // alone and the first keeps its spacing.
          item.kind = Item::Kind::Hole;
          item.hole = hole_index(t.text(next));
          // Punctuation before a hole cannot know what follows it.
          if (!items.empty() && items.back().kind == Item::Kind::Punct) items.back().spacing = Spacing::Alone;
          // The hole used up two tokens; without this step its name would also be emitted as an
          // identifier.
          ++k;
        } else {
          item.kind = Item::Kind::Punct;
          item.punct = t.punct(i);
          item.spacing = t.joint(i) ? Spacing::Joint : Spacing::Alone;
        }
        break;
      }
    }
    items.push_back(item);
  }
  return items;
}

// The result is indexed like `items` and is true only at Open items. A hole marks every group open
// around it, not just the innermost: `(((#h)))` marks items 0, 1 and 2, while `{ {} #h {} }` marks
// only item 0.
std::vector<bool> Template::groups_with_holes(const std::vector<Item>& items) {
  std::vector<bool> with_hole(items.size(), false);
  std::vector<size_t> open;
  for (size_t i = 0; i < items.size(); ++i) {
    switch (items[i].kind) {
      case Item::Kind::Open:
        open.push_back(i);
        break;
      case Item::Kind::Close:
        // The lexer matched every group.
        open.pop_back();
        break;
      case Item::Kind::Hole:
        for (size_t o : open) with_hole[o] = true;
        break;
      default:
        break;
    }
  }
  return with_hole;
}

// `f(x, [y]) { #h } (a, (#h))` gives run 0 with `f(x, [y])`, then Open, Hole, Close, Open, run 1
// with `a,`, then Open, Hole, Close, Close.
void Template::gather_runs(const std::vector<Item>& items) {
  // A group without a hole goes into the run as a whole; a group with one is
  // opened and closed by steps of its own, since a piece is written between its
  // delimiters.
  const std::vector<bool> with_hole = groups_with_holes(items);
  // Remembers how each group was opened so that its Close is handled the same way; with_hole
  // cannot tell, being false at Close items.
  std::vector<bool> open_by_step;  // per open group, innermost last
  TokenWriter run;
  const SpanId site = SpanId::call_site();
  // Called at a hole, at the delimiters of a group holding one, and at the end. Groups gathered
  // into a run hold no hole, so no run is cut off with a group still open. Adjacent holes or
  // delimiters leave nothing gathered and add no step.
  auto end_run = [&] {
    if (run.empty()) return;
    // The step comes first because runs_.size() is the index the run is about to get.
    steps_.push_back(Step{Step::Kind::Run, Delim::Paren, static_cast<uint32_t>(runs_.size())});
    runs_.push_back(std::move(run));
    // A moved-from writer is not to be relied on as empty, so it is cleared before the next run.
    run.clear();
  };
  for (size_t n = 0; n < items.size(); ++n) {
    const Item& item = items[n];
    switch (item.kind) {
      case Item::Kind::Ident:
        run.ident(item.text, site);
        break;
      case Item::Kind::RawIdent:
        run.raw_ident(item.text, site);
        break;
      case Item::Kind::Punct:
        run.punct(item.punct, item.spacing, site);
        break;
      case Item::Kind::Literal:
        run.literal(item.text, site);
        break;
      case Item::Kind::Open:
        open_by_step.push_back(with_hole[n]);
        if (with_hole[n]) {
          end_run();
          steps_.push_back(Step{Step::Kind::Open, item.delim, 0});
        } else {
          run.open(item.delim, site);
        }
        break;
      case Item::Kind::Close:
        if (open_by_step.back()) {
          end_run();
          steps_.push_back(Step{Step::Kind::Close, item.delim, 0});
        } else {
          run.close();
        }
        open_by_step.pop_back();
        break;
      case Item::Kind::Hole:
        end_run();
        steps_.push_back(Step{Step::Kind::Hole, Delim::Paren, item.hole});
        break;
    }
  }
  // Writes out the fixed tokens after the last step, such as `::X` in `#h::X`.
  end_run();
}

// Known names are looked up before the limit is tested, so repeats never count against it; the
// 17th distinct name throws. Indexes therefore stay within the 16 entries of Slots.
uint32_t Template::hole_index(std::string_view name) {
  for (size_t k = 0; k < hole_names_.size(); ++k) {
    if (hole_names_[k] == name) return static_cast<uint32_t>(k);
  }
  if (hole_names_.size() == kMaxHoles) {
    throw std::logic_error("quote template has more than " + std::to_string(kMaxHoles) + " holes: `" + text_ + "`");
  }
  hole_names_.emplace_back(name);
  return static_cast<uint32_t>(hole_names_.size() - 1);
}

// Requires every slot to be null on entry, as null means "not given yet". Each name is first tried
// at its own position in the list, then searched for from the start.
void Template::bind(Holes holes, Slots& slots) const {
  size_t given = 0;
  for (const auto& [name, piece] : holes) {
    // Callers mostly give the holes in the order they first appear.
    size_t k = given++;
    // A list longer than hole_names_ also falls through to the search, which tells an unknown name
    // from one given twice.
    if (k >= hole_names_.size() || hole_names_[k] != name) {
      k = 0;
      while (k < hole_names_.size() && hole_names_[k] != name) ++k;
    }
    if (k == hole_names_.size()) {
      throw std::logic_error("quote template has no hole `#" + std::string(name) + "`: `" + text_ + "`");
    }
    if (slots[k] != nullptr) {
      throw std::logic_error("quote template hole `#" + std::string(name) + "` given twice: `" + text_ + "`");
    }
    // `piece` is a reference, so the slot points into the caller's list and not at a loop copy.
    slots[k] = &piece;
  }
  for (size_t k = 0; k < hole_names_.size(); ++k) {
    if (slots[k] == nullptr) {
      throw std::logic_error("quote template hole `#" + hole_names_[k] + "` not given: `" + text_ + "`");
    }
  }
}

void Template::emit(TokenWriter& out, SpanId span, Holes holes) const {
  Slots slots = {};
  // Must come before the first step: a wrong list of holes then throws with `out` untouched, and
  // the slots read below are non-null.
  bind(holes, slots);
  for (const Step& step : steps_) {
    switch (step.kind) {
      case Step::Kind::Run:
        out.append_fresh(runs_[step.index], span);
        break;
      case Step::Kind::Open:
        out.open(step.delim, span);
        break;
      case Step::Kind::Close:
        // Closes the group opened by the matching Open step; this relies on write_fn having
        // refused callbacks that swap the open group for another.
        out.close();
        break;
      case Step::Kind::Hole:
        slots[step.index]->write(out);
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
