//! Parse throughput on JSON: parsers of the same language compiled into this one
//! binary and run in interleaved rounds on a generated document.
//!
//! - a hand-written recognizer (bytes, recursive descent), the yardstick;
//! - the `define!` recognizer of `common/json_recognizer.rs` (every output
//!   dropped; one rule call per character of a string);
//! - the values grammar of `common/json_grammar.rs` (builds a `Json` value;
//!   strings as vectors of characters);
//! - the same two written with runs: `common/json_runs_recognizer.rs` and
//!   `common/json_runs_grammar.rs`, where white space, the plain parts of
//!   strings and digits are repetitions of a character class taken in one loop,
//!   and plain string parts are `&str` slices;
//! - the recognizer through `parse_at` called directly (one pass, no session);
//! - the floor: a copy of the recognizer's expansion compiled against the least
//!   runtime that generated code can run against (`floor/runtime.rs`: errors of
//!   no size, no stack check, nothing recorded), the ceiling of code of this
//!   shape; and the same with the real primitives' stack check (a compare with
//!   a thread-local limit and a call out of line below it), which shows what
//!   that check costs. `floor/copy.sh` makes the copy (`make floor-copy`) and
//!   a test fails when it is not the current expansion.
//!
//! The first two `define!` grammars are the measure that the parse-speed work
//! started from; the two written with runs show what a grammar gets from the
//! runtime's fast paths.
//!
//! ```text
//! cargo run --release -p lor-vex --example bench_json -- [--mb N] [--rounds N] [--no-deep]
//! cargo run --release -p lor-vex --example bench_json -- [--mb N] [--rounds N] --only NAME [--failing]
//! ```
//!
//! (`make bench-parse`.) It prints, per parser, the median and best throughput of
//! the rounds, the ratio of medians to the hand-written recognizer and the heap
//! allocations per input byte (counted by this binary's global allocator in one
//! extra, untimed parse); the same for a copy of the document with a syntax error
//! near its end; the stack that one level of nesting takes (`[[[...]]]` parsed at
//! two depths on fresh threads, the difference of the resident stack divided by
//! the difference of depths; Linux only); and what a parse of input nested a
//! million levels deep returns on the main thread and on a spawned thread with the
//! default stack (`--no-deep` skips it: a runtime without a depth limit aborts).
//! `--only NAME` parses the document `--rounds` times with the one parser whose
//! name contains NAME and prints nothing, for a profiler (`--failing`: the copy
//! with the syntax error).
//!
//! The document is the same on every run and every machine: it comes from a
//! fixed-seed generator. Timings exclude dropping the parsed value.

use std::alloc::{GlobalAlloc, Layout, System};
use std::fmt::Write as _;
use std::hint::black_box;
use std::sync::atomic::{AtomicBool, AtomicUsize, Ordering};
use std::sync::{Arc, Barrier};
use std::time::{Duration, Instant};

use lor_vex::Rule;

#[path = "common/json_grammar.rs"]
mod json_grammar;
#[path = "common/json_recognizer.rs"]
mod json_recognizer;
#[path = "common/json_runs_grammar.rs"]
mod json_runs_grammar;
#[path = "common/json_runs_recognizer.rs"]
mod json_runs_recognizer;
// The recognizer's expansion against the least runtime (see floor/runtime.rs),
// and against the same with the primitives' stack check: one copy, which
// floor/copy.sh makes and a test keeps current.
#[path = "floor/runtime.rs"]
mod floor;
// The same file on purpose: it tells the two apart by its module's name.
#[allow(clippy::duplicate_mod)]
#[path = "floor/runtime.rs"]
mod floor_checked;
// One copy of the expansion, generated code as it stands (neither formatted nor
// linted), compiled once against each runtime: `rt` is the one it names.
#[rustfmt::skip]
#[allow(clippy::all)]
mod floor_recognizer {
    use super::floor as rt;
    include!("floor/json_recognizer.rs");
}
#[rustfmt::skip]
#[allow(clippy::all)]
mod floor_checked_recognizer {
    use super::floor_checked as rt;
    include!("floor/json_recognizer.rs");
}

