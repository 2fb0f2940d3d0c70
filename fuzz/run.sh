#!/usr/bin/env bash
# Runs both fuzz targets side by side for SECONDS seconds each, seeded from the
# end-to-end fixtures and the examples (lorvex-fuzz-seeds); what they find that
# is new stays in BUILD/corpus/<target> for the next run. Fails when a target
# crashes, printing its report; the input is kept as BUILD/<target>-crash-*.
#   fuzz/run.sh BUILD SECONDS     (`make fuzz` builds BUILD first)
set -uo pipefail
build=$1
seconds=$2
root="$(cd "$(dirname "$0")/.." && pwd)"

"$build/fuzz/lorvex-fuzz-seeds" "$build/seeds" "$root/tests/fixtures" "$root/runtime/examples" || exit 1
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
pids=()
for target in define derive; do
  mkdir -p "$build/corpus/$target"
  # The whole length from the start (-len_control=0): inputs cut to a length
  # limit mostly no longer lex. Few mutations in a row: each mostly breaks.
  "$build/fuzz/lorvex_${target}_fuzz" -max_total_time="$seconds" -max_len=16384 -len_control=0 -mutate_depth=2 \
    -timeout=10 -rss_limit_mb=4096 -dict="$root/fuzz/grammar.dict" -artifact_prefix="$build/$target-" \
    -print_final_stats=1 \
    "$build/corpus/$target" "$build/seeds/$target" > "$build/$target.log" 2>&1 &
  pids+=($!)
done
status=0
for k in 0 1; do
  target=$([ $k -eq 0 ] && echo define || echo derive)
  if wait "${pids[$k]}"; then
    grep -E "^lor-vex .* fuzz:|^stat::number_of_executed_units|^stat::peak_rss_mb" "$build/$target.log"
  else
    status=1
    echo "fuzz target $target failed (log: $build/$target.log):"
    grep -v -E "^#[0-9]+" "$build/$target.log" | tail -n 60
  fi
done
exit $status
