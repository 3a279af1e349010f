// The output format read back, as the bridge does: for tests, fuzzers and
// the CLI. The proc-macro does not compile it (its text records need the
// lexer).
#pragma once

#include <cstdint>

#include "syntax/containers.h"
#include "syntax/text.h"
#include "syntax/token.h"
#include "syntax/tree.h"
#include "wire.h"

namespace velm::ffi {

// What the bridge reads back: tokens, or the panic message.
struct [[nodiscard]] Output {
  syntax::TokenStream tokens;  // linked; a literal reused from the input has empty text
  syntax::Optional<syntax::Text> panic;
  syntax::Optional<syntax::Text> error;  // malformed bytes
};

// Output bytes back to a stream: kind 0 spans become `Span::input`, kind 1
// the call site, kind 2 `Span::call_site_at`; a reused literal keeps its id
// in `extra`, a new one has `kNoLiteralId` and its text; a text record
// becomes the call-site tokens of its run of the text block. Texts view into
// `bytes` or, for the text block, into `arena`.
Output decode_output(syntax::Slice<const std::uint8_t> bytes, syntax::Arena& arena);

}  // namespace velm::ffi
