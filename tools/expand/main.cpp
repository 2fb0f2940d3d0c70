// lor-vex-expand FILE.rs: prints the expansion of every `define!` and
// `#[derive(NamedRule)]` in a file, or its errors as `file:line:col: error: msg`,
// without the compiler. The runtime path is looked up as the compiler would: in
// the manifest of CARGO_MANIFEST_DIR, or, when that is unset, of the nearest
// directory above the file that holds a Cargo.toml.
//
//   lor-vex-expand [--repeat N] [--quiet] FILE.rs
//     --repeat N  expand every invocation N times (for timing the core)
//     --quiet     print nothing but errors and the timing line
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <variant>

#include "define.h"
#include "derive/derive_named.h"
#include "extract.h"
#include "host/diagnostic.h"
#include "host/lexer.h"
#include "host/print.h"
#include "host/spans.h"
#include "host/wire.h"

namespace fs = std::filesystem;
using namespace lv;

namespace {

struct Options {
  std::string file;
  long repeat = 1;
  bool quiet = false;
};

int usage() {
  std::cerr << "usage: lor-vex-expand [--repeat N] [--quiet] FILE.rs\n";
  return 2;
}

// The position a span id stands for: a join starts where its first span does, a
// located span stands where its location does.
host::SourcePos position(const host::SourceMap& map, const host::SpanTable& spans, host::SpanId s) {
  while (spans.is_derived(s)) {
    const host::SpanJoin& d = spans.derived(s);
    s = d.kind == host::Derivation::Join ? d.first : d.last;
  }
  if (s.v == 0 || s.v >= map.size()) return host::SourcePos{};
  return map[s].start;
}

std::string where(const std::string& file, const host::SourceMap& map, const host::SpanTable& spans, host::SpanId s,
                  host::SpanId site) {
  host::SourcePos p = position(map, spans, s.v == 0 ? site : s);
  return file + ":" + std::to_string(p.line) + ":" + std::to_string(p.col);
}

// Prints compile errors written as `::core::compile_error!{"..."}` in `out`;
// returns false when the output holds none.
bool print_compile_errors(const host::TokenWriter& out, const std::string& file, const host::SourceMap& map,
                          const host::SpanTable& spans, host::SpanId site) {
  const auto& t = out.tokens();
  bool any = false;
  for (size_t i = 0; i + 7 < t.size(); ++i) {
    if (t[i].kind == host::OutKind::Ident && out.text(t[i]) == "compile_error" &&
        t[i + 1].kind == host::OutKind::Punct && t[i + 2].kind == host::OutKind::Open &&
        t[i + 3].kind == host::OutKind::Literal) {
      std::cerr << where(file, map, spans, t[i].span, site) << ": error: " << out.text(t[i + 3]) << "\n";
      any = true;
    }
  }
  return any;
}

void set_manifest_dir(const fs::path& file) {
  if (std::getenv("CARGO_MANIFEST_DIR") != nullptr) return;
  std::error_code ec;
  for (fs::path dir = fs::absolute(file, ec).parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (fs::exists(dir / "Cargo.toml", ec)) {
      setenv("CARGO_MANIFEST_DIR", dir.string().c_str(), 1);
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

  auto lexed = host::lex(source);
  if (auto* err = std::get_if<host::LexError>(&lexed)) {
    std::cerr << opt.file << ":" << err->pos.line << ":" << err->pos.col << ": error: " << err->message << "\n";
    return 1;
  }
  const host::Lexed& file = std::get<host::Lexed>(lexed);
  auto invocations = expand::find_invocations(file.tokens);

  int status = 0;
  auto started = std::chrono::steady_clock::now();
  for (const expand::Invocation& inv : invocations) {
    host::MacroBody body = inv.kind == expand::MacroKind::Define ? &lv::define : &lv::derive::derive_named;
    for (long r = 0; r < opt.repeat; ++r) {
      host::SpanTable spans(file.map.size());
      host::Outcome o = host::run_reporting([&](host::TokenWriter& out) { body(inv.input, spans, out); });
      if (r + 1 < opt.repeat) continue;
      std::string name = inv.kind == expand::MacroKind::Define ? "define!" : "derive(NamedRule)";
      switch (o.kind) {
        case host::Outcome::Kind::Panic:
          std::cerr << where(opt.file, file.map, spans, inv.site, inv.site) << ": error: " << name
                    << " panicked: " << o.panic << "\n";
          status = 1;
          break;
        case host::Outcome::Kind::Diagnostics:
          for (const host::Diagnostic& d : o.diagnostics) {
            std::cerr << where(opt.file, file.map, spans, d.span, inv.site) << ": error: " << d.message << "\n";
            for (const host::Note& n : d.notes)
              std::cerr << where(opt.file, file.map, spans, n.span, inv.site) << ": note: " << n.message << "\n";
          }
          status = 1;
          break;
        case host::Outcome::Kind::Tokens:
          if (print_compile_errors(o.tokens, opt.file, file.map, spans, inv.site)) {
            status = 1;
          } else if (!opt.quiet) {
            std::cout << "// " << name << " at " << where(opt.file, file.map, spans, inv.site, inv.site) << "\n"
                      << host::to_rust_text(host::materialize(o.tokens, inv.input)) << "\n\n";
          }
          break;
      }
    }
  }
  if (opt.repeat > 1 || opt.quiet) {
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::cerr << invocations.size() << " invocation(s) x " << opt.repeat << ": " << ms << " ms\n";
  }
  return status;
}
