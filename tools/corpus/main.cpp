// lor-vex-corpus PATH...: runs the syntax layer over real Rust code. Every `.rs`
// file named or found under a named directory is lexed; fragments whose extent
// the token structure decides (see extract.h) are each handed to the matching
// parse function, which must read exactly the fragment without an error.
//
//   lor-vex-corpus [--max-failures N] [--show-text] [--exclude TEXT]...
//                  [--print-ok KIND] [--differential EVERY [--mutants M]
//                  [--rustc PATH] [--work DIR]] PATH...
//     --max-failures N  print the first N failures (default 50, 0: all)
//     --show-text       print each printed failure's fragment under it
//     --exclude TEXT    leave out files whose path contains TEXT
//     --print-ok KIND   print every fragment of KIND that parses, as
//                       `file:line:col-line:col: kind: text` (from its first
//                       character to past its last), instead of the report
//     --differential EVERY  also hold one fragment in EVERY (of at most 64
//                       tokens) and M mutants of it (default 3) against the
//                       compiler: `rustc` (or PATH) parses each through a
//                       macro_rules matcher, in files under DIR (default: a
//                       folder in the temporary directory); every text on
//                       which the two disagree is reported
//
// Exit status: 0 when every file lexed and every fragment parsed, 1 otherwise,
// 2 for bad arguments.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "check.h"
#include "differential.h"
#include "extract.h"
#include "mutate.h"
#include "source/lexer.h"

namespace fs = std::filesystem;
using namespace lv;

namespace {

struct Options {
  std::vector<std::string> paths;
  std::vector<std::string> excludes;
  size_t max_failures = 50;
  bool show_text = false;
  std::optional<corpus::FragmentKind> print_ok;
  uint64_t differential = 0;
  uint32_t mutants = 3;
  std::string rustc = "rustc";
  std::string work;
};

int usage(const std::string& why) {
  std::cerr << "lor-vex-corpus: " << why << "\n"
            << "usage: lor-vex-corpus [--max-failures N] [--show-text] [--exclude TEXT]... [--print-ok KIND] PATH...\n";
  return 2;
}

std::optional<corpus::FragmentKind> kind_named(std::string_view name) {
  for (size_t k = 0; k < corpus::kFragmentKinds; ++k) {
    auto kind = static_cast<corpus::FragmentKind>(k);
    if (corpus::kind_name(kind) == name) return kind;
  }
  return std::nullopt;
}

// Parses the arguments; a message when they are bad.
std::variant<Options, std::string> parse_args(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (a == "--max-failures") {
      auto v = value();
      if (!v || v->empty() || v->find_first_not_of("0123456789") != std::string::npos) {
        return std::string("--max-failures needs a number");
      }
      o.max_failures = std::stoul(*v);
    } else if (a == "--differential" || a == "--mutants") {
      auto v = value();
      if (!v || v->empty() || v->find_first_not_of("0123456789") != std::string::npos || std::stoul(*v) == 0) {
        return a + " needs a positive number";
      }
      if (a == "--differential") {
        o.differential = std::stoul(*v);
      } else {
        o.mutants = static_cast<uint32_t>(std::stoul(*v));
      }
    } else if (a == "--rustc" || a == "--work") {
      auto v = value();
      if (!v) return a + " needs a path";
      (a == "--rustc" ? o.rustc : o.work) = *v;
    } else if (a == "--show-text") {
      o.show_text = true;
    } else if (a == "--exclude") {
      auto v = value();
      if (!v) return std::string("--exclude needs a text");
      o.excludes.push_back(*v);
    } else if (a == "--print-ok") {
      auto v = value();
      if (!v) return std::string("--print-ok needs a fragment kind");
      o.print_ok = kind_named(*v);
      if (!o.print_ok) return "unknown fragment kind `" + *v + "`";
    } else if (a.size() > 1 && a[0] == '-') {
      return "unknown option `" + a + "`";
    } else {
      o.paths.push_back(a);
    }
  }
  if (o.paths.empty()) return std::string("no file or directory given");
  return o;
}

bool excluded(const Options& o, const std::string& path) {
  return std::any_of(o.excludes.begin(), o.excludes.end(),
                     [&](const std::string& e) { return path.find(e) != std::string::npos; });
}

