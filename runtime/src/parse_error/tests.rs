use std::error::Error;
use std::fmt;

use super::cause::Cause;
use super::word::BARE_MAX;
use super::{Box, ParseError};
use crate::errors::{ExhaustedInput, Expected, Found, Mismatch};
use crate::record::{Furthest, Recorded, Rejection};

/// Builds a chain from links given outermost first, the last one holding `cause`.
fn chain_of(links: &[(Option<&'static str>, usize)], cause: Option<&'static str>) -> ParseError {
    let mut error: Option<ParseError> = None;
    for &(name, index) in links.iter().rev() {
        let boxed = match error.take() {
            Some(inner) => Some(Box::new(inner)),
            None => cause.map(Box::new),
        };
        error = Some(ParseError::new(boxed, name, index));
    }
    error.expect("at least one link")
}

#[test]
fn display_shows_the_chain_without_repeated_links() {
    struct Case {
        links: &'static [(Option<&'static str>, usize)],
        cause: Option<&'static str>,
        want: &'static str,
    }
    let cases = [
        Case { links: &[(Some("A"), 0)], cause: None, want: "A at 0" },
        Case { links: &[(None, 4)], cause: Some("boom"), want: "at 4: boom" },
        Case {
            links: &[(Some("A"), 0), (Some("B"), 2), (None, 5)],
            cause: Some("boom"),
            want: "A at 0: B at 2: at 5: boom",
        },
        // An unnamed link at the position just shown is left out.
        Case { links: &[(Some("A"), 3), (None, 3)], cause: Some("boom"), want: "A at 3: boom" },
        // So is a link with the same name and position.
        Case { links: &[(Some("B"), 3), (Some("B"), 3), (None, 3)], cause: Some("boom"), want: "B at 3: boom" },
        // A different name at the same position, or the same name elsewhere, stays.
        Case { links: &[(Some("A"), 3), (Some("B"), 3), (Some("B"), 6)], cause: None, want: "A at 3: B at 3: B at 6" },
        // A named link after an unnamed one at the same position stays.
        Case { links: &[(None, 1), (Some("B"), 1)], cause: Some("boom"), want: "at 1: B at 1: boom" },
    ];
    for case in cases {
        let error = chain_of(case.links, case.cause);
        assert_eq!(error.to_string(), case.want, "for links {:?}", case.links);
    }
}

#[test]
fn chain_stops_at_the_first_cause_that_is_not_a_parse_error() {
    let inner = ParseError::new(Some(Box::new(ExhaustedInput)), Some("Term"), 4);
    let middle = ParseError::new(Some(Box::new(inner)), None, 2);
    let outer = ParseError::new(Some(Box::new(middle)), Some("Expr"), 0);

    let indices: Vec<usize> = outer.chain().map(ParseError::index).collect();
    assert_eq!(indices, [0, 2, 4]);
    assert_eq!(outer.innermost().name(), Some("Term"));
    assert!(outer.innermost().cause().unwrap().is::<ExhaustedInput>());

    // source() walks the same chain as the standard library sees it.
    let mut depth = 0;
    let mut source: Option<&dyn Error> = Some(&outer);
    while let Some(error) = source {
        depth += 1;
        source = error.source();
    }
    assert_eq!(depth, 4, "three parse errors and the final cause");
}

#[test]
fn innermost_of_a_single_link_is_itself() {
    let error = ParseError::new(Some(Box::new("x")), Some("A"), 1);
    assert!(std::ptr::eq(error.innermost(), &error));
}

#[test]
fn box_takes_every_kind_of_cause() {
    #[derive(Debug)]
    struct Custom;
    impl fmt::Display for Custom {
        fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
            f.write_str("custom")
        }
    }
    impl Error for Custom {}

    let causes = [
        Box::new(ParseError::new(None, Some("R"), 1)),
        Box::new(ExhaustedInput),
        Box::new(Custom),
        Box::new(String::from("owned")),
        Box::new("borrowed"),
        Box::new("x".parse::<u32>().unwrap_err()),
    ];
    let shown: Vec<String> = causes.iter().map(ToString::to_string).collect();
    assert_eq!(
        shown,
        ["R at 1", "no alternative matched", "custom", "owned", "borrowed", "invalid digit found in string"]
    );
    assert!(causes[2].downcast_ref::<Custom>().is_some());
}

#[test]
fn box_gives_back_what_it_holds_however_it_holds_it() {
    let mismatch = Mismatch { expected: Expected::Char('x'), found: Found::End };
    let inner = ParseError::new(Some(Box::new("bad")), Some("Inner"), 3);
    let text = String::from("borrowed, not static");
    let held = [
        Box::new(ParseError::new(Some(Box::new(inner)), Some("Outer"), 1)),
        Box::new(mismatch),
        Box::new(&text[..8]),
        Box::new(std::boxed::Box::new(ExhaustedInput) as std::boxed::Box<Cause>),
    ];
    let error = held[0].downcast_ref::<ParseError>().expect("a parse error");
    assert_eq!(error.chain().map(ParseError::name).collect::<Vec<_>>(), [Some("Outer"), Some("Inner")]);
    assert_eq!(held[1].downcast_ref::<Mismatch>(), Some(&mismatch));
    assert_eq!(held[2].to_string(), "borrowed");
    assert!(held[3].is::<ExhaustedInput>());

    // Out of the box, each is still the same error.
    let shown: Vec<String> = held.iter().map(ToString::to_string).collect();
    let unboxed: Vec<std::boxed::Box<Cause>> = held.into_iter().map(Box::into_inner).collect();
    assert_eq!(unboxed.iter().map(ToString::to_string).collect::<Vec<_>>(), shown);
    assert!(unboxed[0].is::<ParseError>() && unboxed[1].is::<Mismatch>());
}

