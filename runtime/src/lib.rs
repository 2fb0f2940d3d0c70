//! Runtime of lor-vex (being written).
extern crate self as lor_vex;

pub use lor_vex_macros::{define, NamedRule};
