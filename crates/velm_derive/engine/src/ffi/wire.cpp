#include "wire.h"

#include <limits>
#include <string_view>

#include "syntax/text.h"
#include "wire_reader.h"

namespace velm::ffi {

using syntax::Delimiter;
using syntax::is_utf8;
using syntax::kNoLiteralId;
using syntax::Spacing;
using syntax::Span;
using syntax::Token;
using syntax::TokenKind;
using syntax::TokenStream;
using namespace wire;

namespace {

// The characters the compiler hands over as punctuation.
bool is_punct_char(std::uint8_t c) {
  return c != 0 && std::string_view("=<>!~+-*/%^&|@.,;:#$?'").find(static_cast<char>(c)) !=
                       std::string_view::npos;
}

bool read_span(Reader& r, Format format, Span& span) {
  std::uint8_t kind = kInputSpan;
  std::uint32_t id;
  if (format == Format::Output && !r.u8(kind)) return false;
  if (!r.u32(id)) return false;
  switch (kind) {
    case kInputSpan:
    case kLocated:
      if (id > kMaxSpanId) return r.fail("span id " + syntax::decimal(id) + " out of range");
      span = kind == kInputSpan ? Span::input(id) : Span::call_site_at(id);
      return true;
    case kCallSite:
      if (id != 0) return r.fail("call-site span with id " + syntax::decimal(id));
      span = Span::call_site();
      return true;
    default:
      return r.fail("unknown span kind " + syntax::decimal(kind));
  }
}

bool read_flag(Reader& r, const char* what, bool& v) {
  std::uint8_t b;
  if (!r.u8(b)) return false;
  if (b > 1) return r.fail(syntax::Text("invalid ") + what + " " + syntax::decimal(b));
  v = b == 1;
  return true;
}

bool read_literal_id(Reader& r, std::uint32_t& id) {
  if (!r.u32(id)) return false;
  if (id == kNoLiteralId) return r.fail("literal id out of range");
  return true;
}

// Reads one record other than a group's children. For a group, `child_count`
// receives the number of records that follow as its children.
bool read_record(Reader& r, Format format, Token& t, std::uint32_t& child_count) {
  std::uint8_t tag;
  if (!r.u8(tag)) return false;
  switch (tag) {
    case kGroup: {
      std::uint8_t delim;
      if (!r.u8(delim)) return false;
      if (delim > static_cast<std::uint8_t>(Delimiter::None))
        return r.fail("invalid delimiter " + syntax::decimal(delim));
      Span span = Span::call_site();
      if (!read_span(r, format, span) || !r.u32(child_count)) return false;
      t = Token::open(static_cast<Delimiter>(delim), span);
      return true;
    }
    case kIdent: {
      Span span = Span::call_site();
      bool raw;
      std::string_view text;
      if (!read_span(r, format, span) || !read_flag(r, "raw flag", raw) || !r.text(text)) return false;
      if (text.empty()) return r.fail("empty identifier");
      if (!is_utf8(text)) return r.fail("identifier is not UTF-8");
      t = Token::ident(text, span, raw);
      return true;
    }
    case kPunct: {
      Span span = Span::call_site();
      std::uint8_t ch;
      bool joint;
      if (!read_span(r, format, span) || !r.u8(ch)) return false;
      if (!is_punct_char(ch)) return r.fail("invalid punctuation character " + syntax::decimal(ch));
      if (!read_flag(r, "spacing", joint)) return false;
      t = Token::punct(static_cast<char>(ch), joint ? Spacing::Joint : Spacing::Alone, span);
      return true;
    }
    case kLiteral: {
      Span span = Span::call_site();
      if (!read_span(r, format, span)) return false;
      std::uint32_t id = kNoLiteralId;
      std::string_view text;
      if (format == Format::Input) {
        if (!read_literal_id(r, id) || !r.text(text)) return false;
      } else {
        std::uint8_t source;
        if (!r.u8(source)) return false;
        if (source == kReused) {
          if (!read_literal_id(r, id)) return false;
        } else if (source == kNewText) {
          if (!r.text(text)) return false;
        } else {
          return r.fail("unknown literal source " + syntax::decimal(source));
        }
      }
      if (text.empty() && (format == Format::Input || id == kNoLiteralId)) return r.fail("empty literal");
      if (!is_utf8(text)) return r.fail("literal is not UTF-8");
      t = Token::literal(text, span, id);
      return true;
    }
    default:
      return r.fail("unknown record tag " + syntax::decimal(tag));
  }
}

}  // namespace

namespace wire {

// Reads a count and that many records, pre-order, with an explicit stack of
// open groups: nesting costs heap, never call depth. The output format's
// text records take their tokens from `runs`.
bool read_trees(Reader& r, Format format, TokenStream& out, TextRunSource* runs) {
  struct Frame {
    std::uint32_t remaining;
    std::uint32_t open;  // index of the group's Open entry
  };
  constexpr std::uint32_t kTop = std::numeric_limits<std::uint32_t>::max();
  syntax::Vec<Frame> stack;
  std::uint32_t count;
  r.start_record();
  if (!r.u32(count)) return false;
  stack.push_back({count, kTop});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.remaining == 0) {
      if (top.open != kTop) {
        Token close = Token::close(out[top.open].delim, out[top.open].span);
        close.extra = top.open;
        out[top.open].extra = static_cast<std::uint32_t>(out.size());
        out.push_back(close);
      }
      stack.pop_back();
      continue;
    }
    --top.remaining;
    r.start_record();
    if (out.size() + 2 > kMaxTokens) return r.fail("too many tokens");
    std::uint8_t tag;
    if (format == Format::Output && r.peek(tag) && tag == kText) {
      r.u8(tag);
      if (!runs->take(r, out)) return false;
      continue;
    }
    Token t;
    std::uint32_t child_count = 0;
    if (!read_record(r, format, t, child_count)) return false;
    out.push_back(t);
    if (t.kind == TokenKind::Open) stack.push_back({child_count, static_cast<std::uint32_t>(out.size() - 1)});
  }
  r.start_record();
  if (!r.at_end()) return r.fail("trailing bytes");
  return true;
}

}  // namespace wire

