// The CLI's derive modes: expand one item, or every derive in a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "syntax/lexer.h"

namespace velm::tools {

enum class ReadStatus { Ok, CannotOpen, CannotRead };
// Reads all of `path` ("-" is standard input) into `out`. After CannotOpen,
// errno says why.
ReadStatus read_input(const char* path, std::string& out);

// `--item [--tokens] FILE`: the input is one item as the compiler hands it
// to the derive, lexed by the rules of `edition` ("-" is standard input).
// Gives the exit code: 0 for an impl, 1 for compile errors, 101 for a
// panic, 2 for I/O errors.
int expand_item(const char* path, bool tokens, syntax::Edition edition);
// `FILE`: expands every struct, enum or union of a source file whose
// `#[derive(...)]` names `Velmable`; the file is read in `edition`.
int expand_file(const char* path, syntax::Edition edition);

// Runs the derive on every struct, enum and union below `root`: each must
// give compile errors, a panic (only a union may), or an impl that parses
// back as a file, and the same output with the derive-only grammar as with
// the full one. Gives the first failure, at the item's name.
std::optional<std::pair<syntax::Span, std::string>> check_derives(syntax::Arena& arena,
                                                                   const syntax::Node* root);

// The output as readable Rust: one item, statement or field per line.
std::string format_rust(const syntax::TokenStream& tokens);
// The output tokens one per line: KIND TEXT SPACING SPAN, tab-separated.
std::string format_tokens(const syntax::TokenStream& tokens, const syntax::LexResult& source);

}  // namespace velm::tools
