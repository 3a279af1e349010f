// Helpers shared by the test suites: tables of cases, lex text, parse a
// fragment, dump the tree or its folded shape, and check that the tree gives
// back exactly the lexed tokens.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/print.h"

namespace velm::syntax {
// Lets GoogleTest print the engine's own text in failure messages.
inline std::ostream& operator<<(std::ostream& os, const Text& t) { return os << t.view(); }
}  // namespace velm::syntax

namespace velm::testing {

inline std::string str(std::string_view s) { return std::string(s); }

// True when both streams hold the same tokens: kind, text, spacing, raw flag,
// delimiter and span.
inline ::testing::AssertionResult same_tokens(const syntax::TokenStream& a,
                                              const syntax::TokenStream& b) {
  if (a.size() != b.size())
    return ::testing::AssertionFailure() << "token counts differ: " << a.size() << " vs " << b.size()
                                         << "\n  " << syntax::to_text(a) << "\n  " << syntax::to_text(b);
  for (std::size_t i = 0; i < a.size(); ++i) {
    const syntax::Token &x = a[i], &y = b[i];
    if (x.kind != y.kind || x.text != y.text || x.ch != y.ch || x.raw != y.raw ||
        x.delim != y.delim || (x.kind == syntax::TokenKind::Punct && x.spacing != y.spacing) ||
        !(x.span == y.span))
      return ::testing::AssertionFailure()
             << "token " << i << " differs: `" << syntax::token_text(x) << "` vs `"
             << syntax::token_text(y) << "`\n  " << syntax::to_text(a) << "\n  " << syntax::to_text(b);
  }
  return ::testing::AssertionSuccess();
}

using ParseFn = syntax::ParseResult (*)(syntax::Arena&, const syntax::TokenStream&,
                                         syntax::Edition);

// Entry points with a grammar, as ParseFn: the parser's tables pin the full
// grammar's trees; the derive reads its input with the derive-only one.
inline syntax::ParseResult full_derive_input(syntax::Arena& a, const syntax::TokenStream& t,
                                             syntax::Edition e) {
  return syntax::parse_derive_input(a, t, e, syntax::Grammar::Full);
}
inline syntax::ParseResult full_type(syntax::Arena& a, const syntax::TokenStream& t,
                                     syntax::Edition e) {
  return syntax::parse_type(a, t, e, syntax::Grammar::Full);
}
inline syntax::ParseResult full_where_predicate(syntax::Arena& a, const syntax::TokenStream& t,
                                                syntax::Edition e) {
  return syntax::parse_where_predicate(a, t, e, syntax::Grammar::Full);
}
inline syntax::ParseResult derive_only_input(syntax::Arena& a, const syntax::TokenStream& t,
                                             syntax::Edition e) {
  return syntax::parse_derive_input(a, t, e, syntax::Grammar::DeriveOnly);
}

// Parses `text` with `fn`; on success returns the tree dump after checking
// losslessness, on failure "error: MESSAGE".
inline std::string parse_dump(ParseFn fn, std::string_view text) {
  syntax::Arena arena;
  syntax::LexResult lexed = syntax::lex(arena, text);
  if (lexed.error) return "lex error: " + str(lexed.error->messages()[0].text);
  syntax::ParseResult r = fn(arena, lexed.tokens, syntax::Edition::Host);
  if (!r) return "error: " + str(r.error->messages()[0].text);
  EXPECT_TRUE(same_tokens(syntax::print(r.node), lexed.tokens)) << "not lossless: " << text;
  return str(syntax::dump(r.node));
}

// `s` written `n` times.
inline std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  while (n--) out += s;
  return out;
}

// `n` opens, `middle`, `n` closes: text nested `n` deep.
inline std::string nested(std::string_view open, std::string_view middle, std::string_view close,
                          std::size_t n) {
  return repeat(open, n) + std::string(middle) + repeat(close, n);
}

// One row of a table: an input text and what the helper under test makes of it.
struct Case {
  std::string_view input;
  std::string_view expected;
};

// Expects `run(input)` to equal `expected` for every row.
template <class Run>
void check_cases(const std::vector<Case>& cases, Run run) {
  for (const Case& c : cases) EXPECT_EQ(run(c.input), c.expected) << "input: " << c.input;
}

// "LINE:COL" of a source position.
inline std::string line_col(syntax::SourcePos p) {
  return std::to_string(p.line) + ":" + std::to_string(p.col);
}

// "LINE:COL: message" of the parse error ("end: ..." at the end of the input).
inline std::string error_at(ParseFn fn, std::string_view text) {
  syntax::Arena arena;
  syntax::LexResult lexed = syntax::lex(arena, text);
  if (lexed.error) return "lex error";
  syntax::ParseResult r = fn(arena, lexed.tokens, syntax::Edition::Host);
  if (r) return "parsed: " + str(syntax::dump(r.node));
  const syntax::ErrorMessage& m = r.error->messages()[0];
  if (m.start.is_call_site()) return "end: " + str(m.text);
  return line_col(lexed.position(m.start)) + ": " + str(m.text);
}

// Tables of `parse_dump` and `error_at` results.
inline void check_dumps(ParseFn fn, const std::vector<Case>& cases) {
  check_cases(cases, [fn](std::string_view text) { return parse_dump(fn, text); });
}
inline void check_errors(ParseFn fn, const std::vector<Case>& cases) {
  check_cases(cases, [fn](std::string_view text) { return error_at(fn, text); });
}

