#include "lexical.h"

#include <cstdint>

#include "unicode_tables.h"

namespace velm::syntax::lexical {
namespace {

template <std::size_t N>
bool in_ranges(const unicode::UnicodeRange (&table)[N], char32_t c) {
  const unicode::UnicodeRange* it =
      partition_point(table, table + N, [c](const unicode::UnicodeRange& r) { return r.lo <= c; });
  return it != table && c <= (it - 1)->hi;
}

std::uint32_t combining_class(char32_t c) {
  if (c < 0x300) return 0;
  const auto* table = unicode::kCombiningClass;
  const auto* end = table + sizeof unicode::kCombiningClass / sizeof *table;
  const auto* it = partition_point(table, end, [c](const auto& r) { return r.lo <= c; });
  return it != table && c <= (it - 1)->hi ? (it - 1)->cls : 0;
}

constexpr char32_t kHangulS = 0xAC00, kHangulL = 0x1100, kHangulV = 0x1161, kHangulT = 0x11A7;
constexpr char32_t kHangulVCount = 21, kHangulTCount = 28, kHangulSCount = 11172;

void decompose(char32_t c, Vec<char32_t>& out) {
  if (c >= kHangulS && c < kHangulS + kHangulSCount) {
    char32_t s = c - kHangulS;
    out.push_back(kHangulL + s / (kHangulVCount * kHangulTCount));
    out.push_back(kHangulV + (s % (kHangulVCount * kHangulTCount)) / kHangulTCount);
    if (s % kHangulTCount) out.push_back(kHangulT + s % kHangulTCount);
    return;
  }
  const auto* table = unicode::kDecomposition;
  const auto* end = table + sizeof unicode::kDecomposition / sizeof *table;
  const auto* it = partition_point(table, end, [c](const auto& d) { return d.cp < c; });
  if (c < 0x80 || it == end || it->cp != c) {
    out.push_back(c);
    return;
  }
  // Mappings nest at most a few levels deep.
  decompose(it->first, out);
  if (it->second) decompose(it->second, out);
}

char32_t compose(char32_t a, char32_t b) {
  if (a >= kHangulL && a < kHangulL + 19 && b >= kHangulV && b < kHangulV + kHangulVCount)
    return kHangulS + ((a - kHangulL) * kHangulVCount + (b - kHangulV)) * kHangulTCount;
  if (a >= kHangulS && a < kHangulS + kHangulSCount && (a - kHangulS) % kHangulTCount == 0 &&
      b > kHangulT && b < kHangulT + kHangulTCount)
    return a + (b - kHangulT);
  const auto* table = unicode::kComposition;
  const auto* end = table + sizeof unicode::kComposition / sizeof *table;
  const auto* it = partition_point(table, end, [a, b](const auto& r) {
    return r.first != a ? r.first < a : r.second < b;
  });
  return it != end && it->first == a && it->second == b ? it->cp : 0;
}

void append_utf8(Text& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char at(std::string_view s, std::size_t i) { return i < s.size() ? s[i] : '\0'; }

}  // namespace

bool is_xid_start(char32_t c) { return in_ranges(unicode::kXidStart, c); }
bool is_xid_continue(char32_t c) { return in_ranges(unicode::kXidContinue, c); }

bool is_whitespace(char32_t c) {
  switch (c) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
    case 0x85: case 0x200E: case 0x200F: case 0x2028: case 0x2029:
      return true;
    default:
      return false;
  }
}

char32_t decode_utf8(std::string_view s, std::size_t i, std::size_t& len) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    len = 1;
    return b;
  }
  len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  char32_t c = b & (0x3F >> (len - 1));
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

Text nfc(std::string_view text) {
  Vec<char32_t> d;
  for (std::size_t i = 0, len; i < text.size(); i += len) decompose(decode_utf8(text, i, len), d);
  // Stable sort of each run of combining marks by class.
  for (std::size_t i = 1; i < d.size(); ++i) {
    std::uint32_t cls = combining_class(d[i]);
    if (cls == 0) continue;
    for (std::size_t k = i; k > 0; --k) {
      std::uint32_t prev = combining_class(d[k - 1]);
      if (prev == 0 || prev <= cls) break;
      std::swap(d[k - 1], d[k]);
    }
  }
  Vec<char32_t> r;
  std::size_t starter = 0;
  bool have_starter = false;
  std::uint32_t last_class = 0;
  for (char32_t c : d) {
    std::uint32_t cls = combining_class(c);
    if (have_starter && (r.size() == starter + 1 || (last_class != 0 && last_class < cls))) {
      if (char32_t composed = compose(r[starter], c)) {
        r[starter] = composed;
        continue;
      }
    }
    if (cls == 0) {
      starter = r.size();
      have_starter = true;
    }
    last_class = cls;
    r.push_back(c);
  }
  Text out;
  for (char32_t c : r) append_utf8(out, c);
  return out;
}

DocStyle line_comment_style(std::string_view s, std::size_t i) {
  if (at(s, i + 2) == '!') return DocStyle::Inner;
  if (at(s, i + 2) == '/' && at(s, i + 3) != '/') return DocStyle::Outer;
  return DocStyle::None;
}

