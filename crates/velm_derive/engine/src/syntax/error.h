// Errors as values: one or more messages, each with a start and an end span,
// rendered back to the compiler as `::core::compile_error! { "..." }`.
#pragma once

#include <utility>

#include "containers.h"
#include "text.h"
#include "token.h"

namespace velm::syntax {

class Arena;

struct ErrorMessage {
  Span start;
  Span end;
  Text text;
};

class [[nodiscard]] Error {
 public:
  Error(Span span, Text text) : Error(span, span, std::move(text)) {}
  Error(Span start, Span end, Text text) {
    messages_.push_back({start, end, std::move(text)});
  }

  // Appends the messages of `other` after this error's own.
  void combine(Error other);
  const Vec<ErrorMessage>& messages() const { return messages_; }

  // One `::core::compile_error! { "message" }` per message: the path and `!`
  // carry the start span, the brace group and the string literal the end span.
  void to_compile_error(TokenStream& out, Arena& arena) const;
  TokenStream to_compile_error(Arena& arena) const;

  // The debug form, as the derive's panic messages quote it:
  // `Error("message")`, or `Error(["first", "second"])` for several messages.
  Text debug() const;

 private:
  Vec<ErrorMessage> messages_;
};

// A Rust string literal (with quotes and escapes) whose value is `text`.
Text string_literal(std::string_view text);

}  // namespace velm::syntax
