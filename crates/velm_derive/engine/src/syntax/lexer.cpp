// The text lexer: Rust source to the token trees a procedural macro sees.
//
// It follows the compiler's own lexer rule for rule (the prefixes and
// reserved forms of the edition asked for, identifiers in NFC), then applies
// what the macro interface does on top: multi-character operators are
// single-character puncts whose spacing says whether another punct follows
// at once, lifetimes are a joint `'` and an identifier, and doc comments
// become `#[doc = "..."]` attributes. One pass, no recursion: groups are kept
// on an explicit stack, so nesting depth costs only memory.
#include "lexer.h"

#include <cstdio>
#include <cstring>

#include "lexical.h"
#include "text.h"
#include "unicode_tables.h"

namespace velm::syntax {
namespace {

using namespace lexical;

constexpr std::string_view kPunctChars = "=<>!~+-*/%^&|@.,;:#$?'";

template <std::size_t N>
bool in_ranges(const unicode::UnicodeRange (&table)[N], char32_t c) {
  const unicode::UnicodeRange* it =
      partition_point(table, table + N, [c](const unicode::UnicodeRange& r) { return r.lo <= c; });
  return it != table && c <= (it - 1)->hi;
}

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_hex(char32_t c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char32_t c) {
  return is_digit(c) ? int(c - '0') : (c >= 'a' && c <= 'f') ? int(c - 'a' + 10) : int(c - 'A' + 10);
}

// The compiler's `char::escape_default`, for naming characters in messages.
Text escape_default(char32_t c) {
  switch (c) {
    case '\t': return "\\t";
    case '\r': return "\\r";
    case '\n': return "\\n";
    case '\\': return "\\\\";
    case '\'': return "\\'";
    case '"': return "\\\"";
    default: break;
  }
  if (c >= 0x20 && c < 0x7F) return Text(1, static_cast<char>(c));
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
  return buf;
}

// Printable ASCII as itself, anything else escaped (as "unknown start of
// token" names it).
Text char_for_message(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return Text(1, static_cast<char>(c));
  return escape_default(c);
}

// Thrown inside the lexer, caught by `lex`: the first error ends lexing.
struct LexFailure {
  std::size_t offset;
  Text message;
};

enum class Quoted { Char, Byte, Str, ByteStr, CStr };

class Lexer {
 public:
  Lexer(Arena& arena, std::string_view src, LexResult& out, Edition edition)
      : arena_(arena), src_(src), out_(out), prefixes_(edition >= Edition::E2021),
        guarded_(edition == Edition::E2024) {}

  void run(std::size_t start);
  [[noreturn]] void fail(std::size_t offset, Text message) const {
    throw LexFailure{offset, std::move(message)};
  }
  // A span id for the token starting at `offset`.
  std::uint32_t span_at(std::size_t offset);
  // Line and column of a byte offset.
  SourcePos pos_of(std::size_t offset);

 private:
  // Code point at byte offset `i` (0 at the end), and its length in bytes.
  char32_t cp_at(std::size_t i, std::size_t* len = nullptr) const;
  char byte_at(std::size_t i) const { return i < src_.size() ? src_[i] : '\0'; }
  // Offset of the code point after the one at `i`.
  std::size_t next(std::size_t i) const;
  std::size_t eat_id_continue(std::size_t i) const;
  // The text of an identifier, in NFC as the compiler keeps it.
  std::string_view ident_text(std::size_t begin, std::size_t end);
  // Offset past a literal suffix (an identifier) starting at `i`.
  std::size_t eat_suffix(std::size_t i) const;

  bool starts_punct(std::size_t i) const;
  void push(Token t) { out_.tokens.push_back(t); }
  void punct(std::size_t i);
  void open(std::size_t i, Delimiter d);
  void close(std::size_t i, Delimiter d);

  std::size_t line_comment(std::size_t i);
  std::size_t block_comment(std::size_t i);
  void doc_comment(std::size_t start, std::string_view text, bool inner);

