//! Two reference derives for the benchmark. `Velmable` writes the impl the
//! real derive writes, known in advance for each item shape (gen/outputs.rs,
//! written by run.py), through one `TokenStream::from_str`: the least a
//! derive producing that output can cost. `Nothing` returns no tokens: the
//! cost of invoking a derive at all.

use proc_macro::{TokenStream, TokenTree};

// `OUTPUTS`: (name prefix, impl text with `__NAME__` for the item's name).
include!("../../gen/outputs.rs");

#[proc_macro_derive(Velmable, attributes(velm))]
pub fn velmable(input: TokenStream) -> TokenStream {
    let mut after_keyword = false;
    for tree in input {
        if let TokenTree::Ident(ident) = tree {
            let text = ident.to_string();
            if after_keyword {
                let (_, template) = OUTPUTS
                    .iter()
                    .find(|(prefix, _)| text.starts_with(prefix))
                    .expect("bench item with an unknown name prefix");
                return template.replace("__NAME__", &text).parse().unwrap();
            }
            after_keyword = text == "struct" || text == "enum";
        }
    }
    panic!("bench item without a name")
}

#[proc_macro_derive(Nothing, attributes(velm))]
pub fn nothing(_input: TokenStream) -> TokenStream {
    TokenStream::new()
}