namespace {

void put_u8(syntax::Vec<std::uint8_t>& out, std::uint8_t v) { out.push_back(v); }

void put_u32(syntax::Vec<std::uint8_t>& out, std::uint32_t v) {
  const std::uint8_t bytes[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
  out.append(bytes, bytes + 4);
}

void patch_u32(syntax::Vec<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out[at + k] = std::uint8_t(v >> (8 * k));
}

std::uint32_t checked_len(std::size_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max()) throw syntax::InternalError("token text too long");
  return static_cast<std::uint32_t>(n);
}

void put_text(syntax::Vec<std::uint8_t>& out, std::string_view text) {
  put_u32(out, checked_len(text.size()));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  out.append(bytes, bytes + text.size());
}

void put_span(syntax::Vec<std::uint8_t>& out, Format format, Span span) {
  if (format == Format::Input) {
    if (!span.is_input()) throw syntax::InternalError("input token without an input span");
    put_u32(out, span.input_id());
  } else if (span.is_input()) {
    put_u8(out, kInputSpan);
    put_u32(out, span.input_id());
  } else if (span.is_call_site()) {
    put_u8(out, kCallSite);
    put_u32(out, 0);
  } else if (span.is_located()) {
    put_u8(out, kLocated);
    put_u32(out, span.input_id());
  } else {
    throw syntax::InternalError("invalid span handle");
  }
}

// Which tokens of an output stream may travel as text: the host lexes a
// text record into call-site tokens, so a token qualifies when it has the
// call-site span and lexing its text gives it back exactly. Spacing is what
// decides for puncts: the host lexer makes a punct joint only when another
// punct follows at once, and a lifetime's apostrophe joint with its name.
// A group qualifies when it and all it holds do.
struct TextPlan {
  struct Entry {
    bool ok;
    std::uint32_t close;  // for an Open, the index of its Close
  };
  syntax::Vec<Entry> tokens;  // one for each token
};

bool punct_text_safe(const TokenStream& tokens, std::size_t i, const TextPlan& plan) {
  const Token& t = tokens[i];
  if (t.spacing == Spacing::Alone) return t.ch != '\'';
  if (i + 1 == tokens.size() || !plan.tokens[i + 1].ok) return false;
  const Token& next = tokens[i + 1];
  if (t.ch == '\'') return next.kind == TokenKind::Ident && !next.raw;
  if (next.kind != TokenKind::Punct || (next.ch == '\'' && next.spacing == Spacing::Joint)) return false;
  // `//` and `/*` would start a comment.
  return !(t.ch == '/' && (next.ch == '/' || next.ch == '*'));
}

// One pass from the end, so that a punct sees whether what follows it
// qualifies. A stream that is not well nested gets no text (writing it
// then reports the error).
TextPlan plan_text(const TokenStream& tokens) {
  const std::size_t n = tokens.size();
  TextPlan plan;
  plan.tokens.resize(n, {false, 0});
  struct Open {
    std::uint32_t close;
    bool ok;
  };
  syntax::Vec<Open> open;
  for (std::size_t i = n; i-- > 0;) {
    const Token& t = tokens[i];
    const bool call_site = t.span.is_call_site();
    bool ok = false;
    switch (t.kind) {
      case TokenKind::Close:
        open.push_back({static_cast<std::uint32_t>(i), call_site && t.delim != Delimiter::None});
        continue;
      case TokenKind::Open:
        if (open.empty()) return {};
        ok = open.back().ok && call_site && t.delim != Delimiter::None;
        plan.tokens[i].close = open.back().close;
        open.pop_back();
        break;
      case TokenKind::Ident:
        ok = call_site;
        break;
      case TokenKind::Literal:
        ok = call_site && t.extra == kNoLiteralId && !t.text.empty() && t.text[0] != '-';
        break;
      case TokenKind::Punct:
        ok = call_site && punct_text_safe(tokens, i, plan);
        break;
    }
    plan.tokens[i].ok = ok;
    if (!ok && !open.empty()) open.back().ok = false;
  }
  if (!open.empty()) return {};
  return plan;
}

// Appends tokens [first, last) to the text block as one run, in
// parentheses: a blank between two tokens unless the first is a joint punct.
void put_run(const TokenStream& tokens, std::size_t first, std::size_t last, syntax::Vec<std::uint8_t>& text) {
  auto put = [&text](std::string_view s) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    text.append(bytes, bytes + s.size());
  };
  text.push_back('(');
  for (std::size_t i = first; i < last; ++i) {
    const Token& t = tokens[i];
    if (!(i > first && tokens[i - 1].kind == TokenKind::Punct && tokens[i - 1].spacing == Spacing::Joint))
      text.push_back(' ');
    switch (t.kind) {
      case TokenKind::Ident:
        if (t.raw) put("r#");
        put(t.text);
        break;
      case TokenKind::Punct:
        text.push_back(static_cast<std::uint8_t>(t.ch));
        break;
      case TokenKind::Literal:
        put(t.text);
        break;
      case TokenKind::Open:
        put(syntax::open_text(t.delim));
        break;
      case TokenKind::Close:
        put(syntax::close_text(t.delim));
        break;
    }
  }
  put(" )");
}

