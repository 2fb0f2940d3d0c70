//! The boundary between the compiler and the C++ core.
//!
//! Subtle on purpose: the `#[repr(C)]` structs below mirror `host/wire.h` field
//! for field, and the token layout mirrors `host/tokens.h` and `host/output.h`;
//! both sides assert every struct's size, alignment and offsets with the same
//! numbers (below, and in `host/wire.h`).
//!
//! Input: the token stream is flattened, without recursion, into 16-byte tokens
//! plus a text arena, and every span goes into a table whose index is the span id
//! the core sees (0 is the call site; a group has three: whole, open, close). The
//! token tree behind every input token is kept, so the core's "copy input token k"
//! hands back the user's own token (a group with its contents and delimiter spans).
//!
//! Output: the core's tokens are rebuilt into token trees, again without
//! recursion. Derived spans are resolved in order: joins with the compiler's join
//! where it has one (feature `nightly`), else as their first span; located spans
//! with `Span::located_at`.

use std::ffi::c_void;
use std::str::FromStr;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

/// The C++ entry a macro calls.
pub enum Entry {
    DeriveNamed,
    Define,
    /// `define` with generated rules that trace their attempts (feature `trace`).
    DefineTraced,
}

#[repr(C)]
#[derive(Clone, Copy)]
struct WireToken {
    kind: u8,
    flags: u8,
    reserved: u16,
    span: u32,
    a: u32,
    b: u32,
}

#[repr(C)]
struct LvText {
    ptr: *const u8,
    len: usize,
}

#[repr(C)]
struct LvInput {
    tokens: *const WireToken,
    n_tokens: usize,
    text: *const u8,
    text_len: usize,
    n_spans: u32,
}

#[repr(C)]
struct LvNote {
    message: LvText,
    span: u32,
}

#[repr(C)]
struct LvDiagnostic {
    message: LvText,
    span: u32,
    notes: *const LvNote,
    n_notes: usize,
}

/// A derived span: `kind` 0 joins `first` to `last`; 1 resolves names as `first`
/// does at the location of `last`.
#[repr(C)]
struct SpanJoin {
    first: u32,
    last: u32,
    kind: u32,
}

const DERIVE_JOIN: u32 = 0;

#[repr(C)]
struct LvOutput {
    kind: u32,
    tokens: *const WireToken,
    n_tokens: usize,
    text: *const u8,
    text_len: usize,
    joins: *const SpanJoin,
    n_joins: usize,
    diagnostics: *const LvDiagnostic,
    n_diagnostics: usize,
    panic: LvText,
    owner: *mut c_void,
}

// The layout of everything that crosses the ABI, the same numbers that
// `host/wire.h` checks: bytes for the 16-byte tokens and the span joins,
// multiples of P (a pointer's size, that of `usize` too) for the structs that
// hold pointers. A field moved, resized or retyped on one side only fails to
// compile on that side.
const P: usize = core::mem::size_of::<*const u8>();

/// The offset of a field, in a constant. `core::mem::offset_of!` is newer than
/// this package's rust-version (1.77 against 1.70), so it is measured on an
/// uninitialised value: `addr_of!` takes the field's address without reading
/// it, and `offset_from` in constants is stable since 1.65.
macro_rules! offset_of {
    ($ty:ty, $field:ident) => {{
        let value = core::mem::MaybeUninit::<$ty>::uninit();
        let base = value.as_ptr();
        // SAFETY: `base` points to a value of the type (uninitialised, never
        // read); the field's address lies inside it, so both pointers are in
        // one allocation.
        unsafe { (core::ptr::addr_of!((*base).$field) as *const u8).offset_from(base as *const u8) as usize }
    }};
}

macro_rules! layout {
    ($ty:ty, $size:expr, $align:expr, { $($field:ident: $at:expr),* $(,)? }) => {
        assert!(core::mem::size_of::<$ty>() == $size, concat!(stringify!($ty), ": size differs from host/wire.h"));
        assert!(core::mem::align_of::<$ty>() == $align, concat!(stringify!($ty), ": alignment differs from host/wire.h"));
        $(assert!(offset_of!($ty, $field) == $at, concat!(stringify!($ty), "::", stringify!($field), ": offset differs from host/wire.h"));)*
    };
}

