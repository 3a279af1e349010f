// The text lexer, case by case. Token streams are compared through a compact
// text form (see `describe`); every expectation here was checked against what
// rustc hands a procedural macro for the same text.
#include <string>
#include <string_view>
#include <vector>

#include "syntax/lexical.h"
#include "test_support.h"

namespace velm::syntax {
namespace {

// Tokens separated by a blank, except that a joint punct is glued to what
// follows (so `>>=` reads as written and `& 'a` shows the alone `&`);
// literals in backticks, raw identifiers with their `r#`.
std::string describe(const TokenStream& tokens) {
  std::string out;
  bool glue = true;
  for (const Token& t : tokens) {
    if (!glue) out += ' ';
    if (t.kind == TokenKind::Literal) out += '`' + std::string(t.text) + '`';
    else out += token_text(t);
    glue = t.kind == TokenKind::Punct && t.spacing == Spacing::Joint;
  }
  return out;
}

std::string lex_text(std::string_view text) {
  Arena arena;
  LexResult r = lex(arena, text);
  if (r.error) return "error: " + testing::str(r.error->messages()[0].text);
  return describe(r.tokens);
}

// "LINE:COL: message" of the lexing error, or "ok".
std::string lex_error(std::string_view text) {
  Arena arena;
  LexResult r = lex(arena, text);
  if (!r.error) return "ok";
  const ErrorMessage& m = r.error->messages()[0];
  return testing::line_col(r.position(m.start)) + ": " + testing::str(m.text);
}

// "LINE:COL" of every token, separated by blanks.
std::string lex_positions(std::string_view text) {
  Arena arena;
  LexResult r = lex(arena, text);
  if (r.error) return "error: " + testing::str(r.error->messages()[0].text);
  std::string out;
  for (const Token& t : r.tokens) {
    if (!out.empty()) out += ' ';
    out += testing::line_col(r.position(t.span));
  }
  return out;
}

using testing::check_cases;

TEST(Lexer, Identifiers) {
  check_cases(
      {
          {"fn main foo_bar _x x1", "fn main foo_bar _x x1"},
          {"_", "_"},
          {"__", "__"},
          {"self Self super crate async dyn union", "self Self super crate async dyn union"},
          {"r#type r#async r#foo r#dyn", "r#type r#async r#foo r#dyn"},
          {"é ñame 日本語 _é", "é ñame 日本語 _é"},
          {"\xE2\x84\xAE", "\xE2\x84\xAE"},  // U+212E ESTIMATED SYMBOL is XID_Start
      },
      lex_text);
}

// The compiler keeps identifiers and lifetimes in NFC; literal texts stay
// as written.
TEST(Lexer, IdentifiersAreNfc) {
  check_cases(
      {
          {"a\xCC\x81", "\xC3\xA1"},                       // a + U+0301 -> U+00E1
          {"r#e\xCC\x81", "r#\xC3\xA9"},                   // raw too
          {"'a\xCC\x81", "'\xC3\xA1"},                     // and lifetimes
          {"x\xCC\x81", "x\xCC\x81"},                      // nothing to compose with
          {"\xE1\x84\x80\xE1\x85\xA1", "\xEA\xB0\x80"},   // Hangul L + V -> U+AC00
          {"a\xCC\xA3\xCC\x87", "\xE1\xBA\xA1\xCC\x87"},   // canonical order, then compose
          {"\"e\xCC\x81\"", "`\"e\xCC\x81\"`"},
      },
      lex_text);
}

TEST(Lexer, RawIdentifierFlag) {
  Arena arena;
  LexResult r = lex(arena, "r#match match");
  ASSERT_FALSE(r.error);
  ASSERT_EQ(r.tokens.size(), 2u);
  EXPECT_EQ(r.tokens[0].text, "match");
  EXPECT_TRUE(r.tokens[0].raw);
  EXPECT_EQ(r.tokens[1].text, "match");
  EXPECT_FALSE(r.tokens[1].raw);
}

TEST(Lexer, Punctuation) {
  check_cases(
      {
          {"= < > ! ~ + - * / % ^ & | @ . , ; : # $ ?", "= < > ! ~ + - * / % ^ & | @ . , ; : # $ ?"},
          {"+= -= *= /= %= ^= &= |= <<= >>=", "+= -= *= /= %= ^= &= |= <<= >>="},
          {"== != <= >= && || :: -> => <- .. ... ..=", "== != <= >= && || :: -> => <- .. ... ..="},
          // Joint means "another punct follows at once", whatever the pair.
          {"+-*", "+-*"},
          {"x #!", "x #!"},
          {"$x", "$ x"},
      },
      lex_text);
}

TEST(Lexer, Spacing) {
  check_cases(
      {
          {"a+b", "a + b"},
          {"a +b", "a + b"},
          {">>,", ">>,"},
          {"x >> , y", "x >> , y"},
          // A lifetime's apostrophe is not a following punct; it is itself joint.
          {"&'a", "& 'a"},
          {"&&'a mut", "&& 'a mut"},
          {"<'a>", "< 'a >"},
          // Neither a char literal, a literal, a delimiter nor a comment.
          {"+'a'", "+ `'a'`"},
          {"+1", "+ `1`"},
          {"+\"s\"", "+ `\"s\"`"},
          {"+(x)", "+ ( x )"},
          {"(+)", "( + )"},
          {"+/* c */-", "+ -"},
          {"+//c\n-", "+ -"},
          {"+/-", "+/-"},
          {"#[a]", "# [ a ]"},
          {"#![a]", "#! [ a ]"},
          {"x?.y", "x ?. y"},
          {"a::<b>()", "a ::< b > ( )"},
          {"a<b<c>>=d", "a < b < c >>= d"},
          {"-", "-"},
      },
      lex_text);
}

TEST(Lexer, SpacingFlags) {
  Arena arena;
  LexResult r = lex(arena, "&'a >>,");
  ASSERT_FALSE(r.error);
  ASSERT_EQ(r.tokens.size(), 6u);
  EXPECT_EQ(r.tokens[0].spacing, Spacing::Alone);  // &
  EXPECT_EQ(r.tokens[1].spacing, Spacing::Joint);  // '
  EXPECT_EQ(r.tokens[2].kind, TokenKind::Ident);   // a
  EXPECT_EQ(r.tokens[3].spacing, Spacing::Joint);  // >
  EXPECT_EQ(r.tokens[4].spacing, Spacing::Joint);  // >
  EXPECT_EQ(r.tokens[5].spacing, Spacing::Alone);  // ,
}

TEST(Lexer, Groups) {
  check_cases(
      {
          {"f(x,) [1;3] {;}", "f ( x , ) [ `1` ; `3` ] { ; }"},
          {"((()))", "( ( ( ) ) )"},
          {"[[]] {{}}", "[ [ ] ] { { } }"},
          {"", ""},
          {"  \n\t", ""},
      },
      lex_text);
}

TEST(Lexer, GroupsAreLinked) {
  Arena arena;
  LexResult r = lex(arena, "a ( b [ c ] { } ) d");
  ASSERT_FALSE(r.error);
  const TokenStream& t = r.tokens;
  ASSERT_EQ(t.size(), 10u);
  EXPECT_EQ(t[1].extra, 8u);
  EXPECT_EQ(t[8].extra, 1u);
  EXPECT_EQ(t[3].extra, 5u);
  EXPECT_EQ(t[6].extra, 7u);
  EXPECT_EQ(t[1].delim, Delimiter::Paren);
  EXPECT_EQ(t[3].delim, Delimiter::Bracket);
  EXPECT_EQ(t[6].delim, Delimiter::Brace);
  // Open and Close share the group's span.
  EXPECT_EQ(t[1].span, t[8].span);
  EXPECT_EQ(next_tree(t, 1), 9u);
  TokenStream copy = t;
  EXPECT_TRUE(link_groups(copy));
  EXPECT_TRUE(testing::same_tokens(copy, t));
}

// Linking a stream that is not well nested fails, and leaves no Open
// pointing backwards (walks by next_tree must still end); linking an
// appended part links it among itself.
TEST(Lexer, LinkingGroups) {
  const Span s = Span::call_site();
  auto open = [&](Delimiter d) { return Token::open(d, s); };
  auto close = [&](Delimiter d) { return Token::close(d, s); };
  const Token a = Token::ident("a", s);
  const Delimiter P = Delimiter::Paren, B = Delimiter::Bracket;
  const TokenStream bad[] = {
      {close(P)},
      {open(P), close(B)},
      {open(P), open(B), close(B)},
      {open(P), a, open(B), close(P), close(B)},
      {open(P), close(P), close(P), open(B)},
  };
  for (const TokenStream& stream : bad) {
    TokenStream t = stream;
    EXPECT_FALSE(link_groups(t));
    for (std::size_t i = 0; i < t.size(); ++i)
      if (t[i].kind == TokenKind::Open) {
        EXPECT_GT(t[i].extra, i);
      }
  }
  TokenStream t = {open(P), close(P), a, open(B), open(P), close(P), a, close(B)};
  ASSERT_TRUE(link_groups_from(t, 3));
  EXPECT_EQ(t[3].extra, 7u);
  EXPECT_EQ(t[7].extra, 3u);
  EXPECT_EQ(t[4].extra, 5u);
  EXPECT_EQ(t[5].extra, 4u);
}

TEST(Lexer, IntegerLiterals) {
  check_cases(
      {
          {"0 1 00 0_1 1_000_000", "`0` `1` `00` `0_1` `1_000_000`"},
          {"1u8 0u8 1_000_000u64 1i128 1usize", "`1u8` `0u8` `1_000_000u64` `1i128` `1usize`"},
          {"0xFF 0x1F_u32 0xe 0x1e5 0xdead_BEEF", "`0xFF` `0x1F_u32` `0xe` `0x1e5` `0xdead_BEEF`"},
          {"0o77 0o7_7 0b1010u8 0b1_0", "`0o77` `0o7_7` `0b1010u8` `0b1_0`"},
          {"1__ 1_", "`1__` `1_`"},
          // Suffixes are not checked here: macros may receive any.
          {"1f32 1xyz", "`1f32` `1xyz`"},
      },
      lex_text);
}

TEST(Lexer, FloatLiterals) {
  check_cases(
      {
          {"1.0 1e10 1E+3 1e-3_f32 2.5E10 1.0e-3f64 1.0f64", "`1.0` `1e10` `1E+3` `1e-3_f32` `2.5E10` `1.0e-3f64` `1.0f64`"},
          {"1.", "`1.`"},
          {"1. ", "`1.`"},
          {"(1.)", "( `1.` )"},
          {"0.", "`0.`"},
          {"0e5", "`0e5`"},
      },
      lex_text);
}

TEST(Lexer, FloatsRangesAndFields) {
  check_cases(
      {
          {"1..2", "`1` .. `2`"},
          {"1..=2", "`1` ..= `2`"},
          {"1...2", "`1` ... `2`"},
          {"1.foo()", "`1` . foo ( )"},
          {"1._x", "`1` . _x"},
          {"1.e3", "`1` . e3"},
          {"1.é", "`1` . é"},
          // The compiler lexes a tuple-field chain's `0.1` as one float.
          {"x.0.1", "x . `0.1`"},
          {"x.0", "x . `0`"},
          {"0.0.0", "`0.0` . `0`"},
          {"1.0.a", "`1.0` . a"},
          {".5", ". `5`"},
          {"-1", "- `1`"},
      },
      lex_text);
}

TEST(Lexer, CharLiterals) {
  check_cases(
      {
          {"'a' 'é' '😀' '/'", "`'a'` `'é'` `'😀'` `'/'`"},
          {R"('\n' '\'' '\\' '\x7f' '\u{10FFFF}' '\u{1F600}' '"')",
           R"(`'\n'` `'\''` `'\\'` `'\x7f'` `'\u{10FFFF}'` `'\u{1F600}'` `'"'`)"},
          {"b'a' b'\\xff' b'\\''", "`b'a'` `b'\\xff'` `b'\\''`"},
          {"'a'suffix b'x'y", "`'a'suffix` `b'x'y`"},
      },
      lex_text);
}

TEST(Lexer, Lifetimes) {
  check_cases(
      {
          {"'a 'static '_", "'a 'static '_"},
          {"'label: loop {}", "'label : loop { }"},
          {"'r#a 'r#static", "'r#a 'r#static"},
          {"fn x<'a,'b:'a>()", "fn x < 'a , 'b : 'a > ( )"},
          {"&'static str", "& 'static str"},
          {"'ab", "'ab"},
          {"'é", "'é"},
      },
      lex_text);
}

// What the edition changes: from 2021 an identifier joined to `#`, `"` or
// `'` is a reserved prefix and `c"..."` and `'r#a` are single tokens; from
// 2024 `#"..."#` and `##` are reserved. Each row gives the text and what 2015
// (the same as 2018), 2021 and 2024 make of it.
TEST(Lexer, EditionRules) {
  struct Row {
    std::string_view text, e2015, e2021, e2024;
  };
  const Row rows[] = {
      {"a#b", "a # b", "error: prefix `a` is unknown", "error: prefix `a` is unknown"},
      {"k#x", "k # x", "error: prefix `k` is unknown", "error: prefix `k` is unknown"},
      {"a\"x\"", "a `\"x\"`", "error: prefix `a` is unknown", "error: prefix `a` is unknown"},
      {"a'b'", "a `'b'`", "error: prefix `a` is unknown", "error: prefix `a` is unknown"},
      {"a'b", "a 'b", "error: prefix `a` is unknown", "error: prefix `a` is unknown"},
      {"'a#b", "'a # b", "error: prefix `'a` is unknown", "error: prefix `'a` is unknown"},
      {"c\"x\" cr\"y\"", "c `\"x\"` cr `\"y\"`", "`c\"x\"` `cr\"y\"`", "`c\"x\"` `cr\"y\"`"},
      {"'r#a", "'r # a", "'r#a", "'r#a"},
      {"r#x b\"x\" br#\"y\"#", "r#x `b\"x\"` `br#\"y\"#`", "r#x `b\"x\"` `br#\"y\"#`", "r#x `b\"x\"` `br#\"y\"#`"},
      {"##", "##", "##", "error: reserved multi-hash token is forbidden"},
      {"x ### y", "x ### y", "x ### y", "error: reserved multi-hash token is forbidden"},
      {"#\"x\"#", "# `\"x\"` #", "# `\"x\"` #", "error: invalid string literal"},
      {"##\"x\"##", "## `\"x\"` ##", "## `\"x\"` ##", "error: invalid string literal"},
      {"# # #![a] r#\"x\"#", "# # #! [ a ] `r#\"x\"#`", "# # #! [ a ] `r#\"x\"#`", "# # #! [ a ] `r#\"x\"#`"},
  };
  auto lex_in = [](std::string_view text, Edition e) {
    Arena arena;
    LexResult r = lex(arena, text, e);
    if (r.error) return "error: " + testing::str(r.error->messages()[0].text);
    return describe(r.tokens);
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(lex_in(row.text, Edition::E2015), row.e2015);
    EXPECT_EQ(lex_in(row.text, Edition::E2018), row.e2015);
    EXPECT_EQ(lex_in(row.text, Edition::E2021), row.e2021);
    EXPECT_EQ(lex_in(row.text, Edition::E2024), row.e2024);
  }
}

TEST(Lexer, LifetimeTokens) {
  Arena arena;
  LexResult r = lex(arena, "'r#a 'b");
  ASSERT_FALSE(r.error);
  ASSERT_EQ(r.tokens.size(), 4u);
  EXPECT_TRUE(r.tokens[0].is_punct('\''));
  EXPECT_EQ(r.tokens[0].spacing, Spacing::Joint);
  EXPECT_EQ(r.tokens[1].text, "a");
  EXPECT_TRUE(r.tokens[1].raw);
  EXPECT_EQ(r.tokens[3].text, "b");
  EXPECT_FALSE(r.tokens[3].raw);
  // As in the compiler, both halves carry the lifetime's span.
  EXPECT_EQ(r.tokens[0].span, r.tokens[1].span);
  EXPECT_EQ(r.tokens[2].span, r.tokens[3].span);
  EXPECT_NE(r.tokens[1].span, r.tokens[2].span);
}

TEST(Lexer, StringLiterals) {
  check_cases(
      {
          {R"("" "a" "\"q\"" "\\" "\n\t\r\0" "\x7f" "\u{1_F6_00}")",
           R"(`""` `"a"` `"\"q\""` `"\\"` `"\n\t\r\0"` `"\x7f"` `"\u{1_F6_00}"`)"},
          {"\"line\ntwo\"", "`\"line\ntwo\"`"},
          {"\"a\\\n    b\"", "`\"a\\\n    b\"`"},
          {"\"tab\tx\"", "`\"tab\tx\"`"},
          {"\"x\"suf b\"x\"suf c\"x\"suf r\"x\"suf", "`\"x\"suf` `b\"x\"suf` `c\"x\"suf` `r\"x\"suf`"},
          {R"(b"" b"\xff\0" c"é" c"\xff" c"\u{e9}")", R"(`b""` `b"\xff\0"` `c"é"` `c"\xff"` `c"\u{e9}"`)"},
      },
      lex_text);
}

TEST(Lexer, RawStrings) {
  check_cases(
      {
          {R"(r"x" r"a\nb" r"")", R"(`r"x"` `r"a\nb"` `r""`)"},
          {R"(r#"a"b"# r##"a"#b"## r#""#)", R"(`r#"a"b"#` `r##"a"#b"##` `r#""#`)"},
          {R"(br"x" br#"y"# cr"z" cr##"q"##)", R"(`br"x"` `br#"y"#` `cr"z"` `cr##"q"##`)"},
          {"r\"multi\nline\"", "`r\"multi\nline\"`"},
          // Extra closing hashes are tokens of their own.
          {R"(r#"x"## y)", R"(`r#"x"#` # y)"},
          {R"(r#"x"#suffix)", R"(`r#"x"#suffix`)"},
      },
      lex_text);
}

TEST(Lexer, Comments) {
  check_cases(
      {
          {"a // comment\nb", "a b"},
          {"a /* x */ b", "a b"},
          {"a /* outer /* inner */ still */ b", "a b"},
          {"a /**/ b", "a b"},
          {"a /***/ b", "a b"},
          {"a /*** not doc */ b", "a b"},
          {"a //// not doc\nb", "a b"},
          {"a // c", "a"},
          {"a /*/ */ b", "a b"},
      },
      lex_text);
}

TEST(Lexer, DocComments) {
  check_cases(
      {
          {"/// text\nx", "# [ doc = `\" text\"` ] x"},
          {"///text", "# [ doc = `\"text\"` ]"},
          {"///", "# [ doc = `\"\"` ]"},
          {"//! inner\nx", "# ! [ doc = `\" inner\"` ] x"},
          {"/** block */", "# [ doc = `\" block \"` ]"},
          {"/*! inner block */", "# ! [ doc = `\" inner block \"` ]"},
          {"/*!*/", "# ! [ doc = `\"\"` ]"},
          {"/**\n * a\n */", "# [ doc = `\"\\n * a\\n \"` ]"},
          {"/** a /* nested */ b */", "# [ doc = `\" a /* nested */ b \"` ]"},
          // The compiler escapes the text as `char::escape_debug` does.
          {"/// \"q\" 'a' \\ #\"#", "# [ doc = `\" \\\"q\\\" \\'a\\' \\\\ #\\\"#\"` ]"},
          {"/// a\tb", "# [ doc = `\" a\\tb\"` ]"},
          {"/// é 日本 😀", "# [ doc = `\" é 日本 😀\"` ]"},
          {"/// e\xCC\x81 z\xE2\x80\x8Bw \x7F", "# [ doc = `\" e\\u{301} z\\u{200b}w \\u{7f}\"` ]"},
          {"/// crlf\r\nx", "# [ doc = `\" crlf\"` ] x"},
          {"/** a\r\n b */", "# [ doc = `\" a\\n b \"` ]"},
          {"x /// after\ny", "x # [ doc = `\" after\"` ] y"},
      },
      lex_text);
}

TEST(Lexer, DocCommentTokens) {
  Arena arena;
  LexResult r = lex(arena, "  //! in\n/// out");
  ASSERT_FALSE(r.error);
  ASSERT_EQ(r.tokens.size(), 13u);
  // All tokens of one comment share its span; both comments differ.
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(r.tokens[i].span, r.tokens[0].span) << i;
  for (std::size_t i = 7; i < 13; ++i) EXPECT_EQ(r.tokens[i].span, r.tokens[7].span) << i;
  EXPECT_NE(r.tokens[0].span, r.tokens[7].span);
  EXPECT_EQ(r.position(r.tokens[0].span).col, 3u);
  EXPECT_EQ(r.position(r.tokens[7].span).line, 2u);
  // Both puncts are alone, as the compiler hands them to a macro.
  EXPECT_EQ(r.tokens[0].spacing, Spacing::Alone);
  EXPECT_EQ(r.tokens[1].spacing, Spacing::Alone);
  EXPECT_EQ(r.tokens[7].spacing, Spacing::Alone);
  EXPECT_EQ(r.tokens[2].extra, 6u);
  EXPECT_EQ(r.tokens[6].extra, 2u);
  EXPECT_EQ(r.tokens[4].spacing, Spacing::Alone);
}

TEST(Lexer, ByteOrderMarkAndShebang) {
  check_cases(
      {
          {"\xEF\xBB\xBF" "fn", "fn"},
          {"#!/usr/bin/env run\nfn", "fn"},
          {"#!/bin/sh", ""},
          {"\xEF\xBB\xBF#!x\ny", "y"},
          // Followed by `[`, it is an inner attribute.
          {"#![allow(x)]", "#! [ allow ( x ) ]"},
          {"#! [x]", "#! [ x ]"},
          {"#!\n// c\n/* d */ [x]", "#! [ x ]"},
          // A doc comment is a token, so this is a shebang.
          {"#! /// d\n[x]", "[ x ]"},
          // Only at the very start of the file.
          {" #!x", "#! x"},
      },
      lex_text);
}

TEST(Lexer, Positions) {
  check_cases(
      {
          {"fn main() {}", "1:1 1:4 1:8 1:8 1:11 1:11"},
          {"a\n  b\n\n c", "1:1 2:3 4:2"},
          // Columns count characters, not bytes.
          {"é é x", "1:1 1:3 1:5"},
          {"\"日本\" x", "1:1 1:6"},
          {"'a >>=", "1:1 1:1 1:4 1:5 1:6"},
          {"\"a\nb\" c", "1:1 2:4"},
          {"/* é\n */ x", "2:5"},
          {"\xEF\xBB\xBF" "x", "1:1"},
          {"#!shebang\nx", "2:1"},
          {"a\r\nb", "1:1 2:1"},
      },
      lex_positions);
}

TEST(Lexer, EndPosition) {
  struct EndCase {
    std::string_view input;
    std::uint32_t line, col;
  };
  for (const EndCase& c : std::vector<EndCase>{
           {"", 1, 1}, {"fn", 1, 3}, {"fn x() {\n}\n", 2, 2}, {"a é // c\n\n", 1, 4}, {"\"a\nbc\"", 2, 4}}) {
    Arena arena;
    LexResult r = lex(arena, c.input);
    ASSERT_FALSE(r.error) << c.input;
    EXPECT_EQ(r.end.line, c.line) << c.input;
    EXPECT_EQ(r.end.col, c.col) << c.input;
  }
}

TEST(Lexer, EverySpanIdHasAPosition) {
  Arena arena;
  LexResult r = lex(arena, "/// d\nfn f<'a>(x: &'a [u8; 3]) -> r#u8 { x.0.1 }");
  ASSERT_FALSE(r.error);
  for (const Token& t : r.tokens) {
    ASSERT_TRUE(t.span.is_input());
    ASSERT_LT(t.span.input_id(), r.positions.size());
    EXPECT_GE(r.position(t.span).line, 1u);
    EXPECT_GE(r.position(t.span).col, 1u);
  }
}

TEST(Lexer, Errors) {
  check_cases(
      {
          // Stray characters.
          {"a \\ b", "1:3: unknown start of token: \\"},
          {"x `", "1:3: unknown start of token: `"},
          {"x – y", "1:3: unknown start of token: \\u{2013}"},
          {"a\x01", "1:2: unknown start of token: \\u{1}"},
          {"\n  \xE2\x98\x83", "2:3: unknown start of token: \\u{2603}"},
          {"a\xFF", "1:2: stream did not contain valid UTF-8"},
          // Comments and quotes.
          {"x\n/* a /* b */", "2:1: unterminated block comment"},
          {"/** a", "1:1: unterminated block doc-comment"},
          {"x \"abc", "1:3: unterminated double quote string"},
          {"b\"x", "1:2: unterminated double quote byte string"},
          {"c\"x", "1:2: unterminated C string"},
          {"'\\'", "1:1: unterminated character literal"},
          {"' ", "1:1: unterminated character literal"},
          {"'", "1:1: unterminated character literal"},
          {"b'x", "1:2: unterminated byte constant"},
          {"r#\"x", "1:1: unterminated raw string"},
          {"r##\"x\"#", "1:1: unterminated raw string"},
          {"br\"x", "1:1: unterminated raw string"},
          {"r#1", "1:1: found invalid character; only `#` is allowed in raw string delimitation: 1"},
          // Character and string contents.
          {"'''", "1:2: character constant must be escaped: `'`"},
          {"'\n'", "1:2: character constant must be escaped: `\\n`"},
          {"''", "1:2: empty character literal"},
          {"'ab'", "1:1: character literal may only contain one codepoint"},
          {"b'é'", "1:3: non-ASCII character in byte literal"},
          {"b''", "1:3: empty character literal"},
          {"b'ab'", "1:1: character literal may only contain one codepoint"},
          {"b'\\u{41}'", "1:3: unicode escape in byte string"},
          {"b\"é\"", "1:3: non-ASCII character in byte string literal"},
          {"br\"é\"", "1:4: non-ASCII character in raw byte string literal"},
          {"\"\\q\"", "1:3: unknown character escape: `q`"},
          {"b\"\\q\"", "1:4: unknown byte escape: `q`"},
          {"'\\x80'", "1:2: out of range hex escape"},
          {"\"\\x4\"", "1:2: numeric character escape is too short"},
          {"\"\\xZZ\"", "1:4: invalid character in numeric character escape: `Z`"},
          {"'\\u{D800}'", "1:2: invalid unicode character escape"},
          {"\"\\u{110000}\"", "1:2: invalid unicode character escape"},
          {"\"\\u{1234567}\"", "1:2: overlong unicode escape"},
          {"\"\\u{}\"", "1:2: empty unicode escape"},
          {"\"\\u41\"", "1:2: incorrect unicode escape sequence"},
          {"'\\u{_1}'", "1:5: invalid start of unicode escape: `_`"},
          {"\"\\u{12\"", "1:2: unterminated unicode escape"},
          {"b\"\\u{41}\"", "1:3: unicode escape in byte string"},
          {"c\"\\0\"", "1:3: null characters in C string literals are not supported"},
          {"c\"\\u{0}\"", "1:3: null characters in C string literals are not supported"},
          {"a\rb \"x\ry\"", "1:7: bare CR not allowed in string, use `\\r` instead"},
          {"r\"x\ry\"", "1:4: bare CR not allowed in raw string"},
          {"/// a\rb", "1:6: bare CR not allowed in doc-comment"},
          // Identifiers, lifetimes and prefixes.
          {"r#self", "1:1: `self` cannot be a raw identifier"},
          {"r#super", "1:1: `super` cannot be a raw identifier"},
          {"r#Self", "1:1: `Self` cannot be a raw identifier"},
          {"r#crate", "1:1: `crate` cannot be a raw identifier"},
          {"r#_", "1:1: `_` cannot be a raw identifier"},
          {"'r#_", "1:1: `_` cannot be a raw lifetime"},
          {"'0a", "1:1: lifetimes cannot start with a number"},
          {"'r#a'", "1:1: character literal may only contain one codepoint"},
          {"'a#", "1:1: prefix `'a` is unknown"},
          {"foo\"x\"", "1:1: prefix `foo` is unknown"},
          {"foo#x", "1:1: prefix `foo` is unknown"},
          {"foo'x", "1:1: prefix `foo` is unknown"},
          {"c'x'", "1:1: prefix `c` is unknown"},
          // Numbers.
          {"0x", "1:1: no valid digits found for number"},
          {"0b_", "1:1: no valid digits found for number"},
          {"1e", "1:1: expected at least one digit in exponent"},
          {"0e", "1:1: expected at least one digit in exponent"},
          {"1.0e+", "1:1: expected at least one digit in exponent"},
          {"0x1.0", "1:1: hexadecimal float literal is not supported"},
          {"0b1.0", "1:1: binary float literal is not supported"},
          {"0o1e3", "1:1: octal float literal is not supported"},
          {"0b102", "1:5: invalid digit for a base 2 literal"},
          {"0o19", "1:4: invalid digit for a base 8 literal"},
          // Delimiters.
          {")", "1:1: unexpected closing delimiter: `)`"},
          {"a }", "1:3: unexpected closing delimiter: `}`"},
          {"( ]", "1:1: mismatched closing delimiter: `]`"},
          {"fn f() { ( }", "1:10: mismatched closing delimiter: `}`"},
          {"{ ( )", "1:1: unclosed delimiter: `{`"},
          {"{ (\n[", "2:1: unclosed delimiter: `[`"},
      },
      lex_error);
}

TEST(Lexer, ErrorIsAnInputSpan) {
  Arena arena;
  LexResult r = lex(arena, "fn x() {\n  \"open");
  ASSERT_TRUE(r.error);
  ASSERT_EQ(r.error->messages().size(), 1u);
  EXPECT_TRUE(r.error->messages()[0].start.is_input());
  SourcePos p = r.position(r.error->messages()[0].start);
  EXPECT_EQ(p.line, 2u);
  EXPECT_EQ(p.col, 3u);
}

TEST(Lexer, DeepNesting) {
  constexpr std::size_t kDepth = 100000;
  std::string text(kDepth, '(');
  text.append(kDepth, ')');
  Arena arena;
  LexResult r = lex(arena, text);
  ASSERT_FALSE(r.error);
  ASSERT_EQ(r.tokens.size(), 2 * kDepth);
  EXPECT_EQ(r.tokens[0].extra, 2 * kDepth - 1);
  EXPECT_EQ(r.tokens[kDepth - 1].extra, kDepth);
  EXPECT_EQ(r.position(r.tokens.back().span).col, 1u);

  std::string unclosed(kDepth, '[');
  LexResult u = lex(arena, unclosed);
  ASSERT_TRUE(u.error);
  EXPECT_EQ(u.position(u.error->messages()[0].start).col, kDepth);

  std::string comments;
  for (std::size_t i = 0; i < kDepth; ++i) comments += "/*";
  for (std::size_t i = 0; i < kDepth; ++i) comments += "*/";
  LexResult c = lex(arena, comments + "x");
  ASSERT_FALSE(c.error);
  EXPECT_EQ(describe(c.tokens), "x");
}

TEST(Lexer, TextsOutliveTheInput) {
  for (std::string_view input : {"/// doc\nname \"lit\" 'a\n", "/// doc\r\nname \"lit\" 'a\r\n"}) {
    Arena arena;
    LexResult r;
    {
      std::string text(input);
      r = lex(arena, text);
      text.assign(text.size(), 'z');
    }
    ASSERT_FALSE(r.error);
    ASSERT_EQ(r.tokens.size(), 10u);
    EXPECT_EQ(r.tokens[4].text, "\" doc\"");
    EXPECT_EQ(r.tokens[6].text, "name");
    EXPECT_EQ(r.tokens[7].text, "\"lit\"");
    EXPECT_EQ(r.tokens[9].text, "a");
  }
}

// `lex_path` reads a path as `lex` would, without the lexer: where it gives
// tokens they are lex's, and where it gives none, lex's tokens are no path
// (an error, no tokens, a token other than a name or `:`, or colons that are
// not `::` pairs).
TEST(LexPath, AgreesWithTheLexer) {
  auto no_path = [](const LexResult& r) {
    if (r.error || r.tokens.empty()) return true;
    std::size_t colons = 0;
    for (const Token& t : r.tokens) {
      if (t.is_punct(':')) {
        if (++colons == 1 && t.spacing != Spacing::Joint) return true;
        continue;
      }
      if (colons != 0 && colons != 2) return true;
      colons = 0;
      if (t.kind != TokenKind::Ident) return true;
    }
    return colons != 0 && colons != 2;
  };
  for (std::string_view text : {
           "v", "::v", " a :: b ", "r#async::r#v", "r#crate", "r#_", "r#_x", "r#", "r#1", "_", "crate::self",
           "ve\u0301lm", "\u212b", "\u1100\u1161", "a\u00b7b", "\u00b7a", "a\u2028::b", "a\u00a0b", "\xff",
           "a::", "::", ":", "a: :b", "a:::b", "a::::b", "::::a", "a::=b", "a::'b", "a::-", "a::/*c*/b",
           "a:://c\nb", "a::// c", "v /* a /* b */ */", "/* open", "/** d */ v", "/**/v", "/***/v",
           "/// d\nv", "//! d\nv", "#!/bin/sh\nv", "#!v", "#![a]\nv", "#! // c\nv", "\xEF\xBB\xBFv",
           "r\"x\"", "b'x'", "a#b", "a\"b\"", "a'b", "'a", "1a", "$crate", "a.b", "(a)", "a\r\n::b",
       }) {
    Arena arena;
    const LexResult lexed = lex(arena, text);
    const Optional<TokenStream> path = lexical::lex_path(arena, text, Span::call_site_at(7));
    if (!path) {
      EXPECT_TRUE(no_path(lexed)) << text << ": " << describe(lexed.tokens);
      continue;
    }
    ASSERT_FALSE(lexed.error) << text;
    ASSERT_EQ(describe(*path), describe(lexed.tokens)) << text;
    for (std::size_t i = 0; i < path->size(); ++i) {
      EXPECT_EQ((*path)[i].raw, lexed.tokens[i].raw) << text;
      EXPECT_TRUE((*path)[i].span == Span::call_site_at(7)) << text;
    }
  }
}

}  // namespace
}  // namespace velm::syntax
