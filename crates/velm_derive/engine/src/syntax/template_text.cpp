#include "template_text.h"

#include "lexer.h"
#include "text.h"

namespace velm::syntax {

void compile_template(CompiledTemplate& c, Arena& arena, std::string_view text) {
  LexResult lexed = lex(arena, text);
  if (lexed.error) throw InternalError("template does not lex: " + lexed.error->messages()[0].text);
  const TokenStream& t = lexed.tokens;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].is_punct('$') && i + 1 < t.size() && t[i + 1].kind == TokenKind::Ident) {
      TemplateHole h{static_cast<std::uint32_t>(c.tokens.size()), t[i + 1].text, false, false, {}};
      h.joint_before = i > 0 && t[i - 1].kind == TokenKind::Punct && t[i - 1].spacing == Spacing::Joint;
      if (i + 2 < t.size()) {
        SourcePos name = lexed.position(t[i + 1].span), after = lexed.position(t[i + 2].span);
        h.has_after = after.line == name.line && after.col == name.col + t[i + 1].text.size();
        h.after = t[i + 2];
      }
      c.holes.push_back(h);
      ++i;
      continue;
    }
    Token tok = t[i];
    tok.span = Span::call_site();
    c.tokens.push_back(tok);
  }
}

void quote_text_into(TokenStream& out, Arena& arena, std::string_view text,
                     std::initializer_list<Binding> bindings) {
  CompiledTemplate c;
  compile_template(c, arena, text);
  quote_into(out, c.view(), bindings);
}

TokenStream quote_text(Arena& arena, std::string_view text, std::initializer_list<Binding> bindings) {
  TokenStream out;
  quote_text_into(out, arena, text, bindings);
  return out;
}

}  // namespace velm::syntax
