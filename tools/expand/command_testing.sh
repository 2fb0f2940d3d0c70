# Sourced by the tests of lor-vex-expand as a command (command_test.sh,
# diagram_command_test.sh) once `tool` is set: a work directory, removed on
# exit, whose manifest depends on lor-vex and which CARGO_MANIFEST_DIR names;
# `failed`, what the test exits with; and `expect`.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CARGO_MANIFEST_DIR="$work"
printf '[package]\nname = "app"\n[dependencies]\nlor-vex = "0.1"\n' > "$work/Cargo.toml"
failed=0

# expect NAME STATUS STDOUT_PATTERN STDERR_EXACT ARG...: runs the tool with the
# arguments, its output in $work/out and $work/err (STDOUT_PATTERN -: empty).
expect() {
  name=$1 want_status=$2 want_out=$3 want_err=$4
  shift 4
  "$tool" "$@" > "$work/out" 2> "$work/err"
  status=$?
  set -- "$name" "$want_status" "$want_out" "$want_err"
  if [ "$status" -ne "$2" ]; then echo "$1: status $status, expected $2"; failed=1; fi
  if [ "$3" = - ]; then
    if [ -s "$work/out" ]; then echo "$1: stdout is not empty:"; head -c 2000 "$work/out"; failed=1; fi
  elif ! grep -q -- "$3" "$work/out"; then
    echo "$1: stdout lacks '$3':"
    head -c 2000 "$work/out"
    failed=1
  fi
  if [ "$(cat "$work/err")" != "$4" ]; then
    printf '%s: stderr is\n%s\nexpected\n%s\n' "$1" "$(cat "$work/err")" "$4"
    failed=1
  fi
}
