// The output decoder, for tests, fuzzers and the CLI: the host's side of the
// output format. Its text records are lexed, so the proc-macro, which only
// encodes output, does not compile this file.
#include "decode_output.h"

#include <string_view>

#include "syntax/lexer.h"
#include "syntax/text.h"
#include "wire_reader.h"

namespace velm::ffi {

using syntax::Delimiter;
using syntax::is_utf8;
using syntax::Span;
using syntax::Token;
using syntax::TokenKind;
using syntax::TokenStream;
using wire::Reader;

namespace {

// The runs of the output's text block, lexed once: each run is the content
// of one top-level parenthesised group, taken in order by the text records.
class TextRuns final : public wire::TextRunSource {
 public:
  bool lex(Reader& r, syntax::Arena& arena) {
    std::string_view text;
    if (!r.text(text)) return false;
    if (text.empty()) return true;
    if (!is_utf8(text)) return r.fail("text block is not UTF-8");
    syntax::LexResult lexed = syntax::lex(arena, text);
    if (lexed.error) return r.fail("text block does not lex: " + lexed.error->messages()[0].text);
    tokens_ = std::move(lexed.tokens);
    for (std::size_t i = 0; i < tokens_.size(); i = tokens_[i].extra + 1)
      if (!tokens_[i].is_open(Delimiter::Paren)) return r.fail("text block holds more than runs in parentheses");
    return true;
  }
  bool take(Reader& r, TokenStream& out) override {
    if (next_ == tokens_.size()) return r.fail("text record without a run");
    const std::size_t close = tokens_[next_].extra;
    if (out.size() + (close - next_) > wire::kMaxTokens) return r.fail("too many tokens");
    const auto base = static_cast<std::uint32_t>(out.size()) - static_cast<std::uint32_t>(next_ + 1);
    for (std::size_t i = next_ + 1; i < close; ++i) {
      Token t = tokens_[i];
      t.span = Span::call_site();
      if (t.kind == TokenKind::Open || t.kind == TokenKind::Close) t.extra += base;
      out.push_back(t);
    }
    next_ = close + 1;
    return true;
  }
  bool all_taken() const { return next_ == tokens_.size(); }

 private:
  TokenStream tokens_;
  std::size_t next_ = 0;
};

}  // namespace

Output decode_output(syntax::Slice<const std::uint8_t> bytes, syntax::Arena& arena) {
  Output result;
  Reader r(bytes);
  std::uint8_t status;
  if (!r.u8(status)) {
    result.error = std::move(r.error());
    return result;
  }
  if (status == static_cast<std::uint8_t>(Status::Tokens)) {
    TextRuns runs;
    r.start_record();
    if (!runs.lex(r, arena) || !wire::read_trees(r, wire::Format::Output, result.tokens, &runs)) {
      result.tokens.clear();
      result.error = std::move(r.error());
    } else if (!runs.all_taken()) {
      r.fail("text block with runs no record takes");
      result.tokens.clear();
      result.error = std::move(r.error());
    }
  } else if (status == static_cast<std::uint8_t>(Status::Panic)) {
    std::string_view message;
    if (!r.text(message)) {
      result.error = std::move(r.error());
    } else {
      r.start_record();
      if (!r.at_end()) {
        r.fail("trailing bytes");
        result.error = std::move(r.error());
      } else {
        result.panic = syntax::Text(message);
      }
    }
  } else {
    r.fail("unknown status " + syntax::decimal(status));
    result.error = std::move(r.error());
  }
  return result;
}

}  // namespace velm::ffi
