//! Throughput of the JSON grammar of the `json` example on a generated document:
//! parses it several times and prints the best and the median speed in MB/s, for
//! the whole document and for the same document with a syntax error near its end
//! (which measures the failure path and the error report as well).
//!
//!     cargo run --release -p lor-vex --example bench_json -- [MEGABYTES] [RUNS]
//!
//! The defaults are 5 MB and 7 runs. The document is the same on every run and
//! every machine: it comes from a fixed-seed generator.

use std::fmt::Write as _;
use std::hint::black_box;
use std::time::{Duration, Instant};

use lor_vex::Rule;

#[path = "common/json_grammar.rs"]
mod json_grammar;

use json_grammar::{Grammar, Json};

/// A xorshift generator: small, fast and the same everywhere.
struct Random(u64);

impl Random {
    fn next(&mut self) -> u64 {
        self.0 ^= self.0 << 13;
        self.0 ^= self.0 >> 7;
        self.0 ^= self.0 << 17;
        self.0
    }

    fn below(&mut self, n: u64) -> u64 {
        self.next() % n
    }
}

/// Appends a string literal with plain text and, now and then, an escape.
fn push_string(out: &mut String, random: &mut Random) {
    const WORDS: [&str; 8] = ["alpha", "beta", "gamma", "delta", "lor", "vex", "parse", "rule"];
    const ESCAPES: [&str; 6] = ["\\n", "\\t", "\\\"", "\\\\", "\\u00e9", "\\ud83d\\ude00"];
    out.push('"');
    for i in 0..1 + random.below(4) {
        if i > 0 {
            out.push(' ');
        }
        out.push_str(WORDS[random.below(WORDS.len() as u64) as usize]);
        if random.below(6) == 0 {
            out.push_str(ESCAPES[random.below(ESCAPES.len() as u64) as usize]);
        }
    }
    out.push('"');
}

/// Appends a number: an integer, a negative one, a fraction or an exponent.
fn push_number(out: &mut String, random: &mut Random) {
    let n = random.below(100_000);
    match random.below(4) {
        0 => write!(out, "{n}"),
        1 => write!(out, "-{n}"),
        2 => write!(out, "{n}.{}", random.below(1000)),
        _ => write!(out, "{}.{}e-{}", n % 10, random.below(100), random.below(20)),
    }
    .expect("writing to a String cannot fail");
}

/// Appends one record: an object of every kind of value, nested up to `depth`.
fn push_record(out: &mut String, random: &mut Random, depth: u32, indent: usize) {
    let pad = " ".repeat(indent + 2);
    out.push_str("{\n");
    write!(out, "{pad}\"id\": {},\n{pad}\"name\": ", random.below(1 << 30)).expect("infallible");
    push_string(out, random);
    write!(out, ",\n{pad}\"score\": ").expect("infallible");
    push_number(out, random);
    write!(out, ",\n{pad}\"active\": {},\n{pad}\"parent\": null,\n{pad}\"tags\": [", random.below(2) == 0)
        .expect("infallible");
    for i in 0..random.below(5) {
        if i > 0 {
            out.push_str(", ");
        }
        push_string(out, random);
    }
    write!(out, "],\n{pad}\"values\": [").expect("infallible");
    for i in 0..random.below(8) {
        if i > 0 {
            out.push(',');
        }
        push_number(out, random);
    }
    out.push(']');
    if depth > 0 {
        write!(out, ",\n{pad}\"child\": ").expect("infallible");
        push_record(out, random, depth - 1, indent + 2);
    }
    write!(out, "\n{}}}", " ".repeat(indent)).expect("infallible");
}

/// A document of at least `bytes` bytes: an array of records.
fn document(bytes: usize) -> String {
    let mut random = Random(0x9E37_79B9_7F4A_7C15);
    let mut out = String::with_capacity(bytes + 4096);
    out.push_str("[\n");
    while out.len() < bytes {
        if out.len() > 2 {
            out.push_str(",\n");
        }
        out.push_str("  ");
        let depth = random.below(3) as u32;
        push_record(&mut out, &mut random, depth, 2);
    }
    out.push_str("\n]\n");
    out
}

/// Times `runs` parses of `text` and returns the durations, sorted.
fn time_runs(text: &str, runs: usize, expect_ok: bool) -> Vec<Duration> {
    let mut times = Vec::with_capacity(runs);
    // One run first, so that the allocator and the caches are warm.
    for run in 0..=runs {
        let start = Instant::now();
        let result = Grammar::Document.parse(black_box(text));
        let elapsed = start.elapsed();
        match (&result, expect_ok) {
            (Ok(Json::Array(items)), true) => {
                black_box(items.len());
            }
            (Err(err), false) => {
                black_box(err.to_string());
            }
            (Ok(_), _) => panic!("the document parsed, but it should not have"),
            (Err(err), _) => panic!("the document failed to parse: {}", err.display_in(text)),
        }
        drop(black_box(result));
        if run > 0 {
            times.push(elapsed);
        }
    }
    times.sort();
    times
}

fn report(what: &str, bytes: usize, times: &[Duration]) {
    let speed = |t: Duration| bytes as f64 / 1e6 / t.as_secs_f64();
    let best = times[0];
    let median = times[times.len() / 2];
    println!(
        "{what:<22} {:>7.1} MB/s best, {:>7.1} MB/s median ({:.1} ms best of {})",
        speed(best),
        speed(median),
        best.as_secs_f64() * 1e3,
        times.len()
    );
}

fn main() {
    let mut args = std::env::args().skip(1);
    let megabytes: f64 = args.next().map_or(5.0, |a| a.parse().expect("MEGABYTES is a number"));
    let runs: usize = args.next().map_or(7, |a| a.parse().expect("RUNS is a whole number"));
    assert!(runs > 0, "RUNS must be at least 1");

    let text = document((megabytes * 1e6) as usize);
    println!("document: {} bytes", text.len());
    report("valid document", text.len(), &time_runs(&text, runs, true));

    // The same document with a stray comma before its last record's closing brace.
    let mut broken = text.clone();
    let at = broken.rfind('}').expect("the document ends in a record");
    broken.insert(at, ',');
    report("error near the end", broken.len(), &time_runs(&broken, runs, false));
}