DocStyle block_comment_style(std::string_view s, std::size_t i) {
  if (at(s, i + 2) == '!') return DocStyle::Inner;
  if (at(s, i + 2) == '*' && at(s, i + 3) != '*' && at(s, i + 3) != '/') return DocStyle::Outer;
  return DocStyle::None;
}

std::size_t block_comment_end(std::string_view s, std::size_t i) {
  std::size_t depth = 1, j = i + 2;
  while (j < s.size()) {
    char c = s[j++];
    if (c == '/' && at(s, j) == '*') {
      ++j;
      ++depth;
    } else if (c == '*' && at(s, j) == '/') {
      ++j;
      if (--depth == 0) return j;
    }
  }
  return std::string_view::npos;
}

std::size_t shebang_length(std::string_view s) {
  if (s.substr(0, 2) != "#!") return 0;
  for (std::size_t j = 2, len; j < s.size();) {
    if (is_whitespace(decode_utf8(s, j, len))) {
      j += len;
    } else if (s.compare(j, 2, "//") == 0 && line_comment_style(s, j) == DocStyle::None) {
      j = s.find('\n', j);
    } else if (s.compare(j, 2, "/*") == 0 && block_comment_style(s, j) == DocStyle::None) {
      j = block_comment_end(s, j);
    } else {
      if (s[j] == '[') return 0;
      break;
    }
  }
  std::size_t nl = s.find('\n');
  return nl < s.size() ? nl : s.size();
}

// The lexer's reading of `text`, for the tokens a path is made of: any other
// token, and any text the lexer rejects, gives nothing, as the caller takes
// both for "not a path". Like `lex`, it skips a byte-order mark and a shebang
// line, whitespace and plain comments; doc comments are tokens.
Optional<TokenStream> lex_path(Arena& arena, std::string_view text, Span span) {
  if (!is_utf8(text)) return {};
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t i = 0;
  if (text.substr(0, 2) == "#!") {
    i = shebang_length(text);
    if (i == 0) return {};  // `#![`: an inner attribute
  }
  // An identifier from `i`, which starts one; its text in NFC, as `lex`
  // keeps it. From 2021 on an identifier joined to `#`, `"` or `'` is a
  // reserved prefix; that and every literal prefix leave a token that is not
  // part of a path right after it, so both fail with that token below.
  auto ident_end = [&](std::size_t from) {
    std::size_t len;
    decode_utf8(text, from, len);
    for (std::size_t j = from + len;; j += len) {
      if (j == text.size() || !is_id_continue(decode_utf8(text, j, len))) return j;
    }
  };
  auto ident_text = [&](std::size_t begin, std::size_t end) {
    std::string_view name = text.substr(begin, end - begin);
    for (char c : name) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        Text normal = nfc(name);
        return normal == name ? name : arena.save(normal);
      }
    }
    return name;
  };
  TokenStream out;
  while (i < text.size()) {
    std::size_t len;
    const char32_t c = decode_utf8(text, i, len);
    if (is_whitespace(c)) {
      i += len;
    } else if (c == '/' && at(text, i + 1) == '/') {
      if (line_comment_style(text, i) != DocStyle::None) return {};
      i = text.find('\n', i);
      if (i == std::string_view::npos) i = text.size();
    } else if (c == '/' && at(text, i + 1) == '*') {
      if (block_comment_style(text, i) != DocStyle::None) return {};
      i = block_comment_end(text, i);
      if (i == std::string_view::npos) return {};  // unterminated
    } else if (c == ':') {
      // `::`, whose first `:` is joint. A punct right after it (a comment is
      // none) would make the second joint too, but is never part of a path:
      // a third `:` cannot start a segment.
      const char next = at(text, i + 2);
      if (at(text, i + 1) != ':' ||
          (std::string_view("=<>!~+-*/%^&|@.,;:#$?").find(next) != std::string_view::npos && next != '\0' &&
           !(next == '/' && (at(text, i + 3) == '/' || at(text, i + 3) == '*'))))
        return {};
      out.push_back(Token::punct(':', Spacing::Joint, span));
      out.push_back(Token::punct(':', Spacing::Alone, span));
      i += 2;
    } else if (c == 'r' && at(text, i + 1) == '#') {
      std::size_t start_len;
      if (i + 2 >= text.size() || !is_id_start(decode_utf8(text, i + 2, start_len))) return {};
      const std::size_t end = ident_end(i + 2);
      const std::string_view name = ident_text(i + 2, end);
      if (name == "_" || name == "self" || name == "super" || name == "Self" || name == "crate") return {};
      out.push_back(Token::ident(name, span, true));
      i = end;
    } else if (is_id_start(c)) {
      const std::size_t end = ident_end(i);
      out.push_back(Token::ident(ident_text(i, end), span));
      i = end;
    } else {
      return {};
    }
  }
  if (out.empty()) return {};
  return out;
}
}  // namespace velm::syntax::lexical
