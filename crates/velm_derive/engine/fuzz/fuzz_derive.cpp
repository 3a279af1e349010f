// Arbitrary bytes as the item a derive is applied to, through the whole C
// entry point the bridge calls: lex, encode as the bridge would, derive,
// decode the answer. Where the full grammar reads the item, the derive-only
// grammar must give the same output. The derive-input parse must round-trip; the answer must
// be well-formed output whose spans and reused literals all come from the
// input; a panic may only be one of the derive's own, never an internal error.
// The answer with text records must be the answer without them, token for
// token.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "derive/lib.h"
#include "ffi/decode_output.h"
#include "ffi/wire.h"
#include "fuzz_support.h"
#include "velm_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velm::syntax;
  Arena arena;
  LexResult lexed;
  if (!velm::fuzz::lex_checked(arena, {reinterpret_cast<const char*>(data), size}, lexed)) return 0;
  velm::fuzz::check_parse(
      [](Arena& a, const TokenStream& t, Edition e) { return parse_derive_input(a, t, e, Grammar::Full); },
      arena, lexed, "parse_derive_input (full)");
  velm::fuzz::check_parse(
      [](Arena& a, const TokenStream& t, Edition e) { return parse_derive_input(a, t, e); },
      arena, lexed, "parse_derive_input");

  // For an item the full grammar reads (as the compiler does before any
  // derive), the derive-only grammar must give the same output.
  if (parse_derive_input(arena, lexed.tokens, Edition::Host, Grammar::Full)) {
    velm::derive::DeriveOutput run = velm::derive::velmable_derive(arena, lexed.tokens);
    velm::derive::DeriveOutput full = velm::derive::velmable_derive(arena, lexed.tokens, Grammar::Full);
    if (bool(run.panic) != bool(full.panic) || (run.panic && !(*run.panic == *full.panic)) ||
        run.tokens.size() != full.tokens.size())
      velm::fuzz::fail("the grammars give different output");
    for (std::size_t i = 0; i < run.tokens.size(); ++i) {
      const Token &a = run.tokens[i], &b = full.tokens[i];
      if (a.kind != b.kind || a.text != b.text || a.ch != b.ch || a.raw != b.raw || a.delim != b.delim ||
          a.spacing != b.spacing || !(a.span == b.span))
        velm::fuzz::fail("the grammars give different output at token " + std::to_string(i) + ": `" +
                         velm::fuzz::str(token_text(a)) + "` for `" + velm::fuzz::str(token_text(b)) + "`");
    }
  }

  // The bridge numbers the input literals; the text lexer leaves them unnumbered.
  TokenStream input = lexed.tokens;
  std::uint32_t literals = 0;
  for (Token& t : input)
    if (t.kind == TokenKind::Literal) t.extra = literals++;
  auto bytes = velm::ffi::encode_input(input);

  // The decoded texts view into the answer's bytes, which `kept` holds.
  auto derive = [&](std::uint32_t flags, std::vector<std::uint8_t>& kept) {
    velm_bytes out{};
    if (velm_derive_velmable(bytes.data(), bytes.size(), flags, &out) != 0) velm::fuzz::fail("entry returned non-zero");
    kept.assign(out.ptr, out.ptr + out.len);
    velm_bytes_free(out);
    velm::ffi::Output answer = velm::ffi::decode_output({kept.data(), kept.size()}, arena);
    if (answer.error) velm::fuzz::fail("malformed output: " + velm::fuzz::str(*answer.error));
    return answer;
  };
  std::vector<std::uint8_t> text_bytes, plain_bytes;
  velm::ffi::Output answer = derive(VELM_TEXT_RECORDS, text_bytes);
  velm::ffi::Output plain = derive(0, plain_bytes);
  if (bool(answer.panic) != bool(plain.panic) || answer.tokens.size() != plain.tokens.size())
    velm::fuzz::fail("text records changed the answer's shape");
  for (std::size_t i = 0; i < answer.tokens.size(); ++i) {
    const Token &a = answer.tokens[i], &b = plain.tokens[i];
    if (a.kind != b.kind || a.text != b.text || a.ch != b.ch || a.raw != b.raw || a.delim != b.delim ||
        (a.kind == TokenKind::Punct && a.spacing != b.spacing) || !(a.span == b.span) ||
        (a.kind == TokenKind::Literal && a.extra != b.extra))
      velm::fuzz::fail("text records changed token " + std::to_string(i) + ": `" +
                       velm::fuzz::str(token_text(a)) + "` for `" + velm::fuzz::str(token_text(b)) + "`");
  }
  if (answer.panic) {
    if (answer.panic->view().find("internal error") != std::string::npos) velm::fuzz::fail("panic: " + velm::fuzz::str(*answer.panic));
    return 0;
  }
  for (const Token& t : answer.tokens) {
    Span s = t.span;
    if (!s.is_call_site() && s.input_id() >= lexed.positions.size())
      velm::fuzz::fail("output span outside the input at `" + velm::fuzz::str(token_text(t)) + "`");
    if (t.kind == TokenKind::Literal && t.extra != kNoLiteralId && t.extra >= literals)
      velm::fuzz::fail("output reuses a literal id the input does not have");
  }
  return 0;
}
