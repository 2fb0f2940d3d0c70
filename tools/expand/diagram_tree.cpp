// Element expressions are read by their shape at the top level of their token
// range: a literal, a literal range, a path, a path with a call's parentheses
// or a struct literal's braces, a parenthesised tuple, and a trailing
// `.describe("...")`. Call arguments are split with the syntax layer's
// expression parser (a closure's `|a, b|` holds commas of its own), so each
// argument is again a token range of the input and is read the same way. The
// expression was parsed once already by the grammar parser; a reading that
// fails here anyway falls back to an opaque node.
#include "diagram_tree.h"

#include <optional>
#include <unordered_map>
#include <utility>

#include "host/cursor.h"
#include "pretty.h"
#include "source/print.h"
#include "support/utf8.h"
#include "syntax/expressions.h"
#include "syntax/ident.h"

namespace lv::expand::diagram {

using host::Cursor;
using host::Delim;
using host::TokenBuffer;
using host::TokenIndex;
using host::TokenKind;
using host::TokenRange;

namespace {

// The byte offset of code point `n` of `s` (s.size() past the end).
size_t offset_of(std::string_view s, size_t n) {
  size_t i = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (n == 0) return i;
      --n;
    }
  }
  return i;
}

// The tokens of `range` as Rust text on one line.
std::string source_text(const TokenBuffer& buf, TokenRange range) {
  host::TokenWriter w;
  w.copy_range(buf, range);
  return shorten(pretty_rust(source::materialize(w, buf)), std::string::npos);
}

