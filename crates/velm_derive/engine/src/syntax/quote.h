// The token builder: templates written as Rust text with `$name`
// placeholders, expanded into call-site tokens.
//
//   quote(templates::impl_header, {{"lt", lifetime}, {"ty", type}})
//
// The template's own tokens carry the call-site span; bound fragments keep
// theirs. A list binding knows how it joins: a comma between items or a comma
// after each.
//
// A template is lexed ahead of time (template_text.h does it, for the
// generator of the derive's templates and for tests), so an expansion only
// copies its tokens and splices the bindings in.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Where a placeholder goes in a template's tokens.
struct TemplateHole {
  std::uint32_t at;  // index into the tokens the expansion goes before
  std::string_view name;
  // The template token before `$` is a joint punct, whose spacing then
  // depends on what the placeholder expands to.
  bool joint_before;
  // The template token written right against the name, if any: what follows
  // that punct when the placeholder expands to nothing.
  bool has_after;
  Token after;
};

// A template lexed ahead: its tokens (call-site spans, groups not linked)
// with the `$name` placeholders taken out, and where each goes. The derive's
// templates are constant data made from their text by a generator.
struct Template {
  const Token* tokens;
  std::uint32_t token_count;
  const TemplateHole* holes;
  std::uint32_t hole_count;
};

// Expands `templ` at the end of `out`, and links the groups of what it
// appended. An unbound placeholder is a programming error and throws
// InternalError.
void quote_into(TokenStream& out, const Template& templ, std::initializer_list<Binding> bindings);
TokenStream quote(const Template& templ, std::initializer_list<Binding> bindings);

}  // namespace velm::syntax
