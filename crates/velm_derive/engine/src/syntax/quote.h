// The token builder: templates written as Rust text with `$name`
// placeholders, expanded into call-site tokens.
//
//   quote(arena, "impl<$lt> Tr for $ty {}", {{"lt", lifetime}, {"ty", type}})
//
// The template's own tokens carry the call-site span; bound fragments keep
// theirs. A list binding knows how it joins: a comma between items or a comma
// after each.
//
// A template is lexed once per process, at its first expansion; later
// expansions copy its tokens and splice the bindings in.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "containers.h"
#include "token.h"
#include "tree.h"

namespace velm::syntax {

enum class Join { None, CommaBetween, CommaAfter };

// One placeholder's value: a sequence of items (tokens, or nodes printed
// when the template is expanded) and how they are joined.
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
  // One of: a token, a node, a stream, or a list of nodes or of streams
  // (which alone has a join). The single forms need no list.
  Optional<Token> token_;
  const Node* node_ = nullptr;
  TokenStream stream_;
  Vec<const Node*> nodes_;
  Vec<TokenStream> streams_;
  Join join_ = Join::None;
};

struct Binding {
  std::string_view name;
  Fragment value;
};

// A template's text. Only a string literal converts to it, at compile time,
// so the text lives as long as the program and its address identifies it:
// that address is the key of the lexed template.
class TemplateText {
 public:
  template <std::size_t N>
  consteval TemplateText(const char (&text)[N]) : text_(text, N - 1) {}  // NOLINT: implicit on purpose
  std::string_view view() const { return text_; }

 private:
  std::string_view text_;
};

// Expands `templ` (Rust text; `$name` refers to a binding) at the end of
// `out`, and links the groups of what it appended. An unknown placeholder or
// unlexable template is a programming error and throws InternalError.
void quote_into(TokenStream& out, Arena& arena, TemplateText templ, std::initializer_list<Binding> bindings);
TokenStream quote(Arena& arena, TemplateText templ, std::initializer_list<Binding> bindings);

}  // namespace velm::syntax
