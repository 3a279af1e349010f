// Writes the wire encoding of each derive seed (text) into OUT_DIR, so that
// the wire fuzzer starts from inputs the bridge could really send.
//
//   make_wire_seeds OUT_DIR SEED.rs...
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ffi/wire.h"
#include "syntax/lexer.h"

int main(int argc, char** argv) {
  using namespace velm::syntax;
  if (argc < 2) {
    std::fputs("usage: make_wire_seeds OUT_DIR SEED.rs...\n", stderr);
    return 2;
  }
  std::filesystem::path out_dir = argv[1];
  std::filesystem::create_directories(out_dir);
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    Arena arena;
    std::string source = text.str();
    LexResult lexed = lex(arena, source);
    if (lexed.error) {
      std::fprintf(stderr, "make_wire_seeds: %s: %s\n", argv[i], lexed.error->messages()[0].text.c_str());
      return 1;
    }
    std::uint32_t literals = 0;
    for (Token& t : lexed.tokens)
      if (t.kind == TokenKind::Literal) t.extra = literals++;
    auto bytes = velm::ffi::encode_input(lexed.tokens);
    std::ofstream(out_dir / std::filesystem::path(argv[i]).stem().concat(".bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return 0;
}