  std::size_t identifier(std::size_t i);
  void hashes(std::size_t i);
  std::size_t raw_identifier(std::size_t i);
  std::size_t lifetime_or_char(std::size_t i);
  std::size_t number(std::size_t i);
  std::size_t quoted(std::size_t i, std::size_t quote, Quoted kind);
  std::size_t raw_string(std::size_t i, std::size_t hashes_at, Quoted kind);
  void check_body(std::size_t begin, std::size_t end, Quoted kind) const;
  void check_raw_body(std::size_t begin, std::size_t end, Quoted kind) const;
  void literal(std::size_t start, std::size_t end) {
    push(Token::literal(src_.substr(start, end - start), Span::input(span_at(start))));
  }

  Arena& arena_;
  std::string_view src_;
  LexResult& out_;
  // 2021 on: an identifier joined to `#`, `"` or `'` is a reserved prefix,
  // and `c"..."` and `'r#a` are tokens.
  bool prefixes_;
  // 2024: `#"..."#` and `##` are reserved.
  bool guarded_;
  Vec<std::uint32_t> groups_;  // indices of the open groups' Open tokens
  Vec<std::size_t> group_offsets_;  // and their source offsets
  // Incremental line/column counter: positions are asked in increasing order.
  std::size_t counted_ = 0;
  SourcePos pos_{1, 1};
};

char32_t Lexer::cp_at(std::size_t i, std::size_t* len) const {
  if (i >= src_.size()) {
    if (len) *len = 0;
    return 0;
  }
  std::size_t n;
  char32_t c = decode_utf8(src_, i, n);  // the input was checked to be UTF-8
  if (len) *len = n;
  return c;
}

std::size_t Lexer::next(std::size_t i) const {
  std::size_t len;
  cp_at(i, &len);
  return i + len;
}

std::size_t Lexer::eat_id_continue(std::size_t i) const {
  for (;;) {
    if (i >= src_.size()) return i;
    unsigned char b = static_cast<unsigned char>(src_[i]);
    if (b < 0x80) {
      if (!is_id_continue(b)) return i;
      ++i;
      continue;
    }
    std::size_t len;
    char32_t c = cp_at(i, &len);
    if (!is_id_continue(c)) return i;
    i += len;
  }
}

std::string_view Lexer::ident_text(std::size_t begin, std::size_t end) {
  std::string_view text = src_.substr(begin, end - begin);
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      Text normal = nfc(text);
      return normal == text ? text : arena_.save(normal);
    }
  }
  return text;
}

std::size_t Lexer::eat_suffix(std::size_t i) const {
  std::size_t len;
  char32_t c = cp_at(i, &len);
  if (len == 0 || !is_id_start(c)) return i;
  return eat_id_continue(i + len);
}

SourcePos Lexer::pos_of(std::size_t offset) {
  if (offset < counted_) counted_ = 0, pos_ = {1, 1};  // only for error positions
  for (; counted_ < offset; ++counted_) {
    unsigned char b = static_cast<unsigned char>(src_[counted_]);
    if (b == '\n') {
      ++pos_.line;
      pos_.col = 1;
    } else if ((b & 0xC0) != 0x80) {
      ++pos_.col;
    }
  }
  return pos_;
}

std::uint32_t Lexer::span_at(std::size_t offset) {
  out_.positions.push_back(pos_of(offset));
  return static_cast<std::uint32_t>(out_.positions.size() - 1);
}

// A punct is joint when the next character starts another punct token; a
// comment, a lifetime or a character literal does not count.
bool Lexer::starts_punct(std::size_t i) const {
  if (i >= src_.size()) return false;
  char c = src_[i];
  if (c == '\'' || kPunctChars.find(c) == std::string_view::npos) return false;
  if (c == '/' && (byte_at(i + 1) == '/' || byte_at(i + 1) == '*')) return false;
  return true;
}

void Lexer::punct(std::size_t i) {
  push(Token::punct(src_[i], starts_punct(i + 1) ? Spacing::Joint : Spacing::Alone,
                    Span::input(span_at(i))));
}

void Lexer::open(std::size_t i, Delimiter d) {
  groups_.push_back(static_cast<std::uint32_t>(out_.tokens.size()));
  group_offsets_.push_back(i);
  push(Token::open(d, Span::input(span_at(i))));
}

