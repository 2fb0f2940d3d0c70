// What the tests that compare a parse's passes share, included (`include!`)
// by `passes.rs` and `differential.rs`: the including crate brings
// `NamedRule`, `ParseError` and `Rule` into scope.

/// Everything an error tells: both displays, every link, the innermost cause,
/// the report and where its message leads.
fn describe(err: &ParseError) -> String {
    let links: Vec<String> = err.chain().map(|link| format!("{:?}@{}", link.name(), link.index())).collect();
    format!(
        "{err}\n{err:#}\nlinks {links:?}\ncause {:?}\nfurthest {:?}\nrejection {:?}\nlead {}",
        err.innermost().cause().map(|cause| cause.to_string()),
        err.furthest(),
        err.rejection(),
        err.lead().index()
    )
}

lor_vex::define! {
    /// Settings with bytes that must fit, flags, lists and a keyword guarded by
    /// lookahead.
    grammar Settings<str> {
        Ws -> () = _ lor_vex::quiet(lor_vex::many0(lor_vex::pred(char::is_whitespace)));
        Key -> &'input str = lor_vex::recognize(lor_vex::many1(lor_vex::pred(|c: char| c.is_ascii_lowercase())));
        Byte -> u8 try_from(|digits: &str| digits.parse::<u8>()) = lor_vex::recognize(lor_vex::many1('0'..='9'));
        Flag -> () = _ "on", _ lor_vex::not(lor_vex::pred(char::is_alphanumeric))
                   : _ "off", _ lor_vex::peek(lor_vex::opt(';'));
        List -> Vec<u8> = _ '[', _ Ws, lor_vex::sep_by(Byte, (Ws, ',', Ws)), _ Ws, _ ']';
        Value -> () = _ Byte : _ Flag : _ List;
        Setting -> &'input str = _ Ws, Key, _ Ws, _ '=', _ Ws, _ Value, _ Ws, _ ';';
        pub File -> Vec<&'input str> = lor_vex::many0(Setting), _ Ws, _ lor_vex::Eof;
    }
}

/// Digits whose value must be odd: a hand-written rule that rejects its match.
struct Odd;

impl NamedRule for Odd {
    fn name(&self) -> Option<&'static str> {
        Some("Odd")
    }
}

impl<'input> Rule<'input, str> for Odd {
    type Output = u32;
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input str,
        index: &'index mut usize,
    ) -> Result<u32, ParseError>
    where
        'input: 'this,
    {
        let start = *index;
        let digits = lor_vex::recognize(lor_vex::many1('0'..='9')).parse_at(input, index)?;
        match digits.parse::<u32>() {
            Ok(n) if n % 2 == 1 => Ok(n),
            _ => Err(ParseError::new(Some(lor_vex::Box::new(format!("{digits} is even"))), None, start)),
        }
    }
}
