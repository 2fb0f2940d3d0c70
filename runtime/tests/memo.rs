//! The packrat cache `memo`: a rule parsed again at a position gives what it gave
//! the first time, without running again, within one pass of a parse; the work
//! of a grammar whose alternatives share their start stops doubling with depth.
//! The cases count how often a rule's mapping runs, which is how often the rule
//! matched.

use std::cell::{Cell, RefCell};

use lor_vex::{memo, NamedRule, Options, ParseError, Rule};

thread_local! {
    static MATCHED: Cell<usize> = const { Cell::new(0) };
}

fn matched() {
    MATCHED.set(MATCHED.get() + 1);
}

/// How often `parse` made a `B` match, and what it returned.
fn count<T>(parse: impl FnOnce() -> T) -> (usize, T) {
    MATCHED.set(0);
    let result = parse();
    (MATCHED.get(), result)
}

lor_vex::define! {
    /// Both alternatives of `A` start with `B`, so without a cache each level of
    /// parentheses parses `B` twice.
    grammar Doubling<str> {
        pub A -> () = _ B, _ 'x' : _ B, _ 'y';
        pub B -> () from(matched) = _ '(', _ A, _ ')' : _ 'a';
    }
}

lor_vex::define! {
    grammar Cached<str> {
        pub A -> () = _ memo(B), _ 'x' : _ memo(B), _ 'y';
        pub B -> () from(matched) = _ '(', _ A, _ ')' : _ 'a';
    }
}

/// `A` nested `depth` levels deep, valid.
fn nested(depth: usize) -> String {
    format!("{}ay{}", "(".repeat(depth), ")y".repeat(depth))
}

fn describe(err: &ParseError) -> String {
    let links: Vec<String> = err.chain().map(|link| format!("{:?}@{}", link.name(), link.index())).collect();
    format!("{err} | {err:#} | {links:?} | {:?}", err.furthest())
}

#[test]
fn each_position_is_parsed_once_per_pass() {
    struct Case {
        depth: usize,
        valid: bool,
        plain: Option<usize>,
        cached: usize,
    }
    let cases = [
        // B matches once per level and once for the innermost "a": with the cache
        // that is all; without it, twice as often for each level above.
        Case { depth: 0, valid: true, plain: Some(2), cached: 1 },
        Case { depth: 1, valid: true, plain: Some(6), cached: 2 },
        Case { depth: 2, valid: true, plain: Some(14), cached: 3 },
        Case { depth: 10, valid: true, plain: Some(4094), cached: 11 },
        Case { depth: 60, valid: true, plain: None, cached: 61 },
        // Unclosed: both passes fail, each parsing every position once.
        Case { depth: 10, valid: false, plain: Some(8188), cached: 22 },
        Case { depth: 60, valid: false, plain: None, cached: 122 },
    ];
    for case in cases {
        let mut text = nested(case.depth);
        if !case.valid {
            text.pop();
        }
        let (cached, result) = count(|| Cached::A.parse(&text).map_err(|err| describe(&err)));
        assert_eq!(cached, case.cached, "cached, depth {}, valid {}", case.depth, case.valid);
        assert_eq!(result.is_ok(), case.valid, "depth {}", case.depth);
        if let Some(plain) = case.plain {
            let (count, plain_result) = count(|| Doubling::A.parse(&text).map_err(|err| describe(&err)));
            assert_eq!(count, plain, "without the cache, depth {}, valid {}", case.depth, case.valid);
            // The same result, error for error.
            assert_eq!(result, plain_result, "depth {}, valid {}", case.depth, case.valid);
        }
    }
}

#[test]
fn outside_a_parse_nothing_is_cached() {
    let text = nested(3);
    let (direct, result) = count(|| {
        let (mut input, mut index) = (text.as_str(), 0);
        Cached::A.parse_at(&mut input, &mut index).map(|()| (input, index))
    });
    assert_eq!(result.unwrap(), ("", text.len()));
    let (plain, _) = count(|| Doubling::A.parse(&text));
    assert_eq!(direct, plain, "parse_at called directly runs every rule each time");
}

