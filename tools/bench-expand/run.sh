#!/usr/bin/env bash
# Benchmark, not a test: `cargo check` of a crate holding one generated grammar of
# RULES rules (default 1000), against `cargo check` of the same crate expanded
# beforehand (`cargo +nightly rustc -- -Zunpretty=expanded`), in one run; then the
# C++ core's own time for the same expansion, through lor-vex-expand.
#
#   tools/bench-expand/run.sh                      this tree (needs python3 and nightly)
#   tools/bench-expand/run.sh before=/other/tree   this tree beside another, interleaved
#   RULES=200 RUNS=5 tools/bench-expand/run.sh
#
# Each tree gets its own crates and target directory under BENCH_DIR, and its own
# lor-vex-expand, built with the tree's CMake (RelWithDebInfo, the core compiled as
# its build script compiles it). Rounds interleave the trees; the figures are
# medians, with the fastest run of the core beside (the least disturbed by other
# work on the machine).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=${BENCH_DIR:-$root/target/bench-expand}
rules=${RULES:-1000}
runs=${RUNS:-3}
repeat=${REPEAT:-20}

names=()
paths=()
if [ $# -eq 0 ]; then
  names+=(lor-vex)
else
  names+=(this)
fi
paths+=("$root")
for spec in "$@"; do
  name=${spec%%=*}
  path=${spec#*=}
  if [ "$name" = "$spec" ] || [ ! -d "$path/runtime" ]; then
    echo "expected NAME=PATH of a lor-vex tree, got \`$spec\`" >&2
    exit 2
  fi
  names+=("$name")
  paths+=("$(cd "$path" && pwd)")
done

seconds() { date +%s.%N; }
check_once() {
  touch "$1/src/lib.rs"
  local t0 t1
  t0=$(seconds)
  (cd "$1" && CARGO_TARGET_DIR="$2" cargo check -q)
  t1=$(seconds)
  echo "$t1 - $t0" | bc
}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
minimum() { printf '%s\n' "$@" | sort -n | head -n1; }

for i in "${!names[@]}"; do
  dir=$work/${names[$i]}
  tree=${paths[$i]}
  target=$dir/target
  python3 "$here/gen_grammar.py" "$dir/macro" "$tree/runtime" "$rules"
  (cd "$dir/macro" && CARGO_TARGET_DIR=$target cargo check -q)
  # The expansion, as the compiler sees it; the prelude lines it adds need nightly
  # features, and are implied anyway.
  (cd "$dir/macro" && CARGO_TARGET_DIR=$target cargo +nightly rustc -q --profile=check -- -Zunpretty=expanded) |
    grep -v -e '^#\[prelude_import\]' -e '^use std::prelude::rust_20..::\*;' -e '^#\[macro_use\]' \
      -e '^extern crate std;' -e '^#!\[feature(prelude_import)\]' >"$dir/expanded.rs"
  mkdir -p "$dir/expanded/src"
  sed 's/name = "bench-grammar"/name = "bench-expanded"/' "$dir/macro/Cargo.toml" >"$dir/expanded/Cargo.toml"
  cp "$dir/expanded.rs" "$dir/expanded/src/lib.rs"
  (cd "$dir/expanded" && CARGO_TARGET_DIR=$target cargo check -q)
  cmake -S "$tree" -B "$dir/cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVEX_BENCH=OFF >/dev/null
  cmake --build "$dir/cmake" -j "${JOBS:-4}" --target lor-vex-expand >/dev/null
done

declare -A macro_times expanded_times core_times
for _ in $(seq "$runs"); do
  for i in "${!names[@]}"; do
    dir=$work/${names[$i]}
    macro_times[$i]+=" $(check_once "$dir/macro" "$dir/target")"
    expanded_times[$i]+=" $(check_once "$dir/expanded" "$dir/target")"
    ms=$(CARGO_MANIFEST_DIR="$dir/macro" "$dir/cmake/tools/expand/lor-vex-expand" --repeat "$repeat" --quiet \
      "$dir/macro/src/lib.rs" 2>&1 | sed -n 's/.*: \([0-9.]*\) ms$/\1/p')
    core_times[$i]+=" $(echo "scale=3; $ms / $repeat" | bc)"
  done
done

echo "rules: $rules; $runs rounds interleaved; load average: $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || uptime)"
for i in "${!names[@]}"; do
  dir=$work/${names[$i]}
  # shellcheck disable=SC2086
  m=$(median ${macro_times[$i]})
  # shellcheck disable=SC2086
  e=$(median ${expanded_times[$i]})
  echo "${names[$i]}:"
  echo "  generated lines (expanded):   $(wc -l <"$dir/expanded.rs")"
  echo "  cargo check, with define!:    $m s   (runs:${macro_times[$i]})"
  echo "  cargo check, pre-expanded:    $e s   (runs:${expanded_times[$i]})"
  echo "  ratio:                        $(echo "scale=2; $m / $e" | bc)"
  # shellcheck disable=SC2086
  echo "  C++ core, one expansion:      $(median ${core_times[$i]}) ms median, $(minimum ${core_times[$i]}) ms fastest" \
    "(lor-vex-expand, mean of $repeat per run; runs:${core_times[$i]})"
done