void Lexer::close(std::size_t i, Delimiter d) {
  if (groups_.empty())
    fail(i, cat({"unexpected closing delimiter: `", close_text(d), "`"}));
  std::uint32_t o = groups_.back();
  // Like the compiler, point at the group the delimiter fails to close.
  if (out_.tokens[o].delim != d)
    fail(group_offsets_.back(), cat({"mismatched closing delimiter: `", close_text(d), "`"}));
  groups_.pop_back();
  group_offsets_.pop_back();
  Token t = Token::close(d, out_.tokens[o].span);
  t.extra = o;
  out_.tokens[o].extra = static_cast<std::uint32_t>(out_.tokens.size());
  push(t);
}

// `//`, `///`, `//!`: up to the end of the line.
std::size_t Lexer::line_comment(std::size_t i) {
  std::size_t end = src_.find('\n', i);
  if (end == std::string_view::npos) end = src_.size();
  if (DocStyle style = line_comment_style(src_, i); style != DocStyle::None) {
    std::size_t text_end = end;
    if (text_end > i + 3 && src_[text_end - 1] == '\r') --text_end;
    doc_comment(i, src_.substr(i + 3, text_end - (i + 3)), style == DocStyle::Inner);
  }
  return end;
}

// `/* */`, `/** */`, `/*! */`, which nest.
std::size_t Lexer::block_comment(std::size_t i) {
  DocStyle style = block_comment_style(src_, i);
  std::size_t end = block_comment_end(src_, i);
  if (end == std::string_view::npos)
    fail(i, style != DocStyle::None ? "unterminated block doc-comment" : "unterminated block comment");
  if (style != DocStyle::None) doc_comment(i, src_.substr(i + 3, end - 2 - (i + 3)), style == DocStyle::Inner);
  return end;
}

// The compiler's `char::escape_debug`, applied to each character of a doc
// comment when it becomes a string literal.
void append_escape_debug(Text& out, std::string_view text) {
  for (std::size_t i = 0, len; i < text.size(); i += len) {
    char32_t c = decode_utf8(text, i, len);
    switch (c) {
      case 0: out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      default:
        if (c < 0x80 ? (c < 0x20 || c == 0x7F)
                     : in_ranges(unicode::kGraphemeExtend, c) || in_ranges(unicode::kNotPrintable, c)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          out.append(text.substr(i, len));
        }
    }
  }
}

// `#[doc = " text"]` (or `#![...]`), every token on the comment's span, as
// the compiler hands a doc comment to a procedural macro: both puncts alone,
// the text escaped into a plain string literal.
void Lexer::doc_comment(std::size_t start, std::string_view text, bool inner) {
  if (std::size_t cr = text.find('\r'); cr != std::string_view::npos)
    fail(start + 3 + cr, "bare CR not allowed in doc-comment");
  Text lit = "\"";
  append_escape_debug(lit, text);
  lit += '"';
  Span span = Span::input(span_at(start));
  push(Token::punct('#', Spacing::Alone, span));
  if (inner) push(Token::punct('!', Spacing::Alone, span));
  std::uint32_t o = static_cast<std::uint32_t>(out_.tokens.size());
  push(Token::open(Delimiter::Bracket, span));
  push(Token::ident("doc", span));
  push(Token::punct('=', Spacing::Alone, span));
  push(Token::literal(arena_.save(lit), span));
  Token c = Token::close(Delimiter::Bracket, span);
  c.extra = o;
  out_.tokens[o].extra = static_cast<std::uint32_t>(out_.tokens.size());
  push(c);
}

// An identifier or keyword; from 2021 on, followed by `#`, `"` or `'` it is
// a reserved prefix (the known ones, `r`, `b`, `br`, `c`, `cr`, are handled
// earlier).
std::size_t Lexer::identifier(std::size_t i) {
  std::size_t end = eat_id_continue(next(i));
  char c = byte_at(end);
  if (prefixes_ && (c == '#' || c == '"' || c == '\''))
    fail(i, cat({"prefix `", src_.substr(i, end - i), "` is unknown"}));
  push(Token::ident(ident_text(i, end), Span::input(span_at(i))));
  return end;
}

// `#` in 2024: a run of them before `"` would be a guarded string, and two or
// more are reserved for it.
void Lexer::hashes(std::size_t i) {
  std::size_t j = i;
  while (byte_at(j) == '#') ++j;
  if (byte_at(j) == '"') fail(i, "invalid string literal");
  if (j - i >= 2) fail(i, "reserved multi-hash token is forbidden");
}

bool can_be_raw(std::string_view name) {
  return name != "_" && name != "self" && name != "super" && name != "Self" && name != "crate";
}

