//! Input nested deeper than any thread's stack: it parses where the budget
//! allows, on any thread, and is a clean error beyond, never an abort. This test
//! has its own `main` (no test harness), so that it runs on the process's main
//! thread as well as on spawned threads: one with the default stack, a tiny one,
//! one whose stack is mostly used up before the parse starts, and a stack of a
//! coroutine's that the thread does not know.
//!
//! A failure here is often a crash ("thread has overflowed its stack", a
//! segmentation fault), not a failed assertion: that is the fault these cases
//! guard against.

#[path = "../examples/common/json_grammar.rs"]
mod json_grammar;
#[path = "../examples/common/json_recognizer.rs"]
mod json_recognizer;

use lor_vex::errors::TooDeep;
use lor_vex::{Options, ParseError, Rule};

/// Deeper than the default budget allows in either kind of build.
const TOO_DEEP: usize = 1_000_000;

/// What the default budget must reach with the values grammar, the larger of
/// the two per level.
const REACHED: usize = if cfg!(debug_assertions) { 20_000 } else { 100_000 };

/// The depth that input parsed whole has in this run: [`REACHED`], or a
/// quarter of it under a sanitizer (`LOR_VEX_SANITIZED`, as `make
/// test-sanitize` sets it), whose frames are larger.
fn whole_depth() -> usize {
    if std::env::var_os("LOR_VEX_SANITIZED").is_some() {
        REACHED / 4
    } else {
        REACHED
    }
}

/// One grammar under test: parses a whole text with the given options.
struct Grammar {
    name: &'static str,
    parse: fn(&str, &Options) -> Result<(), ParseError>,
}

const GRAMMARS: [Grammar; 2] = [
    Grammar {
        name: "values grammar",
        parse: |text, options| json_grammar::Grammar::Document.parse_with(text, options).map(dismantle),
    },
    Grammar {
        name: "recognizer",
        parse: |text, options| json_recognizer::Recognizer::Document.parse_with(text, options).map(drop),
    },
];

/// Drops a value without recursion: the drop of a value nested as deep as the
/// input takes a frame per level, more than a small thread has.
fn dismantle(value: json_grammar::Json) {
    use json_grammar::Json;
    let mut values = vec![value];
    while let Some(value) = values.pop() {
        match value {
            Json::Array(items) => values.extend(items),
            Json::Object(members) => values.extend(members.into_iter().map(|(_, value)| value)),
            _ => {}
        }
    }
}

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
    assert!((1..TOO_DEEP).contains(&at), "{what}: at {at}");
    at
}