// Every `.rs` file named or under a named directory, sorted within each
// directory; symbolic links to directories are not followed.
std::variant<std::vector<std::string>, std::string> collect_files(const Options& o) {
  std::vector<std::string> files;
  for (const std::string& p : o.paths) {
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      std::vector<std::string> found;
      for (auto it = fs::recursive_directory_iterator(p, fs::directory_options::skip_permission_denied, ec);
           !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".rs") found.push_back(it->path().string());
      }
      if (ec) return "cannot read directory " + p + ": " + ec.message();
      std::sort(found.begin(), found.end());
      files.insert(files.end(), found.begin(), found.end());
    } else if (fs::is_regular_file(p, ec)) {
      files.push_back(p);
    } else {
      return "no such file or directory: " + p;
    }
  }
  std::erase_if(files, [&](const std::string& f) { return excluded(o, f); });
  return files;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string where(const std::string& file, source::SourcePos p) {
  return file + ":" + std::to_string(p.line) + ":" + std::to_string(p.col);
}

struct Failure {
  std::string where;
  corpus::FragmentKind kind;
  std::string message;
  std::string text;
};

struct Tally {
  uint32_t found = 0;
  uint32_t ok = 0;
  uint32_t failed = 0;
  uint32_t skipped = 0;
};

struct Report {
  uint32_t files = 0;
  std::vector<std::string> lex_rejects;
  std::array<Tally, corpus::kFragmentKinds> tallies{};
  std::vector<Failure> failures;
  // The differential check's texts, and how many fragments were seen per
  // parser (for sampling).
  std::vector<corpus::Probe> probes;
  std::array<uint64_t, 4> seen{};
};

// The longest fragment, in tokens, that the differential check samples.
constexpr uint32_t kMaxProbeTokens = 64;

void add_probes(const Options& o, const host::TokenBuffer& buf, const corpus::Fragment& f, const std::string& origin,
                Report& rep) {
  corpus::FragmentParser parser = corpus::parser_of(f.kind);
  uint64_t n = rep.seen[static_cast<size_t>(parser)]++;
  if (n % o.differential != 0 || f.range.end.v - f.range.begin.v > kMaxProbeTokens) return;
  rep.probes.push_back(corpus::Probe{parser, corpus::render_spaced(buf, f.range), origin, false});
  // The expression and pattern parsers leave blocks and struct bodies to the
  // compiler; a derive input's own fields are read, deeper braces are not.
  uint32_t braces = parser == corpus::FragmentParser::DeriveInput ? 1 : 0;
  for (std::string& m : corpus::mutants(buf, f.range, o.mutants, n, braces)) {
    rep.probes.push_back(corpus::Probe{parser, std::move(m), origin, true});
  }
}

// The position an error reports: its span's start, or, for an error at the
// end of the fragment (the call site of its own buffer), just past its last
// token.
source::SourcePos error_pos(const source::SourceMap& map, const host::TokenBuffer& frag, host::SpanId at) {
  if (at.v != 0 && at.v < map.size()) return map[at].start;
  if (frag.size() == 0) return source::SourcePos{};
  host::SpanId last = frag[host::TokenIndex{frag.size() - 1}].span;
  return last.v < map.size() ? map[last].end : source::SourcePos{};
}

