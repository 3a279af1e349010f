// The derive-only grammar: every expression position of a derive input is a
// run of token trees that ends where the full grammar's expression ends, and
// the derive gives the same output through both grammars.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "derive_support.h"
#include "syntax/parse.h"
#include "syntax/print.h"

namespace velm::syntax {
namespace {


// Derive inputs whose expressions end where only the grammar can tell:
// commas and `<`/`>` outside groups in turbofish, qualified paths, casts,
// closures and `for<..>` lists; `<` as a comparison and inside `<<`;
// lifetimes and closures inside groups; invisible groups from macro_rules
// (`«..»`). The lifetime `'a` inside the expressions is the item's name,
// so a run that hid it from the derive would change its output.
constexpr std::string_view kCases[] = {
    "enum E<'a> { A = f::<u8, u16>(), B(&'a u8) }",
    "enum E<'a> { A = <T as Tr<u8, u16>>::C, B(&'a u8) }",
    "enum E<'a> { A = <<T as Tr>::X as Y<u8, u16>>::C, B(&'a u8) }",
    "enum E<'a> { A = x as S<u8, u16>, B(&'a u8) }",
    "enum E<'a> { A = x as u8 as S<'a, u16>, B(&'a u8) }",
    "enum E<'a> { A = x.f::<u8, u16>(), B(&'a u8) }",
    "enum E<'a> { A = a < b, B = c > d, C = 1 << 2 >> 3, D(&'a u8) }",
    "enum E<'a> { A = a <<T as Tr>::C, B(&'a u8) }",
    "enum E<'a> { A = |a, b| a + b, B(&'a u8) }",
    "enum E<'a> { A = |a: S<u8, u16>, b: &'a u8| 0, B(&'a u8) }",
    "enum E<'a> { A = move || 1, B = a || b, C = a | b, D(&'a u8) }",
    "enum E<'a> { A = for<'x, 'y> |a: &'x u8| 0, B(&'a u8) }",
    "enum E<'a> { A = |a| -> S<u8, u16> { 0 }, B(&'a u8) }",
    "enum E<'a> { A = 'l: { break 'l 1 }, B(&'a u8) }",
    "enum E<'a> { A = { let x: S<'a, u16> = 1; x }, B(&'a u8) }",
    "enum E<'a> { A = if a < b { 1 } else { 2 }, B(&'a u8) }",
    "enum E<'a> { A = match x { | X => 1, Y => 2 }, B(&'a u8) }",
    "enum E<'a> { A = m!(a, 'a, <), B = m! [<], C(&'a u8) }",
    "enum E<'a> { A = -1, B = !0, C = (1, 2).0, D(&'a u8) }",
    "enum E<'a> { A = x.await | y, B = x.await < y, C = x? | y, D(&'a u8) }",
    "enum E<'a> { A = continue << 3, B = continue 'l | 1, C = _ < 1, D = break <T>::C, E(&'a u8) }",
    "enum E<'a> { A = «f::<u8, u16>()», B = «1» + «'l: { 2 }», C(&'a u8) }",
    "struct S<'a>(&'a u8, [u8; f::<u8, u16>()]);",
    "struct S<'a>(&'a u8, [u8; { 'a: loop { break 'a 1 } }]);",
    "struct S<'a>(&'a u8, [u8; (|x: &'a T| 1)(&0)]);",
    "struct S<'a>(&'a u8, [u8; { fn f(_: for<'__velm> fn(&'__velm u8)) {} 1 }]);",
    "struct S<'a>(&'a u8, [u8; «N»], X<«3»>);",
    "struct S<'a>(&'a u8, [u8; (if a { 1 } else { 2 } < 3) as usize + [loop {} | 1][0]]);",
    "struct S<'a, const N: usize = { 1 }, const M: i8 = -1, const K: u8 = a::B>(&'a u8);",
    "struct S<'a, const N: usize = <T as Tr<u8, u16>>::C, const K: u8 = m!(a, b)>(&'a u8);",
    "struct S<'a>(&'a u8, X<{ a < b }, 3, -1, true, N>, Y<C = 3>, Z<C = { 'a: { 1 } }>);",
    "#[a = f::<u8, u16>()] #[b = m!(a, 'a)] #[c = «1 + 2»] struct S<'a>(&'a u8);",
    "struct S<'a> { a: &'a u8, b: [u8; { #[a(x, 'a)] let y = 1; y }] }",
    "struct S<'a> { a: &'a u8, b: [u8; { use a::{b as c}; macro_rules! m { ('a) => {} } 1 }] }",
    // Type paths inside local items: a type parameter's name, `Self`, the
    // item's own name.
    "struct S<'a, T> { a: &'a u8, b: [u8; { fn f<U>(x: T, (y, z): &'a S) -> Self { x } 1 }] }",
    "struct S<'a, T> { a: &'a u8, b: [u8; { struct X { a: T } struct Y; 1 }] }",
    "struct S<'a, T> { a: &'a u8, b: [u8; { const C: T = 1; static mut D: Self = 2; C }] }",
    "#[velm(prove_covariance_manually)] struct S<'a, T> { a: &'a u8, b: [u8; { "
    "struct X(T); enum Y { A(T), B { b: Self } } union Z { z: S } 1 }] }",
    "#[velm(prove_covariance_manually)] struct S<'a, T> { a: &'a u8, b: [u8; { "
    "unsafe impl<U: Tr<T>> X for Self where T: Copy { type A = T; fn f() where U: Tr<S> {} } 1 }] }",
    "#[velm(prove_covariance_manually)] struct S<'a, T> { a: &'a u8, b: [u8; { "
    "unsafe auto trait Q<U = T>: Tr<T> { type Z: Tr<Self>; } trait R = Tr<T>; 1 }] }",
    "#[velm(prove_covariance_manually)] struct S<'a, T> { a: &'a u8, b: [u8; { "
    "match x { <T>::C => 1, _ => 2 } }], c: [u8; { let <T>::C = 1; 1 }] }",
};

TEST(DeriveOnlyGrammar, EndsExpressionsWhereTheFullGrammarDoes) {
  for (std::string_view item : kCases) {
    Arena arena;
    TokenStream tokens = testing::with_invisible_groups(arena, item);
    ParseResult full = parse_derive_input(arena, tokens, Edition::Host, Grammar::Full);
    ParseResult run = parse_derive_input(arena, tokens);
    ASSERT_TRUE(full) << item << ": " << full.error->messages()[0].text.view();
    ASSERT_TRUE(run) << item << ": " << run.error->messages()[0].text.view();
    EXPECT_TRUE(testing::same_tokens(print(run.node), tokens)) << "not lossless: " << item;
    testing::expand(item);  // checks that both grammars give one output
  }
}

// An empty expression position is refused at the same token, with the same
// message. (Other malformed expressions never reach a derive: the compiler
// parsed the item first.)
TEST(DeriveOnlyGrammar, RefusesAnEmptyExpressionAsTheFullGrammarDoes) {
  for (std::string_view item : {"enum E { A = }", "enum E { A = , B }", "struct S([u8; ]);",
                                "#[a = ] struct S;", "struct S<const N: u8 = >;", "struct S(X<N = >);"}) {
    std::string full = testing::error_at(testing::full_derive_input, item);
    EXPECT_EQ(testing::error_at(testing::derive_only_input, item), full) << item;
    EXPECT_NE(full.substr(0, 7), "parsed:") << item;
  }
}

// The runs keep what the derive's walks look for: lifetimes as Lifetime
// nodes, `for<..>` lists as ForLifetimes, macro and attribute arguments as
// opaque TokenTrees.
TEST(DeriveOnlyGrammar, RunsKeepLifetimesAndOpaqueArguments) {
  testing::check_dumps(testing::derive_only_input, {
      {"enum E { A = 'l: { m!('x) } }",
       "(Enum enum E { (Variant A = (TokenRun (Lifetime ' l) : { (Path (PathSegment m)) ! "
       "(TokenTree ( ' x )) })) })"},
  });
}

}  // namespace
}  // namespace velm::syntax
