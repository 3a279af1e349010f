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
  // has (the derive's input). Lexed as 2021; the words that editions made
  // keywords are names where a name may stand and keywords where they start
  // their syntax (`async fn`, `.await`), and `dyn` is a name only where no
  // bound follows (`Box<dyn>`). So an older crate's names parse, and so does
  // newer syntax.
  Host,
};

}  // namespace velm::syntax
