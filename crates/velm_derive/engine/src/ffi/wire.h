// The bridge's wire format (defined in velm_engine.h) to and from flat token
// streams.
//
// Decoders never read past the buffer and never recurse: nesting depth is
// bounded only by the input's size. Malformed bytes come back as an error
// message, not an exception.
#pragma once

#include <cstdint>

#include "syntax/containers.h"
#include "syntax/text.h"
#include "syntax/token.h"
#include "syntax/tree.h"

namespace velm::ffi {

// Output status byte: the records follow, or a panic message.
enum class Status : std::uint8_t { Tokens = 0, Panic = 1 };

// Span ids must fit the engine's span handle.
inline constexpr std::uint32_t kMaxSpanId = (1u << 30) - 1;

struct [[nodiscard]] DecodeResult {
  syntax::TokenStream tokens;  // linked
  syntax::Optional<syntax::Text> error;
};

// Input bytes (as the bridge writes them) to a linked stream. Spans are
// `Span::input(id)` (a group's Open and Close both carry the group's), a
// literal keeps its id in `extra`, and every text views into `bytes`, which
// must outlive the tokens.
DecodeResult decode_input(syntax::Slice<const std::uint8_t> bytes);

// A stream to input bytes, as the bridge would write it: the reverse of
// decode_input, for tests, fuzzers and the CLI. Every span must be an input
// span and every literal must carry an id.
syntax::Vec<std::uint8_t> encode_input(const syntax::TokenStream& tokens);

// Appends the status byte and the records of `tokens` in the output format.
// Group child counts come from the Open/Close entries themselves, so the
// stream need not be linked. With `text_records`, every run of sibling trees
// whose tokens the host lexes back exactly from text (call-site spans, and
// spacing as lexing gives it) travels as one text record. Throws
// syntax::InternalError when the stream is not well nested or holds a token
// the format cannot carry.
void encode_output(const syntax::TokenStream& tokens, syntax::Vec<std::uint8_t>& out, bool text_records = false);

// Appends a panic status with `message`.
void encode_panic(std::string_view message, syntax::Vec<std::uint8_t>& out);

}  // namespace velm::ffi