// Lexes `text` where `«` and `»` stand for the delimiters of an invisible
// group, as macro_rules hands over `$v:vis`, `$t:ty`, `$e:expr` and friends.
// The marks are lexed as placeholder identifiers, then swapped for the group.
inline syntax::TokenStream with_invisible_groups(syntax::Arena& arena, std::string_view text) {
  using namespace syntax;
  std::string s;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view two = text.substr(i, 2);
    if (two == "\xC2\xAB" || two == "\xC2\xBB") {
      s += two == "\xC2\xAB" ? " __open__ " : " __close__ ";
      ++i;
    } else {
      s += text[i];
    }
  }
  LexResult r = lex(arena, arena.save(s));
  EXPECT_FALSE(r.error) << text;
  for (Token& t : r.tokens) {
    if (t.is_ident("__open__")) t = Token::open(Delimiter::None, t.span);
    if (t.is_ident("__close__")) t = Token::close(Delimiter::None, t.span);
  }
  EXPECT_TRUE(link_groups(r.tokens));
  return r.tokens;
}

// `parse_dump` of text with invisible groups; errors without a position.
inline std::string dump_invisible(ParseFn fn, std::string_view text) {
  syntax::Arena arena;
  syntax::TokenStream tokens = with_invisible_groups(arena, text);
  syntax::ParseResult r = fn(arena, tokens, syntax::Edition::Host);
  if (!r) return "error: " + str(r.error->messages()[0].text);
  EXPECT_TRUE(same_tokens(syntax::print(r.node), tokens)) << "not lossless: " << text;
  return str(syntax::dump(r.node));
}

// A table of `dump_invisible` results.
inline void check_invisible(ParseFn fn, const std::vector<Case>& cases) {
  check_cases(cases, [fn](std::string_view text) { return dump_invisible(fn, text); });
}

// The folded tree form (`shape`): single-token chains of the kinds below read
// as their token (`(LiteralExpr 1)` reads `1`, `(PathExpr (Path (PathSegment
// a)))` reads `a`); lifetimes read `'a`; a joint punct is glued to the next
// token (`+=`); invisible delimiters show as `«` and `»`. Other nodes show
// their kind.
inline bool foldable(syntax::NodeKind k) {
  using syntax::NodeKind;
  switch (k) {
    case NodeKind::LiteralExpr: case NodeKind::PathExpr: case NodeKind::Path:
    case NodeKind::PathSegment: case NodeKind::LiteralPat: case NodeKind::IdentPat:
    case NodeKind::PathPat:
      return true;
    default:
      return false;
  }
}

// The token a foldable chain ends in, or null.
inline const syntax::Token* single_token(const syntax::Node* n) {
  if (!foldable(n->kind) || n->size != 1) return nullptr;
  const syntax::Element& e = n->data[0];
  return e.node ? single_token(e.node) : &e.token;
}

inline void token_into(const syntax::Token& t, std::string& out) {
  using namespace syntax;
  if (t.delim == Delimiter::None && (t.kind == TokenKind::Open || t.kind == TokenKind::Close))
    out += t.kind == TokenKind::Open ? "\xC2\xAB" : "\xC2\xBB";
  else
    out += token_text(t);
}

inline void shape_into(const syntax::Node* n, std::string& out);

inline void children_into(const syntax::Node* n, std::string& out) {
  using namespace syntax;
  bool first = true, joint = false;
  for (const Element& e : n->children()) {
    if (!first && !(joint && !e.node)) out += ' ';
    first = false;
    joint = false;
    if (e.node) {
      shape_into(e.node, out);
    } else {
      token_into(e.token, out);
      joint = e.token.kind == TokenKind::Punct && e.token.spacing == Spacing::Joint;
    }
  }
}

inline void shape_into(const syntax::Node* n, std::string& out) {
  if (const syntax::Token* t = single_token(n)) {
    token_into(*t, out);
    return;
  }
  if (n->is(syntax::NodeKind::Lifetime)) {
    children_into(n, out);
    return;
  }
  out += '(';
  out += syntax::node_kind_name(n->kind);
  out += ' ';
  children_into(n, out);
  out += ')';
}

// The shape of a parse of `tokens` after checking losslessness, or
// "error: LINE:COL: message" (the position only when `lexed` is given).
inline std::string shape_of(syntax::ParseResult r, const syntax::TokenStream& tokens,
                            const syntax::LexResult* lexed) {
  if (!r) {
    const syntax::ErrorMessage& m = r.error->messages()[0];
    std::string where;
    if (lexed) {
      syntax::SourcePos pos = lexed->position(m.start);
      if (m.start.is_call_site()) pos = lexed->end;
      where = line_col(pos) + ": ";
    }
    return "error: " + where + str(m.text);
  }
  EXPECT_TRUE(same_tokens(syntax::print(r.node), tokens));
  std::string out;
  shape_into(r.node, out);
  return out;
}

// Lexes and parses `text` with `fn` and gives its shape.
inline std::string shape(ParseFn fn, std::string_view text) {
  syntax::Arena arena;
  syntax::LexResult lexed = syntax::lex(arena, text);
  if (lexed.error) return "lex error: " + str(lexed.error->messages()[0].text);
  return shape_of(fn(arena, lexed.tokens, syntax::Edition::Host), lexed.tokens, &lexed);
}

// A table of `shape` results.
inline void check_shapes(ParseFn fn, const std::vector<Case>& cases) {
  check_cases(cases, [fn](std::string_view text) { return shape(fn, text); });
}

}  // namespace velm::testing
