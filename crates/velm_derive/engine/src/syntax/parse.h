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

// How expression positions of items and types are read (array lengths,
// discriminants, const arguments and defaults, `#[a = ..]` values). The
// derive-only grammar keeps each as a TokenRun that ends where the
// expression would, with the lifetimes, `for<..>` lists and paths that the
// derive's walks look at; the full grammar parses it. A build with
// VELM_DERIVE_ONLY (the proc-macro) has only the derive-only grammar.
enum class Grammar {
  DeriveOnly,
#ifndef VELM_DERIVE_ONLY
  Full,
#endif
};

#ifdef VELM_DERIVE_ONLY
inline constexpr Grammar kDefaultGrammar = Grammar::DeriveOnly;
#else
inline constexpr Grammar kDefaultGrammar = Grammar::Full;
#endif

struct [[nodiscard]] ParseResult {
  const Node* node = nullptr;
  Optional<Error> error;
  explicit operator bool() const { return node != nullptr; }
};

// One item as the compiler hands it to a derive: outer attributes,
// visibility, `struct`/`enum`/`union`, name, generics, where clause, body.
// The derive reads it with the derive-only grammar.
ParseResult parse_derive_input(Arena& arena, const TokenStream& tokens,
                               Edition edition = Edition::Host,
                               Grammar grammar = Grammar::DeriveOnly);
ParseResult parse_where_predicate(Arena& arena, const TokenStream& tokens,
                                  Edition edition = Edition::Host,
                                  Grammar grammar = kDefaultGrammar);
ParseResult parse_type(Arena& arena, const TokenStream& tokens, Edition edition = Edition::Host,
                       Grammar grammar = kDefaultGrammar);

#ifndef VELM_DERIVE_ONLY
// A Rust source file: inner attributes and items.
ParseResult parse_file(Arena& arena, const TokenStream& tokens,
                       Edition edition = Edition::Host);
ParseResult parse_expr(Arena& arena, const TokenStream& tokens, Edition edition = Edition::Host);
ParseResult parse_pattern(Arena& arena, const TokenStream& tokens, Edition edition = Edition::Host);
#endif

}  // namespace velm::syntax
