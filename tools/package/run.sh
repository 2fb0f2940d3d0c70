#!/usr/bin/env bash
# The packages as users get them. Both crates are packaged from a clean copy of
# the tree (its tracked and unignored files, committed afresh), unpacked into a
# directory source that stands in for the registry, read-only, and a new crate
# (consumer/, which depends on `lor-vex = "0.1"` only) is built from them
# offline in a target directory of its own and run, with and without the
# feature trace, and the packages are documented as docs.rs would. The builds
# must write nowhere else: run as root, they see every other directory
# read-only (see confined), and the packages, the consumer's sources,
# CARGO_HOME and what is left in TMPDIR are compared before and after. The packaged build script's messages for a
# compiler that is missing or lacks C++20 are checked the same way, and then
# `cargo publish --dry-run` of both packages runs against a stand-in index (it
# builds each from its package once more).
#
#   tools/package/run.sh           (make test-package)
#   KEEP=1 tools/package/run.sh    keeps the scratch directory
#   JOBS=2 tools/package/run.sh    the builds on 2 jobs (default: cargo's)
#
# Prints what each package holds and weighs, and how long the consumer's build
# took.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cargo=${CARGO:-cargo}
jobs=()
[ -z "${JOBS:-}" ] || jobs=(-j "$JOBS")
work=$(mktemp -d "${TMPDIR:-/tmp}/lor-vex-package.XXXXXX")
if [ -n "${KEEP:-}" ]; then
  echo "scratch directory: $work"
else
  # The packages are read-only: make them writable again to remove them.
  trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
fi
fail() {
  echo "test-package: $*" >&2
  exit 1
}

# Packaging and publishing both packages in one command, the runtime against
# the macros just packaged, came with cargo 1.90.
version=$("$cargo" --version | cut -d' ' -f2)
IFS=. read -r major minor _ <<<"$version"
[ "$major" -gt 1 ] || [ "$minor" -ge 90 ] ||
  fail "needs cargo 1.90 or later, which packages and publishes several packages at once; this is cargo $version"

# Nothing of the caller's cargo setup or of the repository's builds: a home of
# its own (no configuration, no registry cache), no cache of the C++ core, no
# target directory but the ones given below.
home=$work/cargo-home
tmp=$work/tmp
mkdir -p "$home" "$tmp"
unset LORVEX_CXX_CACHE CARGO_TARGET_DIR CARGO_BUILD_TARGET_DIR
export CARGO_HOME=$home

# A clean tree: the files git would publish, in a repository of their own.
tree=$work/tree
mkdir -p "$tree"
(
  cd "$root"
  git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
    if [ -e "$file" ]; then printf '%s\0' "$file"; fi
  done | tar --null -T - -cf -
) | tar -C "$tree" -xf -
git -C "$tree" init -q
git -C "$tree" add -A
git -C "$tree" -c user.name=test-package -c user.email=test-package@localhost -c commit.gpgsign=false \
  commit -q -m tree

"$cargo" package -q --offline --no-verify -p lor-vex-macros -p lor-vex \
  --manifest-path "$tree/Cargo.toml" --target-dir "$work/package-target"
