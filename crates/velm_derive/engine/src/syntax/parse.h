// Entry points of the parser: each parses a whole token stream as one
// fragment, with nothing left over, by the rules of `edition` (the tokens of
// a source file lexed for that edition; by default tokens from the compiler).
#pragma once

#include "containers.h"
#include "edition.h"
#include "error.h"
#include "token.h"
#include "tree.h"

namespace velm::syntax {

struct [[nodiscard]] ParseResult {
  const Node* node = nullptr;
  Optional<Error> error;
  explicit operator bool() const { return node != nullptr; }
};

// A Rust source file: inner attributes and items.
ParseResult parse_file(Arena& arena, const TokenStream& tokens,
                       Edition edition = Edition::Host);
// One item as the compiler hands it to a derive: outer attributes,
// visibility, `struct`/`enum`/`union`, name, generics, where clause, body.
ParseResult parse_derive_input(Arena& arena, const TokenStream& tokens,
                               Edition edition = Edition::Host);
ParseResult parse_where_predicate(Arena& arena, const TokenStream& tokens,
                                  Edition edition = Edition::Host);
ParseResult parse_type(Arena& arena, const TokenStream& tokens, Edition edition = Edition::Host);
ParseResult parse_expr(Arena& arena, const TokenStream& tokens, Edition edition = Edition::Host);
ParseResult parse_pattern(Arena& arena, const TokenStream& tokens, Edition edition = Edition::Host);

}  // namespace velm::syntax
