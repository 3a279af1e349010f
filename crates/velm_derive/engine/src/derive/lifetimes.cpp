#include "derive/lifetimes.h"

#include "derive/panic.h"
#include "syntax/lexer.h"
#include "syntax/views.h"

namespace velm::derive {

using namespace velm::syntax;

Token ignored_lifetime_ident() { return Token::ident("_does_not_matter", Span::call_site()); }

const Node* custom_lt(Arena& arena, std::string_view text) {
  LexResult lexed = lex(arena, text);
  if (lexed.error || lexed.tokens.size() != 2 || !lexed.tokens[0].is_punct('\'') ||
      lexed.tokens[1].kind != TokenKind::Ident)
    throw DerivePanic{"invalid lifetime text: `" + syntax::Text(text) + "`"};
  Element parts[2] = {Element::of(Token::punct('\'', Spacing::Joint, Span::call_site())),
                      Element::of(lexed.tokens[1])};
  parts[1].token.span = Span::call_site();
  return arena.make(NodeKind::Lifetime, parts);
}

const Node* static_lt(Arena& arena) { return custom_lt(arena, "'static"); }

const Node* ReplaceLifetime::rebuild_lifetime(const Node* n) {
  if (LifetimeView{n}.ident().text != lifetime_name_.text) return n;
  return deep_copy(arena_, replacement_);
}

const Node* replace_lifetime(Arena& arena, const Token& lifetime_name, const Node* type,
                             const Node* replacement) {
  ReplaceLifetime replace(arena, lifetime_name, replacement);
  // Nodes are immutable, so rebuilding the given type leaves it unchanged.
  return replace.rebuild(type);
}

}  // namespace velm::derive