// The value of a string literal's text: `"..."` with its escapes, or a raw
// string `r#"..."#`. Anything else is returned as written.
std::string literal_value(std::string_view lit) {
  if (lit.starts_with('r')) {
    size_t open = lit.find('"');
    size_t close = lit.rfind('"');
    if (open == std::string_view::npos || close <= open) return std::string(lit);
    return std::string(lit.substr(open + 1, close - open - 1));
  }
  if (lit.size() < 2 || lit.front() != '"' || lit.back() != '"') return std::string(lit);
  std::string out;
  std::string_view s = lit.substr(1, lit.size() - 2);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    switch (c) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '0':
        out += '\0';
        break;
      case '\n':
        // A line continuation: the break and the white space after it vanish.
        while (i + 1 < s.size() && (s[i + 1] == ' ' || s[i + 1] == '\t' || s[i + 1] == '\n')) ++i;
        break;
      case 'u': {
        size_t close = s.find('}', i);
        if (i + 1 < s.size() && s[i + 1] == '{' && close != std::string_view::npos) {
          unsigned long cp = std::stoul(std::string(s.substr(i + 2, close - i - 2)), nullptr, 16);
          support::append_utf8(out, static_cast<uint32_t>(cp));
          i = close;
        }
        break;
      }
      case 'x':
        if (i + 2 < s.size()) {
          out += static_cast<char>(std::stoul(std::string(s.substr(i + 1, 2)), nullptr, 16));
          i += 2;
        }
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The name an identifier token stands for, as Rust resolves it: `r#name` and
// `name` are one name, so the `r#` goes; a keyword is a name only when raw and
// keeps it (`r#type`). A keyword written plainly names nothing: empty.
std::string name_key(const TokenBuffer& buf, TokenIndex i) {
  const std::string_view text = buf.text(i);
  if (!syntax::is_keyword(text)) return std::string(text);
  if (!buf.is_raw(i)) return {};
  std::string key = "r#";
  key += text;
  return key;
}

// The rules of a grammar by the name Rust knows them by (name_key), each with
// the anchor of its diagram. Two rules of one name (`a` and `r#a`, which Rust
// refuses) keep apart anchors; references go to the first.
struct RuleNames {
  struct Named {
    const grammar::RuleMap::Entry* entry;
    std::string anchor;
  };
  std::unordered_map<std::string, size_t> by_name;
  std::vector<Named> rules;  // in the order of the grammar's entries

  const Named* find(const std::string& key) const {
    auto at = by_name.find(key);
    return at == by_name.end() ? nullptr : &rules[at->second];
  }
};

// Reading one grammar: its buffer and which names are its rules.
struct Reader {
  const TokenBuffer& buf;
  const RuleNames& rules;

  const host::Token& at(uint32_t i) const { return buf[TokenIndex{i}]; }
  bool punct(uint32_t i, uint32_t end, char c) const {
    return i < end && at(i).kind == TokenKind::Punct && buf.punct(TokenIndex{i}) == c;
  }
  bool ident(uint32_t i, uint32_t end) const { return i < end && at(i).kind == TokenKind::Ident; }
  bool literal(uint32_t i, uint32_t end) const { return i < end && at(i).kind == TokenKind::Literal; }
  bool group(uint32_t i, uint32_t end, Delim d) const {
    return i < end && at(i).kind == TokenKind::Open && buf.delim(TokenIndex{i}) == d;
  }
  uint32_t next(uint32_t i) const { return buf.next_tree(TokenIndex{i}).v; }
  // A range that is one string literal, `"..."` or `r"..."`.
  bool string_literal(TokenRange r) const {
    if (r.end.v != r.begin.v + 1 || !literal(r.begin.v, r.end.v)) return false;
    std::string_view text = buf.text(r.begin);
    return text.starts_with('"') || text.starts_with("r\"") || text.starts_with("r#");
  }
  // `::` at i.
  bool colons(uint32_t i, uint32_t end) const {
    return punct(i, end, ':') && buf.joint(TokenIndex{i}) && punct(i + 1, end, ':');
  }

  // A path at b: `::`? ident (`::` ident)*; `last` is its last identifier.
  struct Path {
    uint32_t segments = 0;
    uint32_t last = 0;
  };
  Path path_at(uint32_t b, uint32_t e) const {
    Path p;
    uint32_t i = colons(b, e) ? b + 2 : b;
    while (ident(i, e)) {
      p.last = i;
      ++p.segments;
      if (!colons(i + 1, e) || !ident(i + 3, e)) break;
      i += 3;
    }
    return p;
  }

  static Node node(NodeKind kind, std::string text = {}, std::vector<Node> children = {}) {
    Node n;
    n.kind = kind;
    n.text = std::move(text);
    n.children = std::move(children);
    return n;
  }

  Node leaf(NodeKind kind, TokenRange range) const {
    Node n = node(kind);
    std::string full = source_text(buf, range);
    n.text = shorten(full);
    if (n.text != full) n.title = std::move(full);
    return n;
  }

  // The expressions of a group's contents, separated by commas; nothing when
  // they do not read as such. `trailing` tells whether a comma ends the list.
  std::optional<std::vector<TokenRange>> arguments(uint32_t open, bool* trailing = nullptr) const {
    host::ParseContext ctx;
    Cursor whole = Cursor::whole(buf, ctx);
    whole.pos = open;
    Cursor c = whole.enter_group();
    std::vector<TokenRange> args;
    bool comma = false;
    while (!c.at_end()) {
      host::Result<syntax::Expr> e = syntax::parse_expr(c);
      if (!e) return std::nullopt;
      args.push_back(e.value().range);
      comma = c.is_punct(',');
      if (comma) {
        c.advance();
      } else if (!c.at_end()) {
        return std::nullopt;
      }
    }
    if (trailing != nullptr) *trailing = comma;
    return args;
  }

  std::vector<Node> read_all(const std::vector<TokenRange>& ranges) const {
    std::vector<Node> nodes;
    nodes.reserve(ranges.size());
    for (TokenRange r : ranges) nodes.push_back(read(r));
    return nodes;
  }

  static Node wrap(NodeKind kind, std::string label, Node child) {
    std::vector<Node> children;
    children.push_back(std::move(child));
    return node(kind, std::move(label), std::move(children));
  }

  // A combinator call `name(args)` of the runtime, or nothing when `name` is
  // none or the arguments do not fit it. `whole` is the call from its name on.
  std::optional<Node> call(std::string_view name, TokenRange whole, const std::vector<TokenRange>& args) const {
    const size_t n = args.size();
    auto string_arg = [&](size_t i) { return string_literal(args[i]); };
    if (n == 1) {
      if (name == "opt") return wrap(NodeKind::Optional, {}, read(args[0]));
      if (name == "many1") return wrap(NodeKind::Loop, {}, read(args[0]));
      if (name == "many0") return wrap(NodeKind::Optional, {}, wrap(NodeKind::Loop, {}, read(args[0])));
      if (name == "not" || name == "peek") return wrap(NodeKind::Lookahead, std::string(name), read(args[0]));
      if (name == "recognize" || name == "quiet" || name == "memo" || name == "spanned") {
        return wrap(NodeKind::Wrapper, std::string(name), read(args[0]));
      }
      if (name == "nocase" && string_arg(0)) return leaf(NodeKind::Terminal, whole);
      if (name == "choice" && group(args[0].begin.v, args[0].end.v, Delim::Paren) &&
          next(args[0].begin.v) == args[0].end.v) {
        std::optional<std::vector<TokenRange>> branches = arguments(args[0].begin.v);
        if (!branches || branches->empty()) return std::nullopt;
        return node(NodeKind::Choice, {}, read_all(*branches));
      }
    }
    if (n == 2) {
      if (name == "sep_by1" || name == "sep_by") {
        Node loop = node(NodeKind::Loop);
        loop.children.push_back(read(args[0]));
        loop.children.push_back(read(args[1]));
        return name == "sep_by" ? wrap(NodeKind::Optional, {}, std::move(loop)) : loop;
      }
      if (name == "repeat") {
        Node loop = wrap(NodeKind::Loop, "repeat " + shorten(source_text(buf, args[1]), kMaxText - 7), read(args[0]));
        return loop;
      }
      if ((name == "named" || name == "trace") && string_arg(0)) {
        return wrap(NodeKind::Wrapper, std::string(name) + " " + shorten(buf.text(args[0].begin), kMaxText - 6),
                    read(args[1]));
      }
      if (name == "map") {
        Node m = wrap(NodeKind::Wrapper, "map", read(args[0]));
        m.title = "map with " + source_text(buf, args[1]);
        return m;
      }
      if (name == "precedence") return precedence(args[0], args[1]);
    }
    return std::nullopt;
  }

  // `precedence(atom, (left(op, f), prefix(op, f), ...))`: the atom, then each
  // level's associativity and operator.
  std::optional<Node> precedence(TokenRange atom, TokenRange levels) const {
    if (!group(levels.begin.v, levels.end.v, Delim::Paren) || next(levels.begin.v) != levels.end.v) return std::nullopt;
    std::optional<std::vector<TokenRange>> list = arguments(levels.begin.v);
    if (!list) return std::nullopt;
    Node p = node(NodeKind::Precedence);
    p.children.push_back(read(atom));
    for (TokenRange level : *list) {
      const uint32_t e = level.end.v;
      const Path path = path_at(level.begin.v, e);
      std::optional<std::vector<TokenRange>> op;
      std::string_view kind;
      if (path.segments > 0 && group(path.last + 1, e, Delim::Paren) && next(path.last + 1) == e) {
        kind = buf.text(TokenIndex{path.last});
        op = arguments(path.last + 1);
      }
      const bool known = kind == "left" || kind == "right" || kind == "prefix" || kind == "postfix";
      if (known && op && op->size() == 2) {
        p.levels.emplace_back(kind);
        p.children.push_back(read((*op)[0]));
      } else {
        p.levels.emplace_back("?");
        p.children.push_back(leaf(NodeKind::Opaque, level));
      }
    }
    return p;
  }

  // The node of one expression.
  Node read(TokenRange r) const {
    const uint32_t b = r.begin.v, e = r.end.v;
    if (b >= e) return Node{};
    // `expr.describe("what")`: the expression is shown by what it says it is.
    uint32_t last = b, before_last = b, count = 0;
    for (uint32_t i = b; i < e; i = next(i), ++count) {
      before_last = last;
      last = i;
    }
    if (count >= 4 && group(last, e, Delim::Paren) && ident(before_last, e) &&
        buf.text(TokenIndex{before_last}) == "describe" && punct(before_last - 1, e, '.')) {
      std::optional<std::vector<TokenRange>> what = arguments(last);
      if (what && what->size() == 1 && string_literal((*what)[0])) {
        Node n = leaf(NodeKind::Opaque, r);
        n.title = source_text(buf, r);
        n.text = shorten(literal_value(buf.text((*what)[0].begin)));
        return n;
      }
    }
    // A literal, or a range of two literals.
    if (literal(b, e)) {
      if (b + 1 == e) return leaf(NodeKind::Terminal, r);
      if (punct(b + 1, e, '.') && punct(b + 2, e, '.')) {
        uint32_t hi = punct(b + 3, e, '=') ? b + 4 : b + 3;
        if (literal(hi, e) && hi + 1 == e) return leaf(NodeKind::Terminal, r);
      }
      return leaf(NodeKind::Opaque, r);
    }
    // A tuple of rules is a sequence; a parenthesised expression is what it holds.
    if (group(b, e, Delim::Paren) && next(b) == e) {
      bool trailing = false;
      std::optional<std::vector<TokenRange>> items = arguments(b, &trailing);
      if (items && items->size() == 1 && !trailing) return read((*items)[0]);
      if (items && !items->empty()) return node(NodeKind::Sequence, {}, read_all(*items));
      return leaf(NodeKind::Opaque, r);
    }
    const Path path = path_at(b, e);
    if (path.segments == 0) return leaf(NodeKind::Opaque, r);
    const std::string_view name = buf.text(TokenIndex{path.last});
    const RuleNames::Named* rule =
        path.segments == 1 && path.last == b ? rules.find(name_key(buf, TokenIndex{b})) : nullptr;
    uint32_t i = path.last + 1;
    // A rule's generic arguments, `R::<T>`, belong to the reference.
    if (rule && colons(i, e) && punct(i + 2, e, '<')) {
      int depth = 0;
      for (i += 2; i < e; i = next(i)) {
        if (punct(i, e, '<')) ++depth;
        if (punct(i, e, '>') && --depth == 0) {
          ++i;
          break;
        }
      }
    }
    if (i == e || (group(i, e, Delim::Brace) && next(i) == e)) {
      if (rule) {
        Node n = leaf(NodeKind::RuleRef, r);
        n.target = rule->anchor;
        // Its tooltip: the reference in full and what the rule yields.
        if (n.title.empty()) n.title = n.text;
        n.title += " -> ";
        n.title += source_text(buf, rule->entry->body.ty.range);
        return n;
      }
      // The runtime's terminals by their own name, without the path to them.
      if (i == e && (name == "Eof" || name == "AnyChar" || name == "AnyToken")) {
        return leaf(NodeKind::Terminal, TokenRange{TokenIndex{path.last}, r.end});
      }
      return leaf(NodeKind::Opaque, r);
    }
    if (group(i, e, Delim::Paren) && next(i) == e) {
      std::optional<std::vector<TokenRange>> args = arguments(i);
      if (args) {
        if (std::optional<Node> n = call(name, TokenRange{TokenIndex{path.last}, r.end}, *args)) return std::move(*n);
      }
    }
    return leaf(NodeKind::Opaque, r);
  }

  // An id's characters: letters, digits and `_` as they are, anything else as
  // `-` and its hex code, so that an id holds no `#`.
  static std::string encode(std::string_view key) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (char ch : key) {
      auto u = static_cast<unsigned char>(ch);
      if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u >= 0x80) {
        id += ch;
      } else {
        id += '-';
        id += kHex[u >> 4];
        id += kHex[u & 15];
      }
    }
    return id;
  }

  Node alternatives(const grammar::RuleGroup& g) const {
    std::vector<Node> branches;
    for (const grammar::RulePath& path : g.paths) {
      std::vector<Node> items;
      for (const grammar::ElementTy& el : path.elements) {
        items.push_back(read(el.expr.range));
        items.back().silent = el.silent;
      }
      if (items.size() == 1) {
        branches.push_back(std::move(items[0]));
      } else {
        branches.push_back(node(NodeKind::Sequence, {}, std::move(items)));
      }
    }
    if (branches.size() == 1) return std::move(branches[0]);
    return node(NodeKind::Choice, {}, std::move(branches));
  }
};

}  // namespace

