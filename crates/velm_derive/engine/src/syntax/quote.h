// The token builder: templates written as Rust text with `$name`
// placeholders, expanded into call-site tokens.
//
//   quote(arena, "impl<$lt> Tr for $ty {}", {{"lt", lifetime}, {"ty", type}})
//
// The template's own tokens carry the call-site span; bound fragments keep
// theirs. A list binding knows how it joins: a comma between items or a comma
// after each.
#pragma once

#include <initializer_list>
#include <string_view>

#include "containers.h"
#include "token.h"
#include "tree.h"

namespace velm::syntax {

enum class Join { None, CommaBetween, CommaAfter };

// One placeholder's value: a sequence of fragments and how they are joined.
class Fragment {
 public:
  Fragment(const Token& t);                   // NOLINT: implicit on purpose
  Fragment(const Node* n);                    // NOLINT
  Fragment(TokenStream tokens);               // NOLINT
  Fragment(Vec<const Node*> nodes, Join join);
  Fragment(Vec<TokenStream> items, Join join);

  void append_to(TokenStream& out) const;
  TokenStream tokens() const {
    TokenStream out;
    append_to(out);
    return out;
  }

 private:
  Vec<TokenStream> items_;
  Join join_ = Join::None;
};

struct Binding {
  std::string_view name;
  Fragment value;
};

// Expands `templ` (Rust text; `$name` refers to a binding) into `out`.
// An unknown placeholder or unlexable template is a programming error and
// throws InternalError.
void quote_into(TokenStream& out, Arena& arena, std::string_view templ,
                std::initializer_list<Binding> bindings);
TokenStream quote(Arena& arena, std::string_view templ, std::initializer_list<Binding> bindings);

}  // namespace velm::syntax
