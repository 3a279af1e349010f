/* The C ABI between the proc-macro bridge (Rust) and the derive engine (C++).
 *
 * The bridge flattens the item's token stream into the input bytes below,
 * keeps every input Span and Literal in tables of its own (indexed by the ids
 * written into the records), calls `velm_derive_velmable`, and rebuilds the
 * output. The engine never throws across this boundary and never aborts: any
 * failure inside it comes back as a panic status for the bridge to raise.
 *
 * All integers are little-endian. Records are written in pre-order: a group
 * record is followed by its children's records.
 *
 * Input:
 *   u32 count                      number of top-level token trees
 *   records:
 *     u8 0  Group    u8 delim, u32 span, u32 child_count, children...
 *     u8 1  Ident    u32 span, u8 raw, u32 len, len bytes (UTF-8, without r#)
 *     u8 2  Punct    u32 span, u8 ch (ASCII), u8 spacing
 *     u8 3  Literal  u32 span, u32 literal_id, u32 len, len bytes (source text)
 *   delim: 0 parenthesis, 1 bracket, 2 brace, 3 none (invisible group)
 *   spacing: 0 alone, 1 joint
 *   span: an id chosen by the bridge (an index into its table of spans)
 *
 * Output:
 *   u8 status
 *   status 0 (tokens):
 *     u32 len, len bytes: the text block, Rust source text (UTF-8) of zero
 *       or more runs, each a parenthesised group whose contents are whole
 *       token trees with the call-site span: the bridge lexes it once
 *       (TokenStream::from_str) and the text records take the runs in order
 *     u32 count, then records as in the input except for spans and literals:
 *       span    = u8 kind, u32 id: kind 0 the input span `id`; kind 1 the call
 *                 site (id is 0); kind 2 the call site located at input span `id`
 *       Group   = u8 0, u8 delim, span, u32 child_count, children...
 *                 (counts, like the top-level count, are of records)
 *       Ident   = u8 1, span, u8 raw, u32 len, bytes
 *       Punct   = u8 2, span, u8 ch, u8 spacing
 *       Literal = u8 3, span, u8 source, then
 *                 source 0: u32 literal_id (reuse that input literal whole)
 *                 source 1: u32 len, bytes (new literal text, e.g. "\"msg\"")
 *       Text    = u8 4: the trees of the next run of the text block (one
 *                 record, however many trees the run holds). Written only
 *                 with VELM_TEXT_RECORDS, and only for trees that lexing
 *                 gives back exactly, spacing included.
 *   status 1 (panic):
 *     u32 len, len bytes: the message the bridge must panic with.
 */
#ifndef VELM_ENGINE_H
#define VELM_ENGINE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct velm_bytes {
  uint8_t* ptr;
  size_t len;
} velm_bytes;

/* `flags` of velm_derive_velmable: the output may hold text records (the
 * bridge always sets it; without it, every token is a record of its own). */
#define VELM_TEXT_RECORDS 1u

/* Runs the `Velmable` derive on one item. Always fills `*output` with a
 * buffer in the output format above (to be released with velm_bytes_free)
 * and returns 0; returns a non-zero value, with `output` empty, only when
 * not even the panic status could be allocated. */
int velm_derive_velmable(const uint8_t* input, size_t input_len, uint32_t flags, velm_bytes* output);

/* Releases a buffer returned by velm_derive_velmable. */
void velm_bytes_free(velm_bytes bytes);

#ifdef __cplusplus
}
#endif

#endif /* VELM_ENGINE_H */