/// The system allocator, counting allocations while `COUNTING` is on.
struct Counting;

static COUNTING: AtomicBool = AtomicBool::new(false);
static ALLOCATIONS: AtomicUsize = AtomicUsize::new(0);

unsafe impl GlobalAlloc for Counting {
    unsafe fn alloc(&self, layout: Layout) -> *mut u8 {
        if COUNTING.load(Ordering::Relaxed) {
            ALLOCATIONS.fetch_add(1, Ordering::Relaxed);
        }
        unsafe { System.alloc(layout) }
    }

    unsafe fn alloc_zeroed(&self, layout: Layout) -> *mut u8 {
        if COUNTING.load(Ordering::Relaxed) {
            ALLOCATIONS.fetch_add(1, Ordering::Relaxed);
        }
        unsafe { System.alloc_zeroed(layout) }
    }

    unsafe fn realloc(&self, ptr: *mut u8, layout: Layout, new_size: usize) -> *mut u8 {
        if COUNTING.load(Ordering::Relaxed) {
            ALLOCATIONS.fetch_add(1, Ordering::Relaxed);
        }
        unsafe { System.realloc(ptr, layout, new_size) }
    }

    unsafe fn dealloc(&self, ptr: *mut u8, layout: Layout) {
        unsafe { System.dealloc(ptr, layout) }
    }
}

#[global_allocator]
static ALLOCATOR: Counting = Counting;

/// How many allocations `f` makes.
fn allocations_of<T>(f: impl FnOnce() -> T) -> (usize, T) {
    ALLOCATIONS.store(0, Ordering::Relaxed);
    COUNTING.store(true, Ordering::Relaxed);
    let result = f();
    COUNTING.store(false, Ordering::Relaxed);
    (ALLOCATIONS.load(Ordering::Relaxed), result)
}

/// A hand-written JSON recognizer over bytes: the language of the two grammars,
/// written the plain way (one function per kind of value, recursion for nesting).
mod hand {
    /// Accepts one JSON value with white space around it, or says where it fails.
    pub fn document(text: &str) -> Result<(), usize> {
        let mut p = Parser { bytes: text.as_bytes(), at: 0 };
        p.value()?;
        if p.at == p.bytes.len() {
            Ok(())
        } else {
            Err(p.at)
        }
    }

