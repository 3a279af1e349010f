#include "quote.h"

#include "text.h"

#include "lexer.h"
#include "print.h"

namespace velm::syntax {

Fragment::Fragment(const Token& t) : items_{TokenStream{t}} {}
Fragment::Fragment(const Node* n) : items_{print(n)} {}
Fragment::Fragment(TokenStream tokens) : items_{std::move(tokens)} {}
Fragment::Fragment(Vec<const Node*> nodes, Join join) : join_(join) {
  items_.reserve(nodes.size());
  for (const Node* n : nodes) items_.push_back(print(n));
}
Fragment::Fragment(Vec<TokenStream> items, Join join) : items_(std::move(items)), join_(join) {}

void Fragment::append_to(TokenStream& out) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (i > 0 && join_ == Join::CommaBetween)
      out.push_back(Token::punct(',', Spacing::Alone, Span::call_site()));
    out.append(items_[i]);
    if (join_ == Join::CommaAfter) out.push_back(Token::punct(',', Spacing::Alone, Span::call_site()));
  }
}

void quote_into(TokenStream& out, Arena& arena, std::string_view templ,
                std::initializer_list<Binding> bindings) {
  LexResult lexed = lex(arena, templ);
  if (lexed.error) throw InternalError("template does not lex: " + lexed.error->messages()[0].text);
  const TokenStream& t = lexed.tokens;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].is_punct('$') && i + 1 < t.size() && t[i + 1].kind == TokenKind::Ident) {
      const Binding* b = nullptr;
      for (const Binding& x : bindings)
        if (x.name == t[i + 1].text) b = &x;
      if (!b) throw InternalError("unbound template placeholder $" + Text(t[i + 1].text));
      std::size_t start = out.size();
      b->value.append_to(out);
      // A template punct written right before the placeholder stays joint
      // only if what now follows it is a punct (not a lifetime's apostrophe),
      // as if the expanded text had been lexed.
      if (i > 0 && t[i - 1].kind == TokenKind::Punct && t[i - 1].spacing == Spacing::Joint) {
        const Token* next = start < out.size() ? &out[start] : nullptr;
        if (!next && i + 2 < t.size()) {
          // Nothing was expanded: look at the template token after the name,
          // if it is written right against it.
          SourcePos name = lexed.position(t[i + 1].span), after = lexed.position(t[i + 2].span);
          if (after.line == name.line && after.col == name.col + t[i + 1].text.size()) next = &t[i + 2];
        }
        bool punct_follows = next && next->kind == TokenKind::Punct &&
                             !(next->ch == '\'' && next->spacing == Spacing::Joint);
        if (!punct_follows) out[start - 1].spacing = Spacing::Alone;
      }
      ++i;
      continue;
    }
    Token tok = t[i];
    tok.span = Span::call_site();
    out.push_back(tok);
  }
  link_groups(out);
}

TokenStream quote(Arena& arena, std::string_view templ, std::initializer_list<Binding> bindings) {
  TokenStream out;
  quote_into(out, arena, templ, bindings);
  return out;
}

}  // namespace velm::syntax
