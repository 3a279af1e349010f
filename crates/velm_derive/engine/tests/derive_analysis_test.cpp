// The analysis values of the derive, the type visitor and the lifetime
// substitution.
#include <gtest/gtest.h>

#include <iterator>

#include "derive/lib.h"
#include "derive/lifetimes.h"
#include "derive/panic.h"
#include "derive/visitor.h"
#include "derive_support.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "syntax/views.h"

namespace velm {
namespace {

using namespace syntax;
using testing::render;


// Parses `item` as a derive input; fails the test when it does not parse.
const Node* parse_item(Arena& arena, std::string_view item) {
  LexResult lexed = lex(arena, item);
  EXPECT_FALSE(lexed.error) << item;
  ParseResult r = parse_derive_input(arena, lexed.tokens);
  EXPECT_TRUE(r) << item << ": " << (r.error ? r.error->messages()[0].text.view() : "");
  return r.node;
}

std::string printed(const Node* n) { return render(print(n)); }

std::vector<std::string> printed(const Vec<const Node*>& nodes) {
  std::vector<std::string> out;
  for (const Node* n : nodes) out.push_back(printed(n));
  return out;
}

TEST(DeriveAnalysis, GenericParamsDropDefaultsAndOnlyTypesGetStaticBounds) {
  Arena arena;
  derive::Analysis a = derive::analyse(arena, parse_item(arena, "struct S<T: Clone = u8, const N: usize = 4, U: = u8> { x: [T; N] }"));
  EXPECT_EQ(printed(a.impl_generic_params), (std::vector<std::string>{"@T @: @Clone", "@const @N @: @usize", "@U"}));
  std::vector<std::string_view> args;
  for (const Token& t : a.generic_args) args.push_back(t.text);
  EXPECT_EQ(args, (std::vector<std::string_view>{"T", "N", "U"}));
  ASSERT_EQ(a.type_param_names.size(), 2u);
  EXPECT_EQ(a.type_param_names[0].text, "T");
  EXPECT_EQ(printed(a.static_bounds), (std::vector<std::string>{"@T : 'static", "@U : 'static"}));
  EXPECT_TRUE(a.type_param_set.contains("T"));
  EXPECT_FALSE(a.type_param_set.contains("N"));
  EXPECT_EQ(a.input_lifetime_name.text, "_does_not_matter");
  EXPECT_TRUE(a.input_lifetime_name.span.is_call_site());
}

TEST(DeriveAnalysis, KeptWherePredicatesLeaveOutLifetimePredicates) {
  Arena arena;
  derive::Analysis a = derive::analyse(
      arena, parse_item(arena, "struct S<'a, 'b, T, F> where T: Copy, 'a: 'b, for<'x> F: Fn(&'x T) { x: &'a T }"));
  EXPECT_EQ(printed(a.kept_where_predicates),
            (std::vector<std::string>{"@T @: @Copy", "@for @< @'@x @> @F @: @Fn @( @& @'@x @T @)"}));
  EXPECT_EQ(a.input_lifetime_name.text, "a");
}

TEST(DeriveAnalysis, RawIdentifiers) {
  Arena arena;
  derive::Analysis a = derive::analyse(arena, parse_item(arena, "struct S<'r#a, r#T> { x: &'r#a r#T }"));
  EXPECT_EQ(printed(a.static_bounds), (std::vector<std::string>{"@r#T : 'static"}));
  EXPECT_TRUE(a.type_param_names[0].raw);
  EXPECT_TRUE(a.type_param_set.contains("T"));
  EXPECT_EQ(a.input_lifetime_name.text, "a");
  EXPECT_FALSE(a.input_lifetime_name.raw);
  EXPECT_TRUE(a.input_lifetime_name.span.is_input());
  EXPECT_EQ(a.field_usages.size(), 1u);
  EXPECT_TRUE(a.field_usages[0].uses_lifetime && a.field_usages[0].uses_type_param);
}

TEST(DeriveAnalysis, BoundLifetimeDepthAndFreshLifetimes) {
  struct Case {
    std::string_view item;
    std::size_t depth;
    std::string impl_lt, callback_lt;
  };
  const Case cases[] = {
      {"struct S { x: u8 }", 0, "'velm", "'_velm"},
      {"struct S { x: for<'velm> fn(&'velm u8) }", 1, "'_velm", "'__velm"},
      {"struct S<T> where for<'__velm> T: Fn(&'__velm u8) { x: T }", 3, "'___velm", "'____velm"},
      {"struct S<F: for<'_velm> Fn(&'_velm u8)>(F);", 2, "'__velm", "'___velm"},
      {"struct S { x: for<'a_velm, 'velmx, 'velm_> fn(&'a_velm u8) }", 0, "'velm", "'_velm"},
      {"struct S<'velm> { x: &'velm u8 }", 0, "'velm", "'_velm"},
      {"struct S<T> where { x: T }", 0, "'velm", "'_velm"},
      {"enum E { A([u8; { fn f<'velm>() where for<'r#velm> u8: Copy {} 1 }]) }", 1, "'_velm", "'__velm"},
  };
  for (const Case& c : cases) {
    Arena arena;
    derive::Analysis a = derive::analyse(arena, parse_item(arena, c.item));
    EXPECT_EQ(a.bound_lifetime_depth, c.depth) << c.item;
    EXPECT_EQ(printed(a.impl_lt), c.impl_lt) << c.item;
    EXPECT_EQ(printed(a.callback_lt), c.callback_lt) << c.item;
  }
}

TEST(DeriveAnalysis, FieldUsagesFollowVariantsAndBindings) {
  Arena arena;
  derive::Analysis a =
      derive::analyse(arena, parse_item(arena, "enum E<'a, T> { A(&'a u8, u8), B, C { x: T } }"));
  ASSERT_EQ(a.field_usages.size(), 3u);
  EXPECT_TRUE(a.field_usages[0].uses_lifetime);
  EXPECT_FALSE(a.field_usages[0].uses_type_param);
  EXPECT_FALSE(a.field_usages[1].uses_lifetime || a.field_usages[1].uses_type_param);
  EXPECT_FALSE(a.field_usages[2].uses_lifetime);
  EXPECT_TRUE(a.field_usages[2].uses_type_param);
  for (std::string_view item : {"struct U;", "struct U {}", "struct U();", "enum E {}"}) {
    Arena arena2;
    EXPECT_TRUE(derive::analyse(arena2, parse_item(arena2, item)).field_usages.empty()) << item;
  }
}

TEST(DeriveAnalysis, FieldsNamingTheItem) {
  // `Self` or the item's name anywhere in a path, also in a qualified self,
  // a generic argument or a function pointer; never inside a macro. `Self`
  // is the item at its lifetime, so it counts as a use of the lifetime.
  Arena arena;
  derive::Analysis a = derive::analyse(arena, parse_item(arena, R"(struct r#Node<'a> {
      a: Option<Box<Self>>, b: <Self as Tr>::S, c: Vec<Node<'a>>, d: fn(&crate::Node<'static>),
      e: &'a str, f: m!(Self), g: NodeList<'a>, h: u8 })"));
  struct Expected {
    bool names_item, uses_lifetime;
  };
  const Expected expected[] = {{true, true},  {true, true},   {true, true},   {true, false},
                               {false, true}, {false, false}, {false, true}, {false, false}};
  ASSERT_EQ(a.field_usages.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(a.field_usages[i].names_item, expected[i].names_item) << i;
    EXPECT_EQ(a.field_usages[i].uses_lifetime, expected[i].uses_lifetime) << i;
  }
}

TEST(DeriveAnalysis, ProjectionsOnTypeParametersInFields) {
  // Each field's flags as the manual form reads them: a field using a type
  // parameter adds a predicate, as `Velmable` when it also uses the lifetime.
  Arena arena;
  derive::Analysis a = derive::analyse(arena, parse_item(arena, R"(enum E<'a, T: Fam> {
      A { a: T::Assoc, b: T::M<'a>, c: &'a T::Assoc, d: Option<T::M<'static>> },
      B(Vec<(T::M<'a>, u8)>, <T as Fam>::Assoc, Self, T::M<'a>) })"));
  struct Expected {
    bool uses_lifetime, uses_type_param, names_item;
  };
  const Expected expected[] = {{false, false, false}, {true, true, false}, {true, true, false}, {false, false, false},
                               {true, true, false},   {false, true, false}, {true, false, true},  {true, true, false}};
  ASSERT_EQ(a.field_usages.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(a.field_usages[i].uses_lifetime, expected[i].uses_lifetime) << i;
    EXPECT_EQ(a.field_usages[i].uses_type_param, expected[i].uses_type_param) << i;
    EXPECT_EQ(a.field_usages[i].names_item, expected[i].names_item) << i;
  }
}

TEST(DeriveAnalysis, UnionPanicsBeforeAnyLifetimeTest) {
  for (std::string_view item : {"union U { a: u8 }", "union U<'a, 'b> { a: &'a u8, b: &'b u8 }"})
    EXPECT_EQ(testing::expand(item),
              "panic: failed to create the structure view of the item: "
              "Error(\"unexpected unsupported untagged union\")")
        << item;
}

// ---- the type visitor ----

// The visitor's answers for `type` read with the derive-only grammar, which
// must be those of the full grammar too.
derive::CheckResult check(std::string_view type, std::string_view lifetime = "a") {
  Arena arena;
  LexResult lexed = lex(arena, type);
  derive::IdentSet params;
  params.insert("T");
  params.insert("U");
  const Token name = Token::ident(lifetime, Span::call_site());
  derive::CheckResult results[2];
  const Grammar grammars[2] = {Grammar::DeriveOnly, Grammar::Full};
  for (int i = 0; i < 2; ++i) {
    ParseResult r = parse_type(arena, lexed.tokens, Edition::Host, grammars[i]);
    EXPECT_TRUE(r) << type << ": " << (r.error ? r.error->messages()[0].text.view() : "");
    if (!r) return {};
    results[i] = derive::check_type_for_parameters(name, params, r.node);
  }
  EXPECT_EQ(results[0].uses_lifetime, results[1].uses_lifetime) << type;
  EXPECT_EQ(results[0].uses_type_param, results[1].uses_type_param) << type;
  EXPECT_EQ(results[0].bound_lifetime_depth, results[1].bound_lifetime_depth) << type;
  return results[0];
}

TEST(DeriveVisitor, FindsLifetimeAndTypeParameterUses) {
  struct Case {
    std::string_view type;
    bool lifetime, type_param;
  };
  const Case cases[] = {
      {"&'a str", true, false},
      {"S<'a, [T]>", true, true},
      {"&'static str", false, false},
      {"&'r#a str", true, false},
      // A shorthand projection counts as a use of its parameter only in a
      // type that uses the lifetime; a leading `::`, a first segment that is
      // no type parameter, or a path in an expression never does.
      {"T::Assoc", false, false},
      {"T::Assoc<u8>", false, false},
      {"T::M<'static>", false, false},
      {"T::M<'a>", true, true},
      {"&'a T::Assoc", true, true},
      {"Option<r#T::M<'a>>", true, true},
      {"(&'a str, U::Assoc)", true, true},
      {"<T::M<'a> as Tr>::N", true, true},
      {"::T::M<'a>", true, false},
      {"X::M<'a>", true, false},
      {"&'a [u8; T::N]", true, false},
      {"<T as Trait>::Assoc", false, true},
      {"<T>::Assoc", false, true},
      {"S<T>", false, true},
      {"S<fn() -> U>", false, true},
      {"S<dyn Fn(T)>", false, true},
      {"r#T", false, true},
      {"T<u8>", false, false},
      {"::T", false, false},
      {"m!('a, T)", false, false},
      {"[u8; N]", false, false},
      {"[u8; f::<T>()]", false, true},
      {"[u8; T::N]", false, false},
      {"[u8; <T as Tr>::N]", false, true},
      {"[u8; { let x: T = 0; 1 }]", false, true},
      {"[u8; { 'a: loop { break 'a 1; } }]", true, false},
      {"[u8; { struct X<'a>(&'a ()); 1 }]", true, false},
      {"[u8; (|x: &'a T| 1)(&0)]", true, true},
      {"[u8; { if a {} <T as Tr>::f(); 1 }]", false, true},
      {"[u8; { loop {} |x: T| 1; 1 }]", false, true},
      {"[u8; { fn f() {} <T>::g() }]", false, true},
      {"S<Item = T>", false, true},
      {"S<Item: Tr<T>>", false, true},
      {"dyn for<'a> Fn(&'a u8) + 'static", true, false},
      {"impl Iterator<Item = &'a U> + use<'a, T>", true, true},
      {"(T,)", false, true},
      {"*const [&'a T; 2]", true, true},
  };
  for (const Case& c : cases) {
    derive::CheckResult r = check(c.type);
    EXPECT_EQ(r.uses_lifetime, c.lifetime) << c.type;
    EXPECT_EQ(r.uses_type_param, c.type_param) << c.type;
  }
}

TEST(DeriveVisitor, CountsUnderscoresOfHigherRankedVelmLifetimes) {
  struct Case {
    std::string_view type;
    std::size_t depth;
  };
  const Case cases[] = {
      {"for<'velm> fn(&'velm u8)", 1},    {"for<'_velm> fn(&'_velm u8)", 2},
      {"for<'___velm> fn(&'___velm u8)", 4}, {"for<'r#velm> fn(&'r#velm u8)", 1},
      {"for<'x_velm> fn(&'x_velm u8)", 0}, {"for<'velmx> fn(&'velmx u8)", 0},
      {"&'velm u8", 0},                     {"Box<dyn for<'velm> Fn(&'velm u8)>", 1},
      {"[u8; { let f = for<'__velm> |x: &'__velm u8| 1; 1 }]", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.type).bound_lifetime_depth, c.depth) << c.type;
}

TEST(DeriveVisitor, PlaceholderLifetimeNameCanStillMatch) {
  EXPECT_TRUE(check("for<'_does_not_matter> fn(&'_does_not_matter u8)", "_does_not_matter").uses_lifetime);
}

TEST(DeriveVisitor, ParameterAndWhereClauseCounts) {
  Arena arena;
  const Node* item = parse_item(arena, "struct S<'a: 'b, F: for<'__velm> Fn(&'__velm u8), const N: usize = { 1 }> where for<'velm> F: Fn(&'velm u8) { f: F }");
  DeriveInputView v{item};
  Vec<const Node*> params = v.generic_params();
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(derive::check_parameter_for_bound_lts(params[0]), 0u);
  EXPECT_EQ(derive::check_parameter_for_bound_lts(params[1]), 3u);
  EXPECT_EQ(derive::check_parameter_for_bound_lts(params[2]), 0u);
  EXPECT_EQ(derive::check_where_clause_for_bound_lts(v.where_clause()), 1u);
}

// ---- lifetimes ----

TEST(DeriveLifetimes, ReplaceRewritesExactlyTheNamedLifetime) {
  Arena arena;
  LexResult lexed = lex(arena, "S<'a, &'r#a T, 'b, m!('a)>");
  ParseResult r = parse_type(arena, lexed.tokens, Edition::Host, Grammar::DeriveOnly);
  ASSERT_TRUE(r);
  const Token name = Token::ident("a", Span::call_site());
  const Node* replaced = derive::replace_lifetime(arena, name, r.node, derive::static_lt(arena));
  EXPECT_EQ(printed(replaced), "@S @< 'static @, @& 'static @T @, @'@b @, @m @! @( @'@a @) @>");
  EXPECT_EQ(printed(r.node), "@S @< @'@a @, @& @'@r#a @T @, @'@b @, @m @! @( @'@a @) @>");
  const Node* untouched =
      derive::replace_lifetime(arena, Token::ident("z", Span::call_site()), r.node, derive::static_lt(arena));
  EXPECT_EQ(printed(untouched), printed(r.node));
}

// What the bound error of `item` points at: per message the tokens from its
// start to its end, `P: ` in front when the message is the one about a
// bound on a projection. `«` and `»` stand for a macro's invisible group.
std::vector<std::string> binding_errors(std::string_view item) {
  Arena arena;
  TokenStream tokens = testing::with_invisible_groups(arena, item);
  ParseResult r = parse_derive_input(arena, tokens);
  EXPECT_TRUE(r) << item;
  if (!r) return {};
  derive::Analysis a = derive::analyse(arena, r.node);
  std::vector<std::string> out;
  if (!a.bound_error) return out;
  for (const ErrorMessage& m : a.bound_error->messages()) {
    TokenStream spanned;
    for (const Token& t : tokens) {
      if (t.span == m.start || !spanned.empty()) spanned.push_back(t);
      if (!spanned.empty() && t.span == m.end) break;
    }
    std::string text = render(spanned);
    std::erase(text, '@');
    out.push_back((m.text.view().find("rustc cannot express") != std::string_view::npos ? "P: " : "") + text);
  }
  return out;
}

TEST(DeriveLifetimes, BindingsNamingTheLifetimeAreErrorsAtEveryDepth) {
  struct Case {
    std::string_view item;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      // Inside the bound of an associated type, at any depth, of a parameter
      // and of a where predicate; `-> ..` of `Fn` sugar too.
      {"struct S<'a, T: Holds<Assoc: Iterator<Item = &'a str>>> { x: &'a T }", {"Item = & 'a str"}},
      {"struct S<'a, T: A<B: C<D: E<Item = &'a str> + Copy>>>(&'a T);", {"Item = & 'a str"}},
      {"struct S<'a, T: Fam<M::<u8>: Iterator<Item = &'a str>, M::<'a>: Iterator<Item = &'a u8>>>(&'a T);",
       {"Item = & 'a str", "P: Item = & 'a u8"}},
      {"struct S<'a, T>(&'a T) where T: Holds<Assoc: (Fn() -> &'a str)>, for<'b> &'b T: A<B: C<N = &'a u8>>;",
       {"-> & 'a str", "N = & 'a u8"}},
      {"struct S<'a, T: «Holds<Assoc: Iterator<Item = &'a str>>» + «Iterator<Item = &'a u8>»>(&'a T);",
       {"Item = & 'a str", "Item = & 'a u8"}},
      // A projection that names the lifetime (through the trait's inputs,
      // its own arguments or the bounded type) is no input either.
      {"struct S<'a, T: HoldsAt<'a, Assoc: Iterator<Item = &'a str>>, U: Fam<M<'a>: Iterator<Item = &'a str>>>"
       " where &'a T: Holds<Assoc: Iterator<Item = &'a u8>> { t: &'a T, u: U }",
       {"P: Item = & 'a str", "P: Item = & 'a str", "P: Item = & 'a u8"}},
      // Beside a bound on an associated type, or a generic associated type's
      // binding, which are no inputs of the other bindings.
      {"struct S<'a, T: Tr<Assoc: Pick<'a>, Item = &'a str>, U: Tr<M<'a> = &'a str, Item = &'a u8>>(&'a T, U);",
       {"Item = & 'a str", "Item = & 'a u8"}},
      // The nested trait's inputs name it, or the nested binding does not:
      // the bound holds at every lifetime.
      {"struct S<'a, T: Holds<Assoc: Pick<'a, Item = &'a str>>>(&'a T);", {}},
      {"struct S<'a, T: Holds<Assoc: Fam<M<'a> = &'a str>>>(&'a T);", {}},
      {"struct S<'a, T: Holds<Assoc: Iterator<Item = u8> + Pick<'a>>>(&'a T);", {}},
      {"struct S<'a, T: Holds<Assoc: for<'b> Fn(&'b str) -> &'b str> + Pick<'a>>(&'a T);", {}},
      {"struct S<'a, T>(&'a T) where T: A<B: C<'a, D: E<Item = &'a u8>>>;", {"P: Item = & 'a u8"}},
      {"struct S<'a, T>(&'a T) where T: A<B: C<'a, D: E<'a, Item = &'a u8>>>;", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(binding_errors(c.item), c.errors) << c.item;
}

TEST(DeriveLifetimes, CustomLifetimes) {
  Arena arena;
  EXPECT_EQ(printed(derive::custom_lt(arena, "'__velm")), "'__velm");
  EXPECT_TRUE(derive::custom_lt(arena, "'velm")->data[1].token.span.is_call_site());
  EXPECT_THROW(derive::custom_lt(arena, "velm"), derive::DerivePanic);
  EXPECT_THROW(derive::custom_lt(arena, "'a b"), derive::DerivePanic);
  EXPECT_THROW(derive::custom_lt(arena, "'1a"), derive::DerivePanic);
  EXPECT_THROW(derive::custom_lt(arena, "'"), derive::DerivePanic);
  EXPECT_EQ(derive::ignored_lifetime_ident().text, "_does_not_matter");
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

TEST(DeriveDispatch, MultipleLifetimeErrorSpansTheGenerics) {
  syntax::Arena arena;
  syntax::LexResult lexed = syntax::lex(arena, "struct S<'a, 'b> where 'a: 'b { x: &'a &'b u8 }");
  derive::DeriveOutput out = derive::velmable_derive(arena, lexed.tokens);
  ASSERT_EQ(out.tokens.size(), 10u);
  EXPECT_EQ(lexed.position(out.tokens[0].span).col, 9u);   // `::` at the `<`
  EXPECT_EQ(lexed.position(out.tokens[6].span).col, 9u);   // `!`
  EXPECT_EQ(lexed.position(out.tokens[7].span).col, 16u);  // the brace group at the `>`
  EXPECT_EQ(lexed.position(out.tokens[8].span).col, 16u);  // the message
}

}  // namespace
}  // namespace velm