// `r#name`, already known to have an identifier start after the `#`.
std::size_t Lexer::raw_identifier(std::size_t i) {
  std::size_t end = eat_id_continue(next(i + 2));
  std::string_view name = ident_text(i + 2, end);
  if (!can_be_raw(name)) fail(i, cat({"`", name, "` cannot be a raw identifier"}));
  push(Token::ident(name, Span::input(span_at(i)), true));
  return end;
}

// After `'`: a character literal, or a lifetime / label (`'a`, `'r#a`).
std::size_t Lexer::lifetime_or_char(std::size_t i) {
  std::size_t len1;
  char32_t first = cp_at(i + 1, &len1);
  char32_t second = cp_at(i + 1 + len1);
  bool can_be_lifetime =
      len1 != 0 && second != '\'' && (is_id_start(first) || is_digit(first));
  if (!can_be_lifetime) return quoted(i, i, Quoted::Char);

  if (prefixes_ && first == 'r' && second == '#' && is_id_start(cp_at(i + 3))) {
    std::size_t end = eat_id_continue(next(i + 3));
    // `'r#a'` is a (bad) character literal, as in the compiler.
    if (byte_at(end) == '\'') check_body(i + 1, end, Quoted::Char);
    std::string_view name = ident_text(i + 3, end);
    if (!can_be_raw(name)) fail(i, cat({"`", name, "` cannot be a raw lifetime"}));
    Span span = Span::input(span_at(i));
    push(Token::punct('\'', Spacing::Joint, span));
    push(Token::ident(name, span, true));
    return end;
  }

  std::size_t end = eat_id_continue(i + 1 + len1);
  if (byte_at(end) == '\'') {
    // `'ab'`: a character literal with more than one character.
    check_body(i + 1, end, Quoted::Char);
    std::size_t stop = eat_suffix(end + 1);
    literal(i, stop);
    return stop;
  }
  if (is_digit(first)) fail(i, "lifetimes cannot start with a number");
  if (prefixes_ && byte_at(end) == '#')
    fail(i, cat({"prefix `", src_.substr(i, end - i), "` is unknown"}));
  // Both halves of a lifetime carry the lifetime's span, as in the compiler.
  Span span = Span::input(span_at(i));
  push(Token::punct('\'', Spacing::Joint, span));
  push(Token::ident(ident_text(i + 1, end), span));
  return end;
}

// Integers and floats with their suffix, as the compiler splits them: a `.`
// belongs to the number unless a second `.` or an identifier follows it, so
// `1..2` and `1.foo()` keep their dots and `x.0.1` has the float `0.1`.
std::size_t Lexer::number(std::size_t i) {
  int base = 10;
  std::size_t j = i;
  auto eat_digits = [&](bool hex) {
    bool any = false;
    for (;; ++j) {
      char c = byte_at(j);
      if (c == '_') continue;
      if (hex ? !is_hex(static_cast<unsigned char>(c)) : !is_digit(static_cast<unsigned char>(c))) break;
      any = true;
    }
    return any;
  };
  bool prefix_only = false;  // a lone `0` followed by something else
  if (src_[j] == '0') {
    ++j;
    char c = byte_at(j);
    if (c == 'b' || c == 'o' || c == 'x') {
      base = c == 'b' ? 2 : c == 'o' ? 8 : 16;
      ++j;
      if (!eat_digits(base == 16)) fail(i, "no valid digits found for number");
    } else if (is_digit(static_cast<unsigned char>(c)) || c == '_') {
      eat_digits(false);
    } else if (c != '.' && c != 'e' && c != 'E') {
      prefix_only = true;
    }
  } else {
    eat_digits(false);
  }
  std::size_t digits_end = j;
  bool is_float = false;
  if (!prefix_only) {
    auto exponent = [&] {
      ++j;  // `e` / `E`
      if (byte_at(j) == '+' || byte_at(j) == '-') ++j;
      if (!eat_digits(false)) fail(i, "expected at least one digit in exponent");
    };
    char c = byte_at(j);
    if (c == '.' && byte_at(j + 1) != '.' && !is_id_start(cp_at(j + 1))) {
      ++j;
      is_float = true;
      if (is_digit(static_cast<unsigned char>(byte_at(j)))) {
        eat_digits(false);
        if (byte_at(j) == 'e' || byte_at(j) == 'E') exponent();
      }
    } else if (c == 'e' || c == 'E') {
      is_float = true;
      exponent();
    }
  }
  if (is_float && base != 10)
    fail(i, Text(base == 2 ? "binary" : base == 8 ? "octal" : "hexadecimal") +
                " float literal is not supported");
  if (base == 2 || base == 8) {
    for (std::size_t k = i + 2; k < digits_end; ++k)
      if (src_[k] != '_' && src_[k] - '0' >= base)
        fail(k, "invalid digit for a base " + decimal(base) + " literal");
  }
  std::size_t end = eat_suffix(j);
  literal(i, end);
  return end;
}

