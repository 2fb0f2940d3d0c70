//! Placeholder boundary; replaced by the wire-format bridge to the C++ core.
use proc_macro::TokenStream;

pub enum Entry {
    DeriveNamed,
    Define,
}

pub fn expand(_entry: Entry, _input: TokenStream) -> TokenStream {
    TokenStream::new()
}