const _: () = {
    assert!(core::mem::size_of::<usize>() == P, "usize is as wide as a pointer (C's size_t)");
    layout!(WireToken, 16, 4, { kind: 0, flags: 1, reserved: 2, span: 4, a: 8, b: 12 });
    layout!(SpanJoin, 12, 4, { first: 0, last: 4, kind: 8 });
    layout!(LvText, 2 * P, P, { ptr: 0, len: P });
    layout!(LvInput, 5 * P, P, { tokens: 0, n_tokens: P, text: 2 * P, text_len: 3 * P, n_spans: 4 * P });
    layout!(LvNote, 3 * P, P, { message: 0, span: 2 * P });
    layout!(LvDiagnostic, 5 * P, P, { message: 0, span: 2 * P, notes: 3 * P, n_notes: 4 * P });
    layout!(LvOutput, 12 * P, P, {
        kind: 0,
        tokens: P,
        n_tokens: 2 * P,
        text: 3 * P,
        text_len: 4 * P,
        joins: 5 * P,
        n_joins: 6 * P,
        diagnostics: 7 * P,
        n_diagnostics: 8 * P,
        panic: 9 * P,
        owner: 11 * P,
    });
};

extern "C" {
    fn lv_derive_named(input: *const LvInput) -> *mut LvOutput;
    fn lv_define(input: *const LvInput) -> *mut LvOutput;
    fn lv_define_traced(input: *const LvInput) -> *mut LvOutput;
    fn lv_output_free(output: *mut LvOutput);
}

// Input token kinds (host/tokens.h) and output kinds (host/output.h).
const IDENT: u8 = 0;
const PUNCT: u8 = 1;
const LITERAL: u8 = 2;
const OPEN: u8 = 3;
const CLOSE: u8 = 4;
const COPY: u8 = 5;

// Output literal forms.
const LIT_TEXT: u8 = 0;
const LIT_STRING: u8 = 1;
const LIT_USIZE: u8 = 2;

// Output kinds of the whole result.
const OUT_TOKENS: u32 = 0;
const OUT_DIAGNOSTICS: u32 = 1;
const OUT_PANIC: u32 = 2;

/// Runs one macro: flatten, call the core, rebuild, report.
pub fn expand(entry: Entry, input: TokenStream) -> TokenStream {
    let mut flat = Flat::new(input);
    let wire = LvInput {
        tokens: flat.tokens.as_ptr(),
        n_tokens: flat.tokens.len(),
        text: flat.text.as_ptr(),
        text_len: flat.text.len(),
        n_spans: flat.spans.len() as u32,
    };
    // SAFETY: `wire` points into `flat`, which outlives the call; the core copies
    // what it keeps and returns a block that stays valid until lv_output_free.
    let output = unsafe {
        match entry {
            Entry::DeriveNamed => lv_derive_named(&wire),
            Entry::Define => lv_define(&wire),
            Entry::DefineTraced => lv_define_traced(&wire),
        }
    };
    let result = {
        // SAFETY: the core never returns null; the block is read before it is freed.
        let out = unsafe { &*output };
        flat.resolve_joins(slice(out.joins, out.n_joins));
        match out.kind {
            OUT_TOKENS => Ok(flat.rebuild(out)),
            OUT_DIAGNOSTICS => Ok(flat.report(out)),
            OUT_PANIC => Err(text(&out.panic).into_owned()),
            other => Err(format!("lor-vex: unknown result kind {other} from the core")),
        }
    };
    // SAFETY: `output` came from the core and is freed exactly once.
    unsafe { lv_output_free(output) };
    match result {
        Ok(stream) => stream,
        Err(message) => panic!("{}", message),
    }
}

fn slice<'a, T>(ptr: *const T, len: usize) -> &'a [T] {
    if ptr.is_null() || len == 0 {
        &[]
    } else {
        // SAFETY: the core hands over `len` valid elements at `ptr`.
        unsafe { std::slice::from_raw_parts(ptr, len) }
    }
}