// A quoted literal whose opening quote is at `quote` (its prefix starts at
// `i`): `'c'`, `b'c'`, `"s"`, `b"s"`, `c"s"`, then an optional suffix.
std::size_t Lexer::quoted(std::size_t i, std::size_t quote, Quoted kind) {
  std::size_t j = quote + 1;
  bool terminated = false;
  if (kind == Quoted::Char || kind == Quoted::Byte) {
    std::size_t len;
    char32_t first = cp_at(j, &len);
    if (len != 0 && first != '\\' && byte_at(j + len) == '\'') {
      j += len + 1;
      terminated = true;
    } else {
      while (j < src_.size()) {
        char c = src_[j];
        if (c == '\'') {
          ++j;
          terminated = true;
          break;
        }
        if (c == '/' || (c == '\n' && byte_at(j + 1) != '\'')) break;
        j += c == '\\' ? 2 : 1;
      }
    }
  } else {
    while (j < src_.size()) {
      char c = src_[j];
      if (c == '"') {
        ++j;
        terminated = true;
        break;
      }
      j += (c == '\\' && (byte_at(j + 1) == '\\' || byte_at(j + 1) == '"')) ? 2 : 1;
    }
  }
  if (!terminated) {
    switch (kind) {
      case Quoted::Char: fail(quote, "unterminated character literal");
      case Quoted::Byte: fail(quote, "unterminated byte constant");
      case Quoted::Str: fail(quote, "unterminated double quote string");
      case Quoted::ByteStr: fail(quote, "unterminated double quote byte string");
      case Quoted::CStr: fail(quote, "unterminated C string");
    }
  }
  check_body(quote + 1, j - 1, kind);
  std::size_t end = eat_suffix(j);
  literal(i, end);
  return end;
}

