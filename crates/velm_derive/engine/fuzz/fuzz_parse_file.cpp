// Arbitrary bytes as a source file: lex, parse, and print back, in an edition
// picked by the input's length. The lexer and the parser must either succeed
// losslessly or report a well-formed error; nothing may crash, hang or
// overflow the stack (deep nesting included).
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velm::syntax;
  Arena arena;
  LexResult lexed;
  Edition edition = velm::fuzz::edition_for(size);
  if (!velm::fuzz::lex_checked(arena, {reinterpret_cast<const char*>(data), size}, lexed, edition))
    return 0;
  velm::fuzz::check_parse(parse_file, arena, lexed, "parse_file", edition);
  return 0;
}