crates=("$work"/package-target/package/*.crate)
[ ${#crates[@]} -eq 2 ] || fail "expected 2 packages, found: ${crates[*]}"

# What a package must not hold: tests, benchmarks, fuzz targets, test support
# and data, examples, tools.
test_only='(_test|_bench|_fuzz)\.[^/]*$|/(testing|[^/]*_testing)\.[^/]*$|/test_[^/]*\.h$|/tests\.rs$|/(tests|testdata|fixtures|benches|examples|fuzz|tools)/'
for crate in "${crates[@]}"; do
  stray=$(tar -tzf "$crate" | grep -E "$test_only" || true)
  [ -z "$stray" ] || fail "$(basename "$crate") holds files that only tests use:"$'\n'"$stray"
  printf '%-28s %7d bytes, %3d files\n' "$(basename "$crate")" "$(stat -c %s "$crate")" \
    "$(tar -tzf "$crate" | grep -cv '/$')"
done

# The directory source: each package unpacked, with the checksums cargo checks
# (of every file, and of the package as the registry would record it).
packages=$work/packages
mkdir -p "$packages"
for crate in "${crates[@]}"; do
  tar -xzf "$crate" -C "$packages"
  dir=$packages/$(basename "$crate" .crate)
  {
    printf '{"files":{'
    sep=
    while IFS= read -r file; do
      printf '%s"%s":"%s"' "$sep" "$file" "$(sha256sum "$dir/$file" | cut -d' ' -f1)"
      sep=,
    done < <(cd "$dir" && find . -type f ! -name .cargo-checksum.json | sed 's|^\./||' | sort)
    printf '},"package":"%s"}\n' "$(sha256sum "$crate" | cut -d' ' -f1)"
  } >"$dir/.cargo-checksum.json"
done
cat >"$home/config.toml" <<EOF
[source.crates-io]
replace-with = "packages"

[source.packages]
directory = "$packages"
EOF

# The consumer, resolved before the check starts (Cargo.lock is written beside
# its manifest), then built with --locked.
consumer=$work/consumer
cp -R "$root/tools/package/consumer" "$consumer"
(cd "$consumer" && "$cargo" generate-lockfile -q --offline)
chmod -R a-w "$packages" "$consumer"

# confined COMMAND...: runs COMMAND where it may write into the target
# directories, TMPDIR and CARGO_HOME only. Permissions stop no write of root's:
# as root, where the system allows a mount namespace, COMMAND runs in one of its
# own in which every other mount point is read-only (a flag of the namespace's
# mount points, which no other process sees); elsewhere the packages and the
# consumer are read-only by their permissions. Either way the snapshots below
# compare what may not change.
writable=("$work/target" "$work/target-bad" "$tmp" "$home")
mkdir -p "${writable[@]}"
# shellcheck disable=SC2016 # expanded by the inner shell
confine='
  n=$1
  writable=("${@:2:n}")
  shift $((n + 1))
  for dir in "${writable[@]}"; do mount --bind "$dir" "$dir"; done
  mapfile -t points < <(cut -d" " -f2 /proc/self/mounts)
  for point in "${points[@]}"; do
    case $point in /proc | /proc/* | /sys | /sys/* | /dev | /dev/*) continue ;; esac
    for dir in "${writable[@]}"; do [ "$point" != "$dir" ] || continue 2; done
    mount -o remount,bind,ro "$point" 2>/dev/null || true
  done
  exec "$@"'
confined() {
  unshare -m --propagation private bash -c "$confine" - ${#writable[@]} "${writable[@]}" "$@"
}
if [ "$(id -u)" -eq 0 ] && confined true 2>/dev/null && ! confined touch "$work/outside" 2>/dev/null &&
  [ ! -e "$work/outside" ]; then
  echo "read-only: all but the target directories, TMPDIR and CARGO_HOME (a mount namespace)"
else
  rm -f "$work/outside"
  confined() { "$@"; }
  echo "read-only: the packages and the consumer's sources (their permissions)"
fi

# What the builds may not change. Cargo's own locks and cache database in
# CARGO_HOME are written by every command; TMPDIR itself changes as temporary
# files come and go, and only what is left in it counts.
snapshot() {
  {
    find "$packages" "$consumer" -printf '%y %m %s %T@ %p\n'
    find "$home" -mindepth 1 ! -name '.package-cache*' ! -name '.global-cache*' -printf '%y %m %s %T@ %p\n'
    find "$tmp" -mindepth 1 -printf '%y %m %s %T@ %p\n'
  } | sort
}
before=$(snapshot)

# build TARGET_DIR [CARGO_ARG...]: the consumer built into TARGET_DIR.
build() {
  local target=$1
  shift
  (cd "$consumer" && confined env TMPDIR="$tmp" "$cargo" build -q --locked --offline "${jobs[@]}" \
    --target-dir "$target" "$@")
}
start=$(date +%s%N)
build "$work/target" || fail "the consumer does not build from the packages"
elapsed=$(($(date +%s%N) - start))
out=$("$work/target/debug/lor-vex-consumer") || fail "the consumer failed: $out"
[ "$out" = ok ] || fail "the consumer printed: $out"
on=${JOBS:-${CARGO_BUILD_JOBS:-}}
printf 'consumer: built from the packages in %d.%02d s on %s jobs, runs\n' $((elapsed / 1000000000)) \
  $((elapsed / 10000000 % 100)) "${on:-$(nproc)}"

# The documentation as docs.rs builds it (the metadata asks for no features):
# offline, from the packages, with the cfg docs.rs sets. The macros' crate has
# text of its own only when documented.
(cd "$consumer" && confined env TMPDIR="$tmp" RUSTDOCFLAGS="--cfg docsrs" "$cargo" doc -q --locked --offline \
  "${jobs[@]}" --no-deps -p lor-vex -p lor-vex-macros --target-dir "$work/target") ||
  fail "the packages' documentation does not build"
[ -f "$work/target/doc/lor_vex/macro.define.html" ] || fail "the documentation has no page for define!"
echo "documentation: built from the packages"

# The feature trace, which the runtime's package forwards to the macros': the
# generated rules trace their attempts to stderr.
build "$work/target" --features lor-vex/trace || fail "the consumer does not build with the feature trace"
trace=$(LOR_VEX_TRACE_EVENTS=1 "$work/target/debug/lor-vex-consumer" 2>&1 >/dev/null) ||
  fail "the consumer with the feature trace failed: $trace"
grep -q '^lor-vex-trace ' <<<"$trace" || fail "the feature trace traced nothing: $trace"
echo "feature trace: the consumer traces its rules"

# Bad input, through the packaged build script: each case's build must fail
# with the message a user would need.
cases=(
  "CXX=/nonexistent|lor-vex-macros needs a C++20 compiler|Running \`/nonexistent\` failed"
  "CXXFLAGS=-std=c++17|lor-vex-macros needs a C++20 compiler|cannot build the core"
)
for case in "${cases[@]}"; do
  IFS='|' read -r setting first second <<<"$case"
  if log=$(
    export "${setting?}"
    build "$work/target-bad" 2>&1
  ); then
    fail "$setting: the build succeeded"
  fi
  for expected in "$first" "$second"; do
    grep -qF -- "$expected" <<<"$log" || fail "$setting: the build failed without saying \"$expected\":"$'\n'"$log"
  done
  echo "$setting: fails with \"$first\""
done

changed=$(diff <(echo "$before") <(snapshot) || true)
[ -z "$changed" ] || fail "the builds wrote outside their target directories:"$'\n'"$changed"
echo "the builds wrote only into their target directories"

# The dry run publishes to a stand-in index, a git repository holding only its
# configuration; lor-vex's dependency on the macros resolves in the directory
# source.
index=$work/index
mkdir -p "$index"
echo '{"dl": "file:///nonexistent/{crate}-{version}.crate", "api": "http://127.0.0.1:1"}' >"$index/config.json"
git -C "$index" init -q
git -C "$index" add config.json
git -C "$index" -c user.name=test-package -c user.email=test-package@localhost -c commit.gpgsign=false \
  commit -q -m index
(cd "$tree" && TMPDIR=$tmp "$cargo" publish -q --dry-run "${jobs[@]}" -p lor-vex-macros -p lor-vex \
  --index "file://$index" --target-dir "$work/publish-target") || fail "cargo publish --dry-run failed"
echo "cargo publish --dry-run: both packages"