// Validates the escapes and characters between the quotes, as the compiler
// does when it cooks the literal.
void Lexer::check_body(std::size_t begin, std::size_t end, Quoted kind) const {
  const bool single = kind == Quoted::Char || kind == Quoted::Byte;
  const bool bytes = kind == Quoted::Byte || kind == Quoted::ByteStr;
  std::size_t count = 0;
  std::size_t j = begin;
  auto nul = [&](std::size_t at) {
    if (kind == Quoted::CStr) fail(at, "null characters in C string literals are not supported");
  };
  while (j < end) {
    std::size_t at = j;
    std::size_t len;
    char32_t c = cp_at(j, &len);
    ++count;
    if (c != '\\') {
      j += len;
      if (single && (c == '\n' || c == '\t' || c == '\''))
        fail(at, Text(kind == Quoted::Char ? "character" : "byte") +
                     " constant must be escaped: `" + char_for_message(c) + "`");
      if (c == '\r')
        fail(at, single ? Text(kind == Quoted::Char ? "character" : "byte") +
                              " constant must be escaped: `\\r`"
                        : "bare CR not allowed in string, use `\\r` instead");
      if (bytes && c >= 0x80) fail(at, Text("non-ASCII character in ") + (single ? "byte literal" : "byte string literal"));
      if (c == 0) nul(at);
      continue;
    }
    char32_t e = cp_at(j + 1, &len);
    j += 1 + len;
    switch (e) {
      case 'n': case 'r': case 't': case '\\': case '\'': case '"':
        break;
      case '0':
        nul(at);
        break;
      case 'x': {
        char32_t h1 = cp_at(j), h2 = cp_at(j + 1);
        if (j >= end || j + 1 >= end) fail(at, "numeric character escape is too short");
        if (!is_hex(h1)) fail(j, "invalid character in numeric character escape: `" + escape_default(h1) + "`");
        if (!is_hex(h2)) fail(j + 1, "invalid character in numeric character escape: `" + escape_default(h2) + "`");
        int v = hex_value(h1) * 16 + hex_value(h2);
        j += 2;
        if (v > 0x7F && !bytes && kind != Quoted::CStr) fail(at, "out of range hex escape");
        if (v == 0) nul(at);
        break;
      }
      case 'u': {
        if (byte_at(j) != '{' || j >= end) fail(at, "incorrect unicode escape sequence");
        ++j;
        if (byte_at(j) == '_') fail(j, "invalid start of unicode escape: `_`");
        std::uint32_t v = 0;
        int digits = 0;
        bool closed = false;
        while (j < end) {
          char32_t d = cp_at(j, &len);
          if (d == '}') {
            ++j;
            closed = true;
            break;
          }
          if (d == '_') {
            ++j;
            continue;
          }
          if (!is_hex(d)) {
            if (d == '\\' || d == '\'' || d == '"') break;
            fail(j, "invalid character in unicode escape: `" + escape_default(d) + "`");
          }
          if (++digits > 6) fail(at, "overlong unicode escape");
          v = v * 16 + hex_value(d);
          ++j;
        }
        if (!closed) fail(at, "unterminated unicode escape");
        if (digits == 0) fail(at, "empty unicode escape");
        if (bytes) fail(at, "unicode escape in byte string");
        if (v >= 0xD800 && v <= 0xDFFF) fail(at, "invalid unicode character escape");
        if (v > 0x10FFFF) fail(at, "invalid unicode character escape");
        if (v == 0) nul(at);
        break;
      }
      case '\n':
        if (!single) {
          // A line continuation: the newline and the next line's leading
          // whitespace are not part of the value.
          --count;
          while (j < end && (src_[j] == ' ' || src_[j] == '\t' || src_[j] == '\n' || src_[j] == '\r')) ++j;
          break;
        }
        [[fallthrough]];
      default:
        fail(at + 1, Text(bytes ? "unknown byte escape: `" : "unknown character escape: `") +
                         char_for_message(e) + "`");
    }
  }
  if (single) {
    // The compiler words these the same for bytes and characters, and
    // points at the whole literal (prefix included) for the second one.
    if (count == 0) fail(begin, "empty character literal");
    if (count > 1) fail(kind == Quoted::Byte ? begin - 2 : begin - 1,
                        "character literal may only contain one codepoint");
  }
}

void Lexer::check_raw_body(std::size_t begin, std::size_t end, Quoted kind) const {
  for (std::size_t j = begin; j < end;) {
    std::size_t len;
    char32_t c = cp_at(j, &len);
    if (c == '\r') fail(j, "bare CR not allowed in raw string");
    if (kind == Quoted::ByteStr && c >= 0x80) fail(j, "non-ASCII character in raw byte string literal");
    if (kind == Quoted::CStr && c == 0) fail(j, "null characters in C string literals are not supported");
    j += len;
  }
}

// `r#"..."#` with any number of `#` (up to 255), after a prefix starting at
// `i`; `hashes_at` is the offset just past `r`.
std::size_t Lexer::raw_string(std::size_t i, std::size_t hashes_at, Quoted kind) {
  std::size_t j = hashes_at;
  while (byte_at(j) == '#') ++j;
  std::size_t hashes = j - hashes_at;
  if (byte_at(j) != '"') {
    std::size_t len;
    char32_t c = cp_at(j, &len);
    if (len == 0) fail(i, "unterminated raw string");
    fail(i, "found invalid character; only `#` is allowed in raw string delimitation: " +
                escape_default(c));
  }
  if (hashes > 255)
    fail(i, "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols, but found " +
                decimal(hashes));
  std::size_t body = ++j;
  for (;;) {
    j = src_.find('"', j);
    if (j == std::string_view::npos) fail(i, "unterminated raw string");
    std::size_t close = j++;
    std::size_t n = 0;
    while (n < hashes && byte_at(j) == '#') ++n, ++j;
    if (n == hashes) {
      check_raw_body(body, close, kind);
      break;
    }
  }
  std::size_t end = eat_suffix(j);
  literal(i, end);
  return end;
}

