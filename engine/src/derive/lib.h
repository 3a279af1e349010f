// The derive entry, the input analysis, the dispatch and the three impl
// templates.
#pragma once

#include <optional>
#include <string>

#include "syntax/token.h"
#include "syntax/tree.h"

namespace velm::derive {

// What one derive call gives back: the output tokens, or a panic message for
// the host to raise (a union, or a broken internal invariant).
struct DeriveOutput {
  syntax::TokenStream tokens;
  std::optional<std::string> panic;
};

// Runs the derive on the item's tokens. Texts of new tokens live in `arena`.
// Never throws.
DeriveOutput velmable_derive(syntax::Arena& arena, const syntax::TokenStream& input);

}  // namespace velm::derive