fn text(t: &LvText) -> std::borrow::Cow<'_, str> {
    String::from_utf8_lossy(slice(t.ptr, t.len))
}

/// The flattened input and everything needed to rebuild output against it.
struct Flat {
    tokens: Vec<WireToken>,
    text: String,
    spans: Vec<Span>,
    /// The token tree behind each input token (None for group closes).
    trees: Vec<Option<TokenTree>>,
}

impl Flat {
    fn new(input: TokenStream) -> Flat {
        let mut flat =
            Flat { tokens: Vec::new(), text: String::new(), spans: vec![Span::call_site()], trees: Vec::new() };
        // Each level: the rest of its stream and the index of its group's Open.
        let mut stack: Vec<(proc_macro::token_stream::IntoIter, Option<usize>)> = vec![(input.into_iter(), None)];
        while let Some((iter, open)) = stack.last_mut() {
            let Some(tree) = iter.next() else {
                if let Some(open) = *open {
                    let close = flat.tokens.len();
                    let close_span = flat.trees[open].as_ref().map(|t| match t {
                        TokenTree::Group(g) => g.span_close(),
                        _ => Span::call_site(),
                    });
                    let span = flat.span_id(close_span.unwrap_or_else(Span::call_site));
                    let flags = flat.tokens[open].flags;
                    flat.tokens[open].a = close as u32;
                    flat.push(WireToken { kind: CLOSE, flags, reserved: 0, span, a: open as u32, b: 0 }, None);
                }
                stack.pop();
                continue;
            };
            match &tree {
                TokenTree::Group(g) => {
                    let whole = flat.span_id(g.span());
                    let opening = flat.span_id(g.span_open());
                    let flags = match g.delimiter() {
                        Delimiter::Parenthesis => 0,
                        Delimiter::Brace => 1,
                        Delimiter::Bracket => 2,
                        Delimiter::None => 3,
                    };
                    let index = flat.tokens.len();
                    let inner = g.stream().into_iter();
                    flat.push(WireToken { kind: OPEN, flags, reserved: 0, span: whole, a: 0, b: opening }, Some(tree));
                    stack.push((inner, Some(index)));
                }
                TokenTree::Ident(i) => {
                    let s = i.to_string();
                    let (raw, name) = match s.strip_prefix("r#") {
                        Some(rest) => (1, rest),
                        None => (0, s.as_str()),
                    };
                    let (a, b) = flat.add_text(name);
                    let span = flat.span_id(i.span());
                    flat.push(WireToken { kind: IDENT, flags: raw, reserved: 0, span, a, b }, Some(tree));
                }
                TokenTree::Punct(p) => {
                    let joint = u8::from(p.spacing() == Spacing::Joint);
                    let span = flat.span_id(p.span());
                    let ch = p.as_char() as u32;
                    flat.push(WireToken { kind: PUNCT, flags: joint, reserved: 0, span, a: ch, b: 0 }, Some(tree));
                }
                TokenTree::Literal(l) => {
                    let (a, b) = flat.add_text(&l.to_string());
                    let span = flat.span_id(l.span());
                    flat.push(WireToken { kind: LITERAL, flags: 0, reserved: 0, span, a, b }, Some(tree));
                }
            }
        }
        flat
    }

    fn push(&mut self, token: WireToken, tree: Option<TokenTree>) {
        self.tokens.push(token);
        self.trees.push(tree);
    }

    fn span_id(&mut self, span: Span) -> u32 {
        self.spans.push(span);
        (self.spans.len() - 1) as u32
    }

    fn add_text(&mut self, s: &str) -> (u32, u32) {
        let offset = self.text.len() as u32;
        self.text.push_str(s);
        (offset, s.len() as u32)
    }

    fn span(&self, id: u32) -> Span {
        self.spans.get(id as usize).copied().unwrap_or_else(Span::call_site)
    }

    /// Appends every derived span to the table, in order (a join may name an
    /// earlier join).
    fn resolve_joins(&mut self, joins: &[SpanJoin]) {
        for j in joins {
            let (first, last) = (self.span(j.first), self.span(j.last));
            let derived = if j.kind == DERIVE_JOIN { join(first, last) } else { first.located_at(last) };
            self.spans.push(derived);
        }
    }