fn byte(digits: &str) -> Result<u8, std::num::ParseIntError> {
    digits.parse()
}

lor_vex::define! {
    /// Words and bytes, each parsed again by the second alternative.
    grammar Pairs<str> {
        pub Word -> &'input str = lor_vex::recognize(lor_vex::many1(lor_vex::pred(|c: char| c.is_ascii_lowercase())));
        pub Words -> (&'input str, &'input str) = memo(Word), _ ' ', _ 'x', _ ' ', memo(Word)
                                              : memo(Word), _ ' ', memo(Word);
        pub Byte -> u8 try_from(byte) = lor_vex::recognize(lor_vex::many1('0'..='9'));
        pub Bytes -> (u8, u8) = memo(Byte), _ '+', memo(Byte) : memo(Byte), _ '-', memo(Byte);
    }
}

#[test]
fn cached_outputs_borrow_the_input() {
    let text = String::from("ab cd");
    let (first, second) = Pairs::Words.parse(&text).unwrap();
    assert_eq!((first, second), ("ab", "cd"));
    assert!(std::ptr::eq(first.as_ptr(), text.as_ptr()));
    assert!(std::ptr::eq(second.as_ptr(), text[3..].as_ptr()));
}

#[test]
fn cached_failures_are_the_same_errors() {
    // "300" is rejected; the second alternative gets the same rejection from the
    // cache, and the error is the one a parse without the cache gives.
    lor_vex::define! {
        grammar Plain<str> {
            Byte -> u8 try_from(super::byte) = lor_vex::recognize(lor_vex::many1('0'..='9'));
            pub Bytes -> (u8, u8) = Byte, _ '+', Byte : Byte, _ '-', Byte;
        }
    }
    for text in ["300+1", "1*2", "1-", "12-300", "7+"] {
        let cached = Pairs::Bytes.parse(text).unwrap_err();
        let plain = Plain::Bytes.parse(text).unwrap_err();
        assert_eq!(describe(&cached), describe(&plain), "{text:?}");
        let single = Pairs::Bytes.parse_with(text, &Options::new().single_pass()).unwrap_err();
        assert_eq!(describe(&cached), describe(&single), "{text:?}: one pass");
    }
    // The rejection's cause, shared between the copies, is still the mapping's.
    let err = Pairs::Bytes.parse("300-1").unwrap_err();
    let cause = err.innermost().cause().unwrap();
    assert!(cause.downcast_ref::<std::num::ParseIntError>().is_some(), "{err:#}");
    assert_eq!(err.rejection().unwrap().message, "number too large to fit in target type");
}

#[test]
fn a_failure_cached_inside_a_list_keeps_its_links_for_where_it_is_read() {
    // The optional sequence records a failure at 2 first. The list's item then
    // fails at 1, behind it, where the list drops its error unread; the same
    // rule at 0 after the list gets that failure from the cache, and its
    // links are the parse's chain.
    lor_vex::define! {
        grammar Listed<str> {
            pub Top -> () = _ lor_vex::opt(('a', 'a', 'y')), _ lor_vex::sep_by(memo(Pair), ','), _ memo(Pair);
            Pair -> () = _ 'a', _ 'b';
        }
    }
    lor_vex::define! {
        grammar Plain<str> {
            pub Top -> () = _ lor_vex::opt(('a', 'a', 'y')), _ lor_vex::sep_by(Pair, ','), _ Pair;
            Pair -> () = _ 'a', _ 'b';
        }
    }
    for text in ["aax", "aby", "a"] {
        let cached = Listed::Top.parse(text).unwrap_err();
        let plain = Plain::Top.parse(text).unwrap_err();
        assert_eq!(describe(&cached), describe(&plain), "{text:?}");
        let single = Listed::Top.parse_with(text, &Options::new().single_pass()).unwrap_err();
        assert_eq!(describe(&cached), describe(&single), "{text:?}: one pass");
    }
    let err = Listed::Top.parse("aax").unwrap_err();
    assert_eq!(format!("{err:#}"), "Pair at 0: at 1: expected 'b', found 'a'");
}

