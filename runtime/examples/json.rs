//! A JSON parser: objects, arrays, strings with every escape (surrogate pairs
//! included), numbers, `true`, `false` and `null`, written only with
//! `lor_vex::define!` and the runtime's primitives. Prints the parsed value back
//! as compact JSON, or the error as `FILE:LINE:COLUMN: MESSAGE`, the line and a
//! caret under the furthest point the parse reached. The grammar is
//! in `common/json_runs_grammar.rs` (with the `Json` value of
//! `common/json_grammar.rs`), which the `bench_json` benchmark shares.
//!
//!     cargo run -p lor-vex --example json -- FILE.json

use lor_vex::Rule;

#[path = "common/file_main.rs"]
mod file_main;
#[path = "common/json_grammar.rs"]
mod json_grammar;
#[path = "common/json_runs_grammar.rs"]
mod json_runs_grammar;

use json_runs_grammar::Grammar;

fn main() {
    file_main::run_on_file("usage: json FILE.json", |text, path| {
        Grammar::Document
            .parse(text)
            .map(|value| format!("{value}\n"))
            .map_err(|err| err.render(text).origin(path).to_string())
    });
}
