// The expression, statement and block grammar, area by area. Most tables
// compare a compact tree form (see `shape`); a few cases pin the full dump.
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace velm::syntax {
namespace {

using testing::full_type;
using testing::check_shapes;
using testing::nested;
using testing::shape;

std::string expr(std::string_view text) { return shape(parse_expr, text); }

// The shape of `text` with `«` and `»` read as invisible-group delimiters.
std::string grouped(testing::ParseFn fn, std::string_view text) {
  Arena arena;
  TokenStream tokens = testing::with_invisible_groups(arena, text);
  return testing::shape_of(fn(arena, tokens, syntax::Edition::Host), tokens, nullptr);
}

TEST(ParseExprTest, FullDumpKeepsPathAndTypeKinds) {
  EXPECT_EQ(testing::parse_dump(parse_expr, "a::b::<u8>(x) as T"),
            "(CastExpr (CallExpr (PathExpr (Path (PathSegment a) : : (PathSegment b : : "
            "(GenericArgs < (TypePath (Path (PathSegment u8))) >)))) ( (PathExpr (Path "
            "(PathSegment x))) )) as (TypePath (Path (PathSegment T))))");
  EXPECT_EQ(testing::parse_dump(parse_expr, "1 + 2 * 3"),
            "(BinaryExpr (LiteralExpr 1) + (BinaryExpr (LiteralExpr 2) * (LiteralExpr 3)))");
}

TEST(ParseExprTest, PrecedenceAndAssociativity) {
  check_shapes(parse_expr, {
      {"1 + 2 * 3", "(BinaryExpr 1 + (BinaryExpr 2 * 3))"},
      {"1 - 2 - 3", "(BinaryExpr (BinaryExpr 1 - 2) - 3)"},
      {"a / b % c", "(BinaryExpr (BinaryExpr a / b) % c)"},
      {"a = b = c", "(BinaryExpr a = (BinaryExpr b = c))"},
      {"a += b -= c", "(BinaryExpr a += (BinaryExpr b -= c))"},
      {"a <<= b >>= c", "(BinaryExpr a <<= (BinaryExpr b >>= c))"},
      {"a || b && c", "(BinaryExpr a || (BinaryExpr b && c))"},
      {"a && b || c", "(BinaryExpr (BinaryExpr a && b) || c)"},
      {"a == b && c != d", "(BinaryExpr (BinaryExpr a == b) && (BinaryExpr c != d))"},
      {"a | b ^ c & d", "(BinaryExpr a | (BinaryExpr b ^ (BinaryExpr c & d)))"},
      {"a & b == c", "(BinaryExpr (BinaryExpr a & b) == c)"},
      {"a << 1 + 2", "(BinaryExpr a << (BinaryExpr 1 + 2))"},
      {"a >> b >= c", "(BinaryExpr (BinaryExpr a >> b) >= c)"},
      {"a <= b", "(BinaryExpr a <= b)"},
      {"a < -b", "(BinaryExpr a < (UnaryExpr - b))"},
      {"a--1", "(BinaryExpr a - (UnaryExpr - 1))"},
      {"a=-1", "(BinaryExpr a = (UnaryExpr - 1))"},
      {"a==!b", "(BinaryExpr a == (UnaryExpr ! b))"},
      {"a && &b", "(BinaryExpr a && (RefExpr & b))"},
      {"a & &b", "(BinaryExpr a & (RefExpr & b))"},
      {"-a * b", "(BinaryExpr (UnaryExpr - a) * b)"},
      {"!a.b()", "(UnaryExpr ! (MethodCallExpr a . b ( )))"},
      {"*a = 1", "(BinaryExpr (UnaryExpr * a) = 1)"},
      {"--x", "(UnaryExpr - (UnaryExpr - x))"},
      {"a as u8 as u16", "(CastExpr (CastExpr a as (TypePath u8)) as (TypePath u16))"},
      {"-x as u8", "(CastExpr (UnaryExpr - x) as (TypePath u8))"},
      {"a * b as u8", "(BinaryExpr a * (CastExpr b as (TypePath u8)))"},
      {"x as u8 > y", "(BinaryExpr (CastExpr x as (TypePath u8)) > y)"},
      {"&x as *const u8", "(CastExpr (RefExpr & x) as (PtrType * const (TypePath u8)))"},
      {"x = y as i64 + 1", "(BinaryExpr x = (BinaryExpr (CastExpr y as (TypePath i64)) + 1))"},
  });
}

TEST(ParseExprTest, PostfixAndFields) {
  check_shapes(parse_expr, {
      {"x?.y?", "(TryExpr (FieldExpr (TryExpr x ?) . y) ?)"},
      {"f(a)(b)[0]", "(IndexExpr (CallExpr (CallExpr f ( a )) ( b )) [ 0 ])"},
      {"f(a, b,)", "(CallExpr f ( a , b , ))"},
      {"a.b.c()", "(MethodCallExpr (FieldExpr a . b) . c ( ))"},
      {"x.f::<u8>(1)", "(MethodCallExpr x . (PathSegment f :: (GenericArgs < (TypePath u8) >)) ( 1 ))"},
      {"x.0.1", "(FieldExpr x . 0.1)"},
      {"x.0 .1", "(FieldExpr (FieldExpr x . 0) . 1)"},
      {"x.0.f()", "(MethodCallExpr (FieldExpr x . 0) . f ( ))"},
      {"t.r#type", "(FieldExpr t . r#type)"},
      {"fut.await?", "(TryExpr (AwaitExpr fut . await) ?)"},
      {"1.0.max(2.0)", "(MethodCallExpr 1.0 . max ( 2.0 ))"},
      {"f::<T>()", "(CallExpr (PathExpr (Path (PathSegment f :: (GenericArgs < (TypePath T) >)))) ( ))"},
      {"<T as Tr>::f()", "(CallExpr (PathExpr (QualifiedSelf < (TypePath T) as Tr >) (Path :: f)) ( ))"},
      {"Vec::<u8>::new()",
       "(CallExpr (PathExpr (Path (PathSegment Vec :: (GenericArgs < (TypePath u8) >)) :: new)) ( ))"},
      {"self.x", "(FieldExpr self . x)"},
  });
}

// In a value path `::` comes before either kind of generic arguments; the
// compiler parses `g::(u8)` and refuses it only after expansion (unless the
// segment is an `Fn` trait).
TEST(ParseExprTest, PathSeparatorBeforeGenericArguments) {
  check_shapes(parse_expr, {
      {"FnOnce::(u8)::call_once(g, (1,))", "(CallExpr (PathExpr (Path (PathSegment FnOnce :: (ParenArgs ( (TypePath u8) ))) :: call_once)) ( g , (TupleExpr ( 1 , )) ))"},
      {"g::()", "(PathExpr (Path (PathSegment g :: (ParenArgs ( )))))"},
      {"x.f::(u8)()", "(MethodCallExpr x . (PathSegment f :: (ParenArgs ( (TypePath u8) ))) ( ))"},
      {"Vec::<<T as Tr>::A>::new()", "(CallExpr (PathExpr (Path (PathSegment Vec :: (GenericArgs < (TypePath (QualifiedSelf < (TypePath T) as Tr >) (Path :: A)) >)) :: new)) ( ))"},
      {"A::<-1>::f()", "(CallExpr (PathExpr (Path (PathSegment A :: (GenericArgs < (ConstArg (UnaryExpr - 1)) >)) :: f)) ( ))"},
      {"g::(1)", "error: 1:5: expected type"},
      {"Fn(u8)::call", "error: 1:7: unexpected token"},
      {"x.f::g()", "error: 1:4: expected `(`"},
      {"x.f::(u8)", "error: 1:10: unexpected end of input, expected `(`"},
  });
}

// The compiler lexes `0.` before a blank or a line end as a float with a
// trailing dot and splits it back into a tuple index and the next `.`.
TEST(ParseExprTest, TupleIndexFromAFloatWithATrailingDot) {
  check_shapes(parse_expr, {
      {"x.0. len()", "(MethodCallExpr (FieldExpr x . 0.) len ( ))"},
      {"x.0.\nlen()", "(MethodCallExpr (FieldExpr x . 0.) len ( ))"},
      {"x.0.\n1", "(FieldExpr (FieldExpr x . 0.) 1)"},
      {"x.0./* c */1", "(FieldExpr (FieldExpr x . 0.) 1)"},
      {"x.0.// c\n1", "(FieldExpr (FieldExpr x . 0.) 1)"},
      {"x.0 .1", "(FieldExpr (FieldExpr x . 0) . 1)"},
      {"x . 0 . 1", "(FieldExpr (FieldExpr x . 0) . 1)"},
      {"x.0. 1", "(FieldExpr (FieldExpr x . 0.) 1)"},
      {"x.0. 0. 1", "(FieldExpr (FieldExpr (FieldExpr x . 0.) 0.) 1)"},
      {"x.0.1. len()", "(MethodCallExpr (FieldExpr x . 0.1) . len ( ))"},
      {"x.0. await", "(AwaitExpr (FieldExpr x . 0.) await)"},
      {"x.0. f::<T>()", "(MethodCallExpr (FieldExpr x . 0.) (PathSegment f :: (GenericArgs < (TypePath T) >)) ( ))"},
      {"x.0.1.2", "(FieldExpr (FieldExpr x . 0.1) . 2)"},
      {"1. .max(2.)", "(MethodCallExpr 1. . max ( 2. ))"},
      {"x.0. ", "error: 1:5: unexpected end of input, expected field name, tuple index or method after `.`"},
      {"x.0. ;", "error: 1:6: expected field name, tuple index or method after `.`"},
      {"x.0. ..", "error: 1:6: expected field name, tuple index or method after `.`"},
      {"x.0.1e1", "error: 1:3: expected tuple index"},
      {"x.0. 1u8", "error: 1:6: expected tuple index"},
      {"S { 0.: x }", "error: 1:5: expected field name"},
  });
}

TEST(ParseExprTest, BorrowsAndRawBorrows) {
  check_shapes(parse_expr, {
      {"&&x", "(RefExpr & (RefExpr & x))"},
      {"&&mut x", "(RefExpr & (RefExpr & mut x))"},
      {"& &mut x", "(RefExpr & (RefExpr & mut x))"},
      {"&raw const x", "(RefExpr & raw const x)"},
      {"&raw mut *p", "(RefExpr & raw mut (UnaryExpr * p))"},
      {"&raw", "(RefExpr & raw)"},
      {"&raw.f", "(RefExpr & (FieldExpr raw . f))"},
      {"&..5", "(RefExpr & (RangeExpr .. 5))"},
      {"&#[a] x", "(RefExpr & (AttrExpr (Attribute # [ (Meta a) ]) x))"},
      {"-#[a] x", "(UnaryExpr - (AttrExpr (Attribute # [ (Meta a) ]) x))"},
  });
}

TEST(ParseExprTest, Ranges) {
  check_shapes(parse_expr, {
      {"..", "(RangeExpr ..)"},
      {"a..", "(RangeExpr a ..)"},
      {"..b", "(RangeExpr .. b)"},
      {"a..b", "(RangeExpr a .. b)"},
      {"a..=b", "(RangeExpr a ..= b)"},
      {"..=b", "(RangeExpr ..= b)"},
      {"a..b || c", "(RangeExpr a .. (BinaryExpr b || c))"},
      {"a || b..c", "(RangeExpr (BinaryExpr a || b) .. c)"},
      {"x = a..b", "(BinaryExpr x = (RangeExpr a .. b))"},
      {"a == ..b", "(BinaryExpr a == (RangeExpr .. b))"},
      {"f(..)", "(CallExpr f ( (RangeExpr ..) ))"},
      {"x[1..]", "(IndexExpr x [ (RangeExpr 1 ..) ])"},
      {"-1..-2", "(RangeExpr (UnaryExpr - 1) .. (UnaryExpr - 2))"},
      {"for i in 0.. {}", "(ForExpr for i in (RangeExpr 0 ..) (Block { }))"},
  });
}

TEST(ParseExprTest, OperatorErrors) {
  check_shapes(parse_expr, {
      {"a < b < c", "error: 1:7: comparison operators cannot be chained; use parentheses"},
      {"a == b != c", "error: 1:8: comparison operators cannot be chained; use parentheses"},
      {"a..b..c", "error: 1:5: unexpected token"},
      {"a...b", "error: 1:2: unexpected token"},
      {"..=", "error: 1:4: unexpected end of input, expected expression"},
      {"1 +", "error: 1:4: unexpected end of input, expected expression"},
      {"x as", "error: 1:5: unexpected end of input, expected type"},
  });
}

TEST(ParseExprTest, PrimariesAndGroups) {
  check_shapes(parse_expr, {
      {"()", "(TupleExpr ( ))"},
      {"(a)", "(ParenExpr ( a ))"},
      {"(a,)", "(TupleExpr ( a , ))"},
      {"(a, b)", "(TupleExpr ( a , b ))"},
      {"[]", "(ArrayExpr [ ])"},
      {"[a, b,]", "(ArrayExpr [ a , b , ])"},
      {"[0; N]", "(RepeatExpr [ 0 ; N ])"},
      {"true && false", "(BinaryExpr true && false)"},
      {"'c' as u32", "(CastExpr 'c' as (TypePath u32))"},
      {"_ = f()", "(BinaryExpr (UnderscoreExpr _) = (CallExpr f ( )))"},
      {"(a, _) = t", "(BinaryExpr (TupleExpr ( a , (UnderscoreExpr _) )) = t)"},
      {"return", "(ReturnExpr return)"},
      {"return 1 + 2", "(ReturnExpr return (BinaryExpr 1 + 2))"},
      {"yield x", "(YieldExpr yield x)"},
      {"unsafe { f() }", "(BlockExpr unsafe (Block { (CallExpr f ( )) }))"},
      {"async move { 1 }", "(BlockExpr async move (Block { 1 }))"},
      {"const { N + 1 }", "(BlockExpr const (Block { (BinaryExpr N + 1) }))"},
  });
}

TEST(ParseExprTest, StructLiteralsAndTheConditionRestriction) {
  check_shapes(parse_expr, {
      {"S { a, b: 1, ..base }",
       "(StructExpr S { (StructExprField a) , (StructExprField b : 1) , .. base })"},
      {"S { 0: x, 1: y }", "(StructExpr S { (StructExprField 0 : x) , (StructExprField 1 : y) })"},
      {"S { ..Default::default() }",
       "(StructExpr S { .. (CallExpr (PathExpr (Path Default :: default)) ( )) })"},
      {"a::S::<T> {}", "(StructExpr (Path a :: (PathSegment S :: (GenericArgs < (TypePath T) >))) { })"},
      {"<T as Tr>::Out { x }",
       "(StructExpr (PathExpr (QualifiedSelf < (TypePath T) as Tr >) (Path :: Out)) { "
       "(StructExprField x) })"},
      {"if x == S {}", "(IfExpr if (BinaryExpr x == S) (Block { }))"},
      {"if (S {}) == x {}",
       "(IfExpr if (BinaryExpr (ParenExpr ( (StructExpr S { }) )) == x) (Block { }))"},
      {"while f(S {}) {}", "(WhileExpr while (CallExpr f ( (StructExpr S { }) )) (Block { }))"},
      {"match S { _ => 1 }", "(MatchExpr match S { (MatchArm (WildcardPat _) => 1) })"},
      {"for x in S {}", "(ForExpr for x in S (Block { }))"},
      {"if x { S {} } else { S {} }",
       "(IfExpr if x (Block { (StructExpr S { }) }) else (BlockExpr (Block { (StructExpr S { }) })))"},
      {"S { a: 1 b: 2 }", "error: 1:10: expected `,` or `}`"},
      {"S { ..b, }", "error: 1:8: expected `}` after the base expression"},
  });
}

TEST(ParseExprTest, Closures) {
  check_shapes(parse_expr, {
      {"|a, b: u8| a", "(ClosureExpr | (ClosureParam a) , (ClosureParam b : (TypePath u8)) | a)"},
      {"move || x", "(ClosureExpr move || x)"},
      {"| | 1", "(ClosureExpr | | 1)"},
      {"|x| -> u8 { x }", "(ClosureExpr | (ClosureParam x) | (RetType -> (TypePath u8)) (Block { x }))"},
      {"async move |x| x", "(ClosureExpr async move | (ClosureParam x) | x)"},
      {"for<'a> |x: &'a u8| x",
       "(ClosureExpr (ForLifetimes for < (LifetimeParam 'a) >) | (ClosureParam x : (RefType & 'a "
       "(TypePath u8))) | x)"},
      {"|x| x + 1", "(ClosureExpr | (ClosureParam x) | (BinaryExpr x + 1))"},
      {"|&x, (a, b)| a",
       "(ClosureExpr | (ClosureParam (RefPat & x)) , (ClosureParam (TuplePat ( a , b ))) | a)"},
      {"f(|x| x, y)", "(CallExpr f ( (ClosureExpr | (ClosureParam x) | x) , y ))"},
      {"x = || {}", "(BinaryExpr x = (ClosureExpr || (BlockExpr (Block { }))))"},
      {"|x,| x", "(ClosureExpr | (ClosureParam x) ,| x)"},
      {"|#[cfg(a)] x| x",
       "(ClosureExpr | (ClosureParam (Attribute # [ (Meta cfg (TokenTree ( a ))) ]) x) | x)"},
      {"|x| -> u8 x", "error: 1:11: expected `{`"},
      {"|x", "error: 1:3: unexpected end of input, expected `,` or `|`"},
  });
}

TEST(ParseExprTest, BlocksAndStatements) {
  check_shapes(parse_expr, {
      {"{ let x = 1; x }", "(BlockExpr (Block { (LetStmt let x = 1 ;) x }))"},
      {"{ let (a, b): (u8, u8); }",
       "(BlockExpr (Block { (LetStmt let (TuplePat ( a , b )) : (TupleType ( (TypePath u8) , "
       "(TypePath u8) )) ;) }))"},
      {"{ let Some(x) = y else { return; }; }",
       "(BlockExpr (Block { (LetStmt let (TupleStructPat Some ( x )) = y else (Block { (ExprStmt "
       "(ReturnExpr return) ;) }) ;) }))"},
      {"{ let A | B = c; }", "(BlockExpr (Block { (LetStmt let (OrPat A | B) = c ;) }))"},
      {"{ ; a; ; b }", "(BlockExpr (Block { (EmptyStmt ;) (ExprStmt a ;) (EmptyStmt ;) b }))"},
      // A block-like expression ends its statement: no `;`, no binary operator after it.
      {"{ if a {} b }", "(BlockExpr (Block { (ExprStmt (IfExpr if a (Block { }))) b }))"},
      {"{ if a {} else {} - 1 }",
       "(BlockExpr (Block { (ExprStmt (IfExpr if a (Block { }) else (BlockExpr (Block { })))) "
       "(UnaryExpr - 1) }))"},
      {"{ {} (1) }", "(BlockExpr (Block { (ExprStmt (BlockExpr (Block { }))) (ParenExpr ( 1 )) }))"},
      {"{ loop {} [1] }",
       "(BlockExpr (Block { (ExprStmt (LoopExpr loop (Block { }))) (ArrayExpr [ 1 ]) }))"},
      // ... but `.` and `?` go on, and then the whole expression needs its `;`.
      {"{ match x {}.len() }",
       "(BlockExpr (Block { (MethodCallExpr (MatchExpr match x { }) . len ( )) }))"},
      {"{ unsafe { f() }? + 1; }",
       "(BlockExpr (Block { (ExprStmt (BinaryExpr (TryExpr (BlockExpr unsafe (Block { (CallExpr f "
       "( )) })) ?) + 1) ;) }))"},
      {"{ x = if a { 1 } else { 2 }; }",
       "(BlockExpr (Block { (ExprStmt (BinaryExpr x = (IfExpr if a (Block { 1 }) else (BlockExpr "
       "(Block { 2 })))) ;) }))"},
      // `async {}` is not block-like.
      {"{ async {} x }", "error: 1:12: expected `;`"},
      {"{ async {}; x }",
       "(BlockExpr (Block { (ExprStmt (BlockExpr async (Block { })) ;) x }))"},
      {"{ unsafe {} const {} }",
       "(BlockExpr (Block { (ExprStmt (BlockExpr unsafe (Block { }))) (BlockExpr const (Block { "
       "})) }))"},
      {"{ a b }", "error: 1:5: expected `;`"},
      {"{ let x = 1 }", "error: 1:1: unexpected end of input, expected `;`"},
  });
}

TEST(ParseExprTest, MacrosInExpressionsAndStatements) {
  check_shapes(parse_expr, {
      {"m!(a)", "(MacroExpr (MacroCall m ! (TokenTree ( a ))))"},
      {"a::b![1, 2].len()",
       "(MethodCallExpr (MacroExpr (MacroCall (Path a :: b) ! (TokenTree [ 1 , 2 ]))) . len ( ))"},
      {"m!{x} + 1", "(BinaryExpr (MacroExpr (MacroCall m ! (TokenTree { x }))) + 1)"},
      {"a != b", "(BinaryExpr a != b)"},
      {"{ m!(x); m! {} m![1] }",
       "(BlockExpr (Block { (MacroStmt (MacroCall m ! (TokenTree ( x ))) ;) (MacroStmt (MacroCall m "
       "! (TokenTree { }))) (MacroExpr (MacroCall m ! (TokenTree [ 1 ]))) }))"},
      {"{ m! {}; x }",
       "(BlockExpr (Block { (MacroStmt (MacroCall m ! (TokenTree { })) ;) x }))"},
      {"{ m!(x).f() }",
       "(BlockExpr (Block { (MethodCallExpr (MacroExpr (MacroCall m ! (TokenTree ( x )))) . f ( )) "
       "}))"},
      {"{ m! {}.f(); }",
       "(BlockExpr (Block { (ExprStmt (MethodCallExpr (MacroExpr (MacroCall m ! (TokenTree { }))) . "
       "f ( )) ;) }))"},
      {"{ m!(x) * 2 }",
       "(BlockExpr (Block { (BinaryExpr (MacroExpr (MacroCall m ! (TokenTree ( x )))) * 2) }))"},
      {"{ m!(x) y }", "error: 1:9: expected `;`"},
  });
}

TEST(ParseExprTest, ItemsAndAttributesInBlocks) {
  check_shapes(parse_expr, {
      {"{ fn f() {} struct S; S }",
       "(BlockExpr (Block { (Fn fn f ( ) (Block { })) (Struct struct S ;) S }))"},
      {"{ macro_rules! m { () => {} } m!() }",
       "(BlockExpr (Block { (MacroItem (MacroCall macro_rules ! m (TokenTree { ( ) => { } }))) "
       "(MacroExpr (MacroCall m ! (TokenTree ( )))) }))"},
      {"{ const N: usize = 1; const { N } }",
       "(BlockExpr (Block { (Const const N : (TypePath usize) = 1 ;) (BlockExpr const (Block { N })) "
       "}))"},
      {"{ unsafe fn f() {} unsafe { f() } }",
       "(BlockExpr (Block { (Fn unsafe fn f ( ) (Block { })) (BlockExpr unsafe (Block { (CallExpr f "
       "( )) })) }))"},
      {"{ static X: u8 = 1; static || 1 }",
       "(BlockExpr (Block { (Static static X : (TypePath u8) = 1 ;) (ClosureExpr static || 1) }))"},
      {"{ #![a] #[b] let x = 1; #[c] x }",
       "(BlockExpr (Block { (Attribute #! [ (Meta a) ]) (LetStmt (Attribute # [ (Meta "
       "b) ]) let x = 1 ;) (AttrExpr (Attribute # [ (Meta c) ]) x) }))"},
      {"{ #[a] f(); #[b] m!(); }",
       "(BlockExpr (Block { (ExprStmt (AttrExpr (Attribute # [ (Meta a) ]) (CallExpr f ( ))) "
       ";) (MacroStmt (Attribute # [ (Meta b) ]) (MacroCall m ! (TokenTree ( ))) ;) }))"},
      {"[#[a] 1, 2]", "(ArrayExpr [ (AttrExpr (Attribute # [ (Meta a) ]) 1) , 2 ])"},
      {"#[a] x + y",
       "(BinaryExpr (AttrExpr (Attribute # [ (Meta a) ]) x) + y)"},
      {"S { #[a] x: 1 }",
       "(StructExpr S { (StructExprField (Attribute # [ (Meta a) ]) x : 1) })"},
  });
}

TEST(ParseExprTest, LabelsLoopsAndJumps) {
  check_shapes(parse_expr, {
      {"'a: loop { break 'a 1; }",
       "(LoopExpr (Label 'a :) loop (Block { (ExprStmt (BreakExpr break 'a 1) ;) }))"},
      {"'outer: for x in y { continue 'outer; }",
       "(ForExpr (Label 'outer :) for x in y (Block { (ExprStmt (ContinueExpr continue 'outer) ;) }))"},
      {"'b: { break 'b; }", "(BlockExpr (Label 'b :) (Block { (ExprStmt (BreakExpr break 'b) ;) }))"},
      {"'w: while x {}", "(WhileExpr (Label 'w :) while x (Block { }))"},
      {"loop { break S {} }", "(LoopExpr loop (Block { (BreakExpr break (StructExpr S { })) }))"},
      {"while let Some(x) = it.next() {}",
       "(WhileExpr while (LetExpr let (TupleStructPat Some ( x )) = (MethodCallExpr it . next ( ))) "
       "(Block { }))"},
      {"for (i, x) in v.iter().enumerate() {}",
       "(ForExpr for (TuplePat ( i , x )) in (MethodCallExpr (MethodCallExpr v . iter ( )) . "
       "enumerate ( )) (Block { }))"},
      {"'a: 1", "error: 1:5: expected `loop`, `while`, `for` or a block after a label"},
      {"for x y {}", "error: 1:7: expected `in`"},
  });
}

TEST(ParseExprTest, IfChainsAndLetChains) {
  check_shapes(parse_expr, {
      {"if a {} else if b {} else {}",
       "(IfExpr if a (Block { }) else (IfExpr if b (Block { }) else (BlockExpr (Block { }))))"},
      {"if let Some(x) = a && b {}",
       "(IfExpr if (BinaryExpr (LetExpr let (TupleStructPat Some ( x )) = a) && b) (Block { }))"},
      {"if a && let B(x) = c && let d = e {}",
       "(IfExpr if (BinaryExpr (BinaryExpr a && (LetExpr let (TupleStructPat B ( x )) = c)) && "
       "(LetExpr let d = e)) (Block { }))"},
      {"if let A | B = x == y {}",
       "(IfExpr if (LetExpr let (OrPat A | B) = (BinaryExpr x == y)) (Block { }))"},
      {"if let 0..=9 = x {} else if let _ = y {}",
       "(IfExpr if (LetExpr let (RangePat 0 ..= 9) = x) (Block { }) else (IfExpr if (LetExpr let (WildcardPat _) "
       "= y) (Block { })))"},
      {"let x = 1", "error: 1:1: expected expression"},
      {"if (let x = y) {}", "error: 1:5: expected expression"},
      {"if x", "error: 1:5: unexpected end of input, expected `{`"},
      {"if x {} else y", "error: 1:14: expected `{`"},
  });
}

TEST(ParseExprTest, MatchArmsAndTheCommaRule) {
  check_shapes(parse_expr, {
      {"match x { A => 1, B => {} C => 2 }",
       "(MatchExpr match x { (MatchArm A => 1) , (MatchArm B => (BlockExpr (Block { }))) (MatchArm C "
       "=> 2) })"},
      {"match x { _ if y => {}, }",
       "(MatchExpr match x { (MatchArm (WildcardPat _) if y => (BlockExpr (Block { }))) , })"},
      {"match x { A | B => (), | C => () }",
       "(MatchExpr match x { (MatchArm (OrPat A | B) => (TupleExpr ( ))) , (MatchArm (OrPat | C) => "
       "(TupleExpr ( ))) })"},
      {"match x { _ => if a { b } else { c } }",
       "(MatchExpr match x { (MatchArm (WildcardPat _) => (IfExpr if a (Block { b }) else (BlockExpr (Block { c "
       "})))) })"},
      {"match x { _ => m! {} _ => 1 }",
       "(MatchExpr match x { (MatchArm (WildcardPat _) => (MacroExpr (MacroCall m ! (TokenTree { })))) (MatchArm (WildcardPat _) "
       "=> 1) })"},
      {"match x { A => {}.f(), }",
       "(MatchExpr match x { (MatchArm A => (MethodCallExpr (BlockExpr (Block { })) . f ( ))) , })"},
      {"match x { S { a } if a == S {} => {} }",
       "(MatchExpr match x { (MatchArm (StructPat S { (StructPatField a) }) if (BinaryExpr a == "
       "(StructExpr S { })) => (BlockExpr (Block { }))) })"},
      {"match x { #![a] #[b] _ => 1 }",
       "(MatchExpr match x { (Attribute #! [ (Meta a) ]) (MatchArm (Attribute # [ (Meta "
       "b) ]) (WildcardPat _) => 1) })"},
      {"match x { A => 1 B => 2 }", "error: 1:18: expected `,`"},
      {"match x { A => {} - 1 }", "error: 1:9: unexpected end of input, expected `=>`"},
      {"match x { A }", "error: 1:9: unexpected end of input, expected `=>`"},
  });
}

TEST(ParseExprTest, SyntaxErrorsNameWhatWasExpected) {
  check_shapes(parse_expr, {
      {"f(1 2)", "error: 1:5: expected `,` or `)`"},
      {"[1 2]", "error: 1:4: expected `,` or `]`"},
      {"x.?", "error: 1:3: expected field name, tuple index or method after `.`"},
      {"x.0u8", "error: 1:3: expected tuple index"},
      {"x.f::<T>", "error: 1:9: unexpected end of input, expected `(`"},
      {")", "lex error: unexpected closing delimiter: `)`"},
      {"", "error: 1:1: unexpected end of input, expected expression"},
      {"a b", "error: 1:3: unexpected token"},
  });
}

TEST(ParseExprTest, InvisibleGroups) {
  EXPECT_EQ(grouped(parse_expr, "\xC2\xAB" "1 + 2" "\xC2\xBB" " * 3"),
            "(BinaryExpr (Invisible \xC2\xAB (BinaryExpr 1 + 2) \xC2\xBB) * 3)");
  EXPECT_EQ(grouped(parse_expr, "-\xC2\xAB" "a" "\xC2\xBB" ".f()"),
            "(UnaryExpr - (MethodCallExpr (Invisible \xC2\xAB a \xC2\xBB) . f ( )))");
  EXPECT_EQ(grouped(parse_expr, "\xC2\xAB" "a::S" "\xC2\xBB" " { x: 1 }"),
            "(StructExpr (Invisible \xC2\xAB (PathExpr (Path a :: S)) \xC2\xBB) { (StructExprField x "
            ": 1) })");
  EXPECT_EQ(grouped(parse_expr, "if \xC2\xAB" "c" "\xC2\xBB" " \xC2\xAB" "{ 1 }" "\xC2\xBB"),
            "(IfExpr if (Invisible \xC2\xAB c \xC2\xBB) (Invisible \xC2\xAB (Block { 1 }) \xC2\xBB))");
  // Statements: a `let` group, an expression group that goes on, a block group.
  EXPECT_EQ(grouped(parse_expr, "{ \xC2\xAB" "let x = 1" "\xC2\xBB" "; \xC2\xAB" "x" "\xC2\xBB"
                                " += 1; \xC2\xAB" "{}" "\xC2\xBB" " 2 }"),
            "(BlockExpr (Block { (Invisible \xC2\xAB (LetStmt let x = 1) \xC2\xBB) (EmptyStmt ;) "
            "(ExprStmt (BinaryExpr (Invisible \xC2\xAB x \xC2\xBB) += 1) ;) (ExprStmt (Invisible "
            "\xC2\xAB (BlockExpr (Block { })) \xC2\xBB)) 2 }))");
  EXPECT_EQ(grouped(parse_expr, "match x { \xC2\xAB" "Some(y)" "\xC2\xBB" " => y }"),
            "(MatchExpr match x { (MatchArm (Invisible \xC2\xAB (TupleStructPat Some ( y )) \xC2\xBB) "
            "=> y) })");
  EXPECT_EQ(grouped(parse_pattern, "-\xC2\xAB" "1" "\xC2\xBB" "..=\xC2\xAB" "N" "\xC2\xBB"),
            "(RangePat (LiteralPat - (Invisible \xC2\xAB 1 \xC2\xBB)) ..= (Invisible \xC2\xAB N "
            "\xC2\xBB))");
  EXPECT_EQ(grouped(parse_expr, "\xC2\xAB" "1 2" "\xC2\xBB"),
            "error: unexpected token in an expression group");
}

TEST(ParseExprTest, ConstArgumentsThroughTypes) {
  check_shapes(full_type, {
      {"[u8; N * 2]", "(ArrayType [ (TypePath u8) ; (BinaryExpr N * 2) ])"},
      {"A<{ N + 1 }>",
       "(TypePath (Path (PathSegment A (GenericArgs < (ConstArg (BlockExpr (Block { (BinaryExpr N "
       "+ 1) }))) >))))"},
      {"A<-1, 'x'>",
       "(TypePath (Path (PathSegment A (GenericArgs < (ConstArg (UnaryExpr - 1)) , (ConstArg 'x') "
       ">))))"},
  });
}

// Builds `open * n` + `middle` + `close * n`.
TEST(ParseExprTest, DepthIsBounded) {
  constexpr std::size_t kDeep = 100000;
  const std::string cases[] = {
      nested("(", "1", ")", kDeep),   nested("[", "1", "]", kDeep),
      nested("{", "1", "}", kDeep),   nested("-", "1", "", kDeep),
      nested("!", "1", "", kDeep),    nested("&", "1", "", kDeep),
      nested("&&", "1", "", kDeep),   nested("|x| ", "1", "", kDeep),
      nested("a = ", "1", "", kDeep), nested("f(", "1", ")", kDeep),
      nested("", "x", ".f()", kDeep), nested("", "1", " + 1", kDeep),
      nested("if a {} else ", "{}", "", kDeep),
      nested("{ let x = ", "1", "; }", kDeep),
  };
  for (const std::string& text : cases) {
    std::string got = expr(text);
    EXPECT_TRUE(got.find("nesting too deep") != std::string::npos ||
                got.find("expression too long") != std::string::npos)
        << text.substr(0, 40) << ": " << got.substr(0, 200);
  }
  // Within the bound, nesting and long chains parse (the compiler accepts
  // thousands of chained operators in generated code).
  EXPECT_EQ(expr(nested("(", "1", ")", 50)).substr(0, 12), "(ParenExpr (");
  EXPECT_EQ(expr(nested("", "x", ".f()", 3000)).substr(0, 15), "(MethodCallExpr");
  EXPECT_EQ(expr(nested("", "1", " + 1", 3000)).substr(0, 11), "(BinaryExpr");
}

}  // namespace
}  // namespace velm::syntax