#[test]
fn a_bare_error_keeps_its_position_only() {
    for index in [0, 1, 12_345, BARE_MAX, BARE_MAX + 1, usize::MAX] {
        let error = ParseError::bare(index);
        assert_eq!(error.index(), index);
        assert_eq!((error.name(), error.cause().is_none(), error.report().is_none()), (None, true, true));
        assert_eq!(error.to_string(), format!("at {index}"));
        // An error that wraps a bare one is bare too, in any pass; past the
        // positions that fit in a word, errors have links.
        let wrapped = ParseError::new(Some(Box::new(ParseError::bare(index))), Some("Outer"), 3);
        let bare = index <= BARE_MAX;
        assert_eq!((wrapped.index(), wrapped.name().is_none(), wrapped.cause().is_none()), (3, bare, bare));
        let reported = error.with_report(recorded(None, None));
        assert_eq!((reported.index(), reported.to_string()), (index, format!("at {index}: failed")));
    }
}

#[test]
fn a_chain_as_long_as_deep_input_drops_and_debugs_without_recursion() {
    // A recursion per link would need far more than this thread's stack.
    let thread = std::thread::Builder::new().stack_size(256 << 10).spawn(|| {
        let mut error = ParseError::new(Some(Box::new(ExhaustedInput)), None, 200_000);
        for index in (0..200_000).rev() {
            error = ParseError::new(Some(Box::new(error)), Some("Nested"), index);
        }
        assert_eq!(error.innermost().index(), 200_000);
        let shown = format!("{error:?}");
        assert!(shown.starts_with("ParseError { links: [(Some(\"Nested\"), 0), (Some(\"Nested\"), 1),"));
        assert!(
            shown.ends_with("(None, 200000)], cause: Some(ExhaustedInput), report: None }"),
            "{}",
            &shown[shown.len() - 80..]
        );
        drop(error);
    });
    thread.expect("a thread").join().expect("no stack overflow");
}

#[test]
fn links_made_on_one_thread_are_dropped_on_any() {
    /// Errors dropped when its thread ends, maybe after the thread's free
    /// slots are gone.
    struct Late(Vec<ParseError>);
    thread_local! {
        static LATE: std::cell::RefCell<Late> = const { std::cell::RefCell::new(Late(Vec::new())) };
    }
    let chain = |depth: usize| {
        let mut error = ParseError::new(Some(Box::new("boom")), None, depth);
        for index in (0..depth).rev() {
            error = ParseError::new(Some(Box::new(error)), Some("Link"), index);
        }
        error
    };
    let made = std::thread::spawn(move || {
        let kept: Vec<ParseError> = (0..200).map(|_| chain(3)).collect();
        LATE.with(|late| late.borrow_mut().0.extend((0..100).map(|_| chain(3))));
        kept
    });
    let kept = made.join().expect("the thread that made them");
    // Dropped here, on a thread whose slots they did not come from, and made
    // again from those slots.
    drop(kept);
    let again: Vec<ParseError> = (0..100).map(|_| chain(2)).collect();
    assert!(again.iter().all(|error| error.to_string() == "Link at 0: Link at 1: at 2: boom"));
}

#[test]
fn parse_error_crosses_threads() {
    fn assert_send_sync<T: Send + Sync + 'static>() {}
    assert_send_sync::<ParseError>();
    assert_send_sync::<Box>();
}

#[test]
fn display_in_uses_line_and_column() {
    let text = "ab\ncd\néf";
    // Byte 8 is 'f' on line 3: 'é' takes two bytes but one column.
    let error = chain_of(&[(Some("File"), 0), (Some("Line"), 3), (None, 8)], Some("boom"));
    assert_eq!(error.display_in(text).to_string(), "File at 1:1: Line at 2:1: at 3:2: boom");
}

/// A report with a furthest failure at `furthest` (index, expectations, event
/// number) and a rejection `rejection` (index, end, event number).
fn recorded(furthest: Option<(usize, &[Expected], u64)>, rejection: Option<(usize, usize, u64)>) -> Recorded {
    Recorded {
        furthest: furthest.map(|(index, expected, event)| {
            (Furthest { index, expected: expected.to_vec(), found: Found::Char('y') }, event)
        }),
        rejection: rejection.map(|(index, end, event)| (Rejection { index, end, message: "bad".to_string() }, event)),
    }
}

