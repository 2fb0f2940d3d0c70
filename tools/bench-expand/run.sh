#!/usr/bin/env bash
# Benchmark, not a test: `cargo check` of a crate holding one generated grammar of
# RULES rules (default 1000), against `cargo check` of the same crate expanded
# beforehand (`cargo +nightly rustc -- -Zunpretty=expanded`), in one run; then the
# C++ core's own time for the same expansion, through lor-vex-expand.
#
#   tools/bench-expand/run.sh            (needs python3 and a nightly toolchain)
#   RULES=200 RUNS=5 tools/bench-expand/run.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=${BENCH_DIR:-$root/target/bench-expand}
rules=${RULES:-1000}
runs=${RUNS:-3}
export CARGO_TARGET_DIR=$work/target

python3 "$here/gen_grammar.py" "$work/macro" "$root/runtime" "$rules"
(cd "$work/macro" && cargo check -q)

# The expansion, as the compiler sees it; the prelude lines it adds need nightly
# features, and are implied anyway.
(cd "$work/macro" && cargo +nightly rustc -q --profile=check -- -Zunpretty=expanded) \
  | grep -v -e '^#\[prelude_import\]' -e '^use std::prelude::rust_20..::\*;' -e '^#\[macro_use\]' \
       -e '^extern crate std;' -e '^#!\[feature(prelude_import)\]' > "$work/expanded.rs"
mkdir -p "$work/expanded/src"
sed 's/name = "bench-grammar"/name = "bench-expanded"/' "$work/macro/Cargo.toml" > "$work/expanded/Cargo.toml"
cp "$work/expanded.rs" "$work/expanded/src/lib.rs"
(cd "$work/expanded" && cargo check -q)

seconds() { date +%s.%N; }
check_once() {
  touch "$1/src/lib.rs"
  local t0 t1
  t0=$(seconds)
  (cd "$1" && cargo check -q)
  t1=$(seconds)
  echo "$t1 - $t0" | bc
}
macro_times=()
expanded_times=()
for _ in $(seq "$runs"); do
  macro_times+=("$(check_once "$work/macro")")
  expanded_times+=("$(check_once "$work/expanded")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

expand_tool="$root/build/tools/expand/lor-vex-expand"
if [ ! -x "$expand_tool" ]; then
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$root/build" -j "$(nproc)" --target lor-vex-expand >/dev/null
fi
core=$(CARGO_MANIFEST_DIR="$work/macro" "$expand_tool" --repeat 20 --quiet "$work/macro/src/lib.rs" 2>&1 | sed -n 's/.*: \([0-9.]*\) ms$/\1/p')

echo "rules:                          $rules"
echo "generated lines (expanded):     $(wc -l < "$work/expanded.rs")"
echo "cargo check, with define!:      $(median "${macro_times[@]}") s   (runs: ${macro_times[*]})"
echo "cargo check, pre-expanded:      $(median "${expanded_times[@]}") s   (runs: ${expanded_times[*]})"
echo "C++ core, one expansion:        $(echo "scale=2; $core / 20" | bc) ms   (lor-vex-expand, mean of 20)"