void check_file(const Options& o, const std::string& file, Report& rep) {
  ++rep.files;
  auto text = read_file(file);
  if (!text) {
    rep.lex_rejects.push_back(file + ": cannot read the file");
    return;
  }
  auto lexed = source::lex(*text);
  if (auto* e = std::get_if<source::LexError>(&lexed)) {
    rep.lex_rejects.push_back(where(file, e->pos) + ": " + e->message);
    return;
  }
  const source::Lexed& l = std::get<source::Lexed>(lexed);
  corpus::Extraction ex = corpus::extract_fragments(l.tokens);
  for (size_t k = 0; k < corpus::kFragmentKinds; ++k) rep.tallies[k].skipped += ex.skipped_metavar[k];
  for (const corpus::Fragment& f : ex.fragments) {
    Tally& t = rep.tallies[static_cast<size_t>(f.kind)];
    ++t.found;
    host::TokenBuffer frag = corpus::copy_range(l.tokens, f.range);
    corpus::CheckResult r = corpus::check_fragment(frag, corpus::parser_of(f.kind));
    source::SourcePos first = l.map[l.tokens[f.range.begin].span].start;
    if (o.differential != 0) add_probes(o, l.tokens, f, where(file, first), rep);
    if (r.ok) {
      ++t.ok;
      if (o.print_ok == f.kind) {
        source::SourcePos last = l.map[l.tokens[host::TokenIndex{f.range.end.v - 1}].span].end;
        std::cout << where(file, first) << "-" << last.line << ":" << last.col << ": " << corpus::kind_name(f.kind)
                  << ": " << corpus::fragment_text(l.tokens, f.range) << "\n";
      }
      continue;
    }
    ++t.failed;
    rep.failures.push_back(Failure{where(file, error_pos(l.map, frag, r.at)), f.kind, r.message,
                                   where(file, first) + ": " + corpus::fragment_text(l.tokens, f.range)});
  }
}

// The part of a failure message that names its cause, for grouping: the
// unread rest of a "stopped before" message is left out.
std::string cause_of(const Failure& f) {
  std::string m = f.message;
  size_t cut = m.find(", leaving `");
  if (cut != std::string::npos) m.resize(cut);
  return std::string(corpus::kind_name(f.kind)) + ": " + m;
}

