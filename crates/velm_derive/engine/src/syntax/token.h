// Token trees as the compiler's macro interface hands them to us, stored flat.
//
// A token stream is one array. A delimited group is an `Open` entry, its
// contents, and a `Close` entry; the `Open` entry stores the index of its
// `Close` (and the `Close` the index of its `Open`), so a cursor can step over a
// whole group in O(1). Lifetimes are, as in the compiler, a joint `'` followed
// by an identifier.
#pragma once

#include <cstdint>
#include <string_view>

#include "containers.h"
#include "edition.h"
#include "text.h"

namespace velm::syntax {

enum class TokenKind : std::uint8_t { Ident, Punct, Literal, Open, Close };
enum class Delimiter : std::uint8_t { Paren, Bracket, Brace, None };
enum class Spacing : std::uint8_t { Alone, Joint };

// A span handle. Input spans are ids handed out by whoever produced the input
// tokens (the host bridge, or the text lexer); the engine never looks inside
// them. Tokens the engine writes carry the call site, optionally located at an
// input span (the compiler resolves names at the call site but points
// diagnostics at the input).
class Span {
 public:
  static constexpr Span call_site() { return Span(kCallSite); }
  static constexpr Span input(std::uint32_t id) { return Span((id << 2) | kInput); }
  static constexpr Span call_site_at(std::uint32_t id) { return Span((id << 2) | kLocated); }

  constexpr bool is_call_site() const { return (bits_ & 3) == kCallSite; }
  constexpr bool is_input() const { return (bits_ & 3) == kInput; }
  constexpr bool is_located() const { return (bits_ & 3) == kLocated; }
  // The input span id of an input or located span.
  constexpr std::uint32_t input_id() const { return bits_ >> 2; }
  // This span resolved at the call site but pointing where `this` points.
  constexpr Span located_call_site() const {
    return is_call_site() ? *this : call_site_at(input_id());
  }
  friend constexpr bool operator==(Span, Span) = default;

 private:
  static constexpr std::uint32_t kCallSite = 0, kInput = 1, kLocated = 2;
  constexpr explicit Span(std::uint32_t bits) : bits_(bits) {}
  std::uint32_t bits_;
};

// Sentinel for `Token::literal_id` when a literal was written by the engine.
inline constexpr std::uint32_t kNoLiteralId = 0xffffffffu;

struct Token {
  TokenKind kind = TokenKind::Punct;
  Delimiter delim = Delimiter::None;  // Open / Close
  Spacing spacing = Spacing::Alone;   // Punct
  bool raw = false;                   // Ident written `r#name`
  char ch = 0;                        // Punct character
  Span span = Span::call_site();      // for Open/Close: the group's span
  // Literal: the host's literal id (kNoLiteralId for new text).
  // Open/Close: index of the matching Close/Open in a linked stream.
  std::uint32_t extra = kNoLiteralId;
  // Ident: the name without `r#`. Literal: its source text. Empty otherwise.
  std::string_view text;

  bool is_punct(char c) const { return kind == TokenKind::Punct && ch == c; }
  bool is_ident(std::string_view s) const { return kind == TokenKind::Ident && text == s; }
  // A keyword or contextual keyword: a non-raw identifier with this text.
  bool is_keyword(std::string_view s) const { return kind == TokenKind::Ident && !raw && text == s; }
  bool is_open(Delimiter d) const { return kind == TokenKind::Open && delim == d; }

  static Token ident(std::string_view text, Span span, bool raw = false);
  static Token punct(char ch, Spacing spacing, Span span);
  static Token literal(std::string_view text, Span span, std::uint32_t literal_id = kNoLiteralId);
  static Token open(Delimiter d, Span span);
  static Token close(Delimiter d, Span span);
};

// A flat token stream. `link_groups` fills the Open/Close indices; streams
// produced by the lexer, the wire decoder and the printer are linked.
using TokenStream = Vec<Token>;

// Links matching Open/Close entries. Returns false when the stream is not
// well nested (which no producer of ours emits).
bool link_groups(TokenStream& tokens);
// Links the entries from `first` on among themselves (what was appended to a
// linked stream).
bool link_groups_from(TokenStream& tokens, std::size_t first);

// Index just past the token tree starting at `i` (a whole group for an Open).
inline std::size_t next_tree(const TokenStream& tokens, std::size_t i) {
  return tokens[i].kind == TokenKind::Open ? tokens[i].extra + 1 : i + 1;
}

// The source text of a delimiter: "(", ")", ... and "" for invisible groups.
std::string_view open_text(Delimiter d);
std::string_view close_text(Delimiter d);

// True for the identifiers that are reserved keywords in `edition`.
bool is_reserved_keyword(std::string_view word, Edition edition);
// `async`, `await`, `dyn`, `try` or `gen`: reserved from some edition on.
bool is_edition_keyword(std::string_view word);

// Token text as written: `r#` prefix for raw identifiers, the punct character,
// the literal text, or the delimiter.
Text token_text(const Token& t);

// Rust-like text of a stream, for people and for debugging: tokens separated
// by a blank, except that a joint punct is glued to what follows.
Text to_text(const TokenStream& tokens);

}  // namespace velm::syntax
