// Helpers for the derive's tests: run the derive on an item written as text,
// and render tokens so that a golden string shows text, spacing and span
// provenance at once.
#pragma once

#include <string>
#include <string_view>

#include "derive/lib.h"
#include "syntax/lexer.h"
#include "test_support.h"

namespace velm::testing {

// Tokens separated by one blank, except that a joint punct is glued to what
// follows. A token with an input span is prefixed `@`, one resolved at the
// call site but located at an input span `~`; call-site tokens are bare.
// Invisible delimiters show as `«` and `»`.
inline std::string render(const syntax::TokenStream& tokens) {
  using namespace syntax;
  std::string out;
  bool glue = true;
  for (const Token& t : tokens) {
    if (!glue) out += ' ';
    if (t.span.is_input()) out += '@';
    if (t.span.is_located()) out += '~';
    token_into(t, out);
    glue = t.kind == TokenKind::Punct && t.spacing == Spacing::Joint;
  }
  return out;
}

// Collapses every run of whitespace into one blank and trims the ends, so a
// golden string can be laid out over several lines.
inline std::string squash(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// The derive's output for `item` with the grammar it ships with, rendered;
// "panic: MESSAGE" for a panic. `«` and `»` in the item stand for an
// invisible group's delimiters.
inline std::string expand_with(std::string_view item, syntax::Grammar grammar) {
  syntax::Arena arena;
  derive::DeriveOutput out = derive::velmable_derive(arena, with_invisible_groups(arena, item), grammar);
  if (out.panic) return "panic: " + str(*out.panic);
  return render(out.tokens);
}

// The same, checking that the full grammar gives the same output.
inline std::string expand(std::string_view item) {
  std::string out = expand_with(item, syntax::Grammar::DeriveOnly);
  EXPECT_EQ(out, expand_with(item, syntax::Grammar::Full)) << "the grammars differ on " << item;
  return out;
}

}  // namespace velm::testing
