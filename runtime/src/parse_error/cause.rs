//! [`Box`], the owner of a [`ParseError`]'s cause.

use std::any::TypeId;
use std::error::Error;
use std::fmt;
use std::marker::PhantomData;
use std::mem::ManuallyDrop;
use std::ops::Deref;
use std::sync::Arc;

use super::ParseError;
use crate::errors::Mismatch;

/// The cause type that [`Box`] holds: any error that may cross threads.
pub(crate) type Cause = dyn Error + Send + Sync + 'static;

/// An owned error value: the cause of a [`ParseError`].
///
/// Generated code boxes every cause through this type, never through the prelude's
/// box, because the causes it boxes are of three kinds that one parameter must take:
/// a `ParseError`, [`errors::ExhaustedInput`](crate::errors::ExhaustedInput) and
/// the error of a user's `try_from` mapping, which may be any
/// `std::error::Error + Send + Sync + 'static`, a `String` or a `&str`.
/// [`Box::new`] takes all of them through the standard conversions into a boxed
/// error; a `ParseError` or a [`Mismatch`] it holds as it is, without allocating.
///
/// It dereferences to the error inside, so `downcast_ref` reads it back:
///
/// ```
/// use lor_vex::errors::ExhaustedInput;
/// use lor_vex::Box;
///
/// let boxed = Box::new(ExhaustedInput);
/// assert!(boxed.downcast_ref::<ExhaustedInput>().is_some());
///
/// let message = Box::new("not a number");
/// assert_eq!(message.to_string(), "not a number");
/// ```
pub struct Box(pub(super) Held);

/// What a [`Box`] holds: the two causes that rules make all the time as they are,
/// any other behind a standard box.
pub(super) enum Held {
    Parse(ParseError),
    Mismatch(Mismatch),
    Other(std::boxed::Box<Cause>),
    /// A cause shared between copies of an error (see [`ParseError::share`]).
    Shared(Arc<Cause>),
}

impl Box {
    /// Boxes an error, a `String` or a `&str` (anything that converts into a boxed
    /// `dyn Error + Send + Sync`).
    ///
    /// ```
    /// let parsed: Result<u8, _> = "300".parse::<u8>();
    /// let boxed = lor_vex::Box::new(parsed.unwrap_err());
    /// assert_eq!(boxed.to_string(), "number too large to fit in target type");
    ///
    /// let owned = lor_vex::Box::new(format!("bad {}", "digit"));
    /// assert_eq!(owned.to_string(), "bad digit");
    /// ```
    #[inline(always)]
    pub fn new<E>(error: E) -> Box
    where
        E: Into<std::boxed::Box<Cause>>,
    {
        if same_type::<E, ParseError>() {
            // SAFETY: `E` is `ParseError`.
            return Box(Held::Parse(unsafe { move_as::<E, ParseError>(error) }));
        }
        if same_type::<E, Mismatch>() {
            // SAFETY: `E` is `Mismatch`.
            return Box(Held::Mismatch(unsafe { move_as::<E, Mismatch>(error) }));
        }
        Box(Held::Other(error.into()))
    }

    /// The standard box inside.
    ///
    /// ```
    /// let inner: Box<dyn std::error::Error + Send + Sync> = lor_vex::Box::new("oops").into_inner();
    /// assert_eq!(inner.to_string(), "oops");
    /// ```
    pub fn into_inner(self) -> std::boxed::Box<Cause> {
        match self.0 {
            Held::Parse(error) => std::boxed::Box::new(error),
            Held::Mismatch(mismatch) => std::boxed::Box::new(mismatch),
            Held::Other(other) => other,
            Held::Shared(shared) => std::boxed::Box::new(shared),
        }
    }
}

/// Whether `A` is `B`. `A` need not be `'static`: lifetimes take no part in a
/// type's identity, and `B`, which has none, is `A` whatever lifetimes `A` has.
#[inline(always)]
fn same_type<A, B: 'static>() -> bool {
    type_id_of::<A>() == TypeId::of::<B>()
}

/// The type id of `T`, whose lifetimes, like every type id's, do not count; so
/// `T` need not be `'static`.
#[inline(always)]
pub(crate) fn type_id_of<T: ?Sized>() -> TypeId {
    trait Probe {
        fn type_id(&self) -> TypeId
        where
            Self: 'static;
    }
    impl<T: ?Sized> Probe for PhantomData<T> {
        fn type_id(&self) -> TypeId
        where
            Self: 'static,
        {
            TypeId::of::<T>()
        }
    }
    let probe = PhantomData::<T>;
    let probe: &dyn Probe = &probe;
    // SAFETY: the two types differ only in the trait object's lifetime bound,
    // which changes neither layout nor vtable. The method reads nothing through
    // `self`; it only names `T`, whose type id does not depend on its lifetimes.
    let probe: &(dyn Probe + 'static) = unsafe { std::mem::transmute::<&dyn Probe, &(dyn Probe + 'static)>(probe) };
    probe.type_id()
}

/// Moves `value` into the type `B`.
///
/// # Safety
///
/// `A` must be `B` (lifetimes aside; see [`same_type`]).
#[inline(always)]
unsafe fn move_as<A, B>(value: A) -> B {
    let value = ManuallyDrop::new(value);
    // SAFETY: the same type, read once from a value that is not dropped.
    unsafe { std::ptr::read((&*value as *const A).cast::<B>()) }
}

impl Deref for Box {
    type Target = Cause;

    #[inline]
    fn deref(&self) -> &Cause {
        match &self.0 {
            Held::Parse(error) => error,
            Held::Mismatch(mismatch) => mismatch,
            Held::Other(other) => &**other,
            Held::Shared(shared) => &**shared,
        }
    }
}

impl fmt::Debug for Box {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        fmt::Debug::fmt(&**self, f)
    }
}

impl fmt::Display for Box {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        fmt::Display::fmt(&**self, f)
    }
}

impl From<Box> for std::boxed::Box<Cause> {
    fn from(boxed: Box) -> Self {
        boxed.into_inner()
    }
}
