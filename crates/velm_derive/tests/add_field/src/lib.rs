//! `#[add_field(TOKENS)]` appends `, TOKENS` to the body of the struct or
//! enum it is on: a field of a struct or tuple struct, or a variant.
use proc_macro::{Delimiter, Group, Punct, Spacing, TokenStream, TokenTree};

#[proc_macro_attribute]
pub fn add_field(args: TokenStream, item: TokenStream) -> TokenStream {
    let mut tokens: Vec<TokenTree> = item.into_iter().collect();
    let body = tokens
        .iter()
        .rposition(|t| matches!(t, TokenTree::Group(g) if g.delimiter() != Delimiter::Bracket))
        .expect("an item with a body");
    let TokenTree::Group(group) = &tokens[body] else { unreachable!() };
    let mut inner: Vec<TokenTree> = group.stream().into_iter().collect();
    if !inner.is_empty() && !matches!(inner.last(), Some(TokenTree::Punct(p)) if p.as_char() == ',') {
        inner.push(TokenTree::Punct(Punct::new(',', Spacing::Alone)));
    }
    inner.extend(args);
    let mut grown = Group::new(group.delimiter(), inner.into_iter().collect());
    grown.set_span(group.span());
    tokens[body] = TokenTree::Group(grown);
    tokens.into_iter().collect()
}
