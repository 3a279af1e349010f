// The bridge's wire format and the exported entry: round trips, the exact
// byte layout, malformed input, and nesting far deeper than any call stack.
#include <gtest/gtest.h>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ffi/decode_output.h"
#include "ffi/wire.h"
#include "syntax/lexer.h"
#include "syntax/tree.h"
#include "test_support.h"
#include "velm_engine.h"

namespace {

using namespace velm::syntax;
using velm::ffi::decode_input;
using velm::ffi::encode_input;
using velm::ffi::encode_output;
using Bytes = Vec<std::uint8_t>;

velm::ffi::Output call_entry(const Bytes& input, Bytes& storage, std::uint32_t flags = VELM_TEXT_RECORDS);

// Output bytes back to tokens; the texts of text records stay alive until
// the test program ends.
velm::ffi::Output decode_output(Slice<const std::uint8_t> bytes) {
  static Arena arena;
  return velm::ffi::decode_output(bytes, arena);
}

// Little helpers to write wire bytes by hand.
void u8(Bytes& b, std::uint8_t v) { b.push_back(v); }
void u32(Bytes& b, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(std::uint8_t(v >> (8 * k)));
}
void text(Bytes& b, std::string_view s) {
  u32(b, static_cast<std::uint32_t>(s.size()));
  b.append(reinterpret_cast<const std::uint8_t*>(s.data()), reinterpret_cast<const std::uint8_t*>(s.data()) + s.size());
}

// Lexed tokens with literal ids handed out in order, as the bridge does.
TokenStream lex_with_literal_ids(Arena& arena, std::string_view src) {
  LexResult lexed = lex(arena, src);
  EXPECT_FALSE(lexed.error) << src;
  std::uint32_t next = 0;
  for (Token& t : lexed.tokens)
    if (t.kind == TokenKind::Literal) t.extra = next++;
  return lexed.tokens;
}

// Links and literal ids, which same_tokens does not compare.
void expect_same_extras(const TokenStream& a, const TokenStream& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != TokenKind::Punct && a[i].kind != TokenKind::Ident) {
      EXPECT_EQ(a[i].extra, b[i].extra) << "token " << i;
    }
  }
}

constexpr std::string_view kSources[] = {
    "",
    "struct S;",
    "#[derive(Velmable)] pub(crate) struct r#S<'a, T: ?Sized + 'a = u8> where T: Copy { x: &'a T, y: [u8; 4] }",
    "enum E { A = 1, B(\"s\", b'c', 1.5e3f32, r#\"raw\"#), C { x: ((({}))) } }",
    "fn f() -> u8 { 'l: loop { break 'l 0x1f_u8 } } // trailing comment",
    "x <<= y && z ..= w :: v -> u => t",
    "let é = \"ü\";",
};

TEST(Wire, InputRoundTripKeepsEveryTokenSpanAndLiteralId) {
  for (std::string_view src : kSources) {
    Arena arena;
    TokenStream tokens = lex_with_literal_ids(arena, src);
    Bytes bytes = encode_input(tokens);
    velm::ffi::DecodeResult decoded = decode_input(bytes);
    ASSERT_FALSE(decoded.error) << src << ": " << *decoded.error;
    EXPECT_TRUE(velm::testing::same_tokens(decoded.tokens, tokens)) << src;
    expect_same_extras(decoded.tokens, tokens);
    EXPECT_EQ(encode_input(decoded.tokens), bytes) << src;
  }
}

TEST(Wire, OutputRoundTripKeepsSpanKindsAndLiteralSources) {
  Arena arena;
  TokenStream tokens = lex_with_literal_ids(arena, "a ( :: \"old\" ) { } [ 'x ]");
  // Give the tokens every span kind and both literal sources.
  tokens[0].span = Span::call_site();
  tokens[1].span = tokens[tokens[1].extra].span = Span::call_site_at(7);
  tokens[2].span = Span::input(velm::ffi::kMaxSpanId);
  tokens.push_back(Token::literal("\"new\"", Span::call_site_at(3)));
  tokens.push_back(Token::ident("fresh", Span::call_site(), true));
  ASSERT_TRUE(link_groups(tokens));

  Bytes bytes;
  encode_output(tokens, bytes);
  velm::ffi::Output out = decode_output(bytes);
  ASSERT_FALSE(out.error) << *out.error;
  ASSERT_FALSE(out.panic);
  // A reused literal comes back as its id alone.
  TokenStream expected = tokens;
  for (Token& t : expected)
    if (t.kind == TokenKind::Literal && t.extra != kNoLiteralId) t.text = {};
  EXPECT_TRUE(velm::testing::same_tokens(out.tokens, expected));
  expect_same_extras(out.tokens, expected);
}