std::string shorten(std::string_view text, size_t max) {
  std::string line;
  line.reserve(text.size());
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      space = !line.empty();
      continue;
    }
    if (space) line += ' ';
    space = false;
    line += c;
  }
  const size_t n = support::code_points(line);
  if (n <= max || max < 3) return line;
  // The start and the end of the text tell most: `pred(|c: char| … )`.
  const size_t head = (max - 1) * 2 / 3, tail = max - 1 - head;
  std::string out = line.substr(0, offset_of(line, head));
  out += "\xE2\x80\xA6";
  out += line.substr(offset_of(line, n - tail));
  return out;
}

std::string doc_text(const TokenBuffer& buf, const std::vector<syntax::Attribute>& attrs) {
  std::string doc;
  for (const syntax::Attribute& a : attrs) {
    // `#` `[` doc `=` "literal" `]`
    uint32_t open = a.range.begin.v + 1;
    if (open + 4 >= a.range.end.v) continue;
    const TokenIndex name{open + 1}, eq{open + 2}, lit{open + 3};
    if (buf[name].kind != TokenKind::Ident || buf.text(name) != "doc") continue;
    if (buf[eq].kind != TokenKind::Punct || buf.punct(eq) != '=') continue;
    if (buf[lit].kind != TokenKind::Literal || buf.close_of(TokenIndex{open}).v != open + 4) continue;
    std::string line = literal_value(buf.text(lit));
    if (line.starts_with(' ')) line.erase(0, 1);
    if (!doc.empty()) doc += '\n';
    doc += line;
  }
  return doc;
}

