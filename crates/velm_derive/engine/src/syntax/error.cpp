#include "error.h"

#include "tree.h"

namespace velm::syntax {

void Error::combine(Error other) {
  for (ErrorMessage& m : other.messages_) messages_.push_back(std::move(m));
}

Text string_literal(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  Text out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);  // UTF-8 passes through unchanged
        }
    }
  }
  out += '"';
  return out;
}

void Error::to_compile_error(TokenStream& out, Arena& arena) const {
  for (const ErrorMessage& m : messages_) {
    out.push_back(Token::punct(':', Spacing::Joint, m.start));
    out.push_back(Token::punct(':', Spacing::Alone, m.start));
    out.push_back(Token::ident("core", m.start));
    out.push_back(Token::punct(':', Spacing::Joint, m.start));
    out.push_back(Token::punct(':', Spacing::Alone, m.start));
    out.push_back(Token::ident("compile_error", m.start));
    out.push_back(Token::punct('!', Spacing::Alone, m.start));
    out.push_back(Token::open(Delimiter::Brace, m.end));
    out.push_back(Token::literal(arena.save(string_literal(m.text)), m.end));
    out.push_back(Token::close(Delimiter::Brace, m.end));
  }
  link_groups(out);
}

TokenStream Error::to_compile_error(Arena& arena) const {
  TokenStream out;
  to_compile_error(out, arena);
  return out;
}

Text Error::debug() const {
  if (messages_.size() == 1) return "Error(" + string_literal(messages_[0].text) + ")";
  Text out = "Error([";
  for (std::size_t i = 0; i < messages_.size(); ++i) {
    if (i) out += ", ";
    out += string_literal(messages_[i].text);
  }
  return out + "])";
}

}  // namespace velm::syntax
