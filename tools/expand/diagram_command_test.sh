#!/bin/sh
# lor-vex-expand --diagram as a command: a page on stdout and status 0; a file
# without grammar, a page that says so and status 1; a grammar with errors,
# the errors on stderr as without --diagram, no page and status 1.
#   diagram_command_test.sh TOOL
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CARGO_MANIFEST_DIR="$work"
printf '[package]\nname = "app"\n[dependencies]\nlor-vex = "0.1"\n' > "$work/Cargo.toml"
failed=0

# expect NAME STATUS STDOUT_PATTERN STDERR_EXACT FILE (STDOUT_PATTERN -: empty)
expect() {
  "$tool" --diagram "$5" > "$work/out" 2> "$work/err"
  status=$?
  if [ "$status" -ne "$2" ]; then echo "$1: status $status, expected $2"; failed=1; fi
  if [ "$3" = - ]; then
    if [ -s "$work/out" ]; then echo "$1: stdout is not empty:"; head -c 400 "$work/out"; failed=1; fi
  elif ! grep -q -- "$3" "$work/out"; then
    echo "$1: stdout lacks '$3':"
    head -c 400 "$work/out"
    failed=1
  fi
  if [ "$(cat "$work/err")" != "$4" ]; then
    printf '%s: stderr is\n%s\nexpected\n%s\n' "$1" "$(cat "$work/err")" "$4"
    failed=1
  fi
}

printf "lor_vex::define! {\n    grammar G<str> { pub R -> char = 'a' : Q; Q -> char = 'q'; }\n}\n" > "$work/good.rs"
expect "a page" 0 'id="g0-G.R"' "" "$work/good.rs"
expect "a link" 0 'href="#g0-G.Q"' "" "$work/good.rs"

printf "#[derive(NamedRule)]\nstruct S;\n" > "$work/none.rs"
expect "no grammar" 1 'This file holds no grammar' "" "$work/none.rs"

printf "lor_vex::define! {\n    grammar G<str> { R char = 'a'; }\n}\n" > "$work/bad.rs"
expect "grammar errors" 1 - "$work/bad.rs:2:24: error: expected \`->\`" "$work/bad.rs"
exit $failed
