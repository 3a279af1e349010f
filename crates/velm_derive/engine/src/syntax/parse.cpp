// Entry points: run one grammar rule over a whole stream, require that
// nothing is left over, and turn a thrown failure into an error value.
#include "parse.h"

#include "parser.h"

namespace velm::syntax {
namespace {

template <class Rule>
ParseResult run(Arena& arena, const TokenStream& tokens, Edition edition, Grammar grammar,
                Rule rule) {
  Parser p(arena, tokens, edition, grammar);
  try {
    rule(p);
    if (!p.at_end()) p.fail_at(p.cur(), "unexpected token");
    return {p.builder().root(), {}};
  } catch (ParseFailure& f) {
    return {nullptr, std::move(f.error)};
  }
}
}  // namespace

ParseResult parse_derive_input(Arena& arena, const TokenStream& tokens, Edition edition,
                               Grammar grammar) {
  return run(arena, tokens, edition, grammar, [](Parser& p) { p.derive_input(); });
}

ParseResult parse_where_predicate(Arena& arena, const TokenStream& tokens, Edition edition,
                                  Grammar grammar) {
  return run(arena, tokens, edition, grammar, [](Parser& p) { p.where_predicate(); });
}

ParseResult parse_type(Arena& arena, const TokenStream& tokens, Edition edition, Grammar grammar) {
  return run(arena, tokens, edition, grammar, [](Parser& p) { p.type(); });
}

#ifndef VELM_DERIVE_ONLY
ParseResult parse_file(Arena& arena, const TokenStream& tokens, Edition edition) {
  return run(arena, tokens, edition, Grammar::Full, [](Parser& p) { p.source_file(); });
}

ParseResult parse_expr(Arena& arena, const TokenStream& tokens, Edition edition) {
  return run(arena, tokens, edition, Grammar::Full, [](Parser& p) { p.expr(); });
}

ParseResult parse_pattern(Arena& arena, const TokenStream& tokens, Edition edition) {
  return run(arena, tokens, edition, Grammar::Full, [](Parser& p) { p.pattern(); });
}
#endif

}  // namespace velm::syntax