    struct Parser<'a> {
        bytes: &'a [u8],
        at: usize,
    }

    impl Parser<'_> {
        fn peek(&self) -> Option<u8> {
            self.bytes.get(self.at).copied()
        }

        fn eat(&mut self, byte: u8) -> Result<(), usize> {
            if self.peek() == Some(byte) {
                self.at += 1;
                Ok(())
            } else {
                Err(self.at)
            }
        }

        fn ws(&mut self) {
            while let Some(b' ' | b'\t' | b'\n' | b'\r') = self.peek() {
                self.at += 1;
            }
        }

        fn value(&mut self) -> Result<(), usize> {
            self.ws();
            match self.peek() {
                Some(b'{') => self.object()?,
                Some(b'[') => self.array()?,
                Some(b'"') => self.string()?,
                Some(b'-' | b'0'..=b'9') => self.number()?,
                Some(b't') => self.word(b"true")?,
                Some(b'f') => self.word(b"false")?,
                Some(b'n') => self.word(b"null")?,
                _ => return Err(self.at),
            }
            self.ws();
            Ok(())
        }

        fn object(&mut self) -> Result<(), usize> {
            self.eat(b'{')?;
            self.ws();
            if self.peek() == Some(b'}') {
                self.at += 1;
                return Ok(());
            }
            loop {
                self.ws();
                self.string()?;
                self.ws();
                self.eat(b':')?;
                self.value()?;
                match self.peek() {
                    Some(b',') => self.at += 1,
                    Some(b'}') => {
                        self.at += 1;
                        return Ok(());
                    }
                    _ => return Err(self.at),
                }
            }
        }

        fn array(&mut self) -> Result<(), usize> {
            self.eat(b'[')?;
            self.ws();
            if self.peek() == Some(b']') {
                self.at += 1;
                return Ok(());
            }
            loop {
                self.value()?;
                match self.peek() {
                    Some(b',') => self.at += 1,
                    Some(b']') => {
                        self.at += 1;
                        return Ok(());
                    }
                    _ => return Err(self.at),
                }
            }
        }

        fn string(&mut self) -> Result<(), usize> {
            self.eat(b'"')?;
            loop {
                match self.peek() {
                    Some(b'"') => {
                        self.at += 1;
                        return Ok(());
                    }
                    Some(b'\\') => {
                        self.at += 1;
                        match self.peek() {
                            Some(b'"' | b'\\' | b'/' | b'b' | b'f' | b'n' | b'r' | b't') => self.at += 1,
                            Some(b'u') => {
                                self.at += 1;
                                for _ in 0..4 {
                                    match self.peek() {
                                        Some(b) if b.is_ascii_hexdigit() => self.at += 1,
                                        _ => return Err(self.at),
                                    }
                                }
                            }
                            _ => return Err(self.at),
                        }
                    }
                    // Bytes of multi-byte characters are all at least 0x80.
                    Some(b) if b >= b' ' => self.at += 1,
                    _ => return Err(self.at),
                }
            }
        }

        fn digits(&mut self) -> usize {
            let start = self.at;
            while let Some(b'0'..=b'9') = self.peek() {
                self.at += 1;
            }
            self.at - start
        }

        fn number(&mut self) -> Result<(), usize> {
            if self.peek() == Some(b'-') {
                self.at += 1;
            }
            match self.peek() {
                Some(b'0') => self.at += 1,
                Some(b'1'..=b'9') => {
                    self.digits();
                }
                _ => return Err(self.at),
            }
            if self.peek() == Some(b'.') {
                let dot = self.at;
                self.at += 1;
                if self.digits() == 0 {
                    // The fraction is optional: without digits it is not there.
                    self.at = dot;
                }
            }
            if let Some(b'e' | b'E') = self.peek() {
                let e = self.at;
                self.at += 1;
                if let Some(b'+' | b'-') = self.peek() {
                    self.at += 1;
                }
                if self.digits() == 0 {
                    self.at = e;
                }
            }
            Ok(())
        }

        fn word(&mut self, word: &[u8]) -> Result<(), usize> {
            if self.bytes[self.at..].starts_with(word) {
                self.at += word.len();
                Ok(())
            } else {
                Err(self.at)
            }
        }
    }
}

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

/// `depth` nested arrays, closed or not.
fn nested(depth: usize, closed: bool) -> String {
    let mut text = "[".repeat(depth);
    if closed {
        text.push_str(&"]".repeat(depth));
    }
    text
}

/// A parse of a whole text: whether it is JSON, with a short description of the
/// failure otherwise.
type ParseFn = fn(&str) -> Result<(), String>;

/// A parse of a whole text with the given options.
type ParseWithFn = fn(&str, &lor_vex::Options) -> Result<(), String>;

/// One of the parsers under test.
struct Parser {
    name: &'static str,
    parse: ParseFn,
}

fn parse_hand(text: &str) -> Result<(), String> {
    hand::document(black_box(text)).map_err(|at| format!("at {at}: not JSON"))
}

fn parse_recognizer(text: &str) -> Result<(), String> {
    json_recognizer::Recognizer::Document.parse(black_box(text)).map_err(|err| err.to_string())
}

/// The recognizer through `parse_at` called directly, outside `parse`: one
/// pass, without a session.
fn parse_at_recognizer(text: &str) -> Result<(), String> {
    let (mut rest, mut index) = (black_box(text), 0);
    match json_recognizer::Recognizer::Document.parse_at(&mut rest, &mut index) {
        Ok(()) if rest.is_empty() => Ok(()),
        Ok(()) => Err(format!("at {index}: input left over")),
        Err(err) => Err(err.to_string()),
    }
}

