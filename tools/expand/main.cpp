// lor-vex-expand FILE.rs: prints the expansion of every `define!` and
// `#[derive(NamedRule)]` in a file, without the compiler, laid out for reading
// (one item or statement per line, indented by nesting). Errors go to stderr as
// `file:line:col: error: msg` (notes as `note:`), and the exit status is then 1;
// an error at the call site is at the invocation's first token. The runtime
// path is looked up as the compiler would: in the manifest of
// CARGO_MANIFEST_DIR, or, when that is unset, of the nearest directory above
// the file that holds a Cargo.toml.
//
//   lor-vex-expand [--repeat N] [--quiet] [--trace] [--diagram] FILE.rs
//     --repeat N  expand every invocation N times (for timing the core)
//     --quiet     print nothing but errors and the timing line
//     --trace     expand `define!` as with lor-vex's feature `trace`
//     --diagram   print an HTML page of railroad diagrams of every grammar
//                 instead (diagram_command.h)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "diagram_command.h"
#include "expansion.h"
#include "extract.h"
#include "pretty.h"
#include "source/lexer.h"
#include "source/print.h"

namespace fs = std::filesystem;
using namespace lv;

namespace {

struct Options {
  std::string file;
  long repeat = 1;
  bool quiet = false;
  bool diagram = false;
  codegen::Tracing tracing = codegen::Tracing::Off;
};

int usage() {
  std::cerr << "usage: lor-vex-expand [--repeat N] [--quiet] [--trace] [--diagram] FILE.rs\n";
  return 2;
}

void set_manifest_dir(const fs::path& file) {
  if (std::getenv("CARGO_MANIFEST_DIR") != nullptr) return;
  std::error_code ec;
  for (fs::path dir = fs::absolute(file, ec).parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (fs::exists(dir / "Cargo.toml", ec)) {
#ifdef _WIN32
      _putenv_s("CARGO_MANIFEST_DIR", dir.string().c_str());
#else
      setenv("CARGO_MANIFEST_DIR", dir.string().c_str(), 1);
#endif
      return;
    }
    if (dir == dir.root_path()) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--repeat" && i + 1 < argc) {
      opt.repeat = std::strtol(argv[++i], nullptr, 10);
      if (opt.repeat < 1) return usage();
    } else if (a == "--quiet") {
      opt.quiet = true;
    } else if (a == "--trace") {
      opt.tracing = codegen::Tracing::On;
    } else if (a == "--diagram") {
      opt.diagram = true;
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      opt.file = a;
    }
  }
  if (opt.file.empty()) return usage();

  std::ifstream in(opt.file, std::ios::binary);
  if (!in) {
    std::cerr << opt.file << ": error: cannot read the file\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string source = text.str();
  set_manifest_dir(opt.file);

  auto lexed = source::lex(source);
  if (auto* err = std::get_if<source::LexError>(&lexed)) {
    std::cerr << opt.file << ":" << err->pos.line << ":" << err->pos.col << ": error: " << err->message << "\n";
    return 1;
  }
  const source::Lexed& file = std::get<source::Lexed>(lexed);
  auto invocations = expand::find_invocations(file.tokens);
  if (opt.diagram) return expand::draw_diagrams(opt.file, file, invocations, std::cout, std::cerr);

  int status = 0;
  auto started = std::chrono::steady_clock::now();
  for (const expand::Invocation& inv : invocations) {
    host::SpanTable spans(file.map.size());
    host::Outcome o = expand::run_invocation(inv, spans, opt.tracing);
    for (long r = 1; r < opt.repeat; ++r) {
      spans = host::SpanTable(file.map.size());
      o = expand::run_invocation(inv, spans, opt.tracing);
    }
    expand::Expansion e = expand::resolve(inv, file.map, spans, o);
    if (!e.ok()) {
      for (const expand::Message& m : e.messages) std::cerr << expand::format_message(opt.file, m) << "\n";
      status = 1;
    } else if (!opt.quiet) {
      source::SourcePos at = expand::position(file.map, spans, inv.site, inv.site);
      std::cout << "// " << expand::macro_name(inv.kind) << " at " << opt.file << ":" << at.line << ":" << at.col
                << "\n"
                << expand::pretty_rust(e.tokens) << "\n\n";
    }
  }
  if (opt.repeat > 1 || opt.quiet) {
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::cerr << invocations.size() << " invocation(s) x " << opt.repeat << ": " << ms << " ms\n";
  }
  return status;
}
