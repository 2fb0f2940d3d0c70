// Expression parsing on generated inputs of about 1k, 10k, 100k and 1M tokens,
// to show that the time grows linearly with the input. Three shapes:
//   elements  a grammar body's worth of element expressions separated by `,`
//   chain     one expression: realistic operands joined by binary operators
//   nested    one expression: calls and closures nested a few dozen deep,
//             repeated side by side
// Lexing happens once, outside the timed loop; items are tokens.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <variant>

#include "host/cursor.h"
#include "source/lexer.h"
#include "syntax/expressions.h"

namespace lv::syntax {
namespace {

// Operands as they appear in grammar elements and their arguments.
constexpr const char* kOperands[] = {
    "a.f(x, |y| y * 2)?",
    "Vec::<u8>::with_capacity(n + 1)",
    "items[i].0.len() as u64",
    "if let Some(v) = m.get(&k) && v > 0 { v } else { 0 }",
    "S { a, b: 1, ..d }.a",
    "move |p: &Point| -> f64 { p.x.hypot(p.y) }",
    "match t { Tok::A => 1, _ => 2 }",
    "(lo..=hi).map(|x| x << 3).sum::<u32>()",
    "<T as Tr>::NAME",
    "fut.await?.body",
    "&mut buf[start..end]",
    "!done && -x != y",
    "lit('a').or(m!(b, c))",
};
constexpr const char* kOperators[] = {" + ", " * ", " || ", " == ", " & ", " - ", " << ", " / "};

host::TokenBuffer lex_or_throw(const std::string& text) {
  auto r = source::lex(text);
  if (auto* e = std::get_if<source::LexError>(&r))
    throw std::runtime_error("benchmark input does not lex: " + e->message);
  return std::move(std::get<source::Lexed>(r).tokens);
}

// Appends pieces until the lexed input has at least `tokens` tokens.
template <class Piece>
host::TokenBuffer generate(size_t tokens, Piece&& piece) {
  std::string text;
  // The pieces have a few dozen tokens each; lex once at the end.
  size_t estimate = 0;
  for (size_t i = 0; estimate < tokens; ++i) estimate += piece(text, i);
  return lex_or_throw(text);
}

size_t count_tokens(const std::string& s) {
  host::TokenBuffer b = lex_or_throw(s);
  return b.size();
}

size_t operand_tokens(size_t i) {
  static const std::vector<size_t> sizes = [] {
    std::vector<size_t> v;
    for (const char* op : kOperands) v.push_back(count_tokens(op));
    return v;
  }();
  return sizes[i % sizes.size()];
}

host::TokenBuffer elements_input(size_t tokens) {
  return generate(tokens, [](std::string& text, size_t i) {
    if (i > 0) text += ", ";
    text += kOperands[i % std::size(kOperands)];
    return operand_tokens(i) + 1;
  });
}

host::TokenBuffer chain_input(size_t tokens) {
  return generate(tokens, [](std::string& text, size_t i) {
    if (i > 0) text += kOperators[i % std::size(kOperators)];
    // Comparisons do not chain; keep them inside parentheses.
    text += "(";
    text += kOperands[i % std::size(kOperands)];
    text += ")";
    return operand_tokens(i) + 3;
  });
}

host::TokenBuffer nested_input(size_t tokens) {
  return generate(tokens, [](std::string& text, size_t i) {
    constexpr int kDepth = 40;
    if (i > 0) text += " + ";
    for (int d = 0; d < kDepth; ++d) text += (d % 2 == 0) ? "f(x, |v| " : "g::<T>(";
    text += kOperands[i % std::size(kOperands)];
    for (int d = 0; d < kDepth; ++d) text += ")";
    return operand_tokens(i) + kDepth * 6;
  });
}

void run(benchmark::State& state, const host::TokenBuffer& buf, bool elements) {
  for (auto _ : state) {
    host::ParseContext ctx;
    host::Cursor c = host::Cursor::whole(buf, ctx);
    size_t parsed = 0;
    for (;;) {
      auto e = parse_expr(c);
      if (!e) {
        state.SkipWithError(e.error().message.c_str());
        return;
      }
      ++parsed;
      if (!elements || !c.is_punct(',')) break;
      c.advance();
    }
    if (!c.at_end()) {
      state.SkipWithError("the input was not read to its end");
      return;
    }
    benchmark::DoNotOptimize(parsed);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * buf.size());
  state.counters["tokens"] = static_cast<double>(buf.size());
}

void BM_ExpressionElements(benchmark::State& state) {
  host::TokenBuffer buf = elements_input(static_cast<size_t>(state.range(0)));
  run(state, buf, true);
}

void BM_ExpressionChain(benchmark::State& state) {
  host::TokenBuffer buf = chain_input(static_cast<size_t>(state.range(0)));
  run(state, buf, false);
}

void BM_ExpressionNested(benchmark::State& state) {
  host::TokenBuffer buf = nested_input(static_cast<size_t>(state.range(0)));
  run(state, buf, false);
}

BENCHMARK(BM_ExpressionElements)->RangeMultiplier(10)->Range(1'000, 1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExpressionChain)->RangeMultiplier(10)->Range(1'000, 1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExpressionNested)->RangeMultiplier(10)->Range(1'000, 1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lv::syntax
