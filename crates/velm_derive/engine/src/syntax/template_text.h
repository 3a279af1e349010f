// Templates from Rust text: lexing a template into the form `quote` expands.
// The generator of the derive's template data uses it, and tests and tools
// quote text with it; the derive itself expands only data made ahead, so the
// proc-macro needs no lexer.
#pragma once

#include <initializer_list>
#include <string_view>

#include "containers.h"
#include "quote.h"
#include "token.h"
#include "tree.h"

namespace velm::syntax {

// A template lexed from text.
struct CompiledTemplate {
  TokenStream tokens;  // call-site spans, groups not linked
  Vec<TemplateHole> holes;

  Template view() const {
    return {tokens.data(), static_cast<std::uint32_t>(tokens.size()), holes.data(),
            static_cast<std::uint32_t>(holes.size())};
  }
};

// Lexes `text` (`$name` is a placeholder) into `out`, its token texts into
// `arena`. A template that does not lex is a programming error and throws
// InternalError.
void compile_template(CompiledTemplate& out, Arena& arena, std::string_view text);

// Lexes `text` and expands it, for tests and tools.
TokenStream quote_text(Arena& arena, std::string_view text, std::initializer_list<Binding> bindings);
void quote_text_into(TokenStream& out, Arena& arena, std::string_view text,
                     std::initializer_list<Binding> bindings);

}  // namespace velm::syntax
