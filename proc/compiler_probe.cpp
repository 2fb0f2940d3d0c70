// The compiler check of proc/build.rs. When the C++ core fails to compile, the
// build script compiles this file with the same compiler and flags; if it fails
// too, the compiler cannot build the core, and the build stops with one message
// that names the compilers that can, instead of the core's errors.
//
// It asks for at least the oldest compilers the core is built with (g++ 11,
// clang 13, with libstdc++ 11 or libc++ 14; Visual Studio 2019 16.11 for
// /std:c++20), and uses each feature of C++20 that the core relies on, written
// the way the core writes it: code the core starts to rely on that an older
// compiler lacks belongs here too. The development build compiles this file with
// its warnings as errors, and each feature section on its own as C++17, which
// must fail (CMakeLists.txt: LORVEX_PROBE_FEATURES); a section compiles alone
// when LORVEX_PROBE_ONLY and its own macro are defined.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#if defined(_MSC_VER) && !defined(__clang__)
#if _MSC_VER < 1929
#error "lor-vex needs Visual Studio 2019 16.11 or later"
#endif
#elif defined(__clang__)
// Apple's clang has numbers of its own; its features decide below.
#if !defined(__apple_build_version__) && __clang_major__ < 13
#error "lor-vex needs clang 13 or later"
#endif
#elif defined(__GNUC__)
#if __GNUC__ < 11
#error "lor-vex needs g++ 11 or later"
#endif
#endif

#if !defined(LORVEX_PROBE_ONLY) && (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error "lor-vex needs C++20, and the flags ask for an older standard"
#endif

#if defined(_GLIBCXX_RELEASE) && _GLIBCXX_RELEASE < 11
#error "lor-vex needs libstdc++ 11 or later (the standard library of g++ 11)"
#endif
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
#error "lor-vex needs libc++ 14 or later"
#endif

namespace lorvex_probe {

#if !defined(LORVEX_PROBE_ONLY) || defined(LORVEX_PROBE_COMPARISONS)
// Defaulted comparisons, as friends and as members (host/tokens.h,
// manifest/files.h).
struct Index {
  unsigned v = 0;
  friend constexpr bool operator==(Index, Index) = default;
  friend constexpr auto operator<=>(Index, Index) = default;
};
static_assert(Index{1} < Index{2} && Index{3} == Index{3} && Index{3} != Index{4});

struct Stamp {
  long long time = 0;
  bool operator==(const Stamp&) const = default;
};
inline bool same(const Stamp& a, const Stamp& b) { return a == b; }
#endif

#if !defined(LORVEX_PROBE_ONLY) || defined(LORVEX_PROBE_DESIGNATED_INITIALIZERS)
// Designated initialisers (manifest/toml.cpp, the tests' tables).
struct Cursor {
  std::string_view text;
  std::size_t pos = 0;
  int line = 1;
};
constexpr Cursor kCursor{.text = "ab", .pos = 1};
static_assert(kCursor.pos == 1 && kCursor.line == 1);
#endif

#if !defined(LORVEX_PROBE_ONLY) || defined(LORVEX_PROBE_STARTS_WITH)
// string_view::starts_with (the manifest's TOML reader).
static_assert(std::string_view("[[bin]]").starts_with("[[") && std::string_view("-1").starts_with('-'));
#endif

#if !defined(LORVEX_PROBE_ONLY) || defined(LORVEX_PROBE_CONSTEXPR_ALGORITHMS)
// Sorting and checking order in constant expressions (syntax/ident.cpp).
constexpr bool shorter_first(std::string_view a, std::string_view b) { return a.size() < b.size(); }
constexpr std::array<std::string_view, 3> kWords = [] {
  std::array<std::string_view, 3> words = {"ccc", "a", "bb"};
  std::sort(words.begin(), words.end(), shorter_first);
  return words;
}();
static_assert(std::is_sorted(kWords.begin(), kWords.end(), shorter_first) && kWords[0] == "a");
#endif

}  // namespace lorvex_probe
