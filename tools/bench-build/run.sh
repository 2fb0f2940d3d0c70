#!/usr/bin/env bash
# Benchmark, not a test: the first build a user pays for. A clean `cargo check` of
# a tiny crate holding one small grammar, from an empty target directory, on 2
# jobs and on every core, several rounds interleaved; then the C++ core's own
# compile time (every compiler run of the build script, summed).
#
#   tools/bench-build/run.sh                       this tree
#   tools/bench-build/run.sh before=/path/to/tree  this tree beside another
#   ROUNDS=5 tools/bench-build/run.sh
#
# When Debian's pest packages are installed (librust-pest-dev,
# librust-pest-derive-dev), the same crate shape written with pest is measured
# beside, built offline from /usr/share/cargo/registry. Needs python3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
exec python3 "$here/measure.py" --root "$root" --work "${BENCH_DIR:-$root/target/bench-build}" \
  --rounds "${ROUNDS:-3}" "$@"