/// The recognizer's expansion against the least runtime: the ceiling of the
/// generated code's shape.
fn parse_floor_recognizer(text: &str) -> Result<(), String> {
    use floor::Rule as _;
    floor_recognizer::Recognizer::Document.parse(black_box(text)).map_err(|err| err.to_string())
}

/// The floor with the stack check of the real primitives: what that check
/// alone costs code of this shape.
fn parse_floor_checked_recognizer(text: &str) -> Result<(), String> {
    use floor_checked::Rule as _;
    floor_checked_recognizer::Recognizer::Document.parse(black_box(text)).map_err(|err| err.to_string())
}

thread_local! {
    /// The value of the latest `parse_values`, kept so that dropping it is not timed.
    static KEPT: std::cell::RefCell<Option<json_grammar::Json>> = const { std::cell::RefCell::new(None) };
}

fn parse_runs_recognizer(text: &str) -> Result<(), String> {
    json_runs_recognizer::Recognizer::Document.parse(black_box(text)).map_err(|err| err.to_string())
}

fn keep(result: Result<json_grammar::Json, lor_vex::ParseError>) -> Result<(), String> {
    match result {
        Ok(value) => {
            KEPT.with(|kept| *kept.borrow_mut() = Some(black_box(value)));
            Ok(())
        }
        Err(err) => Err(err.to_string()),
    }
}

fn parse_values(text: &str) -> Result<(), String> {
    keep(json_grammar::Grammar::Document.parse(black_box(text)))
}

fn parse_runs_values(text: &str) -> Result<(), String> {
    keep(json_runs_grammar::Grammar::Document.parse(black_box(text)))
}

/// Drops the value that the latest `parse_values` kept.
fn drop_kept_values() {
    drop(KEPT.with(|kept| kept.borrow_mut().take()));
}

/// Drops the value that the latest `parse_values` kept, without recursion: a
/// value nested a million levels deep would take a frame per level to drop.
fn drop_kept_deep_values() {
    use json_grammar::Json;
    let mut values: Vec<Json> = KEPT.with(|kept| kept.borrow_mut().take()).into_iter().collect();
    while let Some(value) = values.pop() {
        match value {
            Json::Array(items) => values.extend(items),
            Json::Object(members) => values.extend(members.into_iter().map(|(_, value)| value)),
            _ => {}
        }
    }
}

const PARSERS: [Parser; 8] = [
    Parser { name: "hand-written recognizer", parse: parse_hand },
    Parser { name: "define! recognizer", parse: parse_recognizer },
    Parser { name: "values grammar", parse: parse_values },
    Parser { name: "runs recognizer", parse: parse_runs_recognizer },
    Parser { name: "runs values grammar", parse: parse_runs_values },
    Parser { name: "recognizer via parse_at", parse: parse_at_recognizer },
    Parser { name: "floor recognizer", parse: parse_floor_recognizer },
    Parser { name: "floor, stack check", parse: parse_floor_checked_recognizer },
];

/// The `define!` grammars whose stack per level and deep input are measured.
const GRAMMARS: [(&str, ParseFn); 4] = [
    ("define! recognizer", parse_recognizer),
    ("values grammar", parse_values),
    ("runs recognizer", parse_runs_recognizer),
    ("runs values grammar", parse_runs_values),
];

