// Rust's lexical rules that more than the lexer needs: identifier
// characters (Unicode XID, kept in NFC), whitespace, comments and the
// shebang line, and the lexing of text that holds only a path. The derive
// reads `#[velm(crate = "path")]` with these, so the proc-macro needs no
// general lexer.
#pragma once

#include <cstddef>
#include <string_view>

#include "containers.h"
#include "text.h"
#include "token.h"
#include "tree.h"

namespace velm::syntax::lexical {

bool is_xid_start(char32_t c);
bool is_xid_continue(char32_t c);

// Inline: the lexer asks on every character of an identifier.
inline bool is_id_start(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return is_xid_start(c);
}
inline bool is_id_continue(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  return is_xid_continue(c);
}

// Pattern_White_Space, which is what the compiler skips between tokens.
bool is_whitespace(char32_t c);

// The code point of the (valid) UTF-8 sequence at `i`, and its length.
char32_t decode_utf8(std::string_view s, std::size_t i, std::size_t& len);

// The NFC form of valid UTF-8 `text`: canonical decomposition, canonical
// ordering of combining marks, canonical composition.
Text nfc(std::string_view text);

enum class DocStyle { None, Outer, Inner };

// For the `//` at `i`: `///` is outer unless `////`, `//!` inner.
DocStyle line_comment_style(std::string_view s, std::size_t i);
// For the `/*` at `i`: `/**` is outer unless `/***` or `/**/`, `/*!` inner.
DocStyle block_comment_style(std::string_view s, std::size_t i);
// Offset just past the (nesting) block comment at `i`, or npos when it is
// not terminated.
std::size_t block_comment_end(std::string_view s, std::size_t i);

// Length of a `#!` line to skip at the start of the file: a shebang, unless
// the first token after it (past whitespace and plain comments) is `[`,
// which makes it an inner attribute.
std::size_t shebang_length(std::string_view s);

// The tokens `lex` gives for `text` when they are all identifiers and `::`
// (the second `:` alone), all on `span`; nothing when `text` lexes to
// anything else or not at all, or holds no token. Identifier texts that NFC
// changes go to `arena`; the others view into `text`.
Optional<TokenStream> lex_path(Arena& arena, std::string_view text, Span span);

}  // namespace velm::syntax::lexical
