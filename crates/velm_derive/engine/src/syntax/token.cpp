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

namespace {

Token group_end(TokenKind kind, Delimiter d, Span span) {
  Token t;
  t.kind = kind;
  t.delim = d;
  t.span = span;
  return t;
}

}  // namespace

Token Token::open(Delimiter d, Span span) { return group_end(TokenKind::Open, d, span); }

Token Token::close(Delimiter d, Span span) { return group_end(TokenKind::Close, d, span); }

namespace {

// Every keyword with the edition that reserved it, sorted, so that a binary
// search finds a word in a handful of comparisons (the parser asks about
// most identifiers it meets).
struct Keyword {
  std::string_view word;
  Edition since;
};
constexpr Edition k2015 = Edition::E2015, k2018 = Edition::E2018, k2024 = Edition::E2024;
constexpr Keyword kKeywords[] = {
    {"Self", k2015},     {"abstract", k2015}, {"as", k2015},       {"async", k2018},   {"await", k2018},
    {"become", k2015},   {"box", k2015},      {"break", k2015},    {"const", k2015},   {"continue", k2015},
    {"crate", k2015},    {"do", k2015},       {"dyn", k2018},      {"else", k2015},    {"enum", k2015},
    {"extern", k2015},   {"false", k2015},    {"final", k2015},    {"fn", k2015},      {"for", k2015},
    {"gen", k2024},      {"if", k2015},       {"impl", k2015},     {"in", k2015},      {"let", k2015},
    {"loop", k2015},     {"macro", k2015},    {"match", k2015},    {"mod", k2015},     {"move", k2015},
    {"mut", k2015},      {"override", k2015}, {"priv", k2015},     {"pub", k2015},     {"ref", k2015},
    {"return", k2015},   {"self", k2015},     {"static", k2015},   {"struct", k2015},  {"super", k2015},
    {"trait", k2015},    {"true", k2015},     {"try", k2018},      {"type", k2015},    {"typeof", k2015},
    {"unsafe", k2015},   {"unsized", k2015},  {"use", k2015},      {"virtual", k2015}, {"where", k2015},
    {"while", k2015},    {"yield", k2015}};
constexpr std::size_t kCount = sizeof kKeywords / sizeof kKeywords[0];
static_assert([] {
  for (std::size_t i = 1; i < kCount; ++i)
    if (!(kKeywords[i - 1].word < kKeywords[i].word)) return false;
  return true;
}());
// Names of types and variants mostly start with a capital, as no keyword
// but `Self` does: those need no search.
static_assert([] {
  for (const Keyword& k : kKeywords)
    if (!(k.word[0] >= 'a' && k.word[0] <= 'z') && k.word != "Self") return false;
  return true;
}());

// The table's entry for `word`, or null.
const Keyword* find_keyword(std::string_view word) {
  if (word.empty() || (!(word[0] >= 'a' && word[0] <= 'z') && word != "Self")) return nullptr;
  std::size_t lo = 0, hi = kCount;
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    const int order = word.compare(kKeywords[mid].word);
    if (order < 0) {
      hi = mid;
    } else if (order > 0) {
      lo = mid + 1;
    } else {
      return &kKeywords[mid];
    }
  }
  return nullptr;
}

}  // namespace

bool is_edition_keyword(std::string_view word) {
  const Keyword* k = find_keyword(word);
  return k && k->since != Edition::E2015;
}

bool is_reserved_keyword(std::string_view word, Edition edition) {
  const Keyword* k = find_keyword(word);
  if (!k) return false;
  // The host's tokens keep the words later editions reserved as names.
  return k->since == Edition::E2015 || (edition != Edition::Host && edition >= k->since);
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
