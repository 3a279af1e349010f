//! A stand-in for a syn-based derive: syn's `DeriveInput` and `quote!`,
//! writing the same impls as velm_derive does for the bench's item shapes
//! (one lifetime, checked or `#[velm(prove_covariance_manually)]`, or none).
//! Only what those shapes need; it exists to be timed against.

use proc_macro2::{Group, Ident, Span, TokenStream, TokenTree};
use quote::{format_ident, quote};
use syn::{parse_macro_input, Data, DeriveInput, Fields, GenericParam, Lifetime};

#[proc_macro_derive(Velmable, attributes(velm))]
pub fn velmable(input: proc_macro::TokenStream) -> proc_macro::TokenStream {
    let input = parse_macro_input!(input as DeriveInput);
    expand(&input).into()
}

fn expand(input: &DeriveInput) -> TokenStream {
    let name = &input.ident;
    let manual = input.attrs.iter().any(|a| a.path().is_ident("velm"));
    let lifetime = input.generics.lifetimes().next().map(|l| l.lifetime.ident.clone());
    let mut impl_params = Vec::new();
    let mut params = Vec::new();
    for p in &input.generics.params {
        if let GenericParam::Type(t) = p {
            let mut t = t.clone();
            t.eq_token = None;
            t.default = None;
            impl_params.push(t);
            params.push(p_ident(p));
        }
    }
    let preds: Vec<_> = input.generics.where_clause.iter().flat_map(|w| w.predicates.iter()).collect();
    let lt = Lifetime::new("'velm", Span::call_site());
    let cb_lt = Lifetime::new("'_velm", Span::call_site());
    let transform_mut_cast = quote! {
        let y = unsafe { &mut *(self as *mut Self as *mut Self::Output) };
        f(y)
    };
    // The two impls for a lifetime share the type at `'static` and `Output`.
    let static_self = quote!(#name<'static, #(#params),*>);
    let output = quote!(type Output = #name<#lt, #(#params),*>;);
    let (self_type, where_tail, items, transform_mut_body) = match &lifetime {
        None => (
            quote!(#name<#(#params),*>),
            quote!(Self: Sized),
            quote! {
                type Output = Self;
                #[inline]
                fn transform(&self) -> &Self::Output { self }
                #[inline]
                fn transform_owned(self) -> Self::Output { self }
                #[inline]
                unsafe fn make(this: Self::Output) -> Self { this }
            },
            quote!(f(self)),
        ),
        Some(_) if !manual => (
            static_self,
            quote!(),
            quote! {
                #output
                #[inline]
                fn transform(&#lt self) -> &#lt Self::Output {
                    if false {
                        let _: *const &#lt Self::Output = &raw const self;
                    }
                    self
                }
                #[inline]
                fn transform_owned(self) -> Self::Output { self }
                #[inline]
                unsafe fn make(from: Self::Output) -> Self {
                    ::core::mem::transmute::<Self::Output, Self>(from)
                }
            },
            transform_mut_cast.clone(),
        ),
        Some(a) => {
            let (velmable_arms, static_arms) = manual_arms(input, a, &lt);
            (
                static_self,
                quote!(),
                quote! {
                    #output
                    #[inline]
                    fn transform(&#lt self) -> &#lt Self::Output {
                        if false {
                            #[allow(dead_code)]
                            fn __velm_derive_require_velmable<#lt: #lt, T: velm::Velmable<#lt, Output = O>, O,>(_t: *const &#lt T) {}
                            match self { #velmable_arms }
                        }
                        let output = unsafe { ::core::mem::transmute::<&#lt Self, &#lt Self::Output>(self) };
                        if false {
                            #[allow(dead_code)]
                            fn __velm_derive_require_static<#lt: #lt, T: 'static,>(_t: *const &#lt T) {}
                            match output { #static_arms }
                        }
                        output
                    }
                    #[inline]
                    fn transform_owned(self) -> Self::Output {
                        unsafe { ::core::mem::transmute::<Self, Self::Output>(self) }
                    }
                    #[inline]
                    unsafe fn make(from: Self::Output) -> Self {
                        unsafe { ::core::mem::transmute::<Self::Output, Self>(from) }
                    }
                },
                transform_mut_cast,
            )
        }
    };
    quote! {
        unsafe impl<#lt, #(#impl_params),*> velm::Velmable<#lt> for #self_type
        where
            #(#params: 'static,)* #(#preds,)* #where_tail
        {
            #items
            #[inline]
            fn transform_mut<F>(&#lt mut self, f: F)
            where
                F: 'static + for<#cb_lt> FnOnce(&#cb_lt mut Self::Output)
            {
                #transform_mut_body
            }
        }
    }
}

fn p_ident(p: &GenericParam) -> Ident {
    match p {
        GenericParam::Type(t) => t.ident.clone(),
        _ => unreachable!(),
    }
}

/// The match arms of the manual impl's two checks: fields using the
/// lifetime must be `Velmable`, the others `'static`.
fn manual_arms(input: &DeriveInput, a: &Ident, lt: &Lifetime) -> (TokenStream, TokenStream) {
    let name = &input.ident;
    let variants: Vec<(TokenStream, &Fields)> = match &input.data {
        Data::Struct(s) => vec![(quote!(#name), &s.fields)],
        Data::Enum(e) => e.variants.iter().map(|v| { let v_name = &v.ident; (quote!(#name::#v_name), &v.fields) }).collect(),
        Data::Union(_) => panic!("unions are not bench items"),
    };
    let (mut velmable_arms, mut static_arms) = (TokenStream::new(), TokenStream::new());
    for (path, fields) in variants {
        let bindings: Vec<Ident> = (0..fields.len()).map(|i| format_ident!("__binding_{}", i)).collect();
        let pattern = match fields {
            Fields::Named(f) => {
                let names = f.named.iter().map(|f| f.ident.as_ref().unwrap());
                quote!(#path { #(#names: #bindings,)* })
            }
            Fields::Unnamed(_) => quote!(#path(#(#bindings,)*)),
            Fields::Unit => quote!(#path),
        };
        let (mut velmable_checks, mut static_checks) = (TokenStream::new(), TokenStream::new());
        for (field, binding) in fields.iter().zip(&bindings) {
            let ty = field.ty.clone();
            let ty = quote!(#ty);
            let static_ty = replace_lifetime(ty.clone(), a, &Ident::new("static", Span::call_site()));
            if uses_lifetime(ty.clone(), a) {
                let impl_ty = replace_lifetime(ty, a, &lt.ident);
                velmable_checks.extend(quote! {
                    __velm_derive_require_velmable::<#lt, #static_ty, #impl_ty>(&raw const #binding);
                });
            } else {
                static_checks.extend(quote! {
                    __velm_derive_require_static::<#lt, #static_ty>(&raw const #binding);
                });
            }
        }
        velmable_arms.extend(quote!(#pattern => { #velmable_checks }));
        static_arms.extend(quote!(#pattern => { #static_checks }));
    }
    (velmable_arms, static_arms)
}

fn uses_lifetime(ty: TokenStream, a: &Ident) -> bool {
    let mut quote_before = false;
    ty.into_iter().any(|t| {
        let hit = match &t {
            TokenTree::Ident(i) => quote_before && i == a,
            TokenTree::Group(g) => uses_lifetime(g.stream(), a),
            _ => false,
        };
        quote_before = matches!(&t, TokenTree::Punct(p) if p.as_char() == '\'');
        hit
    })
}

fn replace_lifetime(ty: TokenStream, a: &Ident, with: &Ident) -> TokenStream {
    let mut quote_before = false;
    ty.into_iter()
        .map(|t| {
            let out = match t {
                TokenTree::Ident(ref i) if quote_before && i == a => TokenTree::Ident(with.clone()),
                TokenTree::Group(ref g) => {
                    let mut group = Group::new(g.delimiter(), replace_lifetime(g.stream(), a, with));
                    group.set_span(g.span());
                    TokenTree::Group(group)
                }
                t => t,
            };
            quote_before = matches!(&out, TokenTree::Punct(p) if p.as_char() == '\'');
            out
        })
        .collect()
}