void print_report(const Options& o, const Report& rep) {
  std::cout << "files: " << rep.files << " (lexed " << rep.files - rep.lex_rejects.size() << ", rejected by the lexer "
            << rep.lex_rejects.size() << ")\n";
  for (const std::string& r : rep.lex_rejects) std::cout << "  lexer: " << r << "\n";
  std::printf("\n%-14s %8s %8s %8s %10s\n", "kind", "found", "ok", "failed", "skipped($)");
  Tally total;
  for (size_t k = 0; k < corpus::kFragmentKinds; ++k) {
    const Tally& t = rep.tallies[k];
    std::printf("%-14s %8u %8u %8u %10u\n",
                std::string(corpus::kind_name(static_cast<corpus::FragmentKind>(k))).c_str(), t.found, t.ok, t.failed,
                t.skipped);
    total.found += t.found, total.ok += t.ok, total.failed += t.failed, total.skipped += t.skipped;
  }
  std::printf("%-14s %8u %8u %8u %10u\n", "total", total.found, total.ok, total.failed, total.skipped);
  if (rep.failures.empty()) return;

  // Causes, most frequent first, each with its first occurrence.
  std::map<std::string, std::pair<size_t, const Failure*>> causes;
  for (const Failure& f : rep.failures) {
    auto& c = causes[cause_of(f)];
    if (c.first++ == 0) c.second = &f;
  }
  std::vector<std::pair<std::string, std::pair<size_t, const Failure*>>> sorted(causes.begin(), causes.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
  std::cout << "\nfailure causes (" << sorted.size() << "):\n";
  for (const auto& [cause, c] : sorted)
    std::cout << "  " << c.first << "  " << cause << "  (first: " << c.second->where << ")\n";

  size_t shown = o.max_failures == 0 ? rep.failures.size() : std::min(o.max_failures, rep.failures.size());
  std::cout << "\nfailures (" << shown << " of " << rep.failures.size() << "):\n";
  for (size_t i = 0; i < shown; ++i) {
    const Failure& f = rep.failures[i];
    std::cout << f.where << ": " << corpus::kind_name(f.kind) << ": " << f.message << "\n";
    if (o.show_text) std::cout << "    " << f.text << "\n";
  }
}

std::string_view parser_name(corpus::FragmentParser p) {
  static constexpr std::array<std::string_view, 4> kNames = {"derive", "type", "expr", "pattern"};
  return kNames[static_cast<size_t>(p)];
}

// Runs both parsers over every probe and prints where they disagree. False
// when the compiler could not be run.
bool run_differential(const Options& o, const Report& rep, bool& disagreed) {
  std::string work = o.work;
  if (work.empty()) work = (fs::temp_directory_path() / ("lor-vex-corpus-" + std::to_string(getpid()))).string();
  auto theirs = corpus::compiler_verdicts(rep.probes, o.rustc, work, 2000);
  if (auto* why = std::get_if<std::string>(&theirs)) {
    std::cerr << "lor-vex-corpus: " << *why << "\n";
    return false;
  }
  const auto& verdicts = std::get<std::vector<corpus::Verdict>>(theirs);
  struct Count {
    size_t probes = 0, agree = 0, both_reject = 0, only_we = 0, only_they = 0;
  };
  std::array<Count, 4> counts{};
  std::vector<size_t> disagreements;
  std::map<std::string, std::pair<size_t, size_t>> causes;  // cause -> count, first probe
  for (size_t i = 0; i < rep.probes.size(); ++i) {
    const corpus::Probe& p = rep.probes[i];
    corpus::Verdict ours = corpus::our_verdict(p);
    Count& c = counts[static_cast<size_t>(p.parser)];
    ++c.probes;
    if (ours.ok == verdicts[i].ok) {
      ++c.agree;
      if (!ours.ok) ++c.both_reject;
      continue;
    }
    (ours.ok ? c.only_we : c.only_they) += 1;
    disagreements.push_back(i);
    std::string cause = std::string(parser_name(p.parser)) + ": " +
                        (ours.ok ? "we accept; rustc: " + verdicts[i].message : "rustc accepts; we: " + ours.message);
    size_t cut = cause.find(", leaving `");
    if (cut != std::string::npos) cause.resize(cut);
    auto& k = causes[cause];
    if (k.first++ == 0) k.second = i;
  }
  std::cout << "\ndifferential check against " << o.rustc << " (edition 2021): " << rep.probes.size() << " texts\n";
  std::printf("%-10s %8s %8s %12s %16s %18s\n", "parser", "texts", "agree", "both-reject", "only-we-accept",
              "only-rustc-accepts");
  for (size_t k = 0; k < counts.size(); ++k) {
    const Count& c = counts[k];
    std::printf("%-10s %8zu %8zu %12zu %16zu %18zu\n",
                std::string(parser_name(static_cast<corpus::FragmentParser>(k))).c_str(), c.probes, c.agree,
                c.both_reject, c.only_we, c.only_they);
  }
  disagreed = !disagreements.empty();
  if (disagreements.empty()) return true;
  std::vector<std::pair<std::string, std::pair<size_t, size_t>>> sorted(causes.begin(), causes.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
  std::cout << "\ndisagreement causes (" << sorted.size() << "):\n";
  for (const auto& [cause, k] : sorted) {
    std::cout << "  " << k.first << "  " << cause << "\n      e.g. " << rep.probes[k.second].text << "\n";
  }
  size_t shown = o.max_failures == 0 ? disagreements.size() : std::min(o.max_failures, disagreements.size());
  std::cout << "\ndisagreements (" << shown << " of " << disagreements.size() << "):\n";
  for (size_t j = 0; j < shown; ++j) {
    const corpus::Probe& p = rep.probes[disagreements[j]];
    corpus::Verdict ours = corpus::our_verdict(p);
    const corpus::Verdict& t = verdicts[disagreements[j]];
    std::cout << p.origin << ": " << parser_name(p.parser) << (p.mutant ? " (mutant)" : "") << ": we "
              << (ours.ok ? "accept" : "reject: " + ours.message) << "; rustc "
              << (t.ok ? "accepts" : "rejects: " + t.message) << "\n    " << p.text << "\n";
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  auto args = parse_args(argc, argv);
  if (auto* why = std::get_if<std::string>(&args)) return usage(*why);
  const Options& o = std::get<Options>(args);
  auto files = collect_files(o);
  if (auto* why = std::get_if<std::string>(&files)) {
    std::cerr << "lor-vex-corpus: " << *why << "\n";
    return 2;
  }
  Report rep;
  for (const std::string& f : std::get<std::vector<std::string>>(files)) check_file(o, f, rep);
  if (!o.print_ok) print_report(o, rep);
  bool disagreed = false;
  if (o.differential != 0 && !run_differential(o, rep, disagreed)) return 2;
  return rep.failures.empty() && rep.lex_rejects.empty() && !disagreed ? 0 : 1;
}
