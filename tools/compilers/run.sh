#!/usr/bin/env bash
# The macros built as a user builds them, with other compilers than the default:
# each leg sets CXX (and CXXFLAGS) for `cargo build` in a target directory of
# its own, target/compilers/LEG, so that proc/build.rs compiles the C++ core
# with that compiler. Before that, the leg compiles the build script's compiler
# probe with the warnings as errors: the build script runs the probe only after
# the core failed, so this is where a probe that rejects a good compiler shows.
# A leg with libc++ also expands and runs the calculator example, so that the
# compiler loads a macro linked against that library.
#
#   tools/compilers/run.sh LEG...
#     gcc-N         g++-N
#     clang-N       clang++-N
#     clang-libc++  clang++ with -stdlib=libc++ (the pairing Apple's systems use)
#
# Prints one line per leg: the compiler's version and the leg's wall time.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
cargo=${CARGO:-cargo}
[ $# -gt 0 ] || { sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

summary=()
for leg in "$@"; do
  flags=
  case $leg in
    gcc-*) cxx=g++-${leg#gcc-} ;;
    clang-libc++) cxx=clang++ flags=-stdlib=libc++ ;;
    clang-*) cxx=clang++-${leg#clang-} ;;
    *) echo "unknown leg $leg" >&2; exit 2 ;;
  esac
  command -v "$cxx" >/dev/null || { echo "$leg: $cxx is not installed" >&2; exit 1; }
  version=$("$cxx" --version | head -n1)
  echo "== $leg: $version ${flags:+($flags)}"
  start=$SECONDS
  # shellcheck disable=SC2086
  "$cxx" $flags -std=c++20 -Wall -Wextra -Wconversion -Wsign-conversion -Werror -fsyntax-only proc/compiler_probe.cpp
  target=target/compilers/$leg
  if [ "$flags" = -stdlib=libc++ ]; then
    out=$(CXX=$cxx CXXFLAGS=$flags "$cargo" run -q --offline -p lor-vex --example calc --target-dir "$target" -- "2 * (3 + 4)")
    echo "$out"
    [ "$out" = "2 * (3 + 4) = 14" ] || { echo "$leg: the calculator printed something else" >&2; exit 1; }
  else
    CXX=$cxx CXXFLAGS=$flags "$cargo" build -q --offline -p lor-vex-macros --target-dir "$target"
  fi
  summary+=("$(printf '%-14s %4ss  %s' "$leg" $((SECONDS - start)) "$version")")
done
printf '%s\n' "${summary[@]}"
