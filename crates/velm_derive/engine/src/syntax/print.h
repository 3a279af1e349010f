// Printing a tree back into tokens, and a readable dump for tests.
#pragma once

#include "text.h"
#include "token.h"
#include "tree.h"

namespace velm::syntax {

// Appends the leaves of `n` in order (the exact input tokens for a parsed
// tree). `out` is linked again afterwards.
void print(const Node* n, TokenStream& out);
TokenStream print(const Node* n);
// Appends the leaves of `n` and leaves linking to the caller.
void append_leaves(const Node* n, TokenStream& out);

// One-line s-expression of a tree: `(Kind leaf leaf (Kind ...))`, leaves as
// their text; invisible delimiters show as `«` and `»`.
Text dump(const Node* n);

}  // namespace velm::syntax
