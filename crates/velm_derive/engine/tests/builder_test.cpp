// The token builder, the structure helper and error rendering.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "derive_support.h"
#include "syntax/error.h"
#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/quote.h"
#include "syntax/structure.h"

namespace velm {
namespace {

using namespace syntax;
using testing::render;

TokenStream lexed(Arena& arena, std::string_view text) {
  LexResult r = lex(arena, text);
  EXPECT_FALSE(r.error) << text;
  return r.tokens;
}

TEST(Quote, TemplateTokensAreCallSiteAndFragmentsKeepTheirSpans) {
  Arena arena;
  TokenStream ty = lexed(arena, "Vec<u8>");
  TokenStream out = quote(arena, "impl X for $ty { fn f() -> $ty {} }", {{"ty", ty}});
  EXPECT_EQ(render(out), "impl X for @Vec @< @u8 @> { fn f ( ) -> @Vec @< @u8 @> { } }");
  // Groups are linked again after expansion.
  ASSERT_EQ(out[7].kind, TokenKind::Open);
  EXPECT_EQ(out[7].extra, out.size() - 1);
}

TEST(Quote, ListsJoinWithCommas) {
  Arena arena;
  Vec<TokenStream> items = {lexed(arena, "A"), lexed(arena, "B")};
  EXPECT_EQ(render(quote(arena, "<$x>", {{"x", {items, Join::CommaBetween}}})), "< @A , @B >");
  EXPECT_EQ(render(quote(arena, "where $x Self: Sized", {{"x", {items, Join::CommaAfter}}})),
            "where @A , @B , Self : Sized");
  EXPECT_EQ(render(quote(arena, "S<$x>", {{"x", {Vec<TokenStream>{}, Join::CommaBetween}}})), "S <>");
  EXPECT_EQ(render(quote(arena, "impl<'v, $x> T", {{"x", {Vec<TokenStream>{}, Join::CommaBetween}}})),
            "impl < 'v , > T");
}

TEST(Quote, SpacingBeforeAPlaceholderFollowsWhatIsExpanded) {
  Arena arena;
  TokenStream lt = lexed(arena, "'a");
  TokenStream path = lexed(arena, "::x");
  // `&` before a lifetime is alone; `<` before `::` is joint, as lexing the
  // expanded text would make them.
  EXPECT_EQ(render(quote(arena, "&$lt", {{"lt", lt}})), "& @'@a");
  EXPECT_EQ(render(quote(arena, "<$p", {{"p", path}})), "<@:@: @x");
  EXPECT_EQ(render(quote(arena, "a::<'static>", {})), "a ::< 'static >");
  EXPECT_EQ(render(quote(arena, "x =>", {})), "x =>");
}

TEST(Quote, ExpansionAppendsAndLinksOnlyWhatItAdds) {
  Arena arena;
  TokenStream out = lexed(arena, "a ( b )");
  quote_into(out, arena, "{ $x } [ ]", {{"x", lexed(arena, "(c)")}});
  EXPECT_EQ(render(out), "@a @( @b @) { @( @c @) } [ ]");
  EXPECT_EQ(out[1].extra, 3u);
  EXPECT_EQ(out[4].extra, 8u);
  EXPECT_EQ(out[5].extra, 7u);
  EXPECT_EQ(out[9].extra, 10u);
}

// Templates are lexed once per process, at first use, possibly by several
// threads at once (an editor's macro server): every thread gets the same
// tokens, every time.
TEST(Quote, TemplatesExpandTheSameOnEveryThread) {
  auto expand = [](int n) {
    Arena arena;
    TokenStream ty = lexed(arena, "Vec<'a, u8>");
    TokenStream out;
    for (int i = 0; i < n; ++i) {
      quote_into(out, arena, "impl<$ty> Tr for $ty { fn f(&self) -> &$ty {} }", {{"ty", ty}});
      quote_into(out, arena, "where $ty: 'static,", {{"ty", ty}});
    }
    return render(out);
  };
  const std::string once = expand(1);
  std::vector<std::string> results(8);
  std::vector<std::thread> threads;
  for (std::string& r : results) threads.emplace_back([&r, &expand] { r = expand(50); });
  for (std::thread& t : threads) t.join();
  std::string expected;
  for (int i = 0; i < 50; ++i) expected += (i ? " " : "") + once;
  for (const std::string& r : results) EXPECT_EQ(r, expected);
}

TEST(Quote, UnboundPlaceholderIsAProgrammingError) {
  Arena arena;
  EXPECT_THROW(quote(arena, "$nope", {}), InternalError);
}

std::vector<std::string> patterns(std::string_view item, BindStyle style) {
  Arena arena;
  ParseResult r = parse_derive_input(arena, lexed(arena, item));
  EXPECT_TRUE(r) << item;
  StructureResult s = Structure::try_new(arena, r.node);
  std::vector<std::string> out;
  if (s.error) {
    out.push_back(std::string(s.error->debug()));
    return out;
  }
  Structure& st = *s.structure;
  st.bind_with(style);
  for (const VariantInfo& v : st.variants()) {
    TokenStream p;
    st.pattern(v, p);
    out.push_back(render(p));
  }
  return out;
}

TEST(Structure, PatternsBindEveryFieldInOrder) {
  using V = std::vector<std::string>;
  EXPECT_EQ(patterns("struct S { a: u8, r#type: u8 }", BindStyle::Move),
            V{"@S { @a : ~__binding_0 , @r#type : ~__binding_1 , }"});
  EXPECT_EQ(patterns("struct S(u8, pub u16);", BindStyle::Move), V{"@S ( ~__binding_0 , ~__binding_1 , )"});
  EXPECT_EQ(patterns("struct S;", BindStyle::Move), V{"@S"});
  EXPECT_EQ(patterns("struct S {}", BindStyle::Move), V{"@S { }"});
  EXPECT_EQ(patterns("struct S();", BindStyle::Move), V{"@S ( )"});
  EXPECT_EQ(patterns("enum E { A(u8, u8), B, C { x: u8 } }", BindStyle::Move),
            (V{"@E :: @A ( ~__binding_0 , ~__binding_1 , )", "@E :: @B", "@E :: @C { @x : ~__binding_0 , }"}));
  EXPECT_EQ(patterns("enum E {}", BindStyle::Move), V{});
  // The binding mode is where the binding is.
  EXPECT_EQ(patterns("struct S(u8);", BindStyle::Ref), V{"@S ( ~ref ~__binding_0 , )"});
  EXPECT_EQ(patterns("struct S(u8);", BindStyle::RefMut), V{"@S ( ~ref ~mut ~__binding_0 , )"});
  EXPECT_EQ(patterns("union U { a: u8 }", BindStyle::Move), V{"Error(\"unexpected unsupported untagged union\")"});
}

TEST(Structure, BindingsAreLocatedAtTheirFields) {
  Arena arena;
  LexResult lx = lex(arena, "struct S(#[a] pub u8, u16);");
  ParseResult r = parse_derive_input(arena, lx.tokens);
  ASSERT_TRUE(r);
  Structure s = *Structure::try_new(arena, r.node).structure;
  const auto& b = s.variants()[0].bindings;
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(lx.position(b[0].ident.span).col, 15u);  // `pub`, after the attribute
  EXPECT_EQ(lx.position(b[1].ident.span).col, 23u);  // `u16`
}

TEST(Error, RendersOneCompileErrorPerMessage) {
  Arena arena;
  Error e(Span::input(1), Span::input(2), "first");
  e.combine(Error(Span::call_site(), "say \"hi\""));
  TokenStream out = e.to_compile_error(arena);
  EXPECT_EQ(render(out),
            "@:@: @core @:@: @compile_error @! @{ @\"first\" @} "
            ":: core :: compile_error ! { \"say \\\"hi\\\"\" }");
  EXPECT_EQ(out[7].span, Span::input(2));   // the brace group: end span
  EXPECT_EQ(out[8].span, Span::input(2));   // the literal: end span
  EXPECT_EQ(out[6].span, Span::input(1));   // the `!`: start span
  EXPECT_EQ(e.debug(), "Error([\"first\", \"say \\\"hi\\\"\"])");
}

}  // namespace
}  // namespace velm
