// What the edition changes in the parser: the words that are keywords
// (`async`, `await`, `dyn`, `try` from 2018, `gen` from 2024), `dyn` as a
// weak keyword in 2015 types, and trait methods' anonymous parameters (2015
// only). Every row was checked against rustc in each
// edition; 2021 parses as 2018.
#include <string>
#include <string_view>

#include "test_support.h"

namespace velm::syntax {
namespace {

std::string shape_in(testing::ParseFn fn, std::string_view text, Edition e) {
  Arena arena;
  LexResult lexed = lex(arena, text, e);
  if (lexed.error) return "lex error: " + testing::str(lexed.error->messages()[0].text);
  return testing::shape_of(fn(arena, lexed.tokens, e), lexed.tokens, &lexed);
}

struct Row {
  testing::ParseFn fn;
  std::string_view text, e2015, e2018, e2024;
};

void check_rows(std::initializer_list<Row> rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(shape_in(row.fn, row.text, Edition::E2015), row.e2015);
    EXPECT_EQ(shape_in(row.fn, row.text, Edition::E2018), row.e2018);
    EXPECT_EQ(shape_in(row.fn, row.text, Edition::E2021), row.e2018);
    EXPECT_EQ(shape_in(row.fn, row.text, Edition::E2024), row.e2024);
  }
}

TEST(ParseEdition, KeywordsOfLaterEditionsAreNamesBefore) {
  constexpr std::string_view kLets = "{ let dyn = 1; let async = 2; let await = 3; let try = 4; }";
  check_rows({
      {parse_expr, kLets,
       "(BlockExpr (Block { (LetStmt let dyn = 1 ;) (LetStmt let async = 2 ;) (LetStmt let await = 3 ;) (LetStmt let try = 4 ;) }))",
       "error: 1:7: expected pattern",
       "error: 1:7: expected pattern"},
      {parse_expr, "{ let try = 1; }",
       "(BlockExpr (Block { (LetStmt let try = 1 ;) }))",
       "error: 1:7: expected pattern",
       "error: 1:7: expected pattern"},
      {parse_expr, "s.await",
       "(FieldExpr s . await)",
       "(AwaitExpr s . await)",
       "(AwaitExpr s . await)"},
      {parse_expr, "async {}",
       "(StructExpr async { })",
       "(BlockExpr async (Block { }))",
       "(BlockExpr async (Block { }))"},
      {parse_expr, "async move {}",
       "error: 1:7: unexpected token",
       "(BlockExpr async move (Block { }))",
       "(BlockExpr async move (Block { }))"},
      {parse_expr, "try!(x)",
       "(MacroExpr (MacroCall try ! (TokenTree ( x ))))",
       "error: 1:1: expected expression",
       "error: 1:1: expected expression"},
      {parse_expr, "r#try!(x)",
       "(MacroExpr (MacroCall r#try ! (TokenTree ( x ))))",
       "(MacroExpr (MacroCall r#try ! (TokenTree ( x ))))",
       "(MacroExpr (MacroCall r#try ! (TokenTree ( x ))))"},
      {parse_expr, "gen(x)",
       "(CallExpr gen ( x ))",
       "(CallExpr gen ( x ))",
       "error: 1:1: expected expression"},
      {parse_file, "async fn f() {}",
       "error: 1:1: expected item",
       "(SourceFile (Fn async fn f ( ) (Block { })))",
       "(SourceFile (Fn async fn f ( ) (Block { })))"},
      {parse_file, "fn gen() {}",
       "(SourceFile (Fn fn gen ( ) (Block { })))",
       "(SourceFile (Fn fn gen ( ) (Block { })))",
       "error: 1:4: expected identifier"},
      {parse_file, "trait T { fn f(u8, &str); }",
       "(SourceFile (Trait trait T { (Fn fn f ( (Param (TypePath u8)) , (Param (RefType & (TypePath str))) ) ;) }))",
       "error: 1:18: expected `:`",
       "error: 1:18: expected `:`"},
      {parse_file, "struct S { dyn: u8, r#gen: u8 }",
       "(SourceFile (Struct struct S (NamedFields { (NamedField dyn : (TypePath u8)) , (NamedField r#gen : (TypePath u8)) })))",
       "error: 1:12: expected identifier",
       "error: 1:12: expected identifier"},
  });
}

TEST(ParseEdition, DynIsAWeakKeywordIn2015) {
  check_rows({
      {testing::full_type, "dyn Tr",
       "(TraitObjectType dyn (TraitBound Tr))",
       "(TraitObjectType dyn (TraitBound Tr))",
       "(TraitObjectType dyn (TraitBound Tr))"},
      {testing::full_type, "Box<dyn Tr + Send>",
       "(TypePath (Path (PathSegment Box (GenericArgs < (TraitObjectType dyn (TraitBound Tr) + (TraitBound Send)) >))))",
       "(TypePath (Path (PathSegment Box (GenericArgs < (TraitObjectType dyn (TraitBound Tr) + (TraitBound Send)) >))))",
       "(TypePath (Path (PathSegment Box (GenericArgs < (TraitObjectType dyn (TraitBound Tr) + (TraitBound Send)) >))))"},
      {testing::full_type, "Box<dyn 'static + Tr>",
       "(TypePath (Path (PathSegment Box (GenericArgs < (TraitObjectType dyn 'static + (TraitBound Tr)) >))))",
       "(TypePath (Path (PathSegment Box (GenericArgs < (TraitObjectType dyn 'static + (TraitBound Tr)) >))))",
       "(TypePath (Path (PathSegment Box (GenericArgs < (TraitObjectType dyn 'static + (TraitBound Tr)) >))))"},
      {testing::full_type, "dyn for<'a> Fn(&'a u8)",
       "(TraitObjectType dyn (TraitBound (ForLifetimes for < (LifetimeParam 'a) >) (Path (PathSegment Fn (ParenArgs ( (RefType & 'a (TypePath u8)) ))))))",
       "(TraitObjectType dyn (TraitBound (ForLifetimes for < (LifetimeParam 'a) >) (Path (PathSegment Fn (ParenArgs ( (RefType & 'a (TypePath u8)) ))))))",
       "(TraitObjectType dyn (TraitBound (ForLifetimes for < (LifetimeParam 'a) >) (Path (PathSegment Fn (ParenArgs ( (RefType & 'a (TypePath u8)) ))))))"},
      {testing::full_type, "dyn (Tr)",
       "(TraitObjectType dyn (TraitBound ( Tr )))",
       "(TraitObjectType dyn (TraitBound ( Tr )))",
       "(TraitObjectType dyn (TraitBound ( Tr )))"},
      {testing::full_type, "dyn ?Sized",
       "(TraitObjectType dyn (TraitBound ? Sized))",
       "(TraitObjectType dyn (TraitBound ? Sized))",
       "(TraitObjectType dyn (TraitBound ? Sized))"},
      {testing::full_type, "dyn",
       "(TypePath dyn)",
       "error: 1:4: unexpected end of input, expected trait bound",
       "error: 1:4: unexpected end of input, expected trait bound"},
      {testing::full_type, "dyn::S",
       "(TypePath (Path dyn :: S))",
       "(TraitObjectType dyn (TraitBound (Path :: S)))",
       "(TraitObjectType dyn (TraitBound (Path :: S)))"},
      {testing::full_type, "dyn<u8>",
       "(TypePath (Path (PathSegment dyn (GenericArgs < (TypePath u8) >))))",
       "error: 1:4: expected trait bound",
       "error: 1:4: expected trait bound"},
      {testing::full_type, "Box<dyn>",
       "(TypePath (Path (PathSegment Box (GenericArgs < (TypePath dyn) >))))",
       "error: 1:8: expected trait bound",
       "error: 1:8: expected trait bound"},
  });
}

// Without an edition the parser takes tokens from the compiler, which has
// already checked them in the crate's own edition: the words of later
// editions are names, and keywords where their syntax starts.
TEST(ParseEdition, HostTokensAreReadInAnyEdition) {
  testing::check_shapes(testing::full_derive_input, {
      {"struct S { dyn: u8, async: dyn, try: u8, gen: u8 }",
       "(Struct struct S (NamedFields { (NamedField dyn : (TypePath u8)) , (NamedField async : (TypePath dyn)) , (NamedField try : (TypePath u8)) , (NamedField gen : (TypePath u8)) }))"},
      {"struct S<T: async Fn()>(Box<dyn Tr + 'static>, [u8; { async {}; 1 }], &dyn ::a::B, dyn<u8>);",
       "(Struct struct S (GenericParams < (TypeParam T : (TraitBound async (Path (PathSegment Fn (ParenArgs ( )))))) >) (TupleFields ( (TupleField (TypePath (Path (PathSegment Box (GenericArgs < (TraitObjectType dyn (TraitBound Tr) + 'static) >))))) , (TupleField (ArrayType [ (TypePath u8) ; (BlockExpr (Block { (ExprStmt (BlockExpr async (Block { })) ;) 1 })) ])) , (TupleField (RefType & (TraitObjectType dyn (TraitBound (Path :: a :: B))))) , (TupleField (TypePath (Path (PathSegment dyn (GenericArgs < (TypePath u8) >))))) )) ;)"},
  });
}

}  // namespace
}  // namespace velm::syntax