TEST(Wire, OutputNeedsNoLinksAndPanicsCarryTheirMessage) {
  TokenStream unlinked = {Token::open(Delimiter::Brace, Span::call_site()),
                          Token::ident("x", Span::call_site()),
                          Token::close(Delimiter::Brace, Span::call_site())};
  Bytes bytes;
  encode_output(unlinked, bytes);
  velm::ffi::Output out = decode_output(bytes);
  ASSERT_FALSE(out.error);
  ASSERT_EQ(out.tokens.size(), 3u);
  EXPECT_EQ(out.tokens[0].extra, 2u);

  Bytes panic;
  velm::ffi::encode_panic("no unions here", panic);
  out = decode_output(panic);
  ASSERT_TRUE(out.panic);
  EXPECT_EQ(*out.panic, "no unions here");
}

// The layout that the Rust side reads and writes, pinned byte by byte.
TEST(Wire, ByteLayout) {
  Bytes input;
  u32(input, 2);
  u8(input, 0), u8(input, 0), u32(input, 5), u32(input, 2);  // ( #5, two children
  u8(input, 1), u32(input, 6), u8(input, 1), text(input, "type");  // r#type
  u8(input, 2), u32(input, 7), u8(input, ':'), u8(input, 1);  // joint :
  u8(input, 3), u32(input, 8), u32(input, 0), text(input, "1u8");
  velm::ffi::DecodeResult decoded = decode_input(input);
  ASSERT_FALSE(decoded.error) << *decoded.error;
  const TokenStream& t = decoded.tokens;
  ASSERT_EQ(t.size(), 5u);
  EXPECT_TRUE(t[0].is_open(Delimiter::Paren) && t[0].span == Span::input(5) && t[0].extra == 3);
  EXPECT_TRUE(t[1].is_ident("type") && t[1].raw && t[1].span == Span::input(6));
  EXPECT_TRUE(t[2].is_punct(':') && t[2].spacing == Spacing::Joint && t[2].span == Span::input(7));
  EXPECT_TRUE(t[3].kind == TokenKind::Close && t[3].span == Span::input(5) && t[3].extra == 0);
  EXPECT_TRUE(t[4].kind == TokenKind::Literal && t[4].text == "1u8" && t[4].extra == 0);

  TokenStream tokens = {Token::open(Delimiter::None, Span::call_site_at(5)),
                        Token::ident("x", Span::input(1)),
                        Token::close(Delimiter::None, Span::call_site_at(5)),
                        Token::literal("\"m\"", Span::call_site()),
                        Token::literal("", Span::input(2), 4)};
  Bytes expected;
  u8(expected, 0), u32(expected, 0), u32(expected, 3);  // tokens, no text block, 3 trees
  u8(expected, 0), u8(expected, 3), u8(expected, 2), u32(expected, 5), u32(expected, 1);
  u8(expected, 1), u8(expected, 0), u32(expected, 1), u8(expected, 0), text(expected, "x");
  u8(expected, 3), u8(expected, 1), u32(expected, 0), u8(expected, 1), text(expected, "\"m\"");
  u8(expected, 3), u8(expected, 0), u32(expected, 2), u8(expected, 0), u32(expected, 4);
  Bytes out;
  encode_output(tokens, out);
  EXPECT_EQ(out, expected);

  Bytes panic, expected_panic;
  velm::ffi::encode_panic("oops", panic);
  u8(expected_panic, 1), text(expected_panic, "oops");
  EXPECT_EQ(panic, expected_panic);
}


// One valid input record after the count of 1, with a field changed.
Bytes one_record(std::initializer_list<std::uint8_t> record) {
  Bytes b;
  u32(b, 1);
  b.append(record.begin(), record.end());
  return b;
}

