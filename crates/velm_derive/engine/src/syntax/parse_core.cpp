// The parser's cursor: lookahead on one group level, consuming tokens into
// the tree builder, entering and leaving groups, errors and the depth bound.
#include "parser.h"

namespace velm::syntax {

Parser::Parser(Arena& arena, const TokenStream& tokens, Edition edition, Grammar grammar)
    : tokens_(tokens), b_(arena), edition_(edition) {
#ifdef VELM_DERIVE_ONLY
  (void)grammar;  // DeriveOnly is the only grammar of this build
#else
  grammar_ = grammar;
#endif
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
