// Owned text: the engine's string. Messages, normalised identifiers and
// escaped literals are built in it; everything else is a std::string_view
// into the input or an arena.
//
// Not std::string: in C++20, libstdc++ instantiates all of std::string in
// every translation unit, which at -O0 is a large share of the engine's
// compile time.
#pragma once

#include <cstddef>
#include <exception>
#include <initializer_list>
#include <string_view>

#include "containers.h"

namespace velm::syntax {

class Text {
 public:
  Text() = default;
  Text(std::string_view s) { append(s); }             // NOLINT: implicit, like std::string
  Text(const char* s) : Text(std::string_view(s)) {}  // NOLINT
  Text(std::size_t count, char c);

  const char* data() const { return chars_.empty() ? "" : chars_.data(); }
  // NUL-terminated.
  const char* c_str() const { return data(); }
  std::size_t size() const { return chars_.empty() ? 0 : chars_.size() - 1; }
  bool empty() const { return size() == 0; }
  char operator[](std::size_t i) const { return chars_[i]; }
  char& operator[](std::size_t i) { return chars_[i]; }
  std::string_view view() const { return {data(), size()}; }
  operator std::string_view() const { return view(); }  // NOLINT

  Text& append(std::string_view s);
  Text& operator+=(std::string_view s) { return append(s); }
  Text& operator+=(char c) { return append(std::string_view(&c, 1)); }
  void push_back(char c) { *this += c; }
  void insert_front(char c);
  // Room for `n` characters without growing again.
  void reserve(std::size_t n) { chars_.reserve(n + 1); }

  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  friend bool operator==(const Text& a, const char* b) { return a.view() == std::string_view(b); }

 private:
  // The characters and a terminating NUL; empty for the empty text.
  Vec<char> chars_;
};

inline Text operator+(Text a, std::string_view b) { return static_cast<Text&&>(a.append(b)); }
inline Text operator+(Text a, const Text& b) { return static_cast<Text&&>(a.append(b)); }
inline Text operator+(Text a, const char* b) { return static_cast<Text&&>(a.append(b)); }
inline Text operator+(Text a, char c) { return static_cast<Text&&>(a += c); }
inline Text operator+(std::string_view a, const Text& b) { return Text(a).append(b); }
inline Text operator+(const char* a, const Text& b) { return Text(a).append(b); }

// The pieces joined: cat({"expected ", what, " at ", decimal(n)}).
Text cat(std::initializer_list<std::string_view> pieces);
// Decimal digits of `n`.
Text decimal(unsigned long long n);

// Length of the UTF-8 sequence at `i` of `s`, or 0 when it is malformed
// (overlong, a surrogate, past U+10FFFF, or cut short). Inline: the lexer
// and the wire decoder run it on every byte of their input.
inline std::size_t utf8_length(std::string_view s, std::size_t i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  std::size_t len;
  char32_t min;
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) len = 2, min = 0x80;
  else if (b >= 0xE0 && b <= 0xEF) len = 3, min = 0x800;
  else if (b >= 0xF0 && b <= 0xF4) len = 4, min = 0x10000;
  else return 0;
  if (i + len > s.size()) return 0;
  char32_t c = b & (0x3F >> (len - 1));
  for (std::size_t k = 1; k < len; ++k) {
    unsigned char cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) return 0;
    c = (c << 6) | (cb & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return len;
}

// True when all of `s` is well-formed UTF-8.
inline bool is_utf8(std::string_view s) {
  for (std::size_t i = 0, len; i < s.size(); i += len)
    if ((len = utf8_length(s, i)) == 0) return false;
  return true;
}

// An engine bug or a broken caller contract (an unlexable template, a token
// stream that cannot be encoded). Caught at the C entry point.
class InternalError : public std::exception {
 public:
  explicit InternalError(Text message) : message_(static_cast<Text&&>(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  Text message_;
};

}  // namespace velm::syntax