TEST(Wire, MalformedInputIsAnErrorNeverAnOverread) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;
  };
  const Case cases[] = {
      {"empty buffer", {}, "truncated"},
      {"count past the records", one_record({}), "truncated"},
      {"huge count", [] { Bytes b; u32(b, 0xffffffffu); return b; }(), "truncated"},
      {"unknown tag", one_record({9}), "unknown record tag 9"},
      {"bad delimiter", one_record({0, 4, 0, 0, 0, 0, 0, 0, 0, 0}), "invalid delimiter"},
      {"children missing", one_record({0, 0, 0, 0, 0, 0, 1, 0, 0, 0}), "truncated"},
      {"bad raw flag", one_record({1, 0, 0, 0, 0, 2, 1, 0, 0, 0, 'x'}), "invalid raw flag"},
      {"empty ident", one_record({1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "empty identifier"},
      {"ident not UTF-8", one_record({1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0xc3, 0x28}), "not UTF-8"},
      {"ident text past end", one_record({1, 0, 0, 0, 0, 0, 9, 0, 0, 0, 'x'}), "truncated"},
      {"bad punct", one_record({2, 0, 0, 0, 0, 'a', 0}), "invalid punctuation"},
      {"bad spacing", one_record({2, 0, 0, 0, 0, '+', 2}), "invalid spacing"},
      {"span id too large", one_record({2, 0, 0, 0, 0x40, '+', 0}), "out of range"},
      {"reserved literal id", one_record({3, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0, '1'}),
       "literal id"},
      {"empty literal", one_record({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "empty literal"},
      {"trailing bytes", one_record({2, 0, 0, 0, 0, '+', 0, 0}), "trailing bytes"},
  };
  for (const Case& c : cases) {
    velm::ffi::DecodeResult r = decode_input(c.bytes);
    ASSERT_TRUE(r.error) << c.name;
    EXPECT_NE(r.error->view().find(c.error), std::string::npos) << c.name << ": " << *r.error;
    EXPECT_TRUE(r.tokens.empty()) << c.name;
  }
}

TEST(Wire, EveryTruncationOfValidBytesIsAnError) {
  Arena arena;
  Bytes input = encode_input(lex_with_literal_ids(arena, kSources[3]));
  Bytes output;
  encode_output(decode_input(input).tokens, output);
  for (const Bytes* full : {&input, &output}) {
    for (std::size_t n = 0; n < full->size(); ++n) {
      // A copy of exactly n bytes, so that a sanitizer sees any overread.
      Bytes prefix(full->begin(), full->begin() + n);
      bool failed = full == &input ? bool(decode_input(prefix).error) : bool(decode_output(prefix).error);
      EXPECT_TRUE(failed) << (full == &input ? "input" : "output") << " cut at " << n;
    }
  }
}

TEST(Wire, MalformedOutputIsAnError) {
  const std::pair<const char*, Bytes> cases[] = {
      {"unknown status", {7}},
      {"unknown span kind", {0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 3, 0, 0, 0, 0, '+', 0}},
      {"call site with an id", {0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 1, 1, 0, 0, 0, '+', 0}},
      {"unknown literal source", {0, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1, 0, 0, 0, 0, 2}},
      {"text record without a run", {0, 0, 0, 0, 0, 1, 0, 0, 0, 4}},
      {"run that no record takes", {0, 3, 0, 0, 0, '(', 'x', ')', 0, 0, 0, 0}},
      {"text block outside parentheses", {0, 1, 0, 0, 0, 'x', 1, 0, 0, 0, 4}},
      {"text block that does not lex", {0, 3, 0, 0, 0, '(', '"', ')', 1, 0, 0, 0, 4}},
      {"panic with trailing bytes", {1, 1, 0, 0, 0, 'x', 'y'}},
  };
  for (const auto& [name, bytes] : cases) EXPECT_TRUE(decode_output(bytes).error) << name;
}

// Text records must give back exactly what they carry: every stream below
// goes through the text block and our lexer (which lexes as the host does)
// and comes back token for token, spacing and spans included.
TEST(Wire, TextRecordsGiveBackExactlyWhatTheyCarry) {
  const Span cs = Span::call_site();
  auto punct = [&](char c, Spacing s = Spacing::Alone, Span span = Span::call_site()) { return Token::punct(c, s, span); };
  auto id = [&](std::string_view t, Span span = Span::call_site()) { return Token::ident(t, span); };
  const std::pair<const char*, TokenStream> cases[] = {
      {"lifetimes and paths", {punct('&'), punct('\'', Spacing::Joint), id("a"), punct(':', Spacing::Joint), punct(':'), id("x")}},
      {"joint punct before a lifetime", {punct('<', Spacing::Joint), punct('\'', Spacing::Joint), id("a"), punct('>')}},
      {"joint punct before an input token", {punct(':', Spacing::Joint), punct(':', Spacing::Joint), punct('<', Spacing::Joint, Span::input(0))}},
      {"joint punct before a group", {punct('#', Spacing::Joint), Token::open(Delimiter::Bracket, cs), id("x"), Token::close(Delimiter::Bracket, cs)}},
      {"joint punct last in a group", {Token::open(Delimiter::Paren, cs), punct('&', Spacing::Joint), Token::close(Delimiter::Paren, cs)}},
      {"comment starts", {punct('/', Spacing::Joint), punct('/'), punct('/', Spacing::Joint), punct('*')}},
      {"lone apostrophe", {punct('\''), id("a")}},
      {"raw names", {Token::ident("type", cs, true), punct('\'', Spacing::Joint), Token::ident("a", cs, true)}},
      {"literals", {Token::literal("\"s\"", cs), Token::literal("-1", cs), Token::literal("1u8", cs), Token::literal("", Span::input(1), 0)}},
      {"groups", {Token::open(Delimiter::Brace, cs), Token::open(Delimiter::None, cs), id("x"), Token::close(Delimiter::None, cs),
                  Token::open(Delimiter::Paren, cs), Token::close(Delimiter::Paren, cs), Token::close(Delimiter::Brace, cs)}},
      {"input group with call-site contents", {Token::open(Delimiter::Brace, Span::input(2)), id("x"), punct(';'), Token::close(Delimiter::Brace, Span::input(2))}},
      {"located spans", {id("x", Span::call_site_at(3)), punct('=', Spacing::Joint, Span::call_site_at(3)), punct('>')}},
  };
  for (const auto& [name, tokens] : cases) {
    TokenStream linked = tokens;
    ASSERT_TRUE(link_groups(linked)) << name;
    Bytes bytes;
    encode_output(linked, bytes, true);
    velm::ffi::Output out = decode_output(bytes);
    ASSERT_FALSE(out.error) << name << ": " << *out.error;
    EXPECT_TRUE(velm::testing::same_tokens(out.tokens, linked)) << name;
    expect_same_extras(out.tokens, linked);
  }
}

// The derive's own answers, through the exported entry with and without text
// records: the same tokens either way, and fewer bytes with them for an impl
// (a compile error's tokens all point into the input, so none is text).
TEST(Wire, TextRecordsCarryTheDerivesAnswersUnchanged) {
  const std::pair<std::string_view, bool> items[] = {
      {"struct S<'a, T: Clone> where T: Copy { x: &'a T, y: Vec<&'a str> }", true},
      {"#[velm(prove_covariance_manually)] enum E<'a> { A(&'a str, u8), B { s: &'a [u8] } }", true},
      {"struct P<T, F>(T, F);", true},
      {"struct M<'a, 'b>(&'a u8, &'b u8);", false},
  };
  for (const auto& [item, has_text] : items) {
    Arena arena;
    Bytes input = encode_input(lex_with_literal_ids(arena, item));
    Bytes plain_bytes, text_bytes;
    velm::ffi::Output plain = call_entry(input, plain_bytes, 0);
    velm::ffi::Output text = call_entry(input, text_bytes, VELM_TEXT_RECORDS);
    ASSERT_FALSE(plain.error || text.error || plain.panic || text.panic) << item;
    EXPECT_TRUE(velm::testing::same_tokens(text.tokens, plain.tokens)) << item;
    EXPECT_EQ(text_bytes.size() < plain_bytes.size(), has_text) << item;
  }
}

TEST(Wire, EncodingRejectsStreamsTheFormatCannotCarry) {
  const std::pair<const char*, TokenStream> cases[] = {
      {"stray close", {Token::close(Delimiter::Paren, Span::call_site())}},
      {"unclosed open", {Token::open(Delimiter::Paren, Span::call_site())}},
      {"mismatched close",
       {Token::open(Delimiter::Paren, Span::call_site()), Token::close(Delimiter::Brace, Span::call_site())}},
      {"empty new literal", {Token::literal("", Span::call_site())}},
      {"empty identifier", {Token::ident("", Span::call_site())}},
  };
  for (const auto& [name, tokens] : cases) {
    Bytes out;
    EXPECT_THROW(encode_output(tokens, out), InternalError) << name;
  }
  EXPECT_THROW((void)encode_input({Token::ident("x", Span::call_site())}), InternalError);
  EXPECT_THROW((void)encode_input({Token::literal("1", Span::input(0))}), InternalError);
}

constexpr std::uint32_t kDeep = 100000;

// `kDeep` nested parentheses around one identifier.
Bytes deep_input() {
  Bytes b;
  u32(b, 1);
  for (std::uint32_t i = 0; i < kDeep; ++i) u8(b, 0), u8(b, 0), u32(b, i), u32(b, 1);
  u8(b, 1), u32(b, kDeep), u8(b, 0), text(b, "x");
  return b;
}

// Runs `body` on a thread whose stack is far too small for one frame per
// level of nesting, so that any recursion over the depth crashes the test.
// std::thread cannot choose its stack size, so this is the platform's own
// thread call.
constexpr std::size_t kSmallStack = 256 * 1024;

#if defined(_WIN32)
void on_small_stack(const std::function<void()>& body) {
  auto run = [](void* arg) -> DWORD {
    (*static_cast<const std::function<void()>*>(arg))();
    return 0;
  };
  HANDLE thread = CreateThread(nullptr, kSmallStack, run, const_cast<std::function<void()>*>(&body),
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}
#else
void on_small_stack(const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, kSmallStack), 0);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}
#endif

TEST(Wire, DeepNestingNeedsNoRecursion) {
  on_small_stack([] {
    Bytes input = deep_input();
    velm::ffi::DecodeResult decoded = decode_input(input);
    ASSERT_FALSE(decoded.error) << *decoded.error;
    const TokenStream& t = decoded.tokens;
    ASSERT_EQ(t.size(), 2 * kDeep + 1);
    EXPECT_EQ(t[0].extra, 2 * kDeep);
    EXPECT_EQ(t[kDeep - 1].extra, kDeep + 1);
    EXPECT_TRUE(t[kDeep].is_ident("x"));
    EXPECT_EQ(encode_input(t), input);

    Bytes output;
    encode_output(t, output);
    velm::ffi::Output out = decode_output(output);
    ASSERT_FALSE(out.error) << *out.error;
    EXPECT_TRUE(velm::testing::same_tokens(out.tokens, t));
  });
}

// The exported entry, called as the bridge calls it.
velm::ffi::Output call_entry(const Bytes& input, Bytes& storage, std::uint32_t flags) {
  velm_bytes out{};
  EXPECT_EQ(velm_derive_velmable(input.data(), input.size(), flags, &out), 0);
  storage.clear();
  storage.append(out.ptr, out.ptr + out.len);
  velm_bytes_free(out);
  return decode_output(storage);
}

TEST(Entry, MalformedInputBecomesAPanicMessage) {
  Bytes storage;
  velm::ffi::Output out = call_entry({1, 0, 0, 0, 9}, storage);
  ASSERT_TRUE(out.panic);
  EXPECT_EQ(out.panic->view().rfind("internal error in the velm_derive engine: malformed input", 0), 0u) << *out.panic;
  EXPECT_NE(velm_derive_velmable(nullptr, 0, 0, nullptr), 0);
}

TEST(Entry, EveryInputGetsAnAnswer) {
  Arena arena;
  const Bytes inputs[] = {
      encode_input(lex_with_literal_ids(arena, "struct S<T> { x: T }")),
      encode_input(lex_with_literal_ids(arena, "union U { a: u8 }")),
      encode_input(lex_with_literal_ids(arena, "not an item")),
      encode_input({}),
      deep_input(),
  };
  on_small_stack([&] {
    for (const Bytes& input : inputs) {
      Bytes storage;
      velm::ffi::Output out = call_entry(input, storage);
      EXPECT_FALSE(out.error) << *out.error;
    }
  });
}

}  // namespace
