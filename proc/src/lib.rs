//! The macros of lor-vex. This crate is only the boundary towards the compiler:
//! each macro flattens its input, hands it to the C++ core and rebuilds the answer.
#![cfg_attr(feature = "nightly", feature(proc_macro_diagnostic, proc_macro_span))]

extern crate proc_macro;

mod host;

use proc_macro::TokenStream;

/// Implements `NamedRule` for a struct, enum or union: `name()` yields the type's
/// name, or for an enum the type's and the current variant's names.
#[proc_macro_derive(NamedRule)]
pub fn derive_named(input: TokenStream) -> TokenStream {
    host::expand(host::Entry::DeriveNamed, input)
}

// Documented only when this crate itself is documented: `lor_vex::define`
// re-exports the macro with the reference of the grammar language as its
// documentation, to which rustdoc would append this text.
#[cfg_attr(
    doc,
    doc = "Turns a grammar definition into a module of rule types; the grammar language is described in the \
           documentation of `lor_vex::define`, which re-exports this macro."
)]
#[proc_macro]
pub fn define(input: TokenStream) -> TokenStream {
    // With the feature `trace`, generated rules trace their attempts; without
    // it, the expansion is the same as if the feature did not exist.
    let entry = if cfg!(feature = "trace") { host::Entry::DefineTraced } else { host::Entry::Define };
    host::expand(entry, input)
}