GrammarDiagram read_grammar(const TokenBuffer& input, const grammar::Grammar& g, size_t index) {
  GrammarDiagram d;
  d.name = grammar::key_of(input, g.ident);
  // Appended piece by piece: g++ 12 warns of a false overlap in `"g" + ...`.
  d.anchor = "g";
  d.anchor += std::to_string(index);
  d.anchor += '-';
  d.anchor += Reader::encode(d.name);
  d.input = source_text(input, g.ty.range);
  d.doc = doc_text(input, g.attrs);
  RuleNames names;
  names.rules.reserve(g.rules.size());
  for (const grammar::RuleMap::Entry& entry : g.rules.entries()) {
    const std::string key = name_key(input, entry.name.token);
    std::string anchor = d.anchor + "." + Reader::encode(key);
    if (!names.by_name.emplace(key, names.rules.size()).second) {
      anchor += '-';
      anchor += std::to_string(names.rules.size());
    }
    names.rules.push_back(RuleNames::Named{&entry, std::move(anchor)});
  }
  const Reader reader{input, names};
  d.rules.reserve(g.rules.size());
  for (size_t i = 0; i < names.rules.size(); ++i) {
    const grammar::RuleMap::Entry& entry = *names.rules[i].entry;
    const grammar::RuleBody& body = entry.body;
    RuleDiagram r;
    r.name = grammar::key_of(input, entry.name);
    r.anchor = names.rules[i].anchor;
    if (body.generics.lt && body.generics.gt) {
      r.signature = source_text(input, TokenRange{*body.generics.lt, TokenIndex{body.generics.gt->v + 1}});
    }
    if (body.fields.kind == grammar::Fields::Kind::Named) {
      const TokenIndex group = body.fields.named.group;
      if (!r.signature.empty()) r.signature += ' ';
      r.signature += source_text(input, TokenRange{group, input.next_tree(group)});
    }
    r.output = source_text(input, body.ty.range);
    if (body.map_func.kind != grammar::MapFunc::Kind::None) {
      const char* keyword = body.map_func.kind == grammar::MapFunc::Kind::From ? "from" : "try_from";
      r.mapping = shorten(std::string(keyword) + "(" + source_text(input, body.map_func.expr.range) + ")");
    }
    r.doc = doc_text(input, body.attrs);
    r.is_public = body.vis.present();
    r.body = reader.alternatives(body.group);
    d.rules.push_back(std::move(r));
  }
  return d;
}

}  // namespace lv::expand::diagram
