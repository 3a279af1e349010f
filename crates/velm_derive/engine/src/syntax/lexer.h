// Lexing Rust source text into token trees, as the compiler hands them to a
// procedural macro. Used by the CLI, the tests, the corpus checks and the
// fuzzers; the derive itself only ever sees tokens from the host.
#pragma once

#include <cstdint>
#include <string_view>

#include "containers.h"
#include "error.h"
#include "token.h"
#include "tree.h"

namespace velm::syntax {

// 1-based line and column (in characters, as the compiler counts them).
struct SourcePos {
  std::uint32_t line = 0;
  std::uint32_t col = 0;
};

struct [[nodiscard]] LexResult {
  TokenStream tokens;  // linked; every token carries Span::input(id)
  // Indexed by input span id. A group's Open and Close share one id (the
  // position of the opening delimiter); the tokens made from a doc comment
  // share the comment's id.
  Vec<SourcePos> positions;
  // A lexing error; its span is an input span into `positions`.
  Optional<Error> error;
  // Just after the last token (where "unexpected end of input" points), or
  // 1:1 when there is none.
  SourcePos end{1, 1};

  SourcePos position(Span span) const {
    return span.is_call_site() || span.input_id() >= positions.size() ? SourcePos{}
                                                                      : positions[span.input_id()];
  }
};

// Lexes a whole source file (a leading byte-order mark and shebang line are
// skipped) by the rules of `edition` (Host lexes as 2021). Identifier and
// literal texts live in `arena` (never in `text`, which may be a temporary),
// so the arena must outlive the tokens.
LexResult lex(Arena& arena, std::string_view text, Edition edition = Edition::E2021);

}  // namespace velm::syntax
