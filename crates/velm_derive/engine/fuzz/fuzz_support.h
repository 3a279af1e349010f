// Checks shared by the fuzz targets. A broken invariant prints what broke and
// aborts, which libFuzzer reports as a crash and saves the input for.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "syntax/error.h"
#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "syntax/token.h"

namespace velm::fuzz {

inline std::string str(std::string_view s) { return std::string(s); }

[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what.c_str());
  std::abort();
}

// A span is the call site or names an input span that exists.
inline bool span_in_range(syntax::Span s, std::size_t input_spans) {
  return s.is_call_site() || s.input_id() < input_spans;
}

// Every message has text and spans into the input.
inline void check_error(const syntax::Error& e, std::size_t input_spans, const char* where) {
  if (e.messages().empty()) fail(std::string(where) + ": error without a message");
  for (const syntax::ErrorMessage& m : e.messages()) {
    if (m.text.empty()) fail(std::string(where) + ": empty error message");
    if (!span_in_range(m.start, input_spans) || !span_in_range(m.end, input_spans))
      fail(std::string(where) + ": error span outside the input: " + str(m.text));
  }
}

// The printed tree gives back the parsed tokens: kind, text, spacing, raw
// flag, delimiter and span.
inline void check_roundtrip(const syntax::TokenStream& lexed, const syntax::Node* tree) {
  syntax::TokenStream printed = syntax::print(tree);
  if (printed.size() != lexed.size())
    fail("round trip: " + std::to_string(lexed.size()) + " tokens lexed, " +
         std::to_string(printed.size()) + " printed");
  for (std::size_t i = 0; i < lexed.size(); ++i) {
    const syntax::Token &a = lexed[i], &b = printed[i];
    if (a.kind != b.kind || a.text != b.text || a.ch != b.ch || a.raw != b.raw ||
        a.delim != b.delim || (a.kind == syntax::TokenKind::Punct && a.spacing != b.spacing) ||
        !(a.span == b.span))
      fail("round trip: token " + std::to_string(i) + ": lexed `" + str(syntax::token_text(a)) +
           "`, printed `" + str(syntax::token_text(b)) + "`");
  }
}

// Parses the lexed stream with `parse` in `edition`; on success checks the
// round trip and that the tree dumps, on failure that the error is well
// formed.
inline void check_parse(syntax::ParseResult (*parse)(syntax::Arena&, const syntax::TokenStream&,
                                                    syntax::Edition),
                        syntax::Arena& arena, const syntax::LexResult& lexed, const char* what,
                        syntax::Edition edition = syntax::Edition::Host) {
  syntax::ParseResult r = parse(arena, lexed.tokens, edition);
  if (r) {
    if (r.error) fail(std::string(what) + ": both a tree and an error");
    check_roundtrip(lexed.tokens, r.node);
    if (syntax::dump(r.node).empty()) fail(std::string(what) + ": empty dump");
  } else {
    if (!r.error) fail(std::string(what) + ": neither a tree nor an error");
    check_error(*r.error, lexed.positions.size(), what);
  }
}

// Lexes `text` into `out` and checks the stream; false when the lexer rejects
// it (after checking its error).
// The edition an input is read in: taken from its length, so that every
// edition sees every kind of input without a byte of the input spent on it.
inline syntax::Edition edition_for(std::size_t size) {
  constexpr syntax::Edition kEditions[] = {syntax::Edition::E2015, syntax::Edition::E2018,
                                           syntax::Edition::E2021, syntax::Edition::E2024,
                                           syntax::Edition::Host};
  return kEditions[size % std::size(kEditions)];
}

inline bool lex_checked(syntax::Arena& arena, std::string_view text, syntax::LexResult& out,
                        syntax::Edition edition = syntax::Edition::E2021) {
  out = syntax::lex(arena, text, edition);
  if (out.error) {
    check_error(*out.error, out.positions.size(), "lex");
    return false;
  }
  syntax::TokenStream relinked = out.tokens;
  if (!syntax::link_groups(relinked)) fail("lex: groups not well nested");
  for (const syntax::Token& t : out.tokens)
    if (!t.span.is_input() || t.span.input_id() >= out.positions.size())
      fail("lex: token `" + str(syntax::token_text(t)) + "` without an input span");
  return true;
}

}  // namespace velm::fuzz
