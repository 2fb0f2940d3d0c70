#include "grammar/left_recursion.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/diagnostic.h"

namespace lv::grammar {

using host::TokenKind;
using host::TokenRange;

namespace {

// An edge of the first-element graph: the rule that the first element of an
// alternative certainly enters, at the position where its own rule started.
struct FirstCall {
  size_t rule;
  const ElementTy* element;
};

bool is_punct_at(const TokenBuffer& buf, TokenIndex i, char c) {
  return buf[i].kind == TokenKind::Punct && buf.punct(i) == c;
}

// A range that is one invisible group (a `$e:expr` fragment) stands for what it
// holds.
TokenRange unwrap_invisible(const TokenBuffer& buf, TokenRange r) {
  while (!r.empty() && buf[r.begin].kind == TokenKind::Open && buf.delim(r.begin) == host::Delim::None &&
         buf.next_tree(r.begin) == r.end) {
    r = TokenRange{TokenIndex{r.begin.v + 1}, buf.close_of(r.begin)};
  }
  return r;
}

// Locals of the generated `parse_at` that a bare identifier could name before
// any rule: its parameters, the saved state, the optional arguments.
bool names_a_generated_local(std::string_view name) {
  if (name == "input" || name == "index" || name == "__before" || name == "self") return true;
  if (name.size() <= 4 || name.substr(0, 4) != "arg_") return false;
  return name.substr(4).find_first_not_of("0123456789") == std::string_view::npos;
}

// The rule named `name` (a raw identifier and the plain one are the same name
// in Rust), or nullopt when there is none or two of them.
std::optional<size_t> rule_named(const RuleMap& rules, std::string_view name) {
  const RuleMap::Entry* plain = rules.find(name);
  const RuleMap::Entry* raw = rules.find("r#" + std::string(name));
  if ((plain == nullptr) == (raw == nullptr)) return std::nullopt;
  return static_cast<size_t>((plain != nullptr ? plain : raw) - rules.entries().data());
}

bool has_one_instance(const RuleBody& r) { return r.generics.empty() && r.fields.kind == Fields::Kind::Unit; }

// The `>` that closes the `<` at `lt`, inside `r`; nullopt when the brackets do
// not balance there. The `>` of `->` closes nothing.
std::optional<TokenIndex> closing_angle(const TokenBuffer& buf, TokenIndex lt, TokenRange r) {
  int depth = 0;
  for (TokenIndex i = lt; i.v < r.end.v; i = buf.next_tree(i)) {
    if (is_punct_at(buf, i, '<')) ++depth;
    const bool arrow = i.v > r.begin.v && is_punct_at(buf, TokenIndex{i.v - 1}, '-') && buf.joint(TokenIndex{i.v - 1});
    if (is_punct_at(buf, i, '>') && !arrow && --depth == 0) return i;
  }
  return std::nullopt;
}

// Whether the generic arguments between `lt` and `gt` are the parameters of
// `r` itself, in order (`'a, T, N` for `<'a, T: Clone, const N: usize>`).
bool are_own_parameters(const TokenBuffer& buf, const RuleBody& r, TokenIndex lt, TokenIndex gt) {
  TokenIndex i{lt.v + 1};
  for (const syntax::GenericParam& p : r.generics.params) {
    for (TokenIndex k = p.name.begin; k.v < p.name.end.v; k = TokenIndex{k.v + 1}, i = TokenIndex{i.v + 1}) {
      if (i.v >= gt.v || buf[i].kind != buf[k].kind) return false;
      if (buf[k].kind == TokenKind::Ident && buf.text(i) != buf.text(k)) return false;
      if (buf[k].kind == TokenKind::Punct && buf.punct(i) != buf.punct(k)) return false;
    }
    if (i.v < gt.v && is_punct_at(buf, i, ',')) i = TokenIndex{i.v + 1};
  }
  return i == gt;
}

// Whether the struct literal whose brace group opens at `group` gives every
// field of `r` the value it has in `self`, each once (`{ n: self.n, c: self.c }`,
// in any order): the same instance as `self`.
bool passes_own_fields(const TokenBuffer& buf, const RuleBody& r, TokenIndex group) {
  if (r.fields.kind != Fields::Kind::Named) return false;
  const std::vector<syntax::NamedField>& fields = r.fields.named.fields;
  std::vector<bool> given(fields.size(), false);
  const TokenIndex end = buf.close_of(group);
  TokenIndex i{group.v + 1};
  size_t count = 0;
  while (i.v < end.v) {
    // `name : self . name`, then `,` or the end.
    if (i.v + 4 >= end.v + 1 || buf[i].kind != TokenKind::Ident || !is_punct_at(buf, TokenIndex{i.v + 1}, ':') ||
        buf.joint(TokenIndex{i.v + 1}) || buf[TokenIndex{i.v + 2}].kind != TokenKind::Ident ||
        buf.text(TokenIndex{i.v + 2}) != "self" || !is_punct_at(buf, TokenIndex{i.v + 3}, '.') ||
        buf[TokenIndex{i.v + 4}].kind != TokenKind::Ident || buf.text(TokenIndex{i.v + 4}) != buf.text(i)) {
      return false;
    }
    size_t k = 0;
    while (k < fields.size() && buf.text(fields[k].name.token) != buf.text(i)) ++k;
    if (k == fields.size() || given[k]) return false;
    given[k] = true;
    ++count;
    i = TokenIndex{i.v + 5};
    if (i.v < end.v) {
      if (!is_punct_at(buf, i, ',')) return false;
      i = TokenIndex{i.v + 1};
    }
  }
  return count == fields.size();
}

// The rule that `e`, the first element of an alternative of `from`, certainly
// enters with the same instance every time (see the header).
std::optional<size_t> first_call(const TokenBuffer& buf, const RuleMap& rules, const RuleBody& from,
                                 const ElementTy& e) {
  const TokenRange r = unwrap_invisible(buf, e.expr.range);
  if (r.empty() || buf[r.begin].kind != TokenKind::Ident) return std::nullopt;
  const std::string_view name = buf.text(r.begin);
  // A generic parameter of the same name would be what the identifier means.
  if (declares_param_named(buf, from, name)) return std::nullopt;
  const std::optional<size_t> target = rule_named(rules, name);
  if (!target) return std::nullopt;
  const RuleBody& to = rules.entries()[*target].body;
  TokenIndex rest = buf.next_tree(r.begin);
  // `Name`: a value, unless a local of the same name is in scope.
  if (rest == r.end) return has_one_instance(to) && !names_a_generated_local(name) ? target : std::nullopt;
  // `Name::<...>`, then optionally `{...}`.
  bool own_parameters = false;
  if (rest.v + 2 < r.end.v && is_punct_at(buf, rest, ':') && buf.joint(rest) &&
      is_punct_at(buf, TokenIndex{rest.v + 1}, ':') && is_punct_at(buf, TokenIndex{rest.v + 2}, '<')) {
    const TokenIndex lt{rest.v + 2};
    const std::optional<TokenIndex> gt = closing_angle(buf, lt, r);
    if (!gt) return std::nullopt;
    const bool no_arguments = gt->v == lt.v + 1;
    own_parameters = &to == &from && are_own_parameters(buf, from, lt, *gt);
    if (!no_arguments && !own_parameters) return std::nullopt;
    rest = TokenIndex{gt->v + 1};
    const bool a_value = has_one_instance(to) || (own_parameters && to.fields.kind == Fields::Kind::Unit);
    if (rest == r.end) return a_value && !names_a_generated_local(name) ? target : std::nullopt;
  }
  // `Name {}`: a struct literal without fields; or the rule itself with its own
  // field values, `Name { n: self.n }`.
  if (buf[rest].kind == TokenKind::Open && buf.delim(rest) == host::Delim::Brace && buf.next_tree(rest) == r.end &&
      (to.generics.empty() || own_parameters)) {
    if (buf.close_of(rest).v == rest.v + 1 && to.fields.kind == Fields::Kind::Unit) return target;
    if (&to == &from && passes_own_fields(buf, to, rest)) return target;
  }
  return std::nullopt;
}

// The span of an element's expression: its first token's joined to its last
// tree's.
SpanId element_location(const TokenBuffer& buf, host::SpanTable& spans, const ElementTy& e) {
  const TokenRange r = e.expr.range;
  TokenIndex last = r.begin;
  for (TokenIndex i = r.begin; i.v < r.end.v; i = buf.next_tree(i)) last = i;
  return spans.join(buf[r.begin].span, buf[last].span);
}

}  // namespace

std::vector<LeftRecursion> find_left_recursion(const TokenBuffer& buf, const RuleMap& rules) {
  const std::vector<RuleMap::Entry>& entries = rules.entries();
  std::vector<std::vector<FirstCall>> calls(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    for (const RulePath& path : entries[i].body.group.paths) {
      if (path.elements.empty()) continue;
      const ElementTy& first = path.elements.front();
      if (std::optional<size_t> to = first_call(buf, rules, entries[i].body, first)) {
        calls[i].push_back(FirstCall{*to, &first});
      }
    }
  }

  // A depth-first walk without recursion: `stack` holds the rules being walked,
  // each with the index of its next call; a call to a rule on the stack closes a
  // cycle.
  enum class State : uint8_t { New, Walking, Done };
  std::vector<State> state(entries.size(), State::New);
  std::vector<size_t> place(entries.size(), 0);  // a walking rule's index in `stack`
  std::vector<std::pair<size_t, size_t>> stack;
  std::vector<LeftRecursion> found;
  for (size_t root = 0; root < entries.size(); ++root) {
    if (state[root] != State::New) continue;
    state[root] = State::Walking;
    place[root] = 0;
    stack.push_back({root, 0});
    while (!stack.empty()) {
      auto& [rule, next] = stack.back();
      if (next == calls[rule].size()) {
        state[rule] = State::Done;
        stack.pop_back();
        continue;
      }
      const FirstCall call = calls[rule][next++];
      if (state[call.rule] == State::Walking) {
        LeftRecursion cycle;
        for (size_t k = place[call.rule]; k < stack.size(); ++k) cycle.rules.push_back(stack[k].first);
        cycle.rules.push_back(call.rule);
        cycle.element = call.element;
        found.push_back(std::move(cycle));
      } else if (state[call.rule] == State::New) {
        state[call.rule] = State::Walking;
        place[call.rule] = stack.size();
        stack.push_back({call.rule, 0});
      }
    }
  }
  return found;
}

std::string left_recursion_message(const TokenBuffer& buf, const RuleMap& rules, const LeftRecursion& cycle) {
  std::string message = "left recursion:";
  for (size_t k = 0; k < cycle.rules.size(); ++k) {
    message += k == 0 ? " " : " -> ";
    message += key_of(buf, rules.entries()[cycle.rules[k]].name);
  }
  return message;
}

void check_left_recursion(const TokenBuffer& buf, const RuleMap& rules, host::SpanTable& spans) {
  const std::vector<LeftRecursion> cycles = find_left_recursion(buf, rules);
  if (cycles.empty()) return;
  for (const LeftRecursion& cycle : cycles) {
    host::report(
        host::Diagnostic{left_recursion_message(buf, rules, cycle), element_location(buf, spans, *cycle.element), {}});
  }
  host::abort_invocation();
}

}  // namespace lv::grammar