void Lexer::run(std::size_t start) {
  const std::size_t n = src_.size();
  std::size_t i = start, last_end = 0, count = 0;
  while (i < n) {
    if (out_.tokens.size() != count) count = out_.tokens.size(), last_end = i;
    char c = src_[i];
    switch (c) {
      case ' ': case '\t': case '\n': case '\r': case '\v': case '\f':
        ++i;
        continue;
      case '/':
        if (byte_at(i + 1) == '/') {
          i = line_comment(i);
          continue;
        }
        if (byte_at(i + 1) == '*') {
          i = block_comment(i);
          continue;
        }
        punct(i++);
        continue;
      case '\'':
        i = lifetime_or_char(i);
        continue;
      case '(': open(i++, Delimiter::Paren); continue;
      case '[': open(i++, Delimiter::Bracket); continue;
      case '{': open(i++, Delimiter::Brace); continue;
      case ')': close(i++, Delimiter::Paren); continue;
      case ']': close(i++, Delimiter::Bracket); continue;
      case '}': close(i++, Delimiter::Brace); continue;
      case '"':
        i = quoted(i, i, Quoted::Str);
        continue;
      case 'r':
        if (byte_at(i + 1) == '#' && is_id_start(cp_at(i + 2))) {
          i = raw_identifier(i);
          continue;
        }
        if (byte_at(i + 1) == '#' || byte_at(i + 1) == '"') {
          i = raw_string(i, i + 1, Quoted::Str);
          continue;
        }
        i = identifier(i);
        continue;
      case '#':
        if (guarded_) hashes(i);
        punct(i++);
        continue;
      case 'c':
        if (!prefixes_) {
          i = identifier(i);
          continue;
        }
        [[fallthrough]];
      case 'b': {
        Quoted kind = c == 'b' ? Quoted::ByteStr : Quoted::CStr;
        char n1 = byte_at(i + 1), n2 = byte_at(i + 2);
        if (n1 == '\'' && c == 'b') {
          i = quoted(i, i + 1, Quoted::Byte);
        } else if (n1 == '"') {
          i = quoted(i, i + 1, kind);
        } else if (n1 == 'r' && (n2 == '"' || n2 == '#')) {
          i = raw_string(i, i + 2, kind);
        } else {
          i = identifier(i);
        }
        continue;
      }
      default:
        break;
    }
    unsigned char b = static_cast<unsigned char>(c);
    if (is_digit(b)) {
      i = number(i);
    } else if (b < 0x80 && kPunctChars.find(c) != std::string_view::npos) {
      punct(i++);
    } else {
      std::size_t len;
      char32_t cp = cp_at(i, &len);
      if (is_id_start(cp)) {
        i = identifier(i);
      } else if (is_whitespace(cp)) {
        i += len;
      } else {
        fail(i, "unknown start of token: " + char_for_message(cp));
      }
    }
  }
  if (out_.tokens.size() != count) last_end = i;
  if (!out_.tokens.empty()) out_.end = pos_of(last_end);
  if (!groups_.empty()) {
    const Token& o = out_.tokens[groups_.back()];
    out_.error.emplace(o.span, cat({"unclosed delimiter: `", open_text(o.delim), "`"}));
  }
}

}  // namespace

LexResult lex(Arena& arena, std::string_view text, Edition edition) {
  LexResult out;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // The compiler reads CRLF line ends as LF; so do literal texts.
  if (text.find("\r\n") != std::string_view::npos) {
    Text normalized;
    normalized.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) normalized += text[i];
    text = arena.save(normalized);
  } else {
    // Token texts point into the arena only, so callers may lex a temporary
    // string; one copy of the input is cheap next to lexing it.
    text = arena.save(text);
  }
  Lexer lexer(arena, text, out, edition == Edition::Host ? Edition::E2021 : edition);
  try {
    for (std::size_t i = 0; i < text.size();) {
      std::size_t len = utf8_length(text, i);
      if (len == 0) lexer.fail(i, "stream did not contain valid UTF-8");
      i += len;
    }
    // The shebang line is skipped, its newline kept: positions still count
    // from the start of the file.
    lexer.run(shebang_length(text));
  } catch (LexFailure& f) {
    out.error.emplace(Span::input(lexer.span_at(f.offset)), std::move(f.message));
  }
  return out;
}

}  // namespace velm::syntax
