#!/bin/sh
# lor-vex-expand as a command: an expansion goes to stdout with status 0; errors
# go to stderr as FILE:LINE:COL: error: message, nothing to stdout, status 1.
#   command_test.sh TOOL REPO
set -u
tool=$1
repo=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CARGO_MANIFEST_DIR="$work"
printf '[package]\nname = "app"\n[dependencies]\nlor-vex = "0.1"\n' > "$work/Cargo.toml"
failed=0

# expect NAME STATUS STDOUT_PATTERN STDERR_EXACT FILE (STDOUT_PATTERN -: empty)
expect() {
  "$tool" "$5" > "$work/out" 2> "$work/err"
  status=$?
  if [ "$status" -ne "$2" ]; then echo "$1: status $status, expected $2"; failed=1; fi
  if [ "$3" = - ]; then
    if [ -s "$work/out" ]; then echo "$1: stdout is not empty:"; cat "$work/out"; failed=1; fi
  elif ! grep -q -- "$3" "$work/out"; then
    echo "$1: stdout lacks '$3':"
    cat "$work/out"
    failed=1
  fi
  if [ "$(cat "$work/err")" != "$4" ]; then
    printf '%s: stderr is\n%s\nexpected\n%s\n' "$1" "$(cat "$work/err")" "$4"
    failed=1
  fi
}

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

"$tool" > /dev/null 2>&1
if [ $? -ne 2 ]; then echo "usage: status is not 2"; failed=1; fi
exit $failed
