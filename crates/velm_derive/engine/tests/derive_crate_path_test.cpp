// `#[velm(crate = path)]`: the path every impl names the trait by, and the
// errors for a malformed setting, placed at the offending tokens.
#include <gtest/gtest.h>

#include "derive_support.h"

namespace velm {
namespace {

using testing::check_cases;
using testing::expand;

// Every way of naming the crate reaches the impl header with the spans of
// the tokens that spelled it (a string's path takes the literal's span).
TEST(DeriveCratePath, PathAndStringForms) {
  check_cases(
      {
          {"#[velm(crate = v)] struct S;", "@v :: Velmable"},
          {"#[velm(crate = ::v)] struct S;", "@:@: @v :: Velmable"},
          {"#[velm(crate = crate::re::velm)] struct S;", "@crate @:@: @re @:@: @velm :: Velmable"},
          {"#[velm(crate = self::r#velm)] struct S;", "@self @:@: @r#velm :: Velmable"},
          {"#[velm(crate = «::v»)] struct S;", "@:@: @v :: Velmable"},
          {"#[velm(crate = \"v\")] struct S;", "@v :: Velmable"},
          {"#[velm(crate = \" ::a:: b \")] struct S;", "@:@: @a @:@: @b :: Velmable"},
          {"#[velm(crate = r#\"super::v\"#)] struct S;", "@super @:@: @v :: Velmable"},
          // In a string, the path reads as lexing it would: raw names stay
          // raw, names are in NFC, comments are space.
          {"#[velm(crate = \"r#async::r#v\")] struct S;", "@r#async @:@: @r#v :: Velmable"},
          {"#[velm(crate = \"::ve\u0301lm\")] struct S;", "@:@: @v\u00e9lm :: Velmable"},
          {"#[velm(crate = \"a::/* c */b // d\")] struct S;", "@a @:@: @b :: Velmable"},
          // Other `velm` attributes and other attributes are left alone.
          {"#[velm(other)] #[serde(crate = \"x\")] #[velm(crate = v)] struct S;", "@v :: Velmable"},
      },
      [](std::string_view item) {
        const std::string out = expand(item);
        const std::size_t start = out.find("> ") + 2;
        return out.substr(start, out.find(" <", start) - start);
      });
}

// No template keeps a `velm` of its own: with the attribute, `velm` is
// nowhere in the output of any of the three forms.
TEST(DeriveCratePath, EveryFormUsesThePath) {
  for (std::string_view item : {
           "#[velm(crate = my)] struct S<T>(T);",
           "#[velm(crate = my)] struct S<'a, T>(&'a T);",
           "#[velm(crate = my)] #[velm(prove_covariance_manually)] enum E<'a, T> { A(&'a T, Vec<&'a T>), B(T) }",
       }) {
    const std::string out = expand(item);
    EXPECT_EQ(out.find("velm ::"), std::string::npos) << out;
    EXPECT_NE(out.find("@my :: Velmable"), std::string::npos) << out;
  }
}

// "MESSAGE @START-END": the message and the columns of the first and last
// tokens the error covers.
std::string error_of(std::string_view item) {
  syntax::Arena arena;
  syntax::LexResult lexed = syntax::lex(arena, item);
  derive::DeriveOutput out = derive::velmable_derive(arena, lexed.tokens);
  if (out.panic) return "panic: " + testing::str(*out.panic);
  if (out.tokens.size() != 10 || !out.tokens[5].is_ident("compile_error")) return testing::render(out.tokens);
  const std::string_view message = out.tokens[8].text;
  return std::string(message.substr(1, message.size() - 2)) + " @" +
         std::to_string(lexed.position(out.tokens[0].span).col) + "-" +
         std::to_string(lexed.position(out.tokens[8].span).col);
}

TEST(DeriveCratePath, MalformedSettingIsOneErrorAtItsTokens) {
  // Columns:   1234567890123456789012345678901234567890
  check_cases(
      {
          {"#[velm(crate)] struct S;", "expected `= path` after `crate`, as in `#[velm(crate = ::velm)]` @8-8"},
          {"#[velm(crate v)] struct S;", "expected `= path` after `crate`, as in `#[velm(crate = ::velm)]` @8-14"},
          {"#[velm(crate =)] struct S;", "expected the path of the velm crate after `crate =` @14-14"},
          {"#[velm(crate = v::)] struct S;", "expected an identifier after `::` in the path of the velm crate @18-18"},
          {"#[velm(crate = v w)] struct S;",
           "expected `::` or the end of the attribute after the path of the velm crate @18-18"},
          {"#[velm(crate = v::fn)] struct S;", "expected an identifier in the path of the velm crate @19-19"},
          {"#[velm(crate = _)] struct S;", "expected an identifier in the path of the velm crate @16-16"},
          {"#[velm(crate = 'a)] struct S;", "expected an identifier in the path of the velm crate @16-16"},
          {"#[velm(crate = 1)] struct S;", "expected a path or a string holding one, as in `crate = ::velm` @16-16"},
          {"#[velm(crate = b\"v\")] struct S;",
           "expected a path or a string holding one, as in `crate = ::velm` @16-16"},
          {"#[velm(crate = \"\")] struct S;", "expected a path in the string, as in `crate = \\\"::velm\\\"` @16-16"},
          {"#[velm(crate = \"v w\")] struct S;",
           "expected a path in the string, as in `crate = \\\"::velm\\\"` @16-16"},
          {"#[velm(crate = \"\\x76\")] struct S;", "the path of the velm crate cannot contain escapes @16-16"},
          {"#[velm(crate = \"a::\")] struct S;", "expected an identifier after `::` in the path of the velm crate @16-16"},
          {"#[velm(crate = \"a:::b\")] struct S;", "expected a path in the string, as in `crate = \\\"::velm\\\"` @16-16"},
          {"#[velm(crate = \"r#crate\")] struct S;", "expected a path in the string, as in `crate = \\\"::velm\\\"` @16-16"},
          {"#[velm(crate = \"/// d\nv\")] struct S;", "expected a path in the string, as in `crate = \\\"::velm\\\"` @16-16"},
          {"#[velm(crate = \"v /* d\")] struct S;", "expected a path in the string, as in `crate = \\\"::velm\\\"` @16-16"},
          {"#[velm(crate = v, prove_covariance_manually)] struct S;",
           "a `#[velm(...)]` attribute holds one setting: put what follows the comma in an attribute of its own "
           "@17-17"},
          {"#[velm(prove_covariance_manually, crate = v)] struct S;",
           "`crate = ...` goes in a `#[velm(...)]` attribute of its own: `#[velm(crate = path)]` @35-35"},
          {"#[velm(crate = a)] #[velm(crate = b)] struct S;", "the path of the velm crate is given twice @27-27"},
      },
      error_of);
}

// A malformed setting replaces whatever else the derive would have said.
TEST(DeriveCratePath, ErrorComesBeforeTheOtherRefusals) {
  EXPECT_EQ(error_of("#[velm(crate = )] struct S<'a, 'b>(&'a &'b u8);"),
            "expected the path of the velm crate after `crate =` @14-14");
}

}  // namespace
}  // namespace velm
