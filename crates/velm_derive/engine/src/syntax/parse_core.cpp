// The parser's cursor: lookahead on one group level, consuming tokens into
// the tree builder, entering and leaving groups, errors and the depth bound.
#include "parser.h"

namespace velm::syntax {

bool is_edition_keyword(std::string_view word) {
  return word == "async" || word == "await" || word == "dyn" || word == "try" || word == "gen";
}

bool is_reserved_keyword(std::string_view word, Edition edition) {
  // Every keyword with the edition that reserved it, sorted, so that a
  // binary search finds a word in a handful of comparisons (the parser asks
  // about most identifiers it meets).
  struct Keyword {
    std::string_view word;
    Edition since;
  };
  constexpr Edition k2015 = Edition::E2015, k2018 = Edition::E2018, k2024 = Edition::E2024;
  static constexpr Keyword kKeywords[] = {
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
  if (word.empty() || (!(word[0] >= 'a' && word[0] <= 'z') && word != "Self")) return false;
  std::size_t lo = 0, hi = kCount;
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    const int order = word.compare(kKeywords[mid].word);
    if (order < 0) {
      hi = mid;
    } else if (order > 0) {
      lo = mid + 1;
    } else {
      // The host's tokens keep the words later editions reserved as names.
      const Edition since = kKeywords[mid].since;
      return since == Edition::E2015 || (edition != Edition::Host && edition >= since);
    }
  }
  return false;
}

Parser::Parser(Arena& arena, const TokenStream& tokens, Edition edition)
    : tokens_(tokens), b_(arena), edition_(edition) {
  ends_.push_back(tokens.size());
  eof_.kind = TokenKind::Close;  // the end of the input looks like a group end
  eof_.delim = Delimiter::None;
  eof_.span = Span::call_site();
}

const Token& Parser::nth(std::size_t k) const {
  std::size_t end = ends_.back();
  std::size_t i = pos_;
  while (k-- > 0 && i < end) i = next_tree(tokens_, i);
  if (i >= end) return end < tokens_.size() ? tokens_[end] : eof_;
  return tokens_[i];
}

bool Parser::at_end(std::size_t k) const {
  const Token& t = nth(k);
  return t.kind == TokenKind::Close;
}

bool Parser::at_punct(char c, std::size_t k) const { return nth(k).is_punct(c); }

bool Parser::at_punct_seq(std::string_view chars, std::size_t k) const {
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const Token& t = nth(k + i);
    if (!t.is_punct(chars[i])) return false;
    if (i + 1 < chars.size() && t.spacing != Spacing::Joint) return false;
  }
  return true;
}

bool Parser::at_keyword(std::string_view word, std::size_t k) const {
  const Token& t = nth(k);
  return t.kind == TokenKind::Ident && !t.raw && t.text == word &&
         (!is_edition_keyword(word) || edition_ == Edition::Host || reserved(word));
}

bool Parser::at_ident(std::size_t k) const {
  const Token& t = nth(k);
  return t.kind == TokenKind::Ident && (t.raw || (t.text != "_" && !reserved(t.text)));
}

bool Parser::at_lifetime(std::size_t k) const {
  const Token& t = nth(k);
  return t.is_punct('\'') && t.spacing == Spacing::Joint && nth(k + 1).kind == TokenKind::Ident;
}

bool Parser::at_open(Delimiter d, std::size_t k) const { return nth(k).is_open(d); }

bool Parser::at_literal(std::size_t k) const { return nth(k).kind == TokenKind::Literal; }

void Parser::bump() {
  if (pos_ >= ends_.back()) fail("a token");
  const Token& t = tokens_[pos_];
  b_.token(t);
  if (t.kind == TokenKind::Open) ends_.push_back(t.extra);
  ++pos_;
}

bool Parser::eat_punct(char c) {
  if (!at_punct(c)) return false;
  bump();
  return true;
}

bool Parser::eat_punct_seq(std::string_view chars) {
  if (!at_punct_seq(chars)) return false;
  bump_n(chars.size());
  return true;
}

bool Parser::eat_keyword(std::string_view word) {
  if (!at_keyword(word)) return false;
  bump();
  return true;
}

void Parser::expect_punct(char c) {
  if (!eat_punct(c)) fail(Text("`") + c + "`");
}

void Parser::expect_punct_seq(std::string_view chars) {
  if (!eat_punct_seq(chars)) fail(cat({"`", chars, "`"}));
}

void Parser::expect_keyword(std::string_view word) {
  if (!eat_keyword(word)) fail(cat({"`", word, "`"}));
}

void Parser::expect_ident() {
  if (!at_ident()) fail("identifier");
  bump();
}

void Parser::lifetime() {
  if (!at_lifetime()) fail("lifetime");
  b_.start(NodeKind::Lifetime);
  bump_n(2);
  b_.finish();
}

void Parser::enter(Delimiter d) {
  if (!at_open(d)) {
    static constexpr std::string_view kNames[] = {"parentheses", "square brackets", "curly braces",
                                                  "an invisible group"};
    fail(kNames[static_cast<int>(d)]);
  }
  bump();
}

void Parser::leave() {
  if (pos_ != ends_.back()) fail_at(cur(), "unexpected token");
  b_.token(tokens_[pos_]);
  ends_.pop_back();
  ++pos_;
}

void Parser::bump_tree() {
  if (pos_ >= ends_.back()) fail("a token tree");
  std::size_t end = next_tree(tokens_, pos_);
  for (; pos_ < end; ++pos_) b_.token(tokens_[pos_]);
}

void Parser::token_tree() {
  if (cur().kind != TokenKind::Open) fail("a delimited token tree");
  b_.start(NodeKind::TokenTree);
  bump_tree();
  b_.finish();
}

void Parser::fail(std::string_view what) const {
  const Token& t = cur();
  if (t.kind == TokenKind::Close)
    throw ParseFailure{Error(t.span, "unexpected end of input, expected " + Text(what))};
  throw ParseFailure{Error(t.span, "expected " + Text(what))};
}

void Parser::fail_at(const Token& t, Text message) const {
  throw ParseFailure{Error(t.span, std::move(message))};
}

Parser::Deeper::Deeper(Parser& p) : p_(p) {
  if ((p_.depth_ += kLevelCost) > kMaxDepth * kLevelCost) {
    p_.depth_ -= kLevelCost;
    p_.fail_at(p_.cur(), "nesting too deep: more than 256 levels of types, expressions, "
                         "patterns or blocks");
  }
}

void Parser::chain_link() {
  if (depth_ + 1 > kMaxDepth * kLevelCost)
    fail_at(cur(), "expression too long: more than 4096 chained operators or calls");
  ++depth_;
}

}  // namespace velm::syntax