// Writes a count and the records. A group's child count is patched in at
// its Close entry, so the stream need not be linked. With a plan, each run
// of sibling trees that may travel as text becomes one text record, and the
// run goes to `text`.
void write_trees(const TokenStream& tokens, Format format, syntax::Vec<std::uint8_t>& out,
                 const TextPlan* plan = nullptr, syntax::Vec<std::uint8_t>* text = nullptr) {
  struct Frame {
    std::size_t count_at;
    std::uint32_t count;
    Delimiter delim;
  };
  syntax::Vec<Frame> stack{{out.size(), 0, Delimiter::None}};
  put_u32(out, 0);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind == TokenKind::Close) {
      if (stack.size() == 1 || stack.back().delim != t.delim)
        throw syntax::InternalError("unbalanced group delimiters in the token stream");
      patch_u32(out, stack.back().count_at, stack.back().count);
      stack.pop_back();
      continue;
    }
    if (stack.back().count == std::numeric_limits<std::uint32_t>::max())
      throw syntax::InternalError("too many token trees in one group");
    ++stack.back().count;
    if (plan && plan->tokens[i].ok) {
      std::size_t last = i;
      while (last < tokens.size() && tokens[last].kind != TokenKind::Close && plan->tokens[last].ok)
        last = tokens[last].kind == TokenKind::Open ? plan->tokens[last].close + 1 : last + 1;
      put_u8(out, kText);
      put_run(tokens, i, last, *text);
      i = last - 1;
      continue;
    }
    switch (t.kind) {
      case TokenKind::Open:
        put_u8(out, kGroup);
        put_u8(out, static_cast<std::uint8_t>(t.delim));
        put_span(out, format, t.span);
        stack.push_back({out.size(), 0, t.delim});
        put_u32(out, 0);
        break;
      case TokenKind::Ident:
        if (t.text.empty()) throw syntax::InternalError("empty identifier");
        put_u8(out, kIdent);
        put_span(out, format, t.span);
        put_u8(out, t.raw ? 1 : 0);
        put_text(out, t.text);
        break;
      case TokenKind::Punct:
        if (!is_punct_char(static_cast<std::uint8_t>(t.ch)))
          throw syntax::InternalError("invalid punctuation character");
        put_u8(out, kPunct);
        put_span(out, format, t.span);
        put_u8(out, static_cast<std::uint8_t>(t.ch));
        put_u8(out, t.spacing == Spacing::Joint ? 1 : 0);
        break;
      case TokenKind::Literal:
        put_u8(out, kLiteral);
        put_span(out, format, t.span);
        if (format == Format::Input) {
          if (t.extra == kNoLiteralId) throw syntax::InternalError("input literal without an id");
          put_u32(out, t.extra);
          put_text(out, t.text);
        } else if (t.extra != kNoLiteralId) {
          put_u8(out, kReused);
          put_u32(out, t.extra);
        } else {
          if (t.text.empty()) throw syntax::InternalError("empty literal");
          put_u8(out, kNewText);
          put_text(out, t.text);
        }
        break;
      case TokenKind::Close:
        break;
    }
  }
  if (stack.size() != 1) throw syntax::InternalError("unclosed group in the token stream");
  patch_u32(out, stack.back().count_at, stack.back().count);
}

}  // namespace

