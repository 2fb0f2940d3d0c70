#!/bin/sh
# lor-vex-expand --diagram as a command: a page on stdout and status 0; a file
# without grammar, a page that says so and status 1; a grammar with errors,
# the errors on stderr as without --diagram, no page and status 1; more than
# one file, the usage and status 2.
#   diagram_command_test.sh TOOL
set -u
tool=$1
. "$(dirname "$0")/command_testing.sh"

printf "lor_vex::define! {\n    grammar G<str> { pub R -> char = 'a' : Q; Q -> char = 'q'; }\n}\n" > "$work/good.rs"
expect "a page" 0 'id="g0-G.R"' "" --diagram "$work/good.rs"
expect "a link" 0 'href="#g0-G.Q"' "" --diagram "$work/good.rs"

printf "#[derive(NamedRule)]\nstruct S;\n" > "$work/none.rs"
expect "no grammar" 1 'This file holds no grammar' "" --diagram "$work/none.rs"

printf "lor_vex::define! {\n    grammar G<str> { R char = 'a'; }\n}\n" > "$work/bad.rs"
expect "grammar errors" 1 - "$work/bad.rs:2:24: error: expected \`->\`" --diagram "$work/bad.rs"

# A page is one file's: two files are refused, saying so.
expect "two files" 2 - "lor-vex-expand: --diagram takes one file: a page is one file's
usage: lor-vex-expand [--repeat N] [--quiet] [--trace] [--diagram] FILE.rs..." --diagram "$work/good.rs" "$work/none.rs"
exit $failed
