// The fragment entry points of the parser: the first byte picks one (type,
// expression, pattern, where predicate, type in the derive-only grammar),
// the rest is the text. Same checks
// as for whole files.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velm::syntax;
  struct Entry {
    ParseResult (*parse)(Arena&, const TokenStream&, Edition);
    const char* name;
  };
  static constexpr Entry kEntries[] = {
      {[](Arena& a, const TokenStream& t, Edition e) { return parse_type(a, t, e, Grammar::Full); },
       "parse_type"},
      {parse_expr, "parse_expr"},
      {parse_pattern, "parse_pattern"},
      {[](Arena& a, const TokenStream& t, Edition e) { return parse_where_predicate(a, t, e, Grammar::Full); },
       "parse_where_predicate"},
      {[](Arena& a, const TokenStream& t, Edition e) { return parse_type(a, t, e, Grammar::DeriveOnly); },
       "parse_type (derive-only)"}};
  if (size == 0) return 0;
  const Entry& entry = kEntries[data[0] % std::size(kEntries)];
  Arena arena;
  LexResult lexed;
  if (!velm::fuzz::lex_checked(arena, {reinterpret_cast<const char*>(data + 1), size - 1}, lexed))
    return 0;
  velm::fuzz::check_parse(entry.parse, arena, lexed, entry.name);
  return 0;
}
