#!/bin/sh
# lor-vex-expand as a command: an expansion goes to stdout with status 0; errors
# go to stderr as FILE:LINE:COL: error: message, nothing to stdout, status 1.
#   command_test.sh TOOL REPO
set -u
tool=$1
repo=$2
. "$(dirname "$0")/command_testing.sh"

# An error at the very end of the output.
printf "lor_vex::define! {\n    grammar G<str> { R char = 'a'; }\n}\n" > "$work/last.rs"
expect "error at the end" 1 - "$work/last.rs:2:24: error: expected \`->\`" "$work/last.rs"

# A diagnostic with its note, after an expansion that is printed.
printf "lor_vex::define! { grammar A<str> {} }\nlor_vex::define! {\n  grammar G<str> {\n    pub R -> char = 'a';\n    pub R -> char = 'b';\n  }\n}\n" > "$work/dup.rs"
expect "duplicate rule" 1 'mod A' "$work/dup.rs:5:5: error: cannot have duplicate rules
$work/dup.rs:4:5: note: first definition of rule here" "$work/dup.rs"

# An error at the call site, at the invocation.
printf "fn f() {}\n  lor_vex::define! {}\n" > "$work/empty.rs"
expect "call site" 1 - "$work/empty.rs:2:3: error: unexpected end of input, expected \`grammar\`" "$work/empty.rs"

expect "expansion" 0 'for Tuple' "" "$repo/tests/fixtures/run_pass/derive_struct.rs"

# A directory is refused, and the files after it are still expanded.
printf "lor_vex::define! { grammar A<str> {} }\n" > "$work/first.rs"
expect "directory" 1 'mod A' "$work: error: is a directory; give the .rs files to expand" "$work" "$work/first.rs"

# Every file given is expanded, in order, an error in one not stopping the rest.
printf "lor_vex::define! { grammar B<str> {} }\n" > "$work/second.rs"
expect "two files, first" 0 'first.rs:1:1' "" "$work/first.rs" "$work/second.rs"
expect "two files, second" 0 'mod B' "" "$work/first.rs" "$work/second.rs"
if [ "$(grep -c '^// define!' "$work/out")" -ne 2 ]; then echo "two files: not both expanded"; cat "$work/out"; failed=1; fi
expect "an error in the first of two" 1 'mod B' "$work/last.rs:2:24: error: expected \`->\`" "$work/last.rs" "$work/second.rs"

# Without CARGO_MANIFEST_DIR, each file is expanded with the manifest above it.
mkdir "$work/renamed"
printf '[package]\nname = "renamed"\n[dependencies]\nparser = { package = "lor-vex", version = "0.1" }\n' \
  > "$work/renamed/Cargo.toml"
printf "lor_vex::define! { grammar G<str> { pub R -> char = 'a'; } }\n" > "$work/renamed/g.rs"
cp "$work/renamed/g.rs" "$work/g.rs"
(unset CARGO_MANIFEST_DIR
  expect "a manifest per file" 0 '::parser::Rule' "" "$work/renamed/g.rs" "$work/g.rs"
  grep -q '::lor_vex::Rule' "$work/out" || { echo "a manifest per file: the second file's path is not ::lor_vex"; failed=1; }
  exit $failed) || failed=1

# Without a manifest above the file (and none given), generated code names the
# runtime as a plain dependency does, and a note says so; the manifest made for
# it is gone afterwards.
alone="$work/alone"
mkdir "$alone" "$work/tmp"
cp "$work/g.rs" "$alone/g.rs"
rm "$work/Cargo.toml"
above=$(cd "$alone" && while [ "$PWD" != / ] && [ ! -f Cargo.toml ]; do cd ..; done; [ -f Cargo.toml ] && echo "$PWD")
if [ -n "$above" ]; then
  echo "no manifest: skipped, $above holds a Cargo.toml"
else
  (unset CARGO_MANIFEST_DIR
    export TMPDIR="$work/tmp"
    expect "no manifest" 0 '::lor_vex::Rule' \
      "$alone/g.rs: note: no Cargo.toml in the directories above the file: the runtime is named \`::lor_vex\`" \
      "$alone/g.rs"
    if [ -n "$(ls -A "$work/tmp")" ]; then echo "no manifest: left behind: $(ls -A "$work/tmp")"; failed=1; fi
    exit $failed) || failed=1
fi

"$tool" > /dev/null 2>&1
if [ $? -ne 2 ]; then echo "usage: status is not 2"; failed=1; fi
exit $failed
