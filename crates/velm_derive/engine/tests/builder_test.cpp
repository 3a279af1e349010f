// The token builder, the structure helper and error rendering.
#include <gtest/gtest.h>

#include <vector>

#include "derive/templates.h"
#include "derive_support.h"
#include "syntax/error.h"
#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/quote.h"
#include "syntax/template_text.h"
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
  TokenStream out = quote_text(arena, "impl X for $ty { fn f() -> $ty {} }", {{"ty", ty}});
  EXPECT_EQ(render(out), "impl X for @Vec @< @u8 @> { fn f ( ) -> @Vec @< @u8 @> { } }");
  // Groups are linked again after expansion.
  ASSERT_EQ(out[7].kind, TokenKind::Open);
  EXPECT_EQ(out[7].extra, out.size() - 1);
}

TEST(Quote, ListsJoinWithCommas) {
  Arena arena;
  Vec<TokenStream> items = {lexed(arena, "A"), lexed(arena, "B")};
  EXPECT_EQ(render(quote_text(arena, "<$x>", {{"x", {items, Join::CommaBetween}}})), "< @A , @B >");
  EXPECT_EQ(render(quote_text(arena, "where $x Self: Sized", {{"x", {items, Join::CommaAfter}}})),
            "where @A , @B , Self : Sized");
  EXPECT_EQ(render(quote_text(arena, "S<$x>", {{"x", {Vec<TokenStream>{}, Join::CommaBetween}}})), "S <>");
  EXPECT_EQ(render(quote_text(arena, "impl<'v, $x> T", {{"x", {Vec<TokenStream>{}, Join::CommaBetween}}})),
            "impl < 'v , > T");
}

TEST(Quote, SpacingBeforeAPlaceholderFollowsWhatIsExpanded) {
  Arena arena;
  TokenStream lt = lexed(arena, "'a");
  TokenStream path = lexed(arena, "::x");
  // `&` before a lifetime is alone; `<` before `::` is joint, as lexing the
  // expanded text would make them.
  EXPECT_EQ(render(quote_text(arena, "&$lt", {{"lt", lt}})), "& @'@a");
  EXPECT_EQ(render(quote_text(arena, "<$p", {{"p", path}})), "<@:@: @x");
  EXPECT_EQ(render(quote_text(arena, "a::<'static>", {})), "a ::< 'static >");
  EXPECT_EQ(render(quote_text(arena, "x =>", {})), "x =>");
}

TEST(Quote, ExpansionAppendsAndLinksOnlyWhatItAdds) {
  Arena arena;
  TokenStream out = lexed(arena, "a ( b )");
  quote_text_into(out, arena, "{ $x } [ ]", {{"x", lexed(arena, "(c)")}});
  EXPECT_EQ(render(out), "@a @( @b @) { @( @c @) } [ ]");
  EXPECT_EQ(out[1].extra, 3u);
  EXPECT_EQ(out[4].extra, 8u);
  EXPECT_EQ(out[5].extra, 7u);
  EXPECT_EQ(out[9].extra, 10u);
}

// The derive expands its templates from the data velm-templates wrote: each
// must be, field by field, what lexing its text in templates.def gives.
TEST(Quote, TemplateDataIsTheLexedText) {
  struct Entry {
    const char* name;
    const Template& data;
    std::string_view text;
  };
  const Entry entries[] = {
#define VELM_TEMPLATE(name, text) {#name, derive::templates::name, text},
#include "derive/templates.def"
#undef VELM_TEMPLATE
  };
  auto same_token = [](const Token& a, const Token& b) {
    return a.kind == b.kind && a.delim == b.delim && a.spacing == b.spacing && a.raw == b.raw && a.ch == b.ch &&
           a.span == b.span && a.text == b.text &&
           (a.kind == TokenKind::Open || a.kind == TokenKind::Close || a.extra == b.extra);
  };
  for (const Entry& e : entries) {
    Arena arena;
    CompiledTemplate lexed;
    compile_template(lexed, arena, e.text);
    const Template want = lexed.view();
    ASSERT_EQ(e.data.token_count, want.token_count) << e.name;
    for (std::uint32_t i = 0; i < want.token_count; ++i)
      EXPECT_TRUE(same_token(e.data.tokens[i], want.tokens[i])) << e.name << " token " << i;
    ASSERT_EQ(e.data.hole_count, want.hole_count) << e.name;
    for (std::uint32_t i = 0; i < want.hole_count; ++i) {
      const TemplateHole &got = e.data.holes[i], &w = want.holes[i];
      EXPECT_EQ(got.at, w.at) << e.name;
      EXPECT_EQ(got.name, w.name) << e.name;
      EXPECT_EQ(got.joint_before, w.joint_before) << e.name << " $" << w.name;
      EXPECT_EQ(got.has_after, w.has_after) << e.name << " $" << w.name;
      if (w.has_after) {
        EXPECT_TRUE(got.after.kind == w.after.kind && got.after.ch == w.after.ch &&
                    got.after.spacing == w.after.spacing)
            << e.name << " $" << w.name;
      }
    }
  }
}

TEST(Quote, UnboundPlaceholderIsAProgrammingError) {
  Arena arena;
  EXPECT_THROW(quote_text(arena, "$nope", {}), InternalError);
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