/// Runs every parser once per round on `text`, in an order that rotates from
/// round to round, and returns each parser's times, sorted.
fn interleaved(text: &str, rounds: usize, expect_ok: bool) -> Vec<Vec<Duration>> {
    let mut times = vec![Vec::with_capacity(rounds); PARSERS.len()];
    // Round 0 warms the caches and the allocator and is not kept.
    for round in 0..=rounds {
        for k in 0..PARSERS.len() {
            let which = (round + k) % PARSERS.len();
            let parser = &PARSERS[which];
            let start = Instant::now();
            let result = (parser.parse)(text);
            let elapsed = start.elapsed();
            drop_kept_values();
            match (result, expect_ok) {
                (Ok(()), true) | (Err(_), false) => {}
                (Ok(()), false) => panic!("{}: the broken document parsed", parser.name),
                (Err(err), true) => panic!("{}: the document failed to parse: {err}", parser.name),
            }
            if round > 0 {
                times[which].push(elapsed);
            }
        }
    }
    for list in &mut times {
        list.sort();
    }
    times
}

fn median(times: &[Duration]) -> Duration {
    times[times.len() / 2]
}

fn megabytes_per_second(bytes: usize, time: Duration) -> f64 {
    bytes as f64 / 1e6 / time.as_secs_f64()
}

/// Prints the table of one document: speeds, ratios, allocations.
fn report(title: &str, text: &str, rounds: usize, expect_ok: bool) {
    let times = interleaved(text, rounds, expect_ok);
    let hand = median(&times[0]);
    println!("\n{title}: {} bytes, {rounds} rounds", text.len());
    println!(
        "  {:<24} {:>12} {:>12} {:>16} {:>18}",
        "parser", "median MB/s", "best MB/s", "vs hand-written", "allocations/byte"
    );
    for (parser, times) in PARSERS.iter().zip(&times) {
        let (allocations, _) = allocations_of(|| (parser.parse)(text));
        drop_kept_values();
        println!(
            "  {:<24} {:>12.1} {:>12.1} {:>15.3}x {:>18.4}",
            parser.name,
            megabytes_per_second(text.len(), median(times)),
            megabytes_per_second(text.len(), times[0]),
            hand.as_secs_f64() / median(times).as_secs_f64(),
            allocations as f64 / text.len() as f64,
        );
    }
}

/// The resident size, in bytes, of the memory mapping that holds `address`
/// (from `/proc/self/smaps`), or `None` where that cannot be read.
fn resident_bytes_of_mapping(address: usize) -> Option<usize> {
    let smaps = std::fs::read_to_string("/proc/self/smaps").ok()?;
    let mut inside = false;
    for line in smaps.lines() {
        let first = line.split_whitespace().next().unwrap_or("");
        if let Some((start, end)) = first.split_once('-') {
            if let (Ok(start), Ok(end)) = (usize::from_str_radix(start, 16), usize::from_str_radix(end, 16)) {
                inside = (start..end).contains(&address);
                continue;
            }
        }
        if inside {
            if let Some(kb) = line.strip_prefix("Rss:") {
                return kb.trim().trim_end_matches("kB").trim().parse::<usize>().ok().map(|kb| kb * 1024);
            }
        }
    }
    None
}

/// Stack bytes per level of nesting of each grammar: each depth is parsed on a
/// fresh thread, which then measures how much of its stack is resident. All the
/// threads wait for each other before they end, so that none of them gets the
/// stack of another.
fn stack_per_level() {
    // Deep enough to measure, shallow enough for the default stack budget of a
    // parse, in both kinds of build.
    const SHALLOW: usize = if cfg!(debug_assertions) { 40 } else { 200 };
    const DEEP: usize = if cfg!(debug_assertions) { 200 } else { 1000 };
    let barrier = Arc::new(Barrier::new(2 * GRAMMARS.len()));
    let mut threads = Vec::new();
    for (name, parse) in GRAMMARS {
        for depth in [SHALLOW, DEEP] {
            let barrier = Arc::clone(&barrier);
            let thread = std::thread::Builder::new().stack_size(64 << 20).spawn(move || {
                let text = nested(depth, true);
                let result = parse(&text);
                drop_kept_values();
                let here = 0u8;
                let resident = resident_bytes_of_mapping(&here as *const u8 as usize);
                barrier.wait();
                (name, depth, result, resident)
            });
            threads.push(thread.expect("a thread with a 64 MiB stack"));
        }
    }
    let results: Vec<_> = threads.into_iter().map(|t| t.join().expect("the measuring thread")).collect();
    let build = if cfg!(debug_assertions) { "debug" } else { "release" };
    println!("\nstack per nesting level ({build}, `[[...]]` at depths {SHALLOW} and {DEEP}):");
    for pair in results.chunks(2) {
        let (name, _, _, _) = pair[0];
        match (&pair[0], &pair[1]) {
            ((_, _, Ok(()), Some(shallow)), (_, _, Ok(()), Some(deep))) => {
                let per_level = deep.saturating_sub(*shallow) as f64 / (DEEP - SHALLOW) as f64;
                println!("  {name:<24} {per_level:>7.0} bytes");
            }
            ((_, _, Err(err), _), _) | (_, (_, _, Err(err), _)) => println!("  {name:<24} failed: {err}"),
            _ => println!("  {name:<24} not measured (no /proc/self/smaps)"),
        }
    }
}