    fn rebuild(&self, out: &LvOutput) -> TokenStream {
        let arena = slice(out.text, out.text_len);
        let str_at = |a: u32, b: u32| -> &str {
            let bytes = arena.get(a as usize..(a as usize).saturating_add(b as usize)).unwrap_or(&[]);
            std::str::from_utf8(bytes).unwrap_or_else(|_| panic!("lor-vex: the core produced text that is not UTF-8"))
        };
        let mut stack: Vec<(Vec<TokenTree>, Delimiter, Span)> = vec![(Vec::new(), Delimiter::None, Span::call_site())];
        for t in slice(out.tokens, out.n_tokens) {
            let span = self.span(t.span);
            let tree: TokenTree = match t.kind {
                IDENT if t.flags != 0 => Ident::new_raw(str_at(t.a, t.b), span).into(),
                IDENT => Ident::new(str_at(t.a, t.b), span).into(),
                PUNCT => {
                    let spacing = if t.flags != 0 { Spacing::Joint } else { Spacing::Alone };
                    let mut p = Punct::new(char::from_u32(t.a).unwrap_or('?'), spacing);
                    p.set_span(span);
                    p.into()
                }
                LITERAL => {
                    let mut lit = match t.flags {
                        LIT_STRING => Literal::string(str_at(t.a, t.b)),
                        LIT_USIZE => Literal::usize_suffixed(((t.b as u64) << 32 | t.a as u64) as usize),
                        LIT_TEXT => {
                            let src = str_at(t.a, t.b);
                            Literal::from_str(src)
                                .unwrap_or_else(|_| panic!("lor-vex: the core produced an invalid literal `{src}`"))
                        }
                        other => panic!("lor-vex: unknown literal form {other} from the core"),
                    };
                    lit.set_span(span);
                    lit.into()
                }
                OPEN => {
                    let delim = match t.flags {
                        0 => Delimiter::Parenthesis,
                        1 => Delimiter::Brace,
                        2 => Delimiter::Bracket,
                        _ => Delimiter::None,
                    };
                    stack.push((Vec::new(), delim, span));
                    continue;
                }
                CLOSE => {
                    let (trees, delim, group_span) = stack.pop().expect("lor-vex: unbalanced output from the core");
                    let mut g = Group::new(delim, trees.into_iter().collect());
                    g.set_span(group_span);
                    g.into()
                }
                COPY => self
                    .trees
                    .get(t.a as usize)
                    .and_then(|tree| tree.clone())
                    .unwrap_or_else(|| panic!("lor-vex: the core copied input token {} that does not exist", t.a)),
                other => panic!("lor-vex: unknown token kind {other} from the core"),
            };
            stack.last_mut().expect("lor-vex: unbalanced output from the core").0.push(tree);
        }
        let (trees, _, _) = stack.pop().expect("lor-vex: unbalanced output from the core");
        assert!(stack.is_empty(), "lor-vex: unbalanced output from the core");
        trees.into_iter().collect()
    }

    /// Hands the diagnostics to the compiler: through its diagnostic interface
    /// where there is one (then no tokens), else as the compile errors the core
    /// rendered for them.
    #[cfg(feature = "nightly")]
    fn report(&self, out: &LvOutput) -> TokenStream {
        for d in slice(out.diagnostics, out.n_diagnostics) {
            let mut diagnostic = self.span(d.span).error(text(&d.message).into_owned());
            for n in slice(d.notes, d.n_notes) {
                diagnostic = diagnostic.span_note(self.span(n.span), text(&n.message).into_owned());
            }
            diagnostic.emit();
        }
        TokenStream::new()
    }

    #[cfg(not(feature = "nightly"))]
    fn report(&self, out: &LvOutput) -> TokenStream {
        self.rebuild(out)
    }
}

#[cfg(feature = "nightly")]
fn join(first: Span, last: Span) -> Span {
    first.join(last).unwrap_or(first)
}

#[cfg(not(feature = "nightly"))]
fn join(first: Span, _last: Span) -> Span {
    first
}
