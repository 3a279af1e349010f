// Derive inputs and whole files: attributes, visibility, generics, where
// clauses, fields, variants and every item form, as input text and the dump
// of its tree (`parse_dump` also checks that the tree is lossless).
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace velm::syntax {
namespace {

using testing::full_derive_input;
using testing::check_dumps;
using testing::check_errors;
using testing::check_invisible;
using testing::error_at;
using testing::parse_dump;
using testing::repeat;

TEST(ParseItem, DeriveInputShapes) {
  check_dumps(full_derive_input, {
      {"struct S;",
       "(Struct struct S ;)"},
      {"struct S {}",
       "(Struct struct S (NamedFields { }))"},
      {"struct S { a: u8, pub b: Vec<T>, }",
       "(Struct struct S (NamedFields { (NamedField a : (TypePath (Path (PathSegment u8)))) , (NamedField (Visibility pub) b : (TypePath (Path (PathSegment Vec (GenericArgs < (TypePath (Path (PathSegment T))) >))))) , }))"},
      {"struct S(u8, pub u16,);",
       "(Struct struct S (TupleFields ( (TupleField (TypePath (Path (PathSegment u8)))) , (TupleField (Visibility pub) (TypePath (Path (PathSegment u16)))) , )) ;)"},
      {"struct S<T>(T) where T: Copy;",
       "(Struct struct S (GenericParams < (TypeParam T) >) (TupleFields ( (TupleField (TypePath (Path (PathSegment T)))) )) (WhereClause where (TypePredicate (TypePath (Path (PathSegment T))) : (TraitBound (Path (PathSegment Copy))))) ;)"},
      {"struct S<T> where T: Copy { a: T }",
       "(Struct struct S (GenericParams < (TypeParam T) >) (WhereClause where (TypePredicate (TypePath (Path (PathSegment T))) : (TraitBound (Path (PathSegment Copy))))) (NamedFields { (NamedField a : (TypePath (Path (PathSegment T)))) }))"},
      {"struct S<T> where T: Copy;",
       "(Struct struct S (GenericParams < (TypeParam T) >) (WhereClause where (TypePredicate (TypePath (Path (PathSegment T))) : (TraitBound (Path (PathSegment Copy))))) ;)"},
      {"struct S<T> where;",
       "(Struct struct S (GenericParams < (TypeParam T) >) (WhereClause where) ;)"},
      {"struct S<T> where T: Copy, { a: T }",
       "(Struct struct S (GenericParams < (TypeParam T) >) (WhereClause where (TypePredicate (TypePath (Path (PathSegment T))) : (TraitBound (Path (PathSegment Copy)))) ,) (NamedFields { (NamedField a : (TypePath (Path (PathSegment T)))) }))"},
      {"enum E {}",
       "(Enum enum E { })"},
      {"enum E<T> where T: A { A, B(T), C { x: T, }, D = 1 + 2, #[a] E, }",
       "(Enum enum E (GenericParams < (TypeParam T) >) (WhereClause where (TypePredicate (TypePath (Path (PathSegment T))) : (TraitBound (Path (PathSegment A))))) { (Variant A) , (Variant B (TupleFields ( (TupleField (TypePath (Path (PathSegment T)))) ))) , (Variant C (NamedFields { (NamedField x : (TypePath (Path (PathSegment T)))) , })) , (Variant D = (BinaryExpr (LiteralExpr 1) + (LiteralExpr 2))) , (Variant (Attribute # [ (Meta (Path (PathSegment a))) ]) E) , })"},
      {"union U<'a> { a: &'a u8, b: u16 }",
       "(Union union U (GenericParams < (LifetimeParam (Lifetime ' a)) >) (NamedFields { (NamedField a : (RefType & (Lifetime ' a) (TypePath (Path (PathSegment u8))))) , (NamedField b : (TypePath (Path (PathSegment u16)))) }))"},
  });
}

TEST(ParseItem, GenericParameters) {
  check_dumps(full_derive_input, {
      {"struct S<'a, 'b: 'a + 'c, 'c:, T: ?Sized + Tr<'a> = u8, U: , V = (), const N: usize = 3, const M: i32 = -1, const K: u8 = { 1 + 2 }, const J: usize = N, #[cfg(x)] W,> {}",
       "(Struct struct S (GenericParams < (LifetimeParam (Lifetime ' a)) , (LifetimeParam (Lifetime ' b) : (Lifetime ' a) + (Lifetime ' c)) , (LifetimeParam (Lifetime ' c) :) , (TypeParam T : (TraitBound ? (Path (PathSegment Sized))) + (TraitBound (Path (PathSegment Tr (GenericArgs < (Lifetime ' a) >)))) = (TypePath (Path (PathSegment u8)))) , (TypeParam U :) , (TypeParam V = (TupleType ( ))) , (ConstParam const N : (TypePath (Path (PathSegment usize))) = (ConstArg (LiteralExpr 3))) , (ConstParam const M : (TypePath (Path (PathSegment i32))) = (ConstArg (UnaryExpr - (LiteralExpr 1)))) , (ConstParam const K : (TypePath (Path (PathSegment u8))) = (ConstArg (BlockExpr (Block { (BinaryExpr (LiteralExpr 1) + (LiteralExpr 2)) })))) , (ConstParam const J : (TypePath (Path (PathSegment usize))) = (ConstArg (PathExpr (Path (PathSegment N))))) , (TypeParam (Attribute # [ (Meta (Path (PathSegment cfg)) (TokenTree ( x ))) ]) W) , >) (NamedFields { }))"},
      {"struct S<#[a] 'a, #[b] const N: u8> {}",
       "(Struct struct S (GenericParams < (LifetimeParam (Attribute # [ (Meta (Path (PathSegment a))) ]) (Lifetime ' a)) , (ConstParam (Attribute # [ (Meta (Path (PathSegment b))) ]) const N : (TypePath (Path (PathSegment u8)))) >) (NamedFields { }))"},
      {"struct S<> {}",
       "(Struct struct S (GenericParams < >) (NamedFields { }))"},
  });
}

// Outer attributes in every form; doc comments arrive as `#[doc = r"..."]`.
TEST(ParseItem, Attributes) {
  check_dumps(full_derive_input, {
      {"#[derive(X)] #[doc = r\"hi\"] #[unsafe(no_mangle)] #[a::b(c)] #[x{y}] #[z[w]] struct S;",
       "(Struct (Attribute # [ (Meta (Path (PathSegment derive)) (TokenTree ( X ))) ]) (Attribute # [ (Meta (Path (PathSegment doc)) = (LiteralExpr r\"hi\")) ]) (Attribute # [ (Meta unsafe ( (Meta (Path (PathSegment no_mangle))) )) ]) (Attribute # [ (Meta (Path (PathSegment a) : : (PathSegment b)) (TokenTree ( c ))) ]) (Attribute # [ (Meta (Path (PathSegment x)) (TokenTree { y })) ]) (Attribute # [ (Meta (Path (PathSegment z)) (TokenTree [ w ])) ]) struct S ;)"},
      {"#[c = 1 + 2] #[::a::b] #[crate::c] #[r#type] struct S;",
       "(Struct (Attribute # [ (Meta (Path (PathSegment c)) = (BinaryExpr (LiteralExpr 1) + (LiteralExpr 2))) ]) (Attribute # [ (Meta (Path : : (PathSegment a) : : (PathSegment b))) ]) (Attribute # [ (Meta (Path (PathSegment crate) : : (PathSegment c))) ]) (Attribute # [ (Meta (Path (PathSegment r#type))) ]) struct S ;)"},
      {"/** doc */ struct S;",
       "(Struct (Attribute # [ (Meta (Path (PathSegment doc)) = (LiteralExpr \" doc \")) ]) struct S ;)"},
  });
}

// A parenthesis after `pub` is a restriction only when it holds `crate`,
// `self`, `super` or `in path`; otherwise it is a tuple field's type.
TEST(ParseItem, Visibility) {
  check_dumps(full_derive_input, {
      {"pub struct S;",
       "(Struct (Visibility pub) struct S ;)"},
      {"pub(crate) struct S;",
       "(Struct (Visibility pub ( crate )) struct S ;)"},
      {"pub(self) struct S;",
       "(Struct (Visibility pub ( self )) struct S ;)"},
      {"pub(super) struct S;",
       "(Struct (Visibility pub ( super )) struct S ;)"},
      {"pub(in crate::a) struct S;",
       "(Struct (Visibility pub ( in (Path (PathSegment crate) : : (PathSegment a)) )) struct S ;)"},
      {"struct T(pub (A, B), pub(crate) C, pub (crate::G), pub (self::H,), pub(in a) F);",
       "(Struct struct T (TupleFields ( (TupleField (Visibility pub) (TupleType ( (TypePath (Path (PathSegment A))) , (TypePath (Path (PathSegment B))) ))) , (TupleField (Visibility pub ( crate )) (TypePath (Path (PathSegment C)))) , (TupleField (Visibility pub) (ParenType ( (TypePath (Path (PathSegment crate) : : (PathSegment G))) ))) , (TupleField (Visibility pub) (TupleType ( (TypePath (Path (PathSegment self) : : (PathSegment H))) , ))) , (TupleField (Visibility pub ( in (Path (PathSegment a)) )) (TypePath (Path (PathSegment F)))) )) ;)"},
      {"struct S { pub(crate) a: u8, pub(in super::x) b: u8 }",
       "(Struct struct S (NamedFields { (NamedField (Visibility pub ( crate )) a : (TypePath (Path (PathSegment u8)))) , (NamedField (Visibility pub ( in (Path (PathSegment super) : : (PathSegment x)) )) b : (TypePath (Path (PathSegment u8)))) }))"},
      {"enum E { pub A }",
       "(Enum enum E { (Variant (Visibility pub) A) })"},
  });
}

TEST(ParseItem, DeriveInputErrors) {
  check_errors(full_derive_input, {
      {"fn f() {}", "1:1: expected one of: `struct`, `enum`, `union`"},
      {"pub", "end: unexpected end of input, expected one of: `struct`, `enum`, `union`"},
      {"#[a]", "end: unexpected end of input, expected one of: `struct`, `enum`, `union`"},
      {"#[a] pub(crate) impl X {}", "1:17: expected one of: `struct`, `enum`, `union`"},
      {"struct;", "1:7: expected identifier"},
      {"struct _;", "1:8: expected identifier"},
      {"struct S { a: u8 b: u8 }", "1:18: expected `,` or `}`"},
      {"struct S { a u8 }", "1:14: expected `:`"},
      {"struct S { _: u8 }", "1:12: expected identifier"},
      {"struct S<T T> {}", "1:12: expected `,` or `>`"},
      {"struct S<3> {}", "1:10: expected one of: lifetime, identifier, `const`"},
      {"struct S<T: ?> {}", "1:14: expected identifier"},
      {"struct S(u8) where T: A", "end: unexpected end of input, expected `;`"},
      {"struct S(u8) {}", "1:14: expected `;`"},
      {"struct S(pub (crate));", "1:9: unexpected end of input, expected type"},
      {"struct S =", "1:10: expected one of: `where`, parentheses, curly braces, `;`"},
      {"struct S {} x", "1:13: unexpected token"},
      {"enum E { A B }", "1:12: expected `,` or `}`"},
      {"enum E;", "1:7: expected curly braces"},
      {"union U;", "1:8: expected curly braces"},
      {"#[a b] struct S;", "1:5: expected `]`"},
      {"#[] struct S;", "1:2: unexpected end of input, expected identifier"},
  });
  EXPECT_EQ(error_at(full_derive_input, ""),
            "end: unexpected end of input, expected one of: `struct`, `enum`, `union`");
}

// `$v:vis` (possibly empty), `$t:ty`, `$e:expr` and `$m:meta` in a derive
// input: a visibility group is told from a type group by what it holds.
TEST(ParseItem, InvisibleGroupsInDeriveInput) {
  check_invisible(full_derive_input, {
      {"«pub» struct S;",
       "(Struct (Visibility (Invisible « (Visibility pub) »)) struct S ;)"},
      {"«» struct S;",
       "(Struct (Visibility (Invisible « »)) struct S ;)"},
      {"«pub(crate)» struct S { «pub» a: «&'a str», «» b: u8 }",
       "(Struct (Visibility (Invisible « (Visibility pub ( crate )) »)) struct S (NamedFields { (NamedField (Visibility (Invisible « (Visibility pub) »)) a : (Invisible « (RefType & (Lifetime ' a) (TypePath (Path (PathSegment str)))) »)) , (NamedField (Visibility (Invisible « »)) b : (TypePath (Path (PathSegment u8)))) }))"},
      {"struct S(«u8», «pub» «u16»);",
       "(Struct struct S (TupleFields ( (TupleField (Invisible « (TypePath (Path (PathSegment u8))) »)) , (TupleField (Visibility (Invisible « (Visibility pub) »)) (Invisible « (TypePath (Path (PathSegment u16))) »)) )) ;)"},
      {"struct S<T: «Clone»> where «T»: «Copy» { a: «Vec<T>» }",
       "(Struct struct S (GenericParams < (TypeParam T : (Invisible « (TraitBound (Path (PathSegment Clone))) »)) >) (WhereClause where (TypePredicate (Invisible « (TypePath (Path (PathSegment T))) ») : (Invisible « (TraitBound (Path (PathSegment Copy))) »))) (NamedFields { (NamedField a : (Invisible « (TypePath (Path (PathSegment Vec (GenericArgs < (TypePath (Path (PathSegment T))) >)))) »)) }))"},
      {"#[«doc = \"x\"»] #[doc = «\"y\"»] struct S;",
       "(Struct (Attribute # [ (Meta (Invisible « (Meta (Path (PathSegment doc)) = (LiteralExpr \"x\")) »)) ]) (Attribute # [ (Meta (Path (PathSegment doc)) = (Invisible « (LiteralExpr \"y\") »)) ]) struct S ;)"},
      {"enum E { A = «1» }",
       "(Enum enum E { (Variant A = (Invisible « (LiteralExpr 1) »)) })"},
      {"«pub fn» struct S;",
       "error: expected one of: `struct`, `enum`, `union`"},
  });
}

TEST(ParseItem, UseExternAndMacroItems) {
  check_dumps(parse_file, {
      {"#![allow(x)] #![doc = \"d\"]",
       "(SourceFile (Attribute # ! [ (Meta (Path (PathSegment allow)) (TokenTree ( x ))) ]) (Attribute # ! [ (Meta (Path (PathSegment doc)) = (LiteralExpr \"d\")) ]))"},
      {"use a::{b, c::*, d as e, self, f::{g, h}}; use ::a; use {a, b};",
       "(SourceFile (Use use (UseTree (Path (PathSegment a)) : : { (UseTree (Path (PathSegment b))) , (UseTree (Path (PathSegment c)) : : *) , (UseTree (Path (PathSegment d)) as e) , (UseTree (Path (PathSegment self))) , (UseTree (Path (PathSegment f)) : : { (UseTree (Path (PathSegment g))) , (UseTree (Path (PathSegment h))) }) }) ;) (Use use (UseTree (Path : : (PathSegment a))) ;) (Use use (UseTree { (UseTree (Path (PathSegment a))) , (UseTree (Path (PathSegment b))) }) ;))"},
      {"pub use a::b as _; use ::{a}; use a::*; use crate::a;",
       "(SourceFile (Use (Visibility pub) use (UseTree (Path (PathSegment a) : : (PathSegment b)) as _) ;) (Use use (UseTree : : { (UseTree (Path (PathSegment a))) }) ;) (Use use (UseTree (Path (PathSegment a)) : : *) ;) (Use use (UseTree (Path (PathSegment crate) : : (PathSegment a))) ;))"},
      {"extern crate foo; extern crate self as bar; pub extern crate a as _;",
       "(SourceFile (ExternCrate extern crate foo ;) (ExternCrate extern crate self as bar ;) (ExternCrate (Visibility pub) extern crate a as _ ;))"},
      {"extern \"C\" { fn f(x: u8, ...); pub static X: u8; static mut Y: u8; type T; m!(); }",
       "(SourceFile (ExternBlock (Abi extern \"C\") { (Fn fn f ( (Param (IdentPat x) : (TypePath (Path (PathSegment u8)))) , (Param . . .) ) ;) (Static (Visibility pub) static X : (TypePath (Path (PathSegment u8))) ;) (Static static mut Y : (TypePath (Path (PathSegment u8))) ;) (TypeAlias type T ;) (MacroItem (MacroCall (Path (PathSegment m)) ! (TokenTree ( ))) ;) }))"},
      {"unsafe extern \"C\" { safe fn g(); unsafe static Y: u8; pub safe static Z: u8; } extern {}",
       "(SourceFile (ExternBlock unsafe (Abi extern \"C\") { (Fn safe fn g ( ) ;) (Static unsafe static Y : (TypePath (Path (PathSegment u8))) ;) (Static (Visibility pub) safe static Z : (TypePath (Path (PathSegment u8))) ;) }) (ExternBlock (Abi extern) { }))"},
      {"macro_rules! m { () => {} } m!(x); foo! { } a::b![c]; macro_rules! n ( () => () ); macro_rules! o { };",
       "(SourceFile (MacroItem (MacroCall (Path (PathSegment macro_rules)) ! m (TokenTree { ( ) = > { } }))) (MacroItem (MacroCall (Path (PathSegment m)) ! (TokenTree ( x ))) ;) (MacroItem (MacroCall (Path (PathSegment foo)) ! (TokenTree { }))) (MacroItem (MacroCall (Path (PathSegment a) : : (PathSegment b)) ! (TokenTree [ c ])) ;) (MacroItem (MacroCall (Path (PathSegment macro_rules)) ! n (TokenTree ( ( ) = > ( ) ))) ;) (MacroItem (MacroCall (Path (PathSegment macro_rules)) ! o (TokenTree { })) ;))"},
      {"macro m($x:expr) { $x } pub macro n { () => {} }",
       "(SourceFile (MacroRulesDef macro m (TokenTree ( $ x : expr )) (TokenTree { $ x })) (MacroRulesDef (Visibility pub) macro n (TokenTree { ( ) = > { } })))"},
  });
}

TEST(ParseItem, Functions) {
  check_dumps(parse_file, {
      {"fn f() {} const fn f() {} const unsafe fn f() {} async unsafe fn f() {} unsafe extern \"C\" fn f() {} extern fn f() {} pub(crate) async fn f();",
       "(SourceFile (Fn fn f ( ) (Block { })) (Fn const fn f ( ) (Block { })) (Fn const unsafe fn f ( ) (Block { })) (Fn async unsafe fn f ( ) (Block { })) (Fn unsafe (Abi extern \"C\") fn f ( ) (Block { })) (Fn (Abi extern) fn f ( ) (Block { })) (Fn (Visibility pub ( crate )) async fn f ( ) ;))"},
      {"fn f<'a, T: Tr>(x: &'a T, (a, b): (u8, u8), mut c: u8, _: u8, #[a] d: u8,) -> impl Tr + 'a where T: 'a {}",
       "(SourceFile (Fn fn f (GenericParams < (LifetimeParam (Lifetime ' a)) , (TypeParam T : (TraitBound (Path (PathSegment Tr)))) >) ( (Param (IdentPat x) : (RefType & (Lifetime ' a) (TypePath (Path (PathSegment T))))) , (Param (TuplePat ( (IdentPat a) , (IdentPat b) )) : (TupleType ( (TypePath (Path (PathSegment u8))) , (TypePath (Path (PathSegment u8))) ))) , (Param (IdentPat mut c) : (TypePath (Path (PathSegment u8)))) , (Param (WildcardPat _) : (TypePath (Path (PathSegment u8)))) , (Param (Attribute # [ (Meta (Path (PathSegment a))) ]) (IdentPat d) : (TypePath (Path (PathSegment u8)))) , ) (RetType - > (ImplTraitType impl (TraitBound (Path (PathSegment Tr))) + (Lifetime ' a))) (WhereClause where (TypePredicate (TypePath (Path (PathSegment T))) : (Lifetime ' a))) (Block { })))"},
      {"fn f(self) {} fn f(&self) {} fn f(&'a mut self) {} fn f(mut self) {} fn f(self: Box<Self>) {} fn f(#[a] &mut self, self::X: u8) {}",
       "(SourceFile (Fn fn f ( (SelfParam self) ) (Block { })) (Fn fn f ( (SelfParam & self) ) (Block { })) (Fn fn f ( (SelfParam & (Lifetime ' a) mut self) ) (Block { })) (Fn fn f ( (SelfParam mut self) ) (Block { })) (Fn fn f ( (SelfParam self : (TypePath (Path (PathSegment Box (GenericArgs < (TypePath (Path (PathSegment Self))) >))))) ) (Block { })) (Fn fn f ( (SelfParam (Attribute # [ (Meta (Path (PathSegment a))) ]) & mut self) , (Param (PathPat (Path (PathSegment self) : : (PathSegment X))) : (TypePath (Path (PathSegment u8)))) ) (Block { })))"},
  });
}

// Trait methods may leave parameters unnamed (2015 edition): a parameter
// without `name:` (or `pattern:`) in front is a type there.
TEST(ParseItem, ImplsAndTraits) {
  check_dumps(parse_file, {
      {"impl<T> Tr for T {} impl S { pub fn f(&self) -> u8 { 1 } } unsafe impl<'a> Send for S<'a> {} impl !Send for S {}",
       "(SourceFile (Impl impl (GenericParams < (TypeParam T) >) (TypePath (Path (PathSegment Tr))) for (TypePath (Path (PathSegment T))) { }) (Impl impl (TypePath (Path (PathSegment S))) { (Fn (Visibility pub) fn f ( (SelfParam & self) ) (RetType - > (TypePath (Path (PathSegment u8)))) (Block { (LiteralExpr 1) })) }) (Impl unsafe impl (GenericParams < (LifetimeParam (Lifetime ' a)) >) (TypePath (Path (PathSegment Send))) for (TypePath (Path (PathSegment S (GenericArgs < (Lifetime ' a) >)))) { }) (Impl impl ! (TypePath (Path (PathSegment Send))) for (TypePath (Path (PathSegment S))) { }))"},
      {"impl <T as Tr>::X {} impl<T: Clone, const N: usize> S<T, N> {} impl<> S {} impl dyn Tr + Send { #![a] }",
       "(SourceFile (Impl impl (TypePath (QualifiedSelf < (TypePath (Path (PathSegment T))) as (Path (PathSegment Tr)) >) (Path : : (PathSegment X))) { }) (Impl impl (GenericParams < (TypeParam T : (TraitBound (Path (PathSegment Clone)))) , (ConstParam const N : (TypePath (Path (PathSegment usize)))) >) (TypePath (Path (PathSegment S (GenericArgs < (TypePath (Path (PathSegment T))) , (TypePath (Path (PathSegment N))) >)))) { }) (Impl impl (GenericParams < >) (TypePath (Path (PathSegment S))) { }) (Impl impl (TraitObjectType dyn (TraitBound (Path (PathSegment Tr))) + (TraitBound (Path (PathSegment Send)))) { (Attribute # ! [ (Meta (Path (PathSegment a))) ]) }))"},
      {"impl<T> const Tr for T {} impl<T> Fn<(u8,)> for S<T> where T: A { default fn f() {} type X = u8; const C: u8 = 1; m!(); }",
       "(SourceFile (Impl impl (GenericParams < (TypeParam T) >) const (TypePath (Path (PathSegment Tr))) for (TypePath (Path (PathSegment T))) { }) (Impl impl (GenericParams < (TypeParam T) >) (TypePath (Path (PathSegment Fn (GenericArgs < (TupleType ( (TypePath (Path (PathSegment u8))) , )) >)))) for (TypePath (Path (PathSegment S (GenericArgs < (TypePath (Path (PathSegment T))) >)))) (WhereClause where (TypePredicate (TypePath (Path (PathSegment T))) : (TraitBound (Path (PathSegment A))))) { (Fn default fn f ( ) (Block { })) (TypeAlias type X = (TypePath (Path (PathSegment u8))) ;) (Const const C : (TypePath (Path (PathSegment u8))) = (LiteralExpr 1) ;) (MacroItem (MacroCall (Path (PathSegment m)) ! (TokenTree ( ))) ;) }))"},
      {"trait T: A + B where Self: Sized { type X: Clone = u8 where Self: Copy; type Y; const C: u8; const D: u8 = 1; fn f(u8, &u8); fn g(&self) {} }",
       "(SourceFile (Trait trait T : (TraitBound (Path (PathSegment A))) + (TraitBound (Path (PathSegment B))) (WhereClause where (TypePredicate (TypePath (Path (PathSegment Self))) : (TraitBound (Path (PathSegment Sized))))) { (TypeAlias type X : (TraitBound (Path (PathSegment Clone))) = (TypePath (Path (PathSegment u8))) (WhereClause where (TypePredicate (TypePath (Path (PathSegment Self))) : (TraitBound (Path (PathSegment Copy))))) ;) (TypeAlias type Y ;) (Const const C : (TypePath (Path (PathSegment u8))) ;) (Const const D : (TypePath (Path (PathSegment u8))) = (LiteralExpr 1) ;) (Fn fn f ( (Param (TypePath (Path (PathSegment u8)))) , (Param (RefType & (TypePath (Path (PathSegment u8))))) ) ;) (Fn fn g ( (SelfParam & self) ) (Block { })) }))"},
      {"trait T { fn f(x: u8, (a, b): (u8, u8), [c]: [u8; 1], (u8, u16)); } unsafe auto trait A {} pub unsafe trait B<T>: for<'a> C<'a> {} trait D = E + F;",
       "(SourceFile (Trait trait T { (Fn fn f ( (Param (IdentPat x) : (TypePath (Path (PathSegment u8)))) , (Param (TuplePat ( (IdentPat a) , (IdentPat b) )) : (TupleType ( (TypePath (Path (PathSegment u8))) , (TypePath (Path (PathSegment u8))) ))) , (Param (SlicePat [ (IdentPat c) ]) : (ArrayType [ (TypePath (Path (PathSegment u8))) ; (LiteralExpr 1) ])) , (Param (TupleType ( (TypePath (Path (PathSegment u8))) , (TypePath (Path (PathSegment u16))) ))) ) ;) }) (Trait unsafe auto trait A { }) (Trait (Visibility pub) unsafe trait B (GenericParams < (TypeParam T) >) : (TraitBound (ForLifetimes for < (LifetimeParam (Lifetime ' a)) >) (Path (PathSegment C (GenericArgs < (Lifetime ' a) >)))) { }) (Trait trait D = (TraitBound (Path (PathSegment E))) + (TraitBound (Path (PathSegment F))) ;))"},
  });
}

TEST(ParseItem, OtherItems) {
  check_dumps(parse_file, {
      {"mod a; pub mod b { #![allow(x)] fn f() {} } unsafe mod c {}",
       "(SourceFile (Module mod a ;) (Module (Visibility pub) mod b { (Attribute # ! [ (Meta (Path (PathSegment allow)) (TokenTree ( x ))) ]) (Fn fn f ( ) (Block { })) }) (Module unsafe mod c { }))"},
      {"type X<T> where T: A = Vec<T>; type Y = u8; type Z: A + B;",
       "(SourceFile (TypeAlias type X (GenericParams < (TypeParam T) >) (WhereClause where (TypePredicate (TypePath (Path (PathSegment T))) : (TraitBound (Path (PathSegment A))))) = (TypePath (Path (PathSegment Vec (GenericArgs < (TypePath (Path (PathSegment T))) >)))) ;) (TypeAlias type Y = (TypePath (Path (PathSegment u8))) ;) (TypeAlias type Z : (TraitBound (Path (PathSegment A))) + (TraitBound (Path (PathSegment B))) ;))"},
      {"const X: u8 = 1; const _: () = (); static S: u8 = 0; static mut T: u8 = 0; pub(crate) const Y: u8 = 2;",
       "(SourceFile (Const const X : (TypePath (Path (PathSegment u8))) = (LiteralExpr 1) ;) (Const const _ : (TupleType ( )) = (TupleExpr ( )) ;) (Static static S : (TypePath (Path (PathSegment u8))) = (LiteralExpr 0) ;) (Static static mut T : (TypePath (Path (PathSegment u8))) = (LiteralExpr 0) ;) (Const (Visibility pub ( crate )) const Y : (TypePath (Path (PathSegment u8))) = (LiteralExpr 2) ;))"},
      {"union U { a: u8 } pub union V<T> where T: Copy { t: T }",
       "(SourceFile (Union union U (NamedFields { (NamedField a : (TypePath (Path (PathSegment u8)))) })) (Union (Visibility pub) union V (GenericParams < (TypeParam T) >) (WhereClause where (TypePredicate (TypePath (Path (PathSegment T))) : (TraitBound (Path (PathSegment Copy))))) (NamedFields { (NamedField t : (TypePath (Path (PathSegment T)))) })))"},
      {"#[a] #[b] fn f() {} #[a] struct S; #[a] mod m {} #[a] impl S {}",
       "(SourceFile (Fn (Attribute # [ (Meta (Path (PathSegment a))) ]) (Attribute # [ (Meta (Path (PathSegment b))) ]) fn f ( ) (Block { })) (Struct (Attribute # [ (Meta (Path (PathSegment a))) ]) struct S ;) (Module (Attribute # [ (Meta (Path (PathSegment a))) ]) mod m { }) (Impl (Attribute # [ (Meta (Path (PathSegment a))) ]) impl (TypePath (Path (PathSegment S))) { }))"},
  });
}

// Inside a block, `at_item_start` tells items from expressions that begin
// with the same keyword.
TEST(ParseItem, ItemsAmongStatements) {
  check_dumps(parse_file, {
      {"fn f() { const { 1 }; const X: u8 = 1; const fn g() {} const _: u8 = 0; }",
       "(SourceFile (Fn fn f ( ) (Block { (ExprStmt (BlockExpr const (Block { (LiteralExpr 1) })) ;) (Const const X : (TypePath (Path (PathSegment u8))) = (LiteralExpr 1) ;) (Fn const fn g ( ) (Block { })) (Const const _ : (TypePath (Path (PathSegment u8))) = (LiteralExpr 0) ;) })))"},
      {"fn f() { unsafe { 1 }; unsafe fn g() {} unsafe impl Send for S {} unsafe extern \"C\" {} }",
       "(SourceFile (Fn fn f ( ) (Block { (ExprStmt (BlockExpr unsafe (Block { (LiteralExpr 1) })) ;) (Fn unsafe fn g ( ) (Block { })) (Impl unsafe impl (TypePath (Path (PathSegment Send))) for (TypePath (Path (PathSegment S))) { }) (ExternBlock unsafe (Abi extern \"C\") { }) })))"},
      {"fn f() { async { 1 }; async move { 1 }; async || 1; async fn g() {} }",
       "(SourceFile (Fn fn f ( ) (Block { (ExprStmt (BlockExpr async (Block { (LiteralExpr 1) })) ;) (ExprStmt (BlockExpr async move (Block { (LiteralExpr 1) })) ;) (ExprStmt (ClosureExpr async | | (LiteralExpr 1)) ;) (Fn async fn g ( ) (Block { })) })))"},
      {"fn f() { static || 1; static move || 1; static X: u8 = 1; static mut Y: u8 = 1; }",
       "(SourceFile (Fn fn f ( ) (Block { (ExprStmt (ClosureExpr static | | (LiteralExpr 1)) ;) (ExprStmt (ClosureExpr static move | | (LiteralExpr 1)) ;) (Static static X : (TypePath (Path (PathSegment u8))) = (LiteralExpr 1) ;) (Static static mut Y : (TypePath (Path (PathSegment u8))) = (LiteralExpr 1) ;) })))"},
      {"fn f() { union.x; union U { a: u8 } auto = 1; auto trait A {} default(); safe = 1; }",
       "(SourceFile (Fn fn f ( ) (Block { (ExprStmt (FieldExpr (PathExpr (Path (PathSegment union))) . x) ;) (Union union U (NamedFields { (NamedField a : (TypePath (Path (PathSegment u8)))) })) (ExprStmt (BinaryExpr (PathExpr (Path (PathSegment auto))) = (LiteralExpr 1)) ;) (Trait auto trait A { }) (ExprStmt (CallExpr (PathExpr (Path (PathSegment default))) ( )) ;) (ExprStmt (BinaryExpr (PathExpr (Path (PathSegment safe))) = (LiteralExpr 1)) ;) })))"},
      {"fn f() { macro_rules! m { () => {} } macro_rules(); extern crate a; extern \"C\" fn g() {} }",
       "(SourceFile (Fn fn f ( ) (Block { (MacroItem (MacroCall (Path (PathSegment macro_rules)) ! m (TokenTree { ( ) = > { } }))) (ExprStmt (CallExpr (PathExpr (Path (PathSegment macro_rules))) ( )) ;) (ExternCrate extern crate a ;) (Fn (Abi extern \"C\") fn g ( ) (Block { })) })))"},
      {"fn f() { pub struct S; pub(crate) fn g() {} trait T {} type X = u8; use a::b; mod m {} enum E {} impl S {} }",
       "(SourceFile (Fn fn f ( ) (Block { (Struct (Visibility pub) struct S ;) (Fn (Visibility pub ( crate )) fn g ( ) (Block { })) (Trait trait T { }) (TypeAlias type X = (TypePath (Path (PathSegment u8))) ;) (Use use (UseTree (Path (PathSegment a) : : (PathSegment b))) ;) (Module mod m { }) (Enum enum E { }) (Impl impl (TypePath (Path (PathSegment S))) { }) })))"},
  });
}

TEST(ParseItem, FileErrors) {
  check_errors(parse_file, {
      {"fn f()", "end: unexpected end of input, expected `{` or `;`"},
      {"fn f() -> u8 where", "end: unexpected end of input, expected `{` or `;`"},
      {"fn f(x) {}", "1:5: unexpected end of input, expected `:`"},
      {"fn f(x: u8 y: u8) {}", "1:12: expected `,` or `)`"},
      {"impl S", "end: unexpected end of input, expected curly braces"},
      {"impl S { fn f() }", "1:8: unexpected end of input, expected `{` or `;`"},
      {"trait T { type X = ; }", "1:20: expected type"},
      {"use a::;", "1:8: expected identifier, `*` or `{`"},
      {"use a::{b c};", "1:11: expected `,` or `}`"},
      {"use a as 3;", "1:10: expected identifier or `_`"},
      {"#[a]", "end: unexpected end of input, expected item after attributes"},
      {"mod m { #[a] }", "1:7: unexpected end of input, expected item after attributes"},
      {"pub x", "1:5: expected item"},
      {"static X = 1;", "1:10: expected `:`"},
      {"struct S; ;", "1:11: expected item"},
      {"extern crate;", "1:13: expected identifier"},
      {"m!()", "end: unexpected end of input, expected `;`"},
  });
}

TEST(ParseItem, InvisibleGroupsInFiles) {
  check_invisible(parse_file, {
      {"«struct S;» «#[a] pub fn f() {}» «pub» fn g() {}",
       "(SourceFile (Invisible « (Struct struct S ;) ») (Invisible « (Fn (Attribute # [ (Meta (Path (PathSegment a))) ]) (Visibility pub) fn f ( ) (Block { })) ») (Fn (Visibility (Invisible « (Visibility pub) »)) fn g ( ) (Block { })))"},
      {"fn f() { «struct S;» }",
       "(SourceFile (Fn fn f ( ) (Block { (Invisible « (Struct struct S ;) ») })))"},
      {"mod m { «» fn f() {} }",
       "(SourceFile (Module mod m { (Fn (Visibility (Invisible « »)) fn f ( ) (Block { })) }))"},
  });
}

// Nesting through items, use trees, attributes, bounds and item groups ends
// in an error, never in a stack overflow.
TEST(ParseItem, NestingDepthIsBounded) {
  constexpr std::size_t kDeep = 100000;
  const std::string deep[] = {
      repeat("mod a { ", kDeep) + repeat("}", kDeep),
      "use " + repeat("a::{", kDeep) + "b" + repeat("}", kDeep) + ";",
      "#[" + repeat("unsafe(", kDeep) + "a" + repeat(")", kDeep) + "] fn f() {}",
      "struct S<T: " + repeat("A<B: ", kDeep) + "C" + repeat(">", kDeep) + ">;",
      "trait T { fn f(" + repeat("[", kDeep) + "u8" + repeat("]", kDeep) + "); }",
  };
  for (const std::string& text : deep) {
    std::string result = parse_dump(parse_file, text);
    EXPECT_EQ(result.rfind("error: nesting too deep", 0), 0u) << text.substr(0, 20) << ": " << result;
  }
  Arena arena;
  TokenStream items;
  for (std::size_t i = 0; i < kDeep; ++i) items.push_back(Token::open(Delimiter::None, Span::call_site()));
  items.push_back(Token::ident("mod", Span::call_site()));
  items.push_back(Token::ident("m", Span::call_site()));
  items.push_back(Token::punct(';', Spacing::Alone, Span::call_site()));
  for (std::size_t i = 0; i < kDeep; ++i) items.push_back(Token::close(Delimiter::None, Span::call_site()));
  ASSERT_TRUE(link_groups(items));
  ParseResult r = parse_file(arena, items);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error->messages()[0].text.view().rfind("nesting too deep", 0), 0u);

  EXPECT_EQ(parse_dump(parse_file, repeat("mod a { ", 100) + repeat("}", 100)).rfind("(SourceFile", 0), 0u);
}

}  // namespace
}  // namespace velm::syntax
