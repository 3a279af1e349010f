// The Rust edition whose lexical rules and keywords the lexer and parser
// apply.
#pragma once

#include <cstdint>

namespace velm::syntax {

enum class Edition : std::uint8_t {
  E2015,
  E2018,  // `async`, `await`, `dyn` and `try` become keywords
  E2021,  // unknown prefixes (`a#b`, `a"b"`) are reserved; `c"..."` and `'r#a` lex
  E2024,  // `gen` becomes a keyword; `#"..."#` and `##` are reserved
  // Tokens the compiler has already parsed, in whichever edition their crate
  // has (the derive's input): lexed as 2021, with the keywords of 2018 on;
  // the words that only reserve syntax not yet stable (`try`, `gen`) are
  // taken as names, so that an older crate's names still parse.
  Host,
};

}  // namespace velm::syntax
