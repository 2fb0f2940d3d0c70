#!/bin/sh
# The runtime's tests (unit and integration) under valgrind's memcheck: every
# test binary that `cargo test -p lor-vex --lib --tests` runs, and the unit
# tests with the feature trace, run by valgrind with leak checks; any error, or
# a definite or indirect leak, fails the run.
# Skipped with a message where valgrind is not installed.
#   tools/memcheck/run.sh [CARGO]
set -eu
cargo=${1:-cargo}
cd "$(dirname "$0")/../.."
if ! command -v valgrind >/dev/null 2>&1; then
  echo "valgrind is not installed: the runtime's tests not run under memcheck"
  exit 0
fi
# cargo names each test binary on stderr: "Executable tests/deep.rs (target/...)";
# the unit tests also with the feature trace, as make test runs them.
executables() {
  $cargo test -p lor-vex --no-run "$@" 2>&1 | sed -n 's/^ *Executable .*(\(.*\))$/\1/p'
}
bins="$(executables --lib --tests) $(executables --features trace --lib)"
# Traces of tests that do not capture theirs are silenced, as in make test.
export LOR_VEX_TRACE_EVENTS=0
# The differential test of the passes with 20 mutants a document, not 300:
# memory errors show on the first inputs as on the last, and all of them take
# a minute under memcheck.
export LORVEX_DIFF_CASES=20
[ -n "$bins" ] || { echo "memcheck: cargo named no test binaries" >&2; exit 1; }
failed=0
for bin in $bins; do
  # Tests read files relative to the package, as cargo test runs them.
  if ! (cd runtime && valgrind -q --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect \
      --errors-for-leak-kinds=definite,indirect "../$bin" -q >/dev/null); then
    echo "memcheck: errors in $bin"
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "memcheck: $(echo "$bins" | wc -w) test binaries of the runtime, no errors"
exit "$failed"
