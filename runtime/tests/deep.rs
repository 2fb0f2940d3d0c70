//! Input nested far deeper than any stack: a clean error, never an abort. This
//! test has its own `main` (no test harness), so that it runs on the process's
//! main thread as well as on spawned threads: one with the default stack, a small
//! one, one whose stack is mostly used up before the parse starts, and a large
//! one that takes a larger budget.
//!
//! A failure here is often a crash ("thread has overflowed its stack"), not a
//! failed assertion: that is the fault these cases guard against.

#[path = "../examples/common/json_grammar.rs"]
mod json_grammar;
#[path = "../examples/common/json_recognizer.rs"]
mod json_recognizer;

use lor_vex::errors::TooDeep;
use lor_vex::{Options, ParseError, Rule};

const LEVELS: usize = 1_000_000;

/// One grammar under test: parses a whole text with the given options.
struct Grammar {
    name: &'static str,
    parse: fn(&str, &Options) -> Result<(), ParseError>,
}

const GRAMMARS: [Grammar; 2] = [
    Grammar {
        name: "values grammar",
        parse: |text, options| json_grammar::Grammar::Document.parse_with(text, options).map(drop),
    },
    Grammar {
        name: "recognizer",
        parse: |text, options| json_recognizer::Recognizer::Document.parse_with(text, options).map(drop),
    },
];

/// `depth` nested arrays around a number, closed or not.
fn nested(depth: usize, closed: bool) -> String {
    let mut text = "[".repeat(depth);
    text.push('1');
    if closed {
        text.push_str(&"]".repeat(depth));
    }
    text
}

/// Checks that `err` is the depth error, somewhere inside the nesting; returns
/// its position (the depth that was reached, one `[` per level).
fn depth_error(what: &str, err: &ParseError) -> usize {
    assert!(err.cause().is_some_and(|cause| cause.is::<TooDeep>()), "{what}: {err:#}");
    let at = err.index();
    assert_eq!(err.to_string(), format!("at {at}: nesting too deep"), "{what}");
    assert_eq!(err.lead().index(), at, "{what}");
    assert!((1..LEVELS).contains(&at), "{what}: at {at}");
    at
}

/// Every grammar on deep input, closed and unclosed, with and without a single
/// pass, and on input ten levels deep, which still parses. Returns the depth
/// reached by each grammar.
fn check_thread(place: &str, options: &Options) -> Vec<usize> {
    let deep = [nested(LEVELS, true), nested(LEVELS, false)];
    let shallow = nested(10, true);
    let mut reached = Vec::new();
    for grammar in &GRAMMARS {
        let mut depths = Vec::new();
        for text in &deep {
            for options in [*options, options.single_pass()] {
                let what = format!("{} on {place}, {} bytes, {options:?}", grammar.name, text.len());
                let err = (grammar.parse)(text, &options).expect_err(&what);
                depths.push(depth_error(&what, &err));
            }
        }
        // Closed or not, one pass or two: the stack runs out at the same depth.
        assert!(depths.iter().all(|&d| d == depths[0]), "{} on {place}: {depths:?}", grammar.name);
        assert!((grammar.parse)(&shallow, options).is_ok(), "{} on {place}: shallow input", grammar.name);
        reached.push(depths[0]);
    }
    reached
}

/// Uses about `bytes` of stack, then runs `f` there.
#[inline(never)]
fn deep_in_the_stack<T>(bytes: usize, f: &dyn Fn() -> T) -> T {
    let mut frame = [0u8; 16 << 10];
    std::hint::black_box(&mut frame);
    if bytes <= frame.len() {
        return f();
    }
    let result = deep_in_the_stack(bytes - frame.len(), f);
    std::hint::black_box(&frame);
    result
}

fn spawn<T: Send + 'static>(stack: Option<usize>, f: impl FnOnce() -> T + Send + 'static) -> T {
    let mut builder = std::thread::Builder::new();
    if let Some(bytes) = stack {
        builder = builder.stack_size(bytes);
    }
    builder.spawn(f).expect("a thread").join().expect("the thread ran to its end")
}

fn main() {
    let default = Options::new();
    let on_main = check_thread("the main thread", &default);
    // A small thread first, before the C library keeps the stack of an ended
    // thread and hands that out instead: the thread's own end stops the parse
    // before the budget does.
    let small = spawn(Some(512 << 10), move || check_thread("a 512 KiB thread", &default));
    let on_spawned = spawn(None, move || check_thread("a spawned thread", &default));
    println!("depth reached with the default budget: main thread {on_main:?}, spawned thread {on_spawned:?}");
    assert!(small.iter().zip(&on_spawned).all(|(small, spawned)| small < spawned), "{small:?}, {on_spawned:?}");

    // A parse that starts with most of its thread's stack already in use.
    let late = spawn(Some(2 << 20), move || {
        deep_in_the_stack(1536 << 10, &|| check_thread("a thread with 1.5 MiB used", &default))
    });
    assert!(late.iter().zip(&on_spawned).all(|(late, spawned)| late < spawned), "{late:?}, {on_spawned:?}");

    // The budget is the limit where the thread has room: a smaller one stops
    // sooner, a larger one (on a thread large enough) later.
    let tight = Options::new().stack(Options::DEFAULT_STACK / 4);
    let sooner = check_thread("the main thread, a quarter of the budget", &tight);
    assert!(sooner.iter().zip(&on_main).all(|(sooner, main)| sooner < main), "{sooner:?}, {on_main:?}");
    let roomy = Options::new().stack(4 * Options::DEFAULT_STACK);
    let later = spawn(Some(8 * Options::DEFAULT_STACK), move || check_thread("a large thread", &roomy));
    assert!(later.iter().zip(&on_main).all(|(later, main)| later > main), "{later:?}, {on_main:?}");

    // `parse_at` called directly has no budget but the thread's end: an error,
    // whatever the rules around it make of it, and no crash.
    let text = nested(LEVELS, true);
    let (mut input, mut index) = (text.as_str(), 0);
    assert!(json_grammar::Grammar::Document.parse_at(&mut input, &mut index).is_err());
    let text = nested(LEVELS, false);
    let (mut input, mut index) = (text.as_str(), 0);
    assert!(json_recognizer::Recognizer::Document.parse_at(&mut input, &mut index).is_err());
    println!("deep input: every case gave the depth error");
}