/// Every grammar: input [`whole_depth`] levels deep parses; input too deep for the
/// budget fails with the depth error, closed and unclosed, in one pass or two
/// (`all`; else closed, in two passes), at the same depth. Returns the depth
/// each grammar reached.
fn check_thread(place: &str, options: &Options, all: bool) -> Vec<usize> {
    let deep = if all { vec![nested(TOO_DEEP, true), nested(TOO_DEEP, false)] } else { vec![nested(TOO_DEEP, true)] };
    let reachable = nested(whole_depth(), true);
    let mut reached = Vec::new();
    for grammar in &GRAMMARS {
        let mut depths = Vec::new();
        for text in &deep {
            for options in if all { vec![*options, options.single_pass()] } else { vec![*options] } {
                let what = format!("{} on {place}, {} bytes, {options:?}", grammar.name, text.len());
                let err = (grammar.parse)(text, &options).expect_err(&what);
                depths.push(depth_error(&what, &err));
            }
        }
        // Closed or not, one pass or two: the stack runs out at the same depth,
        // give or take the few bytes by which the passes' frames differ where
        // the parse moves to a new segment.
        assert!(
            depths.iter().all(|&d| d.abs_diff(depths[0]) <= depths[0] / 1000),
            "{} on {place}: {depths:?}",
            grammar.name
        );
        if options.stack_budget() >= Options::DEFAULT_STACK {
            let result = (grammar.parse)(&reachable, options);
            assert!(result.is_ok(), "{} on {place}: {} levels: {result:?}", grammar.name, whole_depth());
        }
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

lor_vex::define! {
    grammar Panicky<str> {
        pub Value -> usize = Array : Leaf;
        Leaf -> usize from(|| 0) = _ '1';
        Array -> usize try_from(super::deeper) = _ '[', lor_vex::sep_by(Value, ','), _ ']';
    }
}

/// The depth of an array of items at depths `items`; panics at one depth.
fn deeper(items: Vec<usize>) -> Result<usize, &'static str> {
    let depth = 1 + items.into_iter().max().unwrap_or(0);
    if depth == whole_depth() / 2 {
        std::panic::panic_any(format!("panicked at depth {depth}"));
    }
    Ok(depth)
}

/// A mapping that panics deep inside a parse: the panic reaches the caller of
/// `parse` unchanged, from the segments the parse grew onto.
fn panic_deep_inside() {
    let text = nested(whole_depth(), true);
    assert_eq!(Panicky::Value.parse(&nested(whole_depth() / 4, true)).ok(), Some(whole_depth() / 4));
    let hook = std::panic::take_hook();
    std::panic::set_hook(std::boxed::Box::new(|_| {}));
    let caught = std::panic::catch_unwind(|| Panicky::Value.parse(&text));
    std::panic::set_hook(hook);
    let payload = caught.expect_err("the mapping panicked");
    let want = format!("panicked at depth {}", whole_depth() / 2);
    assert_eq!(payload.downcast_ref::<String>(), Some(&want));
    // The thread parses as before.
    assert_eq!(Panicky::Value.parse(&nested(whole_depth() / 4, true)).ok(), Some(whole_depth() / 4));
}

/// A stack that the thread does not know: a coroutine's, made with the C
/// library's `makecontext` and entered with `swapcontext`.
#[cfg(all(target_os = "linux", target_arch = "x86_64", target_env = "gnu"))]
mod coroutine {
    use std::cell::Cell;
    use std::ffi::c_int;

    /// Room for glibc's `ucontext_t` (968 bytes on x86-64).
    #[repr(C, align(16))]
    struct Context([u8; 4096]);

    extern "C" {
        fn getcontext(context: *mut Context) -> c_int;
        fn makecontext(context: *mut Context, entry: extern "C" fn(), argc: c_int, ...);
        fn swapcontext(from: *mut Context, to: *const Context) -> c_int;
    }

    // Offsets in glibc's x86-64 `ucontext_t`: `uc_link`, then `uc_stack`'s
    // `ss_sp` and `ss_size`.
    const UC_LINK: usize = 8;
    const SS_SP: usize = 16;
    const SS_SIZE: usize = 32;

    thread_local! {
        static TASK: Cell<Option<*mut dyn FnMut()>> = const { Cell::new(None) };
    }

    extern "C" fn entry() {
        let task = TASK.take().expect("a task for the coroutine");
        // SAFETY: `run` set it to a closure that outlives the coroutine, which
        // ends before `run` returns.
        let task = unsafe { &mut *task };
        if std::panic::catch_unwind(std::panic::AssertUnwindSafe(task)).is_err() {
            eprintln!("the coroutine panicked");
            std::process::abort();
        }
    }

    /// Runs `f` on a stack of `size` bytes that the thread does not know, and
    /// returns what it returns.
    pub fn run<T>(size: usize, f: impl FnOnce() -> T) -> T {
        let mut stack = vec![0u8; size];
        let mut back = std::boxed::Box::new(Context([0; 4096]));
        let mut context = std::boxed::Box::new(Context([0; 4096]));
        let mut f = Some(f);
        let mut result = None;
        let mut task = || result = Some((f.take().expect("runs once"))());
        let task: &mut dyn FnMut() = &mut task;
        // SAFETY: the contexts are large enough and aligned for glibc's
        // `ucontext_t`; the coroutine's stack lives until `swapcontext`
        // returns, which is when the coroutine has ended (its `uc_link` is
        // `back`); the task outlives it too.
        unsafe {
            assert_eq!(getcontext(&mut *context), 0);
            let bytes = context.0.as_mut_ptr();
            bytes.add(UC_LINK).cast::<*mut Context>().write_unaligned(&mut *back);
            bytes.add(SS_SP).cast::<*mut u8>().write_unaligned(stack.as_mut_ptr());
            bytes.add(SS_SIZE).cast::<usize>().write_unaligned(size);
            makecontext(&mut *context, entry, 0);
            TASK.set(Some(std::mem::transmute::<&mut dyn FnMut(), *mut dyn FnMut()>(task)));
            assert_eq!(swapcontext(&mut *back, &*context), 0);
        }
        drop(stack);
        result.expect("the coroutine ran its task")
    }
}

fn main() {
    let default = Options::new();
    let on_main = check_thread("the main thread", &default, true);
    // The budget is what stops a parse, whatever the thread: a tiny one, the
    // default, one whose stack is mostly used up before the parse starts.
    let tiny = spawn(Some(64 << 10), move || check_thread("a 64 KiB thread", &default, false));
    let on_spawned = spawn(Some(2 << 20), move || check_thread("a 2 MiB thread", &default, false));
    let late = spawn(Some(2 << 20), move || {
        deep_in_the_stack(1536 << 10, &|| check_thread("a thread with 1.5 MiB used", &default, false))
    });
    println!("depth reached with the default budget: {on_main:?} on the main thread, {on_spawned:?} on a 2 MiB thread");
    for (place, reached) in [("a 64 KiB thread", &tiny), ("a 2 MiB thread", &on_spawned), ("1.5 MiB used", &late)] {
        for (grammar, (there, main)) in GRAMMARS.iter().zip(reached.iter().zip(&on_main)) {
            // The same budget, within the stack that the parse found above it.
            let slack = main / 50;
            assert!(there.abs_diff(*main) <= slack, "{} on {place}: {there} against {main}", grammar.name);
        }
    }
    #[cfg(all(target_os = "linux", target_arch = "x86_64", target_env = "gnu"))]
    {
        let foreign = coroutine::run(256 << 10, || check_thread("a coroutine's stack", &default, false));
        assert_eq!(foreign.len(), on_main.len());
        let tiny = coroutine::run(32 << 10, || json_grammar::Grammar::Document.parse("[[1]]").map(drop));
        assert!(tiny.is_ok(), "a parse on a coroutine's 32 KiB stack: {tiny:?}");
    }

    // A smaller budget stops sooner.
    let tight = Options::new().stack(Options::DEFAULT_STACK / 4);
    let sooner = check_thread("the main thread, a quarter of the budget", &tight, false);
    assert!(sooner.iter().zip(&on_main).all(|(sooner, main)| sooner < main), "{sooner:?}, {on_main:?}");

    panic_deep_inside();

    // A deep value that the parse itself drops, because input follows it: it
    // is dropped on the stack it was built on, not on the caller's.
    let mut text = nested(whole_depth(), true);
    text.push_str(" x");
    let err = json_grammar::Grammar::Value.parse(&text).map(dismantle).unwrap_err();
    assert_eq!(err.index(), text.len() - 1, "{err}");

    // A million levels with a budget of 4 GiB, in an optimized build (a debug
    // build takes more than that per level; the benchmark measures it too).
    if !cfg!(debug_assertions) {
        let text = nested(TOO_DEEP, true);
        let options = Options::new().stack(4 << 30);
        for grammar in &GRAMMARS {
            let result = (grammar.parse)(&text, &options);
            assert!(result.is_ok(), "{}: a million levels: {result:?}", grammar.name);
        }
    }

    // `parse_at` called directly has no budget but the thread's end: an error,
    // whatever the rules around it make of it, and no crash.
    let text = nested(TOO_DEEP, true);
    let (mut input, mut index) = (text.as_str(), 0);
    assert!(json_grammar::Grammar::Document.parse_at(&mut input, &mut index).is_err());
    let text = nested(TOO_DEEP, false);
    let (mut input, mut index) = (text.as_str(), 0);
    assert!(json_recognizer::Recognizer::Document.parse_at(&mut input, &mut index).is_err());
    println!("deep input: every case parsed or gave the depth error");
}
