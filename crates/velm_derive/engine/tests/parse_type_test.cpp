// Paths, types, generic arguments and bounds, fragment by fragment: each case
// is the text of one type (or where predicate) and the dump of its tree.
// `parse_dump` also checks that the tree gives back exactly the input tokens.
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace velm::syntax {
namespace {

using testing::full_type;
using testing::full_where_predicate;
using testing::Case;
using testing::check_dumps;
using testing::check_errors;
using testing::check_invisible;
using testing::check_shapes;
using testing::dump_invisible;
using testing::error_at;
using testing::parse_dump;
using testing::repeat;

TEST(ParseType, Paths) {
  check_dumps(full_type, {
      {"u8",
       "(TypePath (Path (PathSegment u8)))"},
      {"::std::vec::Vec<T>",
       "(TypePath (Path : : (PathSegment std) : : (PathSegment vec) : : (PathSegment Vec (GenericArgs < (TypePath (Path (PathSegment T))) >))))"},
      {"crate::a::B",
       "(TypePath (Path (PathSegment crate) : : (PathSegment a) : : (PathSegment B)))"},
      {"self::a",
       "(TypePath (Path (PathSegment self) : : (PathSegment a)))"},
      {"super::super::A",
       "(TypePath (Path (PathSegment super) : : (PathSegment super) : : (PathSegment A)))"},
      {"Self::Assoc",
       "(TypePath (Path (PathSegment Self) : : (PathSegment Assoc)))"},
      {"Vec::<T>",
       "(TypePath (Path (PathSegment Vec : : (GenericArgs < (TypePath (Path (PathSegment T))) >))))"},
      {"a::b::<T>::c",
       "(TypePath (Path (PathSegment a) : : (PathSegment b : : (GenericArgs < (TypePath (Path (PathSegment T))) >)) : : (PathSegment c)))"},
      {"<T as Iterator>::Item",
       "(TypePath (QualifiedSelf < (TypePath (Path (PathSegment T))) as (Path (PathSegment Iterator)) >) (Path : : (PathSegment Item)))"},
      {"<T>::Item",
       "(TypePath (QualifiedSelf < (TypePath (Path (PathSegment T))) >) (Path : : (PathSegment Item)))"},
      {"<<T as A>::B as C<D>>::E",
       "(TypePath (QualifiedSelf < (TypePath (QualifiedSelf < (TypePath (Path (PathSegment T))) as (Path (PathSegment A)) >) (Path : : (PathSegment B))) as (Path (PathSegment C (GenericArgs < (TypePath (Path (PathSegment D))) >))) >) (Path : : (PathSegment E)))"},
      {"r#type::r#fn",
       "(TypePath (Path (PathSegment r#type) : : (PathSegment r#fn)))"},
  });
}

// Every argument form; `>>` and `>>>` arrive as separate puncts.
TEST(ParseType, GenericArguments) {
  check_dumps(full_type, {
      {"Foo<'a, '_, 'static>",
       "(TypePath (Path (PathSegment Foo (GenericArgs < (Lifetime ' a) , (Lifetime ' _) , (Lifetime ' static) >))))"},
      {"Foo<T, Vec<u8>, &'a [T]>",
       "(TypePath (Path (PathSegment Foo (GenericArgs < (TypePath (Path (PathSegment T))) , (TypePath (Path (PathSegment Vec (GenericArgs < (TypePath (Path (PathSegment u8))) >)))) , (RefType & (Lifetime ' a) (SliceType [ (TypePath (Path (PathSegment T))) ])) >))))"},
      {"Foo<3, -1, { N + 1 }, true, 'c'>",
       "(TypePath (Path (PathSegment Foo (GenericArgs < (ConstArg (LiteralExpr 3)) , (ConstArg (UnaryExpr - (LiteralExpr 1))) , (ConstArg (BlockExpr (Block { (BinaryExpr (PathExpr (Path (PathSegment N))) + (LiteralExpr 1)) }))) , (ConstArg (LiteralExpr true)) , (ConstArg (LiteralExpr 'c')) >))))"},
      {"Foo<N>",
       "(TypePath (Path (PathSegment Foo (GenericArgs < (TypePath (Path (PathSegment N))) >))))"},
      {"Iterator<Item = u8>",
       "(TypePath (Path (PathSegment Iterator (GenericArgs < (AssocTypeBinding Item = (TypePath (Path (PathSegment u8)))) >))))"},
      {"Foo<N = 3, M = -1, K = { 1 }, T = u8>",
       "(TypePath (Path (PathSegment Foo (GenericArgs < (AssocConstBinding N = (ConstArg (LiteralExpr 3))) , (AssocConstBinding M = (ConstArg (UnaryExpr - (LiteralExpr 1)))) , (AssocConstBinding K = (ConstArg (BlockExpr (Block { (LiteralExpr 1) })))) , (AssocTypeBinding T = (TypePath (Path (PathSegment u8)))) >))))"},
      {"Foo<Item: Clone + 'a, Other:>",
       "(TypePath (Path (PathSegment Foo (GenericArgs < (AssocTypeBound Item : (TraitBound (Path (PathSegment Clone))) + (Lifetime ' a)) , (AssocTypeBound Other :) >))))"},
      {"LendingIter<Item<'a> = &'a u8>",
       "(TypePath (Path (PathSegment LendingIter (GenericArgs < (AssocTypeBinding Item (GenericArgs < (Lifetime ' a) >) = (RefType & (Lifetime ' a) (TypePath (Path (PathSegment u8))))) >))))"},
      {"Foo<Vec<u8>::X, Vec<u8> + Send>",
       "(TypePath (Path (PathSegment Foo (GenericArgs < (TypePath (Path (PathSegment Vec (GenericArgs < (TypePath (Path (PathSegment u8))) >)) : : (PathSegment X))) , (TraitObjectType (TraitBound (Path (PathSegment Vec (GenericArgs < (TypePath (Path (PathSegment u8))) >)))) + (TraitBound (Path (PathSegment Send)))) >))))"},
      {"Fn(u8, u16,) -> u32",
       "(TypePath (Path (PathSegment Fn (ParenArgs ( (TypePath (Path (PathSegment u8))) , (TypePath (Path (PathSegment u16))) , ) (RetType - > (TypePath (Path (PathSegment u32))))))))"},
      {"FnMut()",
       "(TypePath (Path (PathSegment FnMut (ParenArgs ( )))))"},
      {"Vec<Vec<Vec<u8>>>",
       "(TypePath (Path (PathSegment Vec (GenericArgs < (TypePath (Path (PathSegment Vec (GenericArgs < (TypePath (Path (PathSegment Vec (GenericArgs < (TypePath (Path (PathSegment u8))) >)))) >)))) >))))"},
      {"Foo<T,>",
       "(TypePath (Path (PathSegment Foo (GenericArgs < (TypePath (Path (PathSegment T))) , >))))"},
  });
}

// Forms the compiler accepts that are easy to miss: `::` before either kind
// of generic arguments, also on the name of an associated-item constraint.
TEST(ParseType, PathSeparatorBeforeGenericArguments) {
  check_shapes(full_type, {
      {"dyn Fn::(i32)", "(TraitObjectType dyn (TraitBound (Path (PathSegment Fn :: (ParenArgs ( (TypePath i32) ))))))"},
      {"Fn::() -> u8", "(TypePath (Path (PathSegment Fn :: (ParenArgs ( ) (RetType -> (TypePath u8))))))"},
      {"std::ops::FnMut::(u8, u16,) -> u32", "(TypePath (Path std :: ops :: (PathSegment FnMut :: (ParenArgs ( (TypePath u8) , (TypePath u16) , ) (RetType -> (TypePath u32))))))"},
      {"L<Item::<u8> = u8>", "(TypePath (Path (PathSegment L (GenericArgs < (AssocTypeBinding Item :: (GenericArgs < (TypePath u8) >) = (TypePath u8)) >))))"},
      {"L<Item::<'a>: Copy, N::<> = 3>", "(TypePath (Path (PathSegment L (GenericArgs < (AssocTypeBound Item :: (GenericArgs < 'a >) : (TraitBound Copy)) , (AssocConstBinding N :: (GenericArgs <>) = (ConstArg 3)) >))))"},
      {"L<Item::<u8>::X>", "(TypePath (Path (PathSegment L (GenericArgs < (TypePath (Path (PathSegment Item :: (GenericArgs < (TypePath u8) >)) :: X)) >))))"},
      {"<T as Tr>::A::<u8>", "(TypePath (QualifiedSelf < (TypePath T) as Tr >) (Path :: (PathSegment A :: (GenericArgs < (TypePath u8) >))))"},
      {"Vec::<<T as Tr>::A>", "(TypePath (Path (PathSegment Vec :: (GenericArgs < (TypePath (QualifiedSelf < (TypePath T) as Tr >) (Path :: A)) >))))"},
      {"String::<>", "(TypePath (Path (PathSegment String :: (GenericArgs <>))))"},
      {"Box<Fn::(u8) -> u8 + Send>", "(TypePath (Path (PathSegment Box (GenericArgs < (TraitObjectType (TraitBound (Path (PathSegment Fn :: (ParenArgs ( (TypePath u8) ) (RetType -> (TypePath u8)))))) + (TraitBound Send)) >))))"},
      {"dyn for<'a> Fn::(&'a u8) -> &'a u8", "(TraitObjectType dyn (TraitBound (ForLifetimes for < (LifetimeParam 'a) >) (Path (PathSegment Fn :: (ParenArgs ( (RefType & 'a (TypePath u8)) ) (RetType -> (RefType & 'a (TypePath u8))))))))"},
      {"Fn::::(i32)", "error: 1:5: expected identifier"},
      {"L<Item:: = u8>", "error: 1:10: expected identifier"},
      {"L<M::Item = u8>", "error: 1:11: expected `,` or `>`"},
      {"L<Item::<u8>::X = u8>", "error: 1:17: expected `,` or `>`"},
      {"L<::Item = u8>", "error: 1:10: expected `,` or `>`"},
      // Parsed as the compiler does; it refuses them after expansion.
      {"L<Item::(u8) = u8>", "(TypePath (Path (PathSegment L (GenericArgs < (AssocTypeBinding Item :: (ParenArgs ( (TypePath u8) )) = (TypePath u8)) >))))"},
      {"L<Item() -> u8: Copy>", "(TypePath (Path (PathSegment L (GenericArgs < (AssocTypeBound Item (ParenArgs ( ) (RetType -> (TypePath u8))) : (TraitBound Copy)) >))))"},
  });
}

TEST(ParseType, ReferencesPointersSlicesArraysTuples) {
  check_dumps(full_type, {
      {"&T",
       "(RefType & (TypePath (Path (PathSegment T))))"},
      {"&'a mut T",
       "(RefType & (Lifetime ' a) mut (TypePath (Path (PathSegment T))))"},
      {"&&T",
       "(RefType & (RefType & (TypePath (Path (PathSegment T)))))"},
      {"&&'a mut T",
       "(RefType & (RefType & (Lifetime ' a) mut (TypePath (Path (PathSegment T)))))"},
      {"*const T",
       "(PtrType * const (TypePath (Path (PathSegment T))))"},
      {"*mut *const T",
       "(PtrType * mut (PtrType * const (TypePath (Path (PathSegment T)))))"},
      {"[u8]",
       "(SliceType [ (TypePath (Path (PathSegment u8))) ])"},
      {"[u8; 4]",
       "(ArrayType [ (TypePath (Path (PathSegment u8))) ; (LiteralExpr 4) ])"},
      {"[u8; N * 2]",
       "(ArrayType [ (TypePath (Path (PathSegment u8))) ; (BinaryExpr (PathExpr (Path (PathSegment N))) * (LiteralExpr 2)) ])"},
      {"()",
       "(TupleType ( ))"},
      {"(u8,)",
       "(TupleType ( (TypePath (Path (PathSegment u8))) , ))"},
      {"(u8, u16)",
       "(TupleType ( (TypePath (Path (PathSegment u8))) , (TypePath (Path (PathSegment u16))) ))"},
      {"(u8)",
       "(ParenType ( (TypePath (Path (PathSegment u8))) ))"},
      {"(dyn A + B)",
       "(ParenType ( (TraitObjectType dyn (TraitBound (Path (PathSegment A))) + (TraitBound (Path (PathSegment B)))) ))"},
      {"!",
       "(NeverType !)"},
      {"_",
       "(InferType _)"},
  });
}

TEST(ParseType, FunctionPointers) {
  check_dumps(full_type, {
      {"fn()",
       "(FnPtrType fn ( ))"},
      {"fn(u8) -> !",
       "(FnPtrType fn ( (FnPtrParam (TypePath (Path (PathSegment u8)))) ) (RetType - > (NeverType !)))"},
      {"for<'a> fn(&'a u8) -> &'a u8",
       "(FnPtrType (ForLifetimes for < (LifetimeParam (Lifetime ' a)) >) fn ( (FnPtrParam (RefType & (Lifetime ' a) (TypePath (Path (PathSegment u8))))) ) (RetType - > (RefType & (Lifetime ' a) (TypePath (Path (PathSegment u8))))))"},
      {"unsafe extern \"C\" fn(x: u8, _: u16, ...)",
       "(FnPtrType unsafe (Abi extern \"C\") fn ( (FnPtrParam x : (TypePath (Path (PathSegment u8)))) , (FnPtrParam _ : (TypePath (Path (PathSegment u16)))) , (FnPtrParam . . .) ))"},
      {"extern fn(#[cfg(x)] u8,)",
       "(FnPtrType (Abi extern) fn ( (FnPtrParam (Attribute # [ (Meta (Path (PathSegment cfg)) (TokenTree ( x ))) ]) (TypePath (Path (PathSegment u8)))) , ))"},
      {"fn() -> dyn A",
       "(FnPtrType fn ( ) (RetType - > (TraitObjectType dyn (TraitBound (Path (PathSegment A))))))"},
  });
}

// `+` after `&`, `*const` and in return types of fn pointers and `Fn()`
// sugar binds nothing; a path followed by `+` is a bare trait object.
TEST(ParseType, TraitObjectsImplTraitAndMacros) {
  check_dumps(full_type, {
      {"dyn A + B + 'a",
       "(TraitObjectType dyn (TraitBound (Path (PathSegment A))) + (TraitBound (Path (PathSegment B))) + (Lifetime ' a))"},
      {"dyn 'a + A",
       "(TraitObjectType dyn (Lifetime ' a) + (TraitBound (Path (PathSegment A))))"},
      {"dyn for<'a> Fn(&'a u8) + Send",
       "(TraitObjectType dyn (TraitBound (ForLifetimes for < (LifetimeParam (Lifetime ' a)) >) (Path (PathSegment Fn (ParenArgs ( (RefType & (Lifetime ' a) (TypePath (Path (PathSegment u8)))) ))))) + (TraitBound (Path (PathSegment Send))))"},
      {"impl Iterator<Item = u8> + use<'a, T, Self>",
       "(ImplTraitType impl (TraitBound (Path (PathSegment Iterator (GenericArgs < (AssocTypeBinding Item = (TypePath (Path (PathSegment u8)))) >)))) + (UseBound use < (Lifetime ' a) , T , Self >))"},
      {"impl ?Sized",
       "(ImplTraitType impl (TraitBound ? (Path (PathSegment Sized))))"},
      {"impl Fn() -> u8 + Send",
       "(ImplTraitType impl (TraitBound (Path (PathSegment Fn (ParenArgs ( ) (RetType - > (TypePath (Path (PathSegment u8)))))))) + (TraitBound (Path (PathSegment Send))))"},
      {"&dyn A",
       "(RefType & (TraitObjectType dyn (TraitBound (Path (PathSegment A)))))"},
      {"&'a (dyn A + Send)",
       "(RefType & (Lifetime ' a) (ParenType ( (TraitObjectType dyn (TraitBound (Path (PathSegment A))) + (TraitBound (Path (PathSegment Send)))) )))"},
      {"*const dyn A",
       "(PtrType * const (TraitObjectType dyn (TraitBound (Path (PathSegment A)))))"},
      {"Box<Trait + Send>",
       "(TypePath (Path (PathSegment Box (GenericArgs < (TraitObjectType (TraitBound (Path (PathSegment Trait))) + (TraitBound (Path (PathSegment Send)))) >))))"},
      {"Box<a::Trait<T> + 'a>",
       "(TypePath (Path (PathSegment Box (GenericArgs < (TraitObjectType (TraitBound (Path (PathSegment a) : : (PathSegment Trait (GenericArgs < (TypePath (Path (PathSegment T))) >)))) + (Lifetime ' a)) >))))"},
      {"Box<'a + Tr + Send>",
       "(TypePath (Path (PathSegment Box (GenericArgs < (TraitObjectType (Lifetime ' a) + (TraitBound (Path (PathSegment Tr))) + (TraitBound (Path (PathSegment Send)))) >))))"},
      {"for<'a> Fn(&'a u8) + Send",
       "(TraitObjectType (TraitBound (ForLifetimes for < (LifetimeParam (Lifetime ' a)) >) (Path (PathSegment Fn (ParenArgs ( (RefType & (Lifetime ' a) (TypePath (Path (PathSegment u8)))) ))))) + (TraitBound (Path (PathSegment Send))))"},
      {"impl (?Sized) + (for<'a> Tr<'a>)",
       "(ImplTraitType impl (TraitBound ( ? (Path (PathSegment Sized)) )) + (TraitBound ( (ForLifetimes for < (LifetimeParam (Lifetime ' a)) >) (Path (PathSegment Tr (GenericArgs < (Lifetime ' a) >))) )))"},
      {"dyn ~const Tr + const Tr + async Fn()",
       "(TraitObjectType dyn (TraitBound ~ const (Path (PathSegment Tr))) + (TraitBound const (Path (PathSegment Tr))) + (TraitBound async (Path (PathSegment Fn (ParenArgs ( ))))))"},
      {"m!(x)",
       "(MacroType (MacroCall (Path (PathSegment m)) ! (TokenTree ( x ))))"},
      {"a::m![x]",
       "(MacroType (MacroCall (Path (PathSegment a) : : (PathSegment m)) ! (TokenTree [ x ])))"},
      {"m! {}",
       "(MacroType (MacroCall (Path (PathSegment m)) ! (TokenTree { })))"},
  });
}

TEST(ParseType, WherePredicates) {
  check_dumps(full_where_predicate, {
      {"T: Clone + 'a",
       "(TypePredicate (TypePath (Path (PathSegment T))) : (TraitBound (Path (PathSegment Clone))) + (Lifetime ' a))"},
      {"T: ?Sized + ~const Tr + use<>",
       "(TypePredicate (TypePath (Path (PathSegment T))) : (TraitBound ? (Path (PathSegment Sized))) + (TraitBound ~ const (Path (PathSegment Tr))) + (UseBound use < >))"},
      {"T: for<'a> Tr<'a> + (Send) + (?Sized)",
       "(TypePredicate (TypePath (Path (PathSegment T))) : (TraitBound (ForLifetimes for < (LifetimeParam (Lifetime ' a)) >) (Path (PathSegment Tr (GenericArgs < (Lifetime ' a) >)))) + (TraitBound ( (Path (PathSegment Send)) )) + (TraitBound ( ? (Path (PathSegment Sized)) )))"},
      {"T: Tr +",
       "(TypePredicate (TypePath (Path (PathSegment T))) : (TraitBound (Path (PathSegment Tr))) +)"},
      {"T:",
       "(TypePredicate (TypePath (Path (PathSegment T))) :)"},
      {"'a: 'b + 'c",
       "(LifetimePredicate (Lifetime ' a) : (Lifetime ' b) + (Lifetime ' c))"},
      {"'a: 'b +",
       "(LifetimePredicate (Lifetime ' a) : (Lifetime ' b) +)"},
      {"'a:",
       "(LifetimePredicate (Lifetime ' a) :)"},
      {"for<'a> F: Fn(&'a u8) -> &'a u8",
       "(TypePredicate (ForLifetimes for < (LifetimeParam (Lifetime ' a)) >) (TypePath (Path (PathSegment F))) : (TraitBound (Path (PathSegment Fn (ParenArgs ( (RefType & (Lifetime ' a) (TypePath (Path (PathSegment u8)))) ) (RetType - > (RefType & (Lifetime ' a) (TypePath (Path (PathSegment u8))))))))))"},
      {"for<'a> &'a T: Into<u8>",
       "(TypePredicate (ForLifetimes for < (LifetimeParam (Lifetime ' a)) >) (RefType & (Lifetime ' a) (TypePath (Path (PathSegment T)))) : (TraitBound (Path (PathSegment Into (GenericArgs < (TypePath (Path (PathSegment u8))) >)))))"},
      {"<T as Tr>::X: Copy",
       "(TypePredicate (TypePath (QualifiedSelf < (TypePath (Path (PathSegment T))) as (Path (PathSegment Tr)) >) (Path : : (PathSegment X))) : (TraitBound (Path (PathSegment Copy))))"},
      {"Vec<T>: Sized",
       "(TypePredicate (TypePath (Path (PathSegment Vec (GenericArgs < (TypePath (Path (PathSegment T))) >)))) : (TraitBound (Path (PathSegment Sized))))"},
      {"F: Fn() -> u8 + Send",
       "(TypePredicate (TypePath (Path (PathSegment F))) : (TraitBound (Path (PathSegment Fn (ParenArgs ( ) (RetType - > (TypePath (Path (PathSegment u8)))))))) + (TraitBound (Path (PathSegment Send))))"},
  });
}

TEST(ParseType, Errors) {
  const std::vector<Case> cases = {
      {"", "end: unexpected end of input, expected type"},
      {"+", "1:1: expected type"},
      {"&dyn A + B", "1:8: unexpected token"},
      {"fn(x: u8) -> dyn A + B", "1:20: unexpected token"},
      {"&mut 'a T", "1:6: expected type"},
      {"*u8", "1:2: expected `mut` or `const`"},
      {"Vec<u8", "end: unexpected end of input, expected `,` or `>`"},
      {"Foo<u8 u16>", "1:8: expected `,` or `>`"},
      {"(u8 u16)", "1:5: expected `,` or `)`"},
      {"fn(u8 u16)", "1:7: expected `,` or `)`"},
      {"[u8 u16]", "1:5: expected `;` or `]`"},
      {"<T>", "end: unexpected end of input, expected `::`"},
      {"<T as>::X", "1:6: expected identifier"},
      {"a::", "end: unexpected end of input, expected identifier"},
      {"a::b::<T>::", "end: unexpected end of input, expected identifier"},
      // Tokens from the compiler may be a 2015 crate's type named `dyn`
      // (2018 on refuse it; see the edition tests).
      {"dyn", "parsed: (TypePath (Path (PathSegment dyn)))"},
      {"impl + A", "1:6: expected trait bound"},
      {"Fn(u8) ->", "end: unexpected end of input, expected type"},
      {"impl use<3>", "1:10: expected lifetime or identifier"},
  };
  check_errors(full_type, cases);
  EXPECT_EQ(error_at(full_where_predicate, "T"), "end: unexpected end of input, expected `:`");
  EXPECT_EQ(error_at(full_where_predicate, "'a: T"), "1:5: unexpected token");
}

// What macro_rules makes of `$t:ty`, `$l:lifetime` (in our inputs) and
// `$e:expr`: the group holds one fragment, and the Invisible node keeps it.
TEST(ParseType, InvisibleGroups) {
  const std::vector<Case> cases = {
      {"«u8»",
       "(Invisible « (TypePath (Path (PathSegment u8))) »)"},
      {"&«'a» «str»",
       "(RefType & (Invisible « (Lifetime ' a) ») (Invisible « (TypePath (Path (PathSegment str))) »))"},
      {"Vec<«'a», «u8», «3», «-1»>",
       "(TypePath (Path (PathSegment Vec (GenericArgs < (Invisible « (Lifetime ' a) ») , (Invisible « (TypePath (Path (PathSegment u8))) ») , (ConstArg (Invisible « (LiteralExpr 3) »)) , (ConstArg (Invisible « (UnaryExpr - (LiteralExpr 1)) »)) >))))"},
      {"«dyn A + B»",
       "(Invisible « (TraitObjectType dyn (TraitBound (Path (PathSegment A))) + (TraitBound (Path (PathSegment B)))) »)"},
      {"dyn «Tr» + Send",
       "(TraitObjectType dyn (Invisible « (TraitBound (Path (PathSegment Tr))) ») + (TraitBound (Path (PathSegment Send))))"},
      {"&««[u8]»»",
       "(RefType & (Invisible « (Invisible « (SliceType [ (TypePath (Path (PathSegment u8))) ]) ») »))"},
      {"«»",
       "error: unexpected end of input, expected type"},
  };
  check_invisible(full_type, cases);
  EXPECT_EQ(dump_invisible(full_where_predicate, "«T»: «Clone» + «'a»"),
            "(TypePredicate (Invisible « (TypePath (Path (PathSegment T))) ») : (Invisible « (TraitBound (Path (PathSegment Clone))) ») + (Invisible « (Lifetime ' a) »))");
}

// Any nesting ends in an error, never in a stack overflow; real nesting
// depths parse.
TEST(ParseType, NestingDepthIsBounded) {
  constexpr std::size_t kDeep = 100000;
  const std::string deep[] = {
      repeat("&", kDeep) + "u8",
      repeat("[", kDeep) + "u8" + repeat("]", kDeep),
      repeat("(", kDeep) + "u8" + repeat(")", kDeep),
      repeat("Vec<", kDeep) + "u8" + repeat(">", kDeep),
      repeat("fn() -> ", kDeep) + "u8",
      repeat("<", kDeep) + "T" + repeat(">::X", kDeep),
      repeat("dyn Fn(", kDeep) + repeat(")", kDeep),
  };
  for (const std::string& text : deep) {
    std::string result = parse_dump(full_type, text);
    EXPECT_EQ(result.rfind("error: nesting too deep", 0), 0u) << text.substr(0, 20) << ": " << result;
  }
  Arena arena;
  TokenStream invisible;
  for (std::size_t i = 0; i < kDeep; ++i) invisible.push_back(Token::open(Delimiter::None, Span::call_site()));
  invisible.push_back(Token::ident("u8", Span::call_site()));
  for (std::size_t i = 0; i < kDeep; ++i) invisible.push_back(Token::close(Delimiter::None, Span::call_site()));
  ASSERT_TRUE(link_groups(invisible));
  ParseResult r = parse_type(arena, invisible);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error->messages()[0].text.view().rfind("nesting too deep", 0), 0u);

  EXPECT_EQ(parse_dump(full_type, repeat("Vec<", 60) + "u8" + repeat(">", 60)).rfind("(TypePath", 0), 0u);
  EXPECT_EQ(parse_dump(full_type, repeat("&", 200) + "u8").rfind("(RefType", 0), 0u);
}

}  // namespace
}  // namespace velm::syntax
