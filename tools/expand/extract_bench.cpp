// Finding the invocations of a file on inputs of 1k to 16k repeats, to show that
// the time grows linearly with the file. Shapes:
//   misplaced  `pub #[derive(NamedRule)]` repeated, then `struct S;`: derives
//              after the item has begun, which once made one invocation each,
//              every one copying the rest of the file
//   items      `#[derive(NamedRule)] pub struct S<n>;` repeated: one
//              invocation per item
//   defines    `lor_vex::define! { grammar G<str> {} }` repeated
// Lexing happens once, outside the timed loop; items are tokens of the file.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <variant>

#include "extract.h"
#include "source/lexer.h"

namespace lv::expand {
namespace {

host::TokenBuffer lex_or_throw(const std::string& text) {
  auto r = source::lex(text);
  if (auto* e = std::get_if<source::LexError>(&r))
    throw std::runtime_error("benchmark input does not lex: " + e->message);
  return std::move(std::get<source::Lexed>(r).tokens);
}

template <class Piece>
void run(benchmark::State& state, Piece&& piece, const char* tail) {
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i) text += piece(i);
  text += tail;
  const host::TokenBuffer file = lex_or_throw(text);
  size_t found = 0;
  for (auto _ : state) {
    std::vector<Invocation> invocations = find_invocations(file);
    found = invocations.size();
    benchmark::DoNotOptimize(invocations.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * file.size());
  state.SetComplexityN(file.size());
  state.counters["invocations"] = static_cast<double>(found);
}

void BM_Misplaced(benchmark::State& state) {
  run(
      state, [](int64_t) { return std::string("pub #[derive(NamedRule)] "); }, "struct S;");
}

void BM_Items(benchmark::State& state) {
  run(
      state, [](int64_t i) { return "#[derive(NamedRule)] pub struct S" + std::to_string(i) + ";\n"; }, "");
}

void BM_Defines(benchmark::State& state) {
  run(
      state, [](int64_t) { return std::string("lor_vex::define! { grammar G<str> {} }\n"); }, "");
}

BENCHMARK(BM_Misplaced)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Complexity(benchmark::oN);
BENCHMARK(BM_Items)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Complexity(benchmark::oN);
BENCHMARK(BM_Defines)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Complexity(benchmark::oN);

}  // namespace
}  // namespace lv::expand
