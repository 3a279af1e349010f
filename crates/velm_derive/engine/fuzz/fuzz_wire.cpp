// Arbitrary bytes straight into the C entry point, as if the bridge wrote
// them: the engine must never crash or throw, and must always answer with
// well-formed output. Garbage may only be refused as malformed input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "ffi/decode_output.h"
#include "ffi/wire.h"
#include "fuzz_support.h"
#include "velm_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velm::syntax;
  Arena arena;
  velm_bytes out{};
  if (velm_derive_velmable(data, size, VELM_TEXT_RECORDS, &out) != 0) velm::fuzz::fail("entry returned non-zero");
  velm::ffi::Output answer = velm::ffi::decode_output({out.ptr, out.len}, arena);
  velm_bytes_free(out);
  if (answer.error) velm::fuzz::fail("malformed output: " + velm::fuzz::str(*answer.error));

  velm::ffi::DecodeResult input = velm::ffi::decode_input({data, size});
  if (answer.panic) {
    bool refused = answer.panic->view().find("malformed input from the bridge") != std::string::npos;
    if (input.error ? !refused : answer.panic->view().find("internal error") != std::string::npos)
      velm::fuzz::fail("panic: " + velm::fuzz::str(*answer.panic));
    return 0;
  }
  if (input.error) velm::fuzz::fail("malformed input accepted: " + velm::fuzz::str(*input.error));
  std::unordered_set<std::uint32_t> spans, literals;
  for (const Token& t : input.tokens) {
    spans.insert(t.span.input_id());
    if (t.kind == TokenKind::Literal) literals.insert(t.extra);
  }
  for (const Token& t : answer.tokens) {
    if (!t.span.is_call_site() && !spans.count(t.span.input_id()))
      velm::fuzz::fail("output span not from the input at `" + velm::fuzz::str(token_text(t)) + "`");
    if (t.kind == TokenKind::Literal && t.extra != kNoLiteralId && !literals.count(t.extra))
      velm::fuzz::fail("output reuses a literal id the input does not have");
  }
  return 0;
}
