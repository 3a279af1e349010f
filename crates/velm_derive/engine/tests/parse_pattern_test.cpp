// The pattern grammar: one table per area, errors with their position, the
// depth bound. Trees are shown in the `shape` form, with single-token chains
// folded (`(IdentPat x)` reads `x`).
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace velm::syntax {
namespace {

using testing::check_shapes;
using testing::shape_into;

std::string pat(std::string_view text) { return testing::shape(parse_pattern, text); }

TEST(ParsePatternTest, FullDump) {
  EXPECT_EQ(testing::parse_dump(parse_pattern, "Some(ref mut x @ 1..=2)"),
            "(TupleStructPat (Path (PathSegment Some)) ( (IdentPat ref mut x @ (RangePat "
            "(LiteralPat 1) . . = (LiteralPat 2))) ))");
}

TEST(ParsePatternTest, BindingsWildcardsAndRest) {
  check_shapes(parse_pattern, {
      {"x", "x"},
      {"r#match", "r#match"},
      {"mut x", "(IdentPat mut x)"},
      {"ref x", "(IdentPat ref x)"},
      {"ref mut x", "(IdentPat ref mut x)"},
      {"x @ Some(_)", "(IdentPat x @ (TupleStructPat Some ( (WildcardPat _) )))"},
      {"_", "(WildcardPat _)"},
      {"[a, .., b]", "(SlicePat [ a , (RestPat ..) , b ])"},
      {"[first, rest @ ..]", "(SlicePat [ first , (IdentPat rest @ (RestPat ..)) ])"},
      {"(..)", "(TuplePat ( (RestPat ..) ))"},
      {"(a, ..)", "(TuplePat ( a , (RestPat ..) ))"},
      {"box x", "(BoxPat box x)"},
  });
}

TEST(ParsePatternTest, LiteralsAndRanges) {
  check_shapes(parse_pattern, {
      {"1", "1"},
      {"-1", "(LiteralPat - 1)"},
            {"true", "true"},
      {"\"s\"", "\"s\""},
      {"b'a'..=b'z'", "(RangePat b'a' ..= b'z')"},
      {"0..10", "(RangePat 0 .. 10)"},
      {"0..", "(RangePat 0 ..)"},
      {"..=9", "(RangePat ..= 9)"},
      {"..9", "(RangePat .. 9)"},
      {"1...2", "(RangePat 1 ... 2)"},
      {"-5..=-1", "(RangePat (LiteralPat - 5) ..= (LiteralPat - 1))"},
      {"A::MIN..=B", "(RangePat (PathPat (Path A :: MIN)) ..= B)"},
      {"x..=y", "(RangePat x ..= y)"},
      {"<T as Tr>::MIN..=0",
       "(RangePat (PathPat (QualifiedSelf < (TypePath T) as Tr >) (Path :: MIN)) ..= 0)"},
      {"const { N }..", "(RangePat (ConstBlockPat const (Block { N })) ..)"},
      {"1..=", "error: 1:5: unexpected end of input, expected range pattern bound"},
      {"-x", "error: 1:2: expected literal after `-`"},
  });
}

TEST(ParsePatternTest, ReferencesTuplesAndSlices) {
  check_shapes(parse_pattern, {
      {"&x", "(RefPat & x)"},
      {"&mut x", "(RefPat & mut x)"},
      {"&&x", "(RefPat & (RefPat & x))"},
      {"&(0..=9)", "(RefPat & (ParenPat ( (RangePat 0 ..= 9) )))"},
      {"()", "(TuplePat ( ))"},
      {"(a)", "(ParenPat ( a ))"},
      {"(a,)", "(TuplePat ( a , ))"},
      {"(A | B, c)", "(TuplePat ( (OrPat A | B) , c ))"},
      {"[]", "(SlicePat [ ])"},
      {"[a, b,]", "(SlicePat [ a , b , ])"},
      {"&0..=9", "error: 1:3: unexpected token"},
      {"(a b)", "error: 1:4: expected `,` or `)`"},
  });
}

TEST(ParsePatternTest, PathsStructsAndMacros) {
  check_shapes(parse_pattern, {
      {"None", "None"},
      {"Foo::Bar", "(PathPat (Path Foo :: Bar))"},
      {"::a::B", "(PathPat (Path :: a :: B))"},
      {"Self", "Self"},
      {"crate::X", "(PathPat (Path crate :: X))"},
      {"<T as Tr>::C", "(PathPat (QualifiedSelf < (TypePath T) as Tr >) (Path :: C))"},
      {"Some(x)", "(TupleStructPat Some ( x ))"},
      {"E::V(a, _, ..)", "(TupleStructPat (Path E :: V) ( a , (WildcardPat _) , (RestPat ..) ))"},
      {"Vec::<u8>::X(a)",
       "(TupleStructPat (Path (PathSegment Vec :: (GenericArgs < (TypePath u8) >)) :: X) ( a ))"},
      {"A::(u8)::B", "(PathPat (Path (PathSegment A :: (ParenArgs ( (TypePath u8) ))) :: B))"},
      {"S { a, b: p, ref c, mut d, ref mut e, .. }",
       "(StructPat S { (StructPatField a) , (StructPatField b : p) , (StructPatField ref c) , "
       "(StructPatField mut d) , (StructPatField ref mut e) , .. })"},
      {"S { 0: x, 1: (a, b) }",
       "(StructPat S { (StructPatField 0 : x) , (StructPatField 1 : (TuplePat ( a , b ))) })"},
      {"S { a: A | B }", "(StructPat S { (StructPatField a : (OrPat A | B)) })"},
      {"S { #[cfg(x)] a }",
       "(StructPat S { (StructPatField (Attribute # [ (Meta cfg (TokenTree ( x ))) ]) a) })"},
      {"S {}", "(StructPat S { })"},
      {"m!(a b)", "(MacroPat (MacroCall m ! (TokenTree ( a b ))))"},
      {"a::m![x]", "(MacroPat (MacroCall (Path a :: m) ! (TokenTree [ x ])))"},
      {"S { a b }", "error: 1:7: expected `,` or `}`"},
      {"S { .., a }", "error: 1:7: expected `,` or `}`"},
  });
}

TEST(ParsePatternTest, OrPatterns) {
  check_shapes(parse_pattern, {
      {"A | B | C", "(OrPat A | B | C)"},
      {"| A | B", "(OrPat | A | B)"},
      {"| A", "(OrPat | A)"},
      {"Some(A | B) | None", "(OrPat (TupleStructPat Some ( (OrPat A | B) )) | None)"},
      {"A |", "error: 1:4: unexpected end of input, expected pattern"},
      {"A || B", "error: 1:3: unexpected token"},
  });
}

TEST(ParsePatternTest, ErrorsAtTheOffendingToken) {
  check_shapes(parse_pattern, {
      {"", "error: 1:1: unexpected end of input, expected pattern"},
      {"+", "error: 1:1: expected pattern"},
      {"{ a }", "error: 1:1: expected pattern"},
      {"x y", "error: 1:3: unexpected token"},
      {"let", "error: 1:1: expected pattern"},
  });
}

TEST(ParsePatternTest, InvisibleGroups) {
  Arena arena;
  LexResult inner = lex(arena, "Some(x)");
  LexResult low = lex(arena, "1");
  TokenStream tokens;
  auto group = [&](const TokenStream& content, std::uint32_t span) {
    tokens.push_back(Token::open(Delimiter::None, Span::input(span)));
    tokens.append(content);
    tokens.push_back(Token::close(Delimiter::None, Span::input(span)));
  };
  // «Some(x)» | «1»..=«1»
  group(inner.tokens, 100);
  tokens.push_back(Token::punct('|', Spacing::Alone, Span::input(101)));
  group(low.tokens, 102);
  tokens.push_back(Token::punct('.', Spacing::Joint, Span::input(103)));
  tokens.push_back(Token::punct('.', Spacing::Joint, Span::input(104)));
  tokens.push_back(Token::punct('=', Spacing::Alone, Span::input(105)));
  group(low.tokens, 106);
  ASSERT_TRUE(link_groups(tokens));
  ParseResult r = parse_pattern(arena, tokens);
  ASSERT_TRUE(r) << r.error->messages()[0].text;
  EXPECT_TRUE(testing::same_tokens(print(r.node), tokens));
  std::string out;
  shape_into(r.node, out);
  EXPECT_EQ(out,
            "(OrPat (Invisible \xC2\xAB (TupleStructPat Some ( x )) \xC2\xBB) | (RangePat (Invisible "
            "\xC2\xAB 1 \xC2\xBB) ..= (Invisible \xC2\xAB 1 \xC2\xBB)))");
}

TEST(ParsePatternTest, DepthIsBounded) {
  struct Nest {
    std::string_view open, close;
  };
  for (Nest n : {Nest{"(", ")"}, Nest{"[", "]"}, Nest{"&", ""}, Nest{"&&", ""},
                 Nest{"Some(", ")"}, Nest{"x @ ", ""}, Nest{"S { a: ", " }"}, Nest{"A | (", ")"}}) {
    std::string got = pat(testing::nested(n.open, "x", n.close, 100000));
    EXPECT_NE(got.find("nesting too deep"), std::string::npos) << n.open << ": " << got.substr(0, 200);
  }
  EXPECT_EQ(pat("((((x))))"), "(ParenPat ( (ParenPat ( (ParenPat ( (ParenPat ( x )) )) )) ))");
}

}  // namespace
}  // namespace velm::syntax