/// What the grammars return for input nested a million levels deep, on this
/// thread and on a spawned thread with the default stack size.
fn deep_input() {
    const LEVELS: usize = 1_000_000;
    println!("\ninput nested {LEVELS} levels deep:");
    let run = |place: &str| {
        for closed in [true, false] {
            let text = nested(LEVELS, closed);
            for (name, parse) in GRAMMARS {
                let start = Instant::now();
                let result = parse(&text);
                let elapsed = start.elapsed();
                drop_kept_deep_values();
                let what = if closed { "closed" } else { "unclosed" };
                let shown = match result {
                    Ok(()) => "parsed".to_string(),
                    Err(err) => err,
                };
                println!("  {place:<14} {what:<9} {name:<20} {:>8.2} ms  {shown}", elapsed.as_secs_f64() * 1e3);
            }
        }
    };
    run("main thread");
    std::thread::spawn(move || run("spawned thread")).join().expect("the spawned thread");

    // With a budget of 4 GiB the same input parses: the time, and the peak of
    // the process's resident memory during the parse above what it was before
    // (the stack segments the parse grew onto, and the value it built).
    let options = lor_vex::Options::new().stack(4 << 30);
    let text = nested(LEVELS, true);
    let with_options: [(&str, ParseWithFn); 4] = [
        ("define! recognizer", |text, options| {
            json_recognizer::Recognizer::Document.parse_with(black_box(text), options).map_err(|err| err.to_string())
        }),
        ("values grammar", |text, options| keep(json_grammar::Grammar::Document.parse_with(black_box(text), options))),
        ("runs recognizer", |text, options| {
            json_runs_recognizer::Recognizer::Document
                .parse_with(black_box(text), options)
                .map_err(|err| err.to_string())
        }),
        ("runs values grammar", |text, options| {
            keep(json_runs_grammar::Grammar::Document.parse_with(black_box(text), options))
        }),
    ];
    println!("\ninput nested {LEVELS} levels deep, `Options::new().stack(4 << 30)`, main thread:");
    for (name, parse) in with_options {
        let before = resident_peak_reset();
        let start = Instant::now();
        let result = parse(&text, &options);
        let elapsed = start.elapsed();
        let peak = status_bytes("VmHWM:");
        drop_kept_deep_values();
        let shown = match result {
            Ok(()) => "parsed".to_string(),
            Err(err) => err,
        };
        let memory = match (before, peak) {
            (Some(before), Some(peak)) => format!("{:>6.0} MiB", peak.saturating_sub(before) as f64 / (1 << 20) as f64),
            _ => "   unknown".to_string(),
        };
        println!("  {name:<20} {:>8.2} ms  peak memory {memory} above the start  {shown}", elapsed.as_secs_f64() * 1e3);
    }
}