/// Parses a word of its own text with `memo(Word)` inside the parse, then the
/// outer word: the two must not see each other's results.
struct Aside {
    seen: RefCell<Vec<String>>,
}

impl NamedRule for Aside {
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input> Rule<'input, str> for Aside {
    type Output = &'input str;
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input str,
        index: &'index mut usize,
    ) -> Result<&'input str, ParseError>
    where
        'input: 'this,
    {
        let own = String::from("zzzz");
        let (mut rest, mut at) = (own.as_str(), *index);
        let word = memo(Pairs::Word).parse_at(&mut rest, &mut at)?;
        self.seen.borrow_mut().push(word.to_string());
        memo(Pairs::Word).parse_at(input, index)
    }
}

#[test]
fn other_input_inside_a_parse_is_not_cached() {
    let aside = Aside { seen: RefCell::new(Vec::new()) };
    let rule = (&aside, ' ', &aside);
    let (first, _, second) = rule.parse("ab cd").unwrap();
    assert_eq!((first, second), ("ab", "cd"));
    assert_eq!(*aside.seen.borrow(), ["zzzz", "zzzz"]);
}

/// Takes every token of its input, however many there are, and yields how
/// many: over tokens of a type without bytes, inputs of different lengths can
/// lie at the same address.
#[derive(Clone, Copy)]
struct All;

impl NamedRule for All {
    fn name(&self) -> Option<&'static str> {
        Some("All")
    }
}

impl<'input> Rule<'input, [()]> for All {
    type Output = usize;

    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input [()],
        index: &'index mut usize,
    ) -> Result<usize, ParseError>
    where
        'input: 'this,
    {
        let taken = input.len();
        *input = &input[taken..];
        *index += taken;
        Ok(taken)
    }
}

/// Parses its input with `memo(All)`, then, at the same position, another
/// input of zero-sized tokens that is shorter.
struct Shorter;

impl NamedRule for Shorter {
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input> Rule<'input, [()]> for Shorter {
    type Output = (usize, usize);

    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input [()],
        index: &'index mut usize,
    ) -> Result<(usize, usize), ParseError>
    where
        'input: 'this,
    {
        let start_index = *index;
        let long = memo(All).parse_at(input, index)?;
        // Vectors, not arrays: an empty allocation of zero-sized tokens has the
        // same dangling address in both, so only the length tells them apart.
        #[allow(clippy::useless_vec)]
        let shorter = vec![(); 2];
        let (mut other, mut other_index) = (&shorter[..], start_index);
        let short = memo(All).parse_at(&mut other, &mut other_index)?;
        Ok((long, short))
    }
}

#[test]
fn inputs_of_zero_sized_tokens_are_told_apart_by_their_length() {
    #[allow(clippy::useless_vec)]
    let tokens = vec![(); 5];
    assert_eq!(Shorter.parse(&tokens[..]).unwrap(), (5, 2));
}

/// Breaks the cursor contract: leaves an input that is not the rest of the one
/// it got.
#[derive(Clone, Copy)]
struct Elsewhere;

impl NamedRule for Elsewhere {
    fn name(&self) -> Option<&'static str> {
        Some("Elsewhere")
    }
}

impl<'input> Rule<'input, str> for Elsewhere {
    type Output = ();

    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input str,
        index: &'index mut usize,
    ) -> Result<(), ParseError>
    where
        'input: 'this,
    {
        *input = "x";
        *index += 1;
        Ok(())
    }
}

#[test]
fn a_rule_that_breaks_the_cursor_is_run_again_rather_than_replayed() {
    // The first `memo(Elsewhere)` is given back by `opt` when 'q' fails after
    // it; the second runs at the same position. Each leaves "x", whatever the
    // input was ("bé" would be split inside its 'é' by a replayed length).
    for text in ["bé", "ab", "abcdef"] {
        let rule = (lor_vex::opt((memo(Elsewhere), 'q')), memo(Elsewhere));
        let (output, rest, index) = rule.parse_prefix(text).unwrap();
        assert_eq!((output, rest, index), ((None, ()), "x", 1), "on {text:?}");
    }
}
