// Entry points of the parser: each parses a whole token stream as one
// fragment, with nothing left over.
#pragma once

#include "containers.h"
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
ParseResult parse_file(Arena& arena, const TokenStream& tokens);
// One item as the compiler hands it to a derive: outer attributes,
// visibility, `struct`/`enum`/`union`, name, generics, where clause, body.
ParseResult parse_derive_input(Arena& arena, const TokenStream& tokens);
ParseResult parse_where_predicate(Arena& arena, const TokenStream& tokens);
ParseResult parse_type(Arena& arena, const TokenStream& tokens);
ParseResult parse_expr(Arena& arena, const TokenStream& tokens);
ParseResult parse_pattern(Arena& arena, const TokenStream& tokens);

}  // namespace velm::syntax