DecodeResult decode_input(syntax::Slice<const std::uint8_t> bytes) {
  DecodeResult result;
  // Every input record takes at least 5 bytes a token (a group's 10 bytes
  // stand for its Open and Close), so the stream never grows.
  result.tokens.reserve(bytes.size() / 5);
  Reader r(bytes);
  if (!read_trees(r, Format::Input, result.tokens)) {
    result.tokens.clear();
    result.error = std::move(r.error());
  }
  return result;
}

syntax::Vec<std::uint8_t> encode_input(const TokenStream& tokens) {
  syntax::Vec<std::uint8_t> out;
  write_trees(tokens, Format::Input, out);
  return out;
}

void encode_output(const TokenStream& tokens, syntax::Vec<std::uint8_t>& out, bool text_records) {
  put_u8(out, static_cast<std::uint8_t>(Status::Tokens));
  const TextPlan plan = text_records ? plan_text(tokens) : TextPlan{};
  if (plan.tokens.empty()) {
    put_u32(out, 0);
    return write_trees(tokens, Format::Output, out);
  }
  // The text block goes straight into `out`, its length patched in after,
  // and the records follow it. A derive's output takes about 3 bytes of
  // text and at most 2.5 bytes of records a token: reserved so, neither
  // buffer grows as it fills.
  out.reserve(out.size() + 4 + 6 * tokens.size());
  syntax::Vec<std::uint8_t> records;
  records.reserve(3 * tokens.size());
  const std::size_t text_len_at = out.size();
  put_u32(out, 0);
  write_trees(tokens, Format::Output, records, &plan, &out);
  patch_u32(out, text_len_at, checked_len(out.size() - text_len_at - 4));
  out.append(records);
}

void encode_panic(std::string_view message, syntax::Vec<std::uint8_t>& out) {
  put_u8(out, static_cast<std::uint8_t>(Status::Panic));
  put_text(out, message);
}

}  // namespace velm::ffi