const X: &[Expected] = &[Expected::Char('x')];
const XZ: &[Expected] = &[Expected::Char('x'), Expected::Char('z')];

#[test]
fn the_candidate_that_got_furthest_leads() {
    struct Case {
        furthest: Option<(usize, &'static [Expected], u64)>,
        rejection: Option<(usize, usize, u64)>,
        innermost: usize,
        want: &'static str,
    }
    let cases = [
        // The furthest failure alone; the chain reaches it or not.
        Case { furthest: Some((5, X, 1)), rejection: None, innermost: 2, want: "at 5: expected 'x', found 'y'" },
        Case { furthest: Some((5, X, 1)), rejection: None, innermost: 5, want: "at 5: expected 'x', found 'y' (in A)" },
        // A link further than every record leads, with the chain as context.
        Case { furthest: Some((5, X, 1)), rejection: None, innermost: 7, want: "at 7: boom (in A)" },
        Case { furthest: None, rejection: None, innermost: 3, want: "at 3: boom (in A)" },
        // A rejection shows at its start, ranks by its end; a tie goes to the later.
        Case { furthest: Some((5, X, 3)), rejection: Some((1, 5, 4)), innermost: 2, want: "at 1: bad" },
        Case {
            furthest: Some((5, X, 4)),
            rejection: Some((1, 5, 3)),
            innermost: 2,
            want: "at 5: expected 'x', found 'y'",
        },
        Case { furthest: Some((5, X, 9)), rejection: Some((1, 6, 1)), innermost: 2, want: "at 1: bad" },
        Case {
            furthest: Some((5, X, 1)),
            rejection: Some((1, 4, 2)),
            innermost: 2,
            want: "at 5: expected 'x', found 'y'",
        },
        // The rejection that the chain ends in: the chain is its context.
        Case { furthest: None, rejection: Some((1, 3, 1)), innermost: 1, want: "at 1: bad (in A)" },
        Case { furthest: None, rejection: Some((1, 3, 1)), innermost: 4, want: "at 4: boom (in A)" },
    ];
    for case in cases {
        let error = chain_of(&[(Some("A"), 0), (None, case.innermost)], Some("boom"))
            .with_report(recorded(case.furthest, case.rejection));
        let what =
            format!("furthest {:?}, rejection {:?}, innermost {}", case.furthest, case.rejection, case.innermost);
        assert_eq!(error.to_string(), case.want, "{what}");
        assert_eq!(format!("{error:#}"), format!("A at 0: at {}: boom", case.innermost), "{what}: the chain");
    }
}

#[test]
fn the_context_lists_the_names_on_the_chain() {
    const NAMES: [&str; 10] = ["N0", "N1", "N2", "N3", "N4", "N5", "N6", "N7", "N8", "N9"];
    struct Case {
        links: Vec<(Option<&'static str>, usize)>,
        expected: &'static [Expected],
        want: &'static str,
    }
    let cases = [
        // Unnamed links are skipped, a name repeated in a row is shown once.
        Case {
            links: vec![(Some("A"), 0), (Some("A"), 0), (None, 1), (Some("B"), 1), (Some("A"), 2), (None, 5)],
            expected: X,
            want: " (in A > B > A)",
        },
        // Only the innermost eight of a long chain.
        Case {
            links: NAMES.iter().map(|&name| (Some(name), 0)).chain([(None, 5)]).collect(),
            expected: X,
            want: " (in ... > N2 > N3 > N4 > N5 > N6 > N7 > N8 > N9)",
        },
        // A rule that started at the failure, where more than its own primitive
        // was expected, is one alternative among others: it is left out.
        Case { links: vec![(Some("A"), 0), (Some("B"), 5), (None, 5)], expected: XZ, want: " (in A)" },
        Case { links: vec![(Some("A"), 0), (Some("B"), 5), (None, 5)], expected: X, want: " (in A > B)" },
        Case { links: vec![(Some("A"), 0), (Some("B"), 3), (None, 5)], expected: XZ, want: " (in A > B)" },
        Case { links: vec![(Some("B"), 5), (None, 5)], expected: XZ, want: "" },
    ];
    for case in cases {
        let error = chain_of(&case.links, Some("boom")).with_report(recorded(Some((5, case.expected, 1)), None));
        let want = format!(
            "{}{}",
            Furthest { index: 5, expected: case.expected.to_vec(), found: Found::Char('y') },
            case.want
        );
        assert_eq!(error.message().to_string(), want, "for links {:?}", case.links);
    }
}

#[test]
fn a_report_shows_line_and_column_and_a_bare_link_says_it_failed() {
    let text = "ab\ncd";
    let error = chain_of(&[(Some("A"), 0), (None, 4)], Some("boom")).with_report(recorded(Some((4, X, 1)), None));
    assert_eq!(error.display_in(text).to_string(), "at 2:2: expected 'x', found 'y' (in A)");
    assert_eq!(format!("{:#}", error.display_in(text)), "A at 1:1: at 2:2: boom");

    let bare = ParseError::new(None, Some("Item"), 3).with_report(recorded(None, None));
    assert_eq!(bare.to_string(), "at 3: failed (in Item)");
}
