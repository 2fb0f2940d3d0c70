// Rules for tests of what a panic inside a parse leaves behind, included
// (`include!`) by the runtime's own unit tests and by its integration tests:
// the including module brings `NamedRule`, `ParseError` and `Rule` into scope.

/// Panics when parsed.
pub struct Panics;

impl NamedRule for Panics {
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input> Rule<'input, str> for Panics {
    type Output = ();
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        _input: &'cursor mut &'input str,
        _index: &'index mut usize,
    ) -> Result<(), ParseError>
    where
        'input: 'this,
    {
        panic!("Panics was parsed");
    }
}

/// Parses its rule and catches its panic, as a rule that guards against a
/// misbehaving user rule might; matches nothing.
pub struct Shield<R>(pub R);

impl<R> NamedRule for Shield<R> {
    fn name(&self) -> Option<&'static str> {
        None
    }
}

impl<'input, R: Rule<'input, str>> Rule<'input, str> for Shield<R> {
    type Output = ();
    fn parse_at<'cursor, 'this, 'index>(
        &'this self,
        input: &'cursor mut &'input str,
        index: &'index mut usize,
    ) -> Result<(), ParseError>
    where
        'input: 'this,
    {
        let (mut rest, mut at) = (*input, *index);
        let caught = std::panic::catch_unwind(std::panic::AssertUnwindSafe(|| {
            let _ = self.0.parse_at(&mut rest, &mut at);
        }));
        assert!(caught.is_err(), "the shielded rule panicked");
        Ok(())
    }
}
