// Golden outputs of the derive, compared token by token: text, spacing
// (a joint punct is glued to what follows) and span provenance (`@` input
// span, `~` call site located at an input span, bare for the call site).
#include <gtest/gtest.h>

#include "derive_support.h"

namespace velm {
namespace {

using testing::expand;
using testing::squash;

// The four functions of the lifetime-free impl, with 'velm and '_velm.
constexpr std::string_view kLifetimeFreeBody = R"(
  type Output = Self ;
  # [ inline ] fn transform ( & self ) -> & Self :: Output { self }
  # [ inline ] fn transform_owned ( self ) -> Self :: Output { self }
  # [ inline ] unsafe fn make ( this : Self :: Output ) -> Self { this }
  # [ inline ] fn transform_mut < F > ( & 'velm mut self , f : F )
  where F : 'static + for < '_velm > FnOnce ( & '_velm mut Self :: Output ) { f ( self ) }
)";

std::string lifetime_free(std::string_view header) {
  return squash(std::string(header) + " {" + std::string(kLifetimeFreeBody) + "}");
}

TEST(DeriveLifetimeFree, WithoutGenerics) {
  const std::string expected =
      lifetime_free("unsafe impl < 'velm , > velm :: Velmable < 'velm > for @Unit <> where Self : Sized");
  // The fields, the shape and the helper attribute do not reach the impl.
  for (std::string_view item : {"struct Unit;", "struct Unit { a: u8, b: (u16, u32) }", "enum Unit { A, B(u8) }",
                                "#[velm(prove_covariance_manually)] pub(crate) struct Unit(u8);"})
    EXPECT_EQ(expand(item), expected) << item;
}

TEST(DeriveLifetimeFree, BoundsDefaultsAndWhereClause) {
  EXPECT_EQ(expand("struct Pair<T: Clone, U = u8> where U: Copy { a: T, b: U }"),
            lifetime_free("unsafe impl < 'velm , @T @: @Clone , @U > velm :: Velmable < 'velm > for @Pair < @T , @U >"
                          " where @T : 'static , @U : 'static , @U @: @Copy , Self : Sized"));
}

TEST(DeriveLifetimeFree, HigherRankedVelmGetsMoreUnderscores) {
  EXPECT_EQ(expand("struct S<T: for<'velm> Fn(&'velm u8)> { f: T }"),
            squash(R"(unsafe impl < '_velm , @T @: @for @< @'@velm @> @Fn @( @& @'@velm @u8 @) >
              velm :: Velmable < '_velm > for @S < @T > where @T : 'static , Self : Sized {
              type Output = Self ;
              # [ inline ] fn transform ( & self ) -> & Self :: Output { self }
              # [ inline ] fn transform_owned ( self ) -> Self :: Output { self }
              # [ inline ] unsafe fn make ( this : Self :: Output ) -> Self { this }
              # [ inline ] fn transform_mut < F > ( & '_velm mut self , f : F )
              where F : 'static + for < '__velm > FnOnce ( & '__velm mut Self :: Output ) { f ( self ) } })"));
}

TEST(DeriveLifetimeFree, CallbackParameterAvoidsAnInputParameterNamedF) {
  const std::string out = expand("struct S<F, _F, r#__F>(F, _F, __F);");
  EXPECT_NE(out.find("fn transform_mut < ___F > ( & 'velm mut self , f : ___F ) where ___F : 'static"),
            std::string::npos)
      << out;
  // Without an `F` among the input's parameters the name stays `F`.
  EXPECT_NE(expand("struct S<_F>(_F);").find("transform_mut < F >"), std::string::npos);
}

// The items of the compiler-checked impl for `Name<'velm, >` with one
// positional field, 'velm, '_velm: the field's probe, then the whole type's.
constexpr std::string_view kCheckedBody = R"(
  # [ inline ] fn transform ( & 'velm self ) -> & 'velm Self :: Output {
    let _ = | __velm_this : * mut Self , __velm_output : * mut Self :: Output | {
      fn __velm_derive_require_covariant < U > ( _ : * mut U , _ : * const U ) { }
      unsafe { ~__velm_derive_require_covariant ~( ~& ~raw ~mut ~( ~* ~__velm_output ~) ~. ~0 ~,
        ~& ~raw ~const ~( ~* ~__velm_this ~) ~. ~0 ~) ~; } } ;
    if false { let _ : * const & 'velm Self :: Output = & raw const self ; } self }
  # [ inline ] fn transform_owned ( self ) -> Self :: Output { self }
  # [ inline ] unsafe fn make ( from : Self :: Output ) -> Self {
    :: core :: mem :: transmute ::< Self :: Output , Self > ( from ) }
  # [ inline ] fn transform_mut < F > ( & 'velm mut self , f : F )
  where F : 'static + for < '_velm > FnOnce ( & '_velm mut Self :: Output ) {
    let y = unsafe { & mut * ( self as * mut Self as * mut Self :: Output ) } ; f ( y ) }
)";

TEST(DeriveChecked, OneLifetimeNoTypeParameters) {
  const std::string expected = squash(
      "unsafe impl < 'velm , > velm :: Velmable < 'velm > for @Name < 'static , > where {"
      " type Output = @Name < 'velm , >;" + std::string(kCheckedBody) + "}");
  // The lifetime's name, a raw lifetime and lifetime predicates change nothing;
  // so does any helper attribute that is not exactly the accepted one.
  for (std::string_view item : {
           "struct Name<'a>(&'a str);",
           "struct Name<'b>(&'b str) where 'b: 'static;",
           "struct Name<'r#a>(&'r#a str);",
           "#[velm] struct Name<'a>(&'a str);",
           "#[velm = \"prove_covariance_manually\"] struct Name<'a>(&'a str);",
           "#[velm(prove_covariance_manually, x)] struct Name<'a>(&'a str);",
           "#[velm(other)] struct Name<'a>(&'a str);",
           "#[velm(r#prove_covariance_manually)] struct Name<'a>(&'a str);",
           "#[velm::x(prove_covariance_manually)] struct Name<'a>(&'a str);",
           "#[velm(\"prove_covariance_manually\")] struct Name<'a>(&'a str);",
       })
    EXPECT_EQ(expand(item), expected) << item;
}

TEST(DeriveChecked, ItemsMadeByMacroRules) {
  // `$lt:lifetime`, `$t:ty` and `$v:vis` arrive as invisible groups.
  const std::string out = expand("«pub» struct Name<«'a»>(«&'a str»);");
  EXPECT_EQ(out.substr(0, out.find(" # [ inline ]")),
            squash("unsafe impl < 'velm , > velm :: Velmable < 'velm > for @Name < 'static , > where {"
                   " type Output = @Name < 'velm , >;"));
  // A manual check is located at the first token of the field's type, here
  // the invisible group.
  const std::string manual = expand("#[velm(prove_covariance_manually)] struct M<«'a»> { x: «&'a str» }");
  EXPECT_NE(manual.find("unsafe { let Self { @x : _ , } = * __velm_this ; ~__velm_derive_require_subtype ~( ~& ~raw ~mut ~( ~* ~__velm_output ~) ~. @x ~, ~__velm_derive_require_velmable ~:~:~< ~'~velm ~, ~_ ~> ~( ~& ~raw ~mut ~( ~* "
                        "~__velm_this ~) ~. @x ~) ~) ~; }"),
            std::string::npos)
      << manual;
}

TEST(DeriveChecked, TypeParametersAndWhereClause) {
  const std::string out = expand("struct Pair<'a, T: Clone = u8> where T: Copy, 'a: 'a { x: &'a T }");
  EXPECT_EQ(out.substr(0, out.find(" # [ inline ]")),
            squash("unsafe impl < 'velm , @T @: @Clone > velm :: Velmable < 'velm > for @Pair < 'static , @T >"
                   " where @T : 'static , @T @: @Copy , { type Output = @Pair < 'velm , @T >;"));
}

// The field probes of a compiler-checked impl, between the closure's helper
// and the end of the closure; "<none>" without a closure.
std::string checked_probes(std::string_view item) {
  const std::string out = expand(item);
  const std::string from = "fn __velm_derive_require_covariant < U > ( _ : * mut U , _ : * const U ) { }";
  std::size_t a = out.find(from);
  if (a == std::string::npos) return "<none>";
  a += from.size();
  return squash(out.substr(a, out.find(" } ; if false", a) - a));
}

TEST(DeriveChecked, FieldProbesPointAtTheirFieldsWithFieldsNamingTheItemLast) {
  struct Case {
    std::string_view item, probes;
  };
  const Case cases[] = {
      // A field naming the item fails whenever another does: it comes last.
      // A field without the lifetime is the same type at both: no probe.
      {"struct S<'a> { next: Option<Box<Self>>, a: &'a str, n: u8 }",
       "unsafe { ~__velm_derive_require_covariant ~( ~& ~raw ~mut ~( ~* ~__velm_output ~) ~. @a ~, "
       "~& ~raw ~const ~( ~* ~__velm_this ~) ~. @a ~) ~; ~__velm_derive_require_covariant "
       "~( ~& ~raw ~mut ~( ~* ~__velm_output ~) ~. @next ~, ~& ~raw ~const ~( ~* ~__velm_this ~) ~. @next ~) ~; }"},
      {"struct S<'a, T>(u8, T, &'a ());",
       "unsafe { ~__velm_derive_require_covariant ~( ~& ~raw ~mut ~( ~* ~__velm_output ~) ~. ~2 ~, "
       "~& ~raw ~const ~( ~* ~__velm_this ~) ~. ~2 ~) ~; }"},
      // In an enum, a second match holds the fields naming the item.
      {"enum E<'a> { A(Box<E<'a>>), B { s: &'a str }, C }",
       "unsafe { match * __velm_this { @E :: @A ( ~ref ~mut ~__binding_0 , ) => { } @E :: @B { @s : ~ref ~mut "
       "~__binding_0 , } => match * __velm_output { @E :: @B { @s : ~ref ~mut ~__output_0 , } => { "
       "~__velm_derive_require_covariant ~( ~& ~raw ~mut ~* ~__output_0 ~, ~& ~raw ~const ~* ~__binding_0 ~) ~; } "
       "_ => { } } @E :: @C => { } } match * __velm_this { @E :: @A ( ~ref ~mut ~__binding_0 , ) => match * "
       "__velm_output { @E :: @A ( ~ref ~mut ~__output_0 , ) => { ~__velm_derive_require_covariant ~( ~& ~raw ~mut "
       "~* ~__output_0 ~, ~& ~raw ~const ~* ~__binding_0 ~) ~; } _ => { } } @E :: @B { @s : ~ref ~mut ~__binding_0 , "
       "} => { } @E :: @C => { } } }"},
      // No field, no closure.
      {"enum E<'a> { A, B {} }", "<none>"},
      {"struct U<'a> where 'a: 'a;", "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(checked_probes(c.item), c.probes) << c.item;
}

// The impl's header up to its first item.
std::string header(std::string_view item) {
  const std::string out = expand(item);
  return out.substr(0, out.find(" { type Output"));
}

TEST(DeriveGenerics, ConstParametersInEveryForm) {
  struct Case {
    std::string_view item, header, output;
  };
  const Case cases[] = {
      // Lifetime-free: the default goes, the order among types stays.
      {"struct Grid<const W: usize = 2, T>([T; W]);",
       "unsafe impl < 'velm , @const @W @: @usize , @T > velm :: Velmable < 'velm > for @Grid < @W , @T >"
       " where @T : 'static , Self : Sized",
       "type Output = Self ;"},
      {"struct Buf<'a, const N: usize> { parts: [&'a str; N] }",
       "unsafe impl < 'velm , @const @N @: @usize > velm :: Velmable < 'velm > for @Buf < 'static , @N > where",
       "type Output = @Buf < 'velm , @N >;"},
      {"struct W<'a, T, #[cfg(all())] const N: usize, U = u8> { items: [&'a T; N], u: U }",
       "unsafe impl < 'velm , @T , @# @[ @cfg @( @all @( @) @) @] @const @N @: @usize , @U > velm :: Velmable < 'velm >"
       " for @W < 'static , @T , @N , @U > where @T : 'static , @U : 'static ,",
       "type Output = @W < 'velm , @T , @N , @U >;"},
      {"#[velm(prove_covariance_manually)] struct M<'a, const r#N: usize> { parts: [&'a str; r#N] }",
       "unsafe impl < 'velm , @const @r#N @: @usize > velm :: Velmable < 'velm > for @M < 'static , @r#N > where",
       "type Output = @M < 'velm , @r#N >;"},
  };
  for (const Case& c : cases) {
    const std::string out = expand(c.item);
    EXPECT_EQ(header(c.item), squash(c.header)) << c.item;
    EXPECT_NE(out.find(c.output), std::string::npos) << c.item << "\n" << out;
  }
  // A const parameter named `F` moves the callback parameter aside, as a
  // type parameter does.
  EXPECT_NE(expand("struct S<const F: usize>;").find("fn transform_mut < _F > ( & 'velm mut self , f : _F )"),
            std::string::npos);
  // A generic field's requirement keeps the const parameter of its type.
  EXPECT_NE(expand("#[velm(prove_covariance_manually)] struct M<'a, T, const N: usize> { parts: [&'a T; N] }")
                .find("@[ @& 'static @T @; @N @] : velm :: Velmable < 'velm , Output = @[ @& 'velm @T @; @N @] > ,"),
            std::string::npos);
}

TEST(DeriveGenerics, BoundsNamingTheLifetimeHoldAtBothLifetimes) {
  struct Case {
    std::string_view item, header;
  };
  const Case cases[] = {
      // Outlives bounds of the lifetime go; a parameter left without bounds
      // loses its `:`, a predicate left without bounds goes.
      {"struct S<'a, T: 'a>(&'a T);",
       "unsafe impl < 'velm , @T > velm :: Velmable < 'velm > for @S < 'static , @T > where @T : 'static ,"},
      {"struct S<'a, T: 'a + Clone, U: Copy + 'a + Send> where T: Clone + 'a, U: 'a, U: 'a + 'static { t: &'a T, u: U }",
       "unsafe impl < 'velm , @T @: @Clone , @U @: @Copy @+ @Send > velm :: Velmable < 'velm > for @S < 'static , @T , @U >"
        " where @T : 'static , @U : 'static , @T @: @Clone , @U @: @'@static ,"},
      // A trait bound naming it holds at every lifetime; the bound's own
      // binder takes the fresh lifetime, also inside parentheses.
      {"struct S<'a, T: Tr<'a>, F: for<'b> Fn(&'b str, &'a u8) -> &'a str, G: (Tr<&'a u8>)> { t: &'a T, f: F, g: G }",
       "unsafe impl < 'velm , @T @: for < 'x > @Tr @< 'x @>, @F @: @for @< @'@b , 'x @> @Fn @( @& @'@b @str @, @& 'x @u8 @) @-@> @& 'x @str ,"
       " @G @: @( for < 'x > @Tr @<@& 'x @u8 @> @) > velm :: Velmable < 'velm > for @S < 'static , @T , @F , @G >"
       " where @T : 'static , @F : 'static , @G : 'static ,"},
      // A predicate whose bounded type names it, or with its own binder, is
      // quantified as a whole and takes in its bounds' binders.
      {"struct S<'a, T> where <T as Tr<'a>>::Out: Copy, for<'y> &'y T: Tr<'a>, &'a T: for<'c> Tr<'c> + Tr<'a> + 'a"
       " { t: &'a T }",
       "unsafe impl < 'velm , @T > velm :: Velmable < 'velm > for @S < 'static , @T > where @T : 'static ,"
       " for < 'x > @< @T @as @Tr @< 'x @>@>@:@: @Out @: @Copy ,"
       " @for @< @'@y , 'x @> @& @'@y @T @: @Tr @< 'x @>,"
       " for < @'@c , 'x > @& 'x @T @: @Tr @< @'@c @> @+ @Tr @< 'x @> ,"},
      // Fragments of `macro_rules!` (invisible groups): the binder goes inside
      // the group, next to the path it quantifies.
      {"struct S<'a, T: «Tr<'a>» + «'a»>(&'a T) where «&'a T»: «Tr<'a>» + «'a»;",
       "unsafe impl < 'velm , @T @: @« for < 'x > @Tr @< 'x @> @» > velm :: Velmable < 'velm > for @S < 'static , @T >"
       " where @T : 'static , for < 'x > @« @& 'x @T @» @: @« @Tr @< 'x @> @» ,"},
      // The fresh name differs from every lifetime of the item, macro
      // arguments included.
      {"struct S<'a, T: Tr<'a>> where T: for<'x> Fn(&'x u8) { t: &'a T, m: m!('x1) }",
       "unsafe impl < 'velm , @T @: for < 'x2 > @Tr @< 'x2 @>> velm :: Velmable < 'velm > for @S < 'static , @T >"
       " where @T : 'static , @T @: @for @< @'@x @> @Fn @( @& @'@x @u8 @) ,"},
  };
  for (const Case& c : cases) EXPECT_EQ(header(c.item), squash(c.header)) << c.item;
  // Without a lifetime parameter nothing is rewritten, not even a lifetime
  // named like the placeholder.
  EXPECT_NE(header("struct S<T: for<'_does_not_matter> Tr<'_does_not_matter>>(T);")
                .find("@T @: @for @< @'@_does_not_matter @> @Tr @< @'@_does_not_matter @>>"),
            std::string::npos);
  // An associated type fixed to a type naming the lifetime, where no input
  // of the trait names it, would be two types at once: one error per such
  // binding, the only output. An input naming it (the bounded type, a trait
  // argument, an `Fn` parameter, a generic associated type's argument) makes
  // the binding fine.
  const std::string message =
      "\"derive(Velmable): this associated type names the lifetime, so the bound cannot hold at `'static` and at a "
      "shorter lifetime at once\"";
  EXPECT_EQ(expand("struct S<'a, I: Iterator<Item = &'a str>, F: Fn() -> &'a str> where for<'b> &'b I: Tr<Out = &'a u8>"
                   " { s: &'a str }"),
            "@:@: @core @:@: @compile_error @! @{ @" + message + " @} @:@: @core @:@: @compile_error @! @{ @" + message +
                " @} @:@: @core @:@: @compile_error @! @{ @" + message + " @}");
  for (std::string_view item :
       {"struct S<'a, G: Fn(&'a str) -> &'a str, H: Tr<Item<'a> = &'a u8>, J: Tr<'a, Out = &'a u8>>(&'a G, H, J);",
        "struct S<'a, T> where &'a T: Tr<Out = &'a u8> { t: &'a T }",
        "struct S<'a, T: Tr<Assoc: Bound<'a>>>(&'a T);"})
    EXPECT_EQ(expand(item).find("compile_error"), std::string::npos) << item;
  // The manual impl gets the same bounds; its field checks are unchanged.
  EXPECT_NE(expand("#[velm(prove_covariance_manually)] struct S<'a, T: Tr<'a>> where T: 'a { t: &'a T }")
                .find("unsafe impl < 'velm , @T @: for < 'x > @Tr @< 'x @>> velm :: Velmable < 'velm > for @S < 'static , @T >"
                      " where @T : 'static , @& 'static @T : velm"),
            std::string::npos);
}

TEST(DeriveChecked, HigherRankedVelmEverywhere) {
  const std::string out = expand("struct S<'a> { f: for<'velm> fn(&'velm u8) -> &'a u8 }");
  EXPECT_NE(out.find("unsafe impl < '_velm , > velm :: Velmable < '_velm > for @S < 'static , > where {"
                     " type Output = @S < '_velm , >;"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("for < '__velm > FnOnce ( & '__velm mut Self :: Output )"), std::string::npos) << out;
  EXPECT_EQ(out.find("'velm "), std::string::npos) << out;
}

TEST(DeriveDispatch, MultipleLifetimesIsOneErrorOverTheGenerics) {
  // `struct S<'a, 'b>`: the path and `!` carry the `<`, the group and the
  // message the `>`.
  for (std::string_view item : {"struct S<'a, 'b>(&'a u8, &'b u8);",
                                "#[velm(prove_covariance_manually)] struct S<'a, T, 'b>(&'a T, &'b u8);"})
    EXPECT_EQ(expand(item),
              "@:@: @core @:@: @compile_error @! @{ @\"derive(Velmable) cannot have multiple lifetime parameters\" @}")
        << item;
}

TEST(DeriveDispatch, ParseErrorsAreTheOnlyOutput) {
  EXPECT_EQ(expand("fn f() {}"),
            "@:@: @core @:@: @compile_error @! @{ @\"expected one of: `struct`, `enum`, `union`\" @}");
  EXPECT_EQ(expand("pub"),
            ":: core :: compile_error ! { \"unexpected end of input, expected one of: `struct`, `enum`, `union`\" }");
}

TEST(DeriveDispatch, OutputDependsOnTheInputAlone) {
  const char* item = "#[velm(prove_covariance_manually)] enum E<'a, T> { A(&'a T), B { x: u8 } }";
  EXPECT_EQ(expand(item), expand(item));
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// The closure of a manual impl's field checks up to its checks, with 'velm.
constexpr std::string_view kManualCheckHead = R"(
  let _ = | __velm_this : * mut Self , __velm_output : * mut Self :: Output | {
    # [ allow ( dead_code ) ]
    fn __velm_derive_require_velmable < 'velm , T : velm :: Velmable < 'velm >> ( __velm_field : * mut T )
      -> * const < T as velm :: Velmable < 'velm >>:: Output { __velm_field as _ }
    # [ allow ( dead_code ) ]
    fn __velm_derive_require_subtype < U > ( _ : * mut U , _ : * const U ) { }
    # [ allow ( dead_code ) ]
    fn __velm_derive_require_static < T : 'static > ( _ : * mut T , _ : * mut T ) { }
)";

TEST(DeriveManual, ShapeExample) {
  // Field checks read the places of both values; each points at its field's
  // type. The recursive field adds no predicate.
  EXPECT_EQ(expand(R"(
    #[velm(prove_covariance_manually)]
    enum Shape<'a, T> {
        Named { label: &'a str, size: u32 },
        Pair(T, Table<'a, T>),
        Nested(Vec<Shape<'a, T>>),
        Empty,
    })"),
            testing::squash(R"(
    unsafe impl < 'velm , @T > velm :: Velmable < 'velm > for @Shape < 'static , @T >
    where @T : 'static , @T : 'static ,
          @Table @< 'static @, @T @> : velm :: Velmable < 'velm , Output = @Table @< 'velm @, @T @> > , {
      type Output = @Shape < 'velm , @T >;
      # [ inline ] fn transform ( & 'velm self ) -> & 'velm Self :: Output {)" +
                            std::string(kManualCheckHead) + R"(
          unsafe {
            match * __velm_this {
              @Shape :: @Named { @label : ~ref ~mut ~__binding_0 , @size : ~ref ~mut ~__binding_1 , } => match * __velm_output {
                @Shape :: @Named { @label : ~ref ~mut ~__output_0 , @size : ~ref ~mut ~__output_1 , } => {
                  ~__velm_derive_require_subtype ~( ~& ~raw ~mut ~* ~__output_0 ~, ~__velm_derive_require_velmable ~:~:~< ~'~velm ~, ~_ ~> ~( ~& ~raw ~mut ~* ~__binding_0 ~) ~) ~;
                  ~__velm_derive_require_static ~( ~& ~raw ~mut ~* ~__binding_1 ~, ~& ~raw ~mut ~* ~__output_1 ~) ~; }
                _ => { } }
              @Shape :: @Pair ( ~ref ~mut ~__binding_0 , ~ref ~mut ~__binding_1 , ) => match * __velm_output {
                @Shape :: @Pair ( ~ref ~mut ~__output_0 , ~ref ~mut ~__output_1 , ) => {
                  ~__velm_derive_require_static ~( ~& ~raw ~mut ~* ~__binding_0 ~, ~& ~raw ~mut ~* ~__output_0 ~) ~;
                  ~__velm_derive_require_subtype ~( ~& ~raw ~mut ~* ~__output_1 ~, ~__velm_derive_require_velmable ~:~:~< ~'~velm ~, ~_ ~> ~( ~& ~raw ~mut ~* ~__binding_1 ~) ~) ~; }
                _ => { } }
              @Shape :: @Nested ( ~ref ~mut ~__binding_0 , ) => match * __velm_output {
                @Shape :: @Nested ( ~ref ~mut ~__output_0 , ) => {
                  ~__velm_derive_require_subtype ~( ~& ~raw ~mut ~* ~__output_0 ~, ~__velm_derive_require_velmable ~:~:~< ~'~velm ~, ~_ ~> ~( ~& ~raw ~mut ~* ~__binding_0 ~) ~) ~; }
                _ => { } }
              @Shape :: @Empty => { }
            }
          }
        } ;
        unsafe { :: core :: mem :: transmute ::<& 'velm Self , & 'velm Self :: Output > ( self ) }
      }
      # [ inline ] fn transform_owned ( self ) -> Self :: Output {
        unsafe { :: core :: mem :: transmute ::< Self , Self :: Output > ( self ) } }
      # [ inline ] unsafe fn make ( from : Self :: Output ) -> Self {
        unsafe { :: core :: mem :: transmute ::< Self :: Output , Self > ( from ) } }
      # [ inline ] fn transform_mut < F > ( & 'velm mut self , f : F )
      where F : 'static + for < '_velm > FnOnce ( & '_velm mut Self :: Output ) {
        let y = unsafe { & mut * ( self as * mut Self as * mut Self :: Output ) } ; f ( y ) }
    })"));
}

// The where clause and the field checks of a manual impl, for edge cases;
// "<none>" for an impl without checks.
struct ManualParts {
  std::string where, checks;
};

ManualParts manual_parts(std::string_view item) {
  const std::string out = expand(item);
  auto between = [&](std::string_view from, std::string_view to) {
    std::size_t a = out.find(from);
    if (a == std::string::npos) return std::string("<none>");
    a += from.size();
    std::size_t b = out.find(to, a);
    return squash(out.substr(a, b == std::string::npos ? std::string::npos : b - a));
  };
  return {between("where", "{ type Output"),
          between("fn __velm_derive_require_static < T : 'static > ( _ : * mut T , _ : * mut T ) { }",
                  " } ; unsafe { :: core :: mem :: transmute")};
}

TEST(DeriveManual, FieldsAddPredicatesAndChecksByTheirUses) {
  ManualParts p = manual_parts(
      "#[velm(prove_covariance_manually)] struct S<'a, T> { a: T, b: T, c: Vec<&'a T>, d: Vec<&'a T>, e: u32,"
      " f: Option<Box<Self>>, g: Vec<S<'a, T>> }");
  // Predicates are not merged: the bare `T` fields repeat `T: 'static`.
  // Copied tokens keep their input spacing (`<&` and `>,` were joint). The
  // fields naming the item add none.
  EXPECT_EQ(p.where, squash(R"(@T : 'static , @T : 'static , @T : 'static ,
      @Vec @<@& 'static @T @>: velm :: Velmable < 'velm , Output = @Vec @<@& 'velm @T @>> ,
      @Vec @<@& 'static @T @>: velm :: Velmable < 'velm , Output = @Vec @<@& 'velm @T @>> ,)"));
  // A struct's fields are raw places of `*__velm_this` and `*__velm_output`.
  // The pattern without `..` proves these are all the fields. A field's name
  // keeps its own span in every check: under macro hygiene two fields can
  // share a name.
  EXPECT_EQ(p.checks, squash(R"(unsafe {
      let Self { @a : _ , @b : _ , @c : _ , @d : _ , @e : _ , @f : _ , @g : _ , } = * __velm_this ;
      ~__velm_derive_require_static ~( ~& ~raw ~mut ~( ~* ~__velm_this ~) ~. @a ~, ~& ~raw ~mut ~( ~* ~__velm_output ~) ~. @a ~) ~;
      ~__velm_derive_require_static ~( ~& ~raw ~mut ~( ~* ~__velm_this ~) ~. @b ~, ~& ~raw ~mut ~( ~* ~__velm_output ~) ~. @b ~) ~;
      ~__velm_derive_require_subtype ~( ~& ~raw ~mut ~( ~* ~__velm_output ~) ~. @c ~, ~__velm_derive_require_velmable ~:~:~< ~'~velm ~, ~_ ~> ~( ~& ~raw ~mut ~( ~* ~__velm_this ~) ~. @c ~) ~) ~;
      ~__velm_derive_require_subtype ~( ~& ~raw ~mut ~( ~* ~__velm_output ~) ~. @d ~, ~__velm_derive_require_velmable ~:~:~< ~'~velm ~, ~_ ~> ~( ~& ~raw ~mut ~( ~* ~__velm_this ~) ~. @d ~) ~) ~;
      ~__velm_derive_require_static ~( ~& ~raw ~mut ~( ~* ~__velm_this ~) ~. @e ~, ~& ~raw ~mut ~( ~* ~__velm_output ~) ~. @e ~) ~;
      ~__velm_derive_require_subtype ~( ~& ~raw ~mut ~( ~* ~__velm_output ~) ~. @f ~, ~__velm_derive_require_velmable ~:~:~< ~'~velm ~, ~_ ~> ~( ~& ~raw ~mut ~( ~* ~__velm_this ~) ~. @f ~) ~) ~;
      ~__velm_derive_require_subtype ~( ~& ~raw ~mut ~( ~* ~__velm_output ~) ~. @g ~, ~__velm_derive_require_velmable ~:~:~< ~'~velm ~, ~_ ~> ~( ~& ~raw ~mut ~( ~* ~__velm_this ~) ~. @g ~) ~) ~; })"));
}

TEST(DeriveManual, EdgeCases) {
  struct Case {
    std::string_view item, where, checks;
  };
  const Case cases[] = {
      // No type parameters and no where clause; a raw field name stays raw.
      {"#[velm(prove_covariance_manually)] struct N<'a> { r#type: &'a str }", "",
       "unsafe { let Self { @r#type : _ , } = * __velm_this ; ~__velm_derive_require_subtype ~( "
       "~& ~raw ~mut ~( ~* ~__velm_output ~) ~. @r#type ~, ~__velm_derive_require_velmable ~:~:~< ~'~velm ~, ~_ ~> ~( ~& ~raw ~mut ~( ~* ~__velm_this ~) ~. @r#type ~) ~) ~; }"},
      // A lifetime named only inside a macro does not count as a use; a
      // positional field is reached by its index.
      {"#[velm(prove_covariance_manually)] struct M<'b>(u8, m!('b));", "",
       "unsafe { let Self { 0 : _ , 1 : _ , } = * __velm_this ; ~__velm_derive_require_static ~( ~& ~raw ~mut ~( ~* ~__velm_this ~) ~. ~0 ~, "
       "~& ~raw ~mut ~( ~* ~__velm_output ~) ~. ~0 ~) ~; ~__velm_derive_require_static ~( ~& ~raw ~mut ~( ~* ~__velm_this ~) ~. ~1 ~, "
       "~& ~raw ~mut ~( ~* ~__velm_output ~) ~. ~1 ~) ~; }"},
      // One variant: the inner match needs no rest arm.
      {"#[velm(prove_covariance_manually)] enum E<'a> { V(&'a str) }", "",
       "unsafe { match * __velm_this { @E :: @V ( ~ref ~mut ~__binding_0 , ) => match * __velm_output { @E :: @V ( ~ref ~mut ~__output_0 , ) "
       "=> { ~__velm_derive_require_subtype ~( "
       "~& ~raw ~mut ~* ~__output_0 ~, ~__velm_derive_require_velmable ~:~:~< ~'~velm ~, ~_ ~> ~( ~& ~raw ~mut ~* ~__binding_0 ~) ~) ~; } } } }"},
      // Variants without fields only match.
      {"#[velm(prove_covariance_manually)] enum E<'a> { A {}, B(), C(&'a str) }", "",
       "unsafe { match * __velm_this { @E :: @A { } => { } @E :: @B ( ) => { } @E :: @C ( ~ref ~mut ~__binding_0 , ) => match * __velm_output "
       "{ @E :: @C ( ~ref ~mut ~__output_0 , ) => { ~__velm_derive_require_subtype ~( ~& ~raw ~mut ~* ~__output_0 ~, ~__velm_derive_require_velmable ~:~:~< ~'~velm ~, ~_ ~> ~( ~& ~raw "
       "~mut ~* ~__binding_0 ~) ~) ~; } _ => { } } } }"},
      // Nothing to check but the shape: a field or variant added after the
      // derive by an attribute macro does not match.
      {"#[velm(prove_covariance_manually)] enum E<'a> {}", "", "unsafe { match * __velm_this { } }"},
      {"#[velm(prove_covariance_manually)] enum E<'a> { A, B {} }", "",
       "unsafe { match * __velm_this { @E :: @A => { } @E :: @B { } => { } } }"},
      {"#[velm(prove_covariance_manually)] struct U<'a> where 'a: 'a;", "", "unsafe { let Self { } = * __velm_this ; }"},
  };
  for (const Case& c : cases) {
    ManualParts p = manual_parts(c.item);
    EXPECT_EQ(p.where, c.where) << c.item;
    EXPECT_EQ(p.checks, c.checks) << c.item;
  }
}

TEST(DeriveManual, HigherRankedVelmReachesTheRequirementFunctions) {
  const std::string out =
      expand("#[velm(prove_covariance_manually)] struct S<'a> { f: for<'velm> fn(&'velm u8) -> &'a u8 }");
  EXPECT_NE(out.find("fn __velm_derive_require_velmable < '_velm , T : velm :: Velmable < '_velm >> ( __velm_field : "
                     "* mut T ) -> * const < T as velm :: Velmable < '_velm >>:: Output { __velm_field as _ }"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("~__velm_derive_require_velmable ~:~:~< ~'~_velm ~, ~_ ~>"), std::string::npos) << out;
  EXPECT_NE(out.find("for < '__velm > FnOnce"), std::string::npos);
  EXPECT_EQ(out.find("'velm "), std::string::npos) << out;
}

TEST(DeriveManual, HelperAttributeAmongOthersAndInAnyDelimiter) {
  for (std::string_view item : {"#[doc = \"x\"] #[velm(prove_covariance_manually)] struct S<'a>(&'a u8);",
                                "#[velm[prove_covariance_manually]] struct S<'a>(&'a u8);",
                                "#[velm{prove_covariance_manually}] #[velm(other)] struct S<'a>(&'a u8);"})
    EXPECT_NE(expand(item).find("__velm_derive_require_velmable"), std::string::npos) << item;
}

}  // namespace
}  // namespace velm