/// A field of `/proc/self/status` in bytes (`VmRSS:`, `VmHWM:`), where there is
/// one.
fn status_bytes(key: &str) -> Option<usize> {
    let status = std::fs::read_to_string("/proc/self/status").ok()?;
    let kb = status
        .lines()
        .find_map(|line| line.strip_prefix(key))?
        .trim()
        .trim_end_matches("kB")
        .trim()
        .parse::<usize>()
        .ok()?;
    Some(kb * 1024)
}

/// Starts the measure of a peak of resident memory: resets the peak (Linux,
/// `/proc/self/clear_refs`) and returns the resident memory now.
fn resident_peak_reset() -> Option<usize> {
    std::fs::write("/proc/self/clear_refs", "5").ok()?;
    status_bytes("VmRSS:")
}

/// Checks that each grammar written with runs gives what the original gives: the
/// same value of the document, and the same error for the broken one.
fn same_results(text: &str, broken: &str) {
    use json_grammar::Grammar as Values;
    use json_runs_grammar::Grammar as RunsValues;
    let values = Values::Document.parse(text).expect("the document parses");
    assert!(RunsValues::Document.parse(text).expect("the document parses") == values, "the values differ");
    let message = |err: lor_vex::ParseError| err.to_string();
    assert_eq!(
        Values::Document.parse(broken).map_err(message).unwrap_err(),
        RunsValues::Document.parse(broken).map_err(message).unwrap_err()
    );
    assert_eq!(parse_recognizer(broken).unwrap_err(), parse_runs_recognizer(broken).unwrap_err());
    // The floor and `parse_at` only say whether the text is JSON.
    for parse in [parse_floor_recognizer, parse_floor_checked_recognizer, parse_at_recognizer] {
        assert!(parse(text).is_ok() && parse(broken).is_err(), "the floor or parse_at disagrees");
    }
}

fn load_average() -> String {
    std::fs::read_to_string("/proc/loadavg")
        .map(|text| text.split_whitespace().take(3).collect::<Vec<_>>().join(" "))
        .unwrap_or_else(|_| "unknown".to_string())
}

fn main() {
    let mut megabytes = 5.0;
    let mut rounds = 15;
    let mut deep = true;
    let mut only = None;
    let mut failing = false;
    let mut args = std::env::args().skip(1);
    while let Some(arg) = args.next() {
        match arg.as_str() {
            "--mb" => megabytes = args.next().and_then(|n| n.parse().ok()).expect("--mb takes a number"),
            "--rounds" => rounds = args.next().and_then(|n| n.parse().ok()).expect("--rounds takes a whole number"),
            "--no-deep" => deep = false,
            "--only" => only = Some(args.next().expect("--only takes a parser's name")),
            "--failing" => failing = true,
            other => panic!("unknown argument {other:?}; use --mb N, --rounds N, --no-deep, --only NAME, --failing"),
        }
    }
    assert!(rounds > 0, "--rounds must be at least 1");
    let broken = |text: &str| {
        // The same document with a stray comma before its last record's closing
        // brace: the failure path, which includes building the error and its
        // message.
        let mut broken = text.to_string();
        let at = broken.rfind('}').expect("the document ends in a record");
        broken.insert(at, ',');
        broken
    };
    if let Some(name) = only {
        // For profilers: the document parsed by one parser, over and over.
        let parser = PARSERS.iter().find(|p| p.name.contains(name.as_str())).expect("no parser by that name");
        let mut text = document((megabytes * 1e6) as usize);
        if failing {
            text = broken(&text);
        }
        for _ in 0..rounds {
            assert_eq!((parser.parse)(&text).is_ok(), !failing, "the document parses, or fails when broken");
            drop_kept_values();
        }
        return;
    }
    println!("load average at the start: {}", load_average());
    let text = document((megabytes * 1e6) as usize);
    same_results(&text, &broken(&text));

    stack_per_level();

    report("valid document", &text, rounds, true);

    report("error near the end", &broken(&text), rounds, false);

    if deep {
        deep_input();
    }
    println!("\nload average at the end: {}", load_average());
}
