// Helpers shared by the test suites: lex text, parse a fragment, dump the
// tree, and check that the tree gives back exactly the lexed tokens.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/print.h"

namespace velm::testing {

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

using ParseFn = syntax::ParseResult (*)(syntax::Arena&, const syntax::TokenStream&);

// Parses `text` with `fn`; on success returns the tree dump after checking
// losslessness, on failure "error: MESSAGE".
inline std::string parse_dump(ParseFn fn, std::string_view text) {
  syntax::Arena arena;
  syntax::LexResult lexed = syntax::lex(arena, text);
  if (lexed.error) return "lex error: " + lexed.error->messages()[0].text;
  syntax::ParseResult r = fn(arena, lexed.tokens);
  if (!r) return "error: " + r.error->messages()[0].text;
  EXPECT_TRUE(same_tokens(syntax::print(r.node), lexed.tokens)) << "not lossless: " << text;
  return syntax::dump(r.node);
}

}  // namespace velm::testing
