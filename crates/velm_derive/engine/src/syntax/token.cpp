#include "token.h"

#include <limits>

namespace velm::syntax {

Token Token::ident(std::string_view text, Span span, bool raw) {
  Token t;
  t.kind = TokenKind::Ident;
  t.text = text;
  t.span = span;
  t.raw = raw;
  return t;
}

Token Token::punct(char ch, Spacing spacing, Span span) {
  Token t;
  t.kind = TokenKind::Punct;
  t.ch = ch;
  t.spacing = spacing;
  t.span = span;
  return t;
}

Token Token::literal(std::string_view text, Span span, std::uint32_t literal_id) {
  Token t;
  t.kind = TokenKind::Literal;
  t.text = text;
  t.span = span;
  t.extra = literal_id;
  return t;
}

Token Token::open(Delimiter d, Span span) {
  Token t;
  t.kind = TokenKind::Open;
  t.delim = d;
  t.span = span;
  return t;
}

Token Token::close(Delimiter d, Span span) {
  Token t;
  t.kind = TokenKind::Close;
  t.delim = d;
  t.span = span;
  return t;
}

bool link_groups(TokenStream& tokens) { return link_groups_from(tokens, 0); }

// The groups still open form a stack threaded through their Open entries:
// each holds the index of the Open around it until its Close comes, so
// linking allocates nothing.
bool link_groups_from(TokenStream& tokens, std::size_t first) {
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t top = kNone;
  bool nested = true;
  for (std::uint32_t i = static_cast<std::uint32_t>(first); i < tokens.size(); ++i) {
    Token& t = tokens[i];
    if (t.kind == TokenKind::Open) {
      t.extra = top;
      top = i;
    } else if (t.kind == TokenKind::Close) {
      if (top == kNone || tokens[top].delim != t.delim) {
        nested = false;
        break;
      }
      const std::uint32_t around = tokens[top].extra;
      tokens[top].extra = i;
      t.extra = top;
      top = around;
    }
  }
  if (top == kNone) return nested;
  // Not well nested: the Opens left unmatched point past the end.
  while (top != kNone) {
    const std::uint32_t around = tokens[top].extra;
    tokens[top].extra = static_cast<std::uint32_t>(tokens.size());
    top = around;
  }
  return false;
}

std::string_view open_text(Delimiter d) {
  switch (d) {
    case Delimiter::Paren: return "(";
    case Delimiter::Bracket: return "[";
    case Delimiter::Brace: return "{";
    case Delimiter::None: return "";
  }
  return "";
}

std::string_view close_text(Delimiter d) {
  switch (d) {
    case Delimiter::Paren: return ")";
    case Delimiter::Bracket: return "]";
    case Delimiter::Brace: return "}";
    case Delimiter::None: return "";
  }
  return "";
}

Text token_text(const Token& t) {
  switch (t.kind) {
    case TokenKind::Ident: return t.raw ? "r#" + Text(t.text) : Text(t.text);
    case TokenKind::Punct: return Text(1, t.ch);
    case TokenKind::Literal: return Text(t.text);
    case TokenKind::Open: return Text(open_text(t.delim));
    case TokenKind::Close: return Text(close_text(t.delim));
  }
  return {};
}

Text to_text(const TokenStream& tokens) {
  Text out;
  bool glue = true;  // nothing to separate from at the start
  for (const Token& t : tokens) {
    Text text = token_text(t);
    if (text.empty()) continue;  // invisible delimiters
    if (!glue) out += ' ';
    out += text;
    glue = (t.kind == TokenKind::Punct && t.spacing == Spacing::Joint);
  }
  return out;
}

}  // namespace velm::syntax
