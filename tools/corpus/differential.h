// The differential check: texts (real fragments and their mutants) are given to
// this layer's parsers and to the compiler's, through macro_rules matchers of
// the matching fragment kind (`$t:ty`, `$e:expr`, `$p:pat`, `$i:item`), whose
// invocations the compiler parses without resolving a single name. Where the
// two disagree on whether a text is exactly one fragment of its kind, one of
// them is wrong.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "extract.h"

namespace lv::corpus {

struct Probe {
  FragmentParser parser;
  std::string text;
  std::string origin;  // file:line:col of the fragment it was made from
  bool mutant = false;
};

struct Verdict {
  bool ok = false;
  std::string message;  // when !ok
};

// Whether the parser reads all of `p.text` (lexed by the source lexer).
Verdict our_verdict(const Probe& p);

// The compiler's verdict on each probe, in order: `rustc` is run over files of
// up to `batch` probes written under `work_dir`. A message when the compiler
// cannot be run or says something that belongs to no probe.
std::variant<std::vector<Verdict>, std::string> compiler_verdicts(const std::vector<Probe>& probes,
                                                                  const std::string& rustc, const std::string& work_dir,
                                                                  size_t batch);

// The first error message of each line, from the compiler's short error
// format (`FILE:LINE:COL: error: MESSAGE`), for lines of `file` only.
std::map<uint32_t, std::string> errors_by_line(std::string_view output, std::string_view file);

}  // namespace lv::corpus
