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

#[path = "common/json_grammar.rs"]
mod json_grammar;
#[path = "common/json_runs_grammar.rs"]
mod json_runs_grammar;

use json_runs_grammar::Grammar;

fn main() {
    let Some(path) = std::env::args().nth(1) else {
        eprintln!("usage: json FILE.json");
        std::process::exit(2);
    };
    let text = match std::fs::read_to_string(&path) {
        Ok(text) => text,
        Err(err) => {
            eprintln!("{path}: {err}");
            std::process::exit(1);
        }
    };
    match Grammar::Document.parse(text.as_str()) {
        Ok(value) => println!("{value}"),
        Err(err) => {
            eprintln!("{}", err.render(&text).origin(&path));
            std::process::exit(1);
        }
    }
}
