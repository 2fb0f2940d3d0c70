// The diagram page: what `lor-vex-expand --diagram` does after reading and
// lexing the file (both outside the timed loop), on the JSON example's grammar
// and on generated grammars of 100 and 1,000 rules of the shapes real grammars
// have (literals, ranges, references, alternatives, opt, many0, sep_by,
// recognize, mappings). Two measures each:
//   Page     the whole command: every grammar expanded (its errors would stop
//            the page), then read, laid out and rendered
//   Drawing  the same without the expansion: each grammar parsed, read, laid
//            out and rendered
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "diagram_command.h"
#include "diagram_page.h"
#include "diagram_tree.h"
#include "extract.h"
#include "source/lexer.h"

namespace lv::expand {
namespace {

source::Lexed lex_or_throw(const std::string& text) {
  auto r = source::lex(text);
  if (auto* e = std::get_if<source::LexError>(&r))
    throw std::runtime_error("benchmark input does not lex: " + e->message);
  return std::move(std::get<source::Lexed>(r));
}

std::string json_example() {
  std::ifstream in(LORVEX_SOURCE_DIR "/runtime/examples/common/json_runs_grammar.rs", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A grammar of `n` rules besides a few shared ones, each rule one of five
// shapes, referring to rules defined before it.
std::string generated(int64_t n) {
  std::string g =
      "lor_vex::define! {\n  pub grammar Big<str> {\n"
      "    Ws -> () = _ lor_vex::many0(lor_vex::pred(char::is_whitespace));\n"
      "    Letter -> char = 'a'..='z' : 'A'..='Z';\n"
      "    Num -> usize try_from(|s: &str| s.parse::<usize>()) = lor_vex::recognize(lor_vex::many1('0'..='9'));\n";
  for (int64_t i = 0; i < n; ++i) {
    const std::string name = "R" + std::to_string(i);
    const std::string a = i > 0 ? "R" + std::to_string(i - 1) : "Letter";
    const std::string b = i > 7 ? "R" + std::to_string(i - 7) : "Num";
    switch (i % 5) {
      case 0:
        g += "    " + name + " -> char = _ Ws, _ \"kw" + std::to_string(i) + "\", _ Ws, 'a'..='z', _ " + a + ", _ " +
             b + ";\n";
        break;
      case 1:
        g += "    " + name + " -> () = _ \"t" + std::to_string(i) + "a\", _ " + a + " : _ \"t" + std::to_string(i) +
             "b\", _ " + b + " : _ Ws;\n";
        break;
      case 2:
        g += "    " + name + " -> Vec<char> = _ '[', lor_vex::sep_by(Letter, ','), _ ']', _ lor_vex::opt(" + a + ");\n";
        break;
      case 3:
        g += "    " + name +
             " -> usize from(|s: &str, v: Vec<char>| s.len() + v.len()) = "
             "lor_vex::recognize(lor_vex::many1('0'..='9')), lor_vex::many0(Letter);\n";
        break;
      default:
        g += "    " + name + " -> (Option<char>, usize) = lor_vex::opt('-'), Num : _ " + b +
             ", lor_vex::opt('+'), Num;\n";
    }
  }
  return g + "  }\n}\n";
}

struct Input {
  source::Lexed file;
  std::vector<Invocation> invocations;
  explicit Input(const std::string& text) : file(lex_or_throw(text)), invocations(find_invocations(file.tokens)) {
    // The runtime package's own manifest: the lookup finds `lor_vex` there.
    setenv("CARGO_MANIFEST_DIR", LORVEX_SOURCE_DIR "/runtime", 1);
  }
};

void page(benchmark::State& state, const std::string& text) {
  const Input in(text);
  size_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream out, err;
    if (draw_diagrams("bench.rs", in.file, in.invocations, out, err) != 0) {
      state.SkipWithError(("no page: " + err.str()).c_str());
      return;
    }
    bytes = out.str().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
}

void drawing(benchmark::State& state, const std::string& text) {
  const Input in(text);
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<diagram::GrammarDiagram> grammars;
    for (const Invocation& inv : in.invocations) {
      if (std::optional<diagram::GrammarDiagram> d = read_diagram(inv, in.file.map, grammars.size())) {
        grammars.push_back(std::move(*d));
      }
    }
    std::string out = diagram::render_page("bench.rs", grammars);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
}

void BM_JsonPage(benchmark::State& state) { page(state, json_example()); }
void BM_JsonDrawing(benchmark::State& state) { drawing(state, json_example()); }
void BM_GeneratedPage(benchmark::State& state) { page(state, generated(state.range(0))); }
void BM_GeneratedDrawing(benchmark::State& state) { drawing(state, generated(state.range(0))); }

BENCHMARK(BM_JsonPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonDrawing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedPage)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedDrawing)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lv::expand
