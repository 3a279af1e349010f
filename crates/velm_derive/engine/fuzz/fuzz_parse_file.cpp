// Arbitrary bytes as a source file: lex, parse, and print back. The lexer and
// the parser must either succeed losslessly or report a well-formed error;
// nothing may crash, hang or overflow the stack (deep nesting included).
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velm::syntax;
  Arena arena;
  LexResult lexed;
  if (!velm::fuzz::lex_checked(arena, {reinterpret_cast<const char*>(data), size}, lexed)) return 0;
  velm::fuzz::check_parse(parse_file, arena, lexed, "parse_file");
  return 0;
}
