#include "syntax/text.h"

#include <cstdlib>
#include <cstring>

#include "syntax/containers.h"

namespace velm::syntax {

namespace detail {

void* allocate(std::size_t bytes) { return reallocate(nullptr, bytes); }

void* reallocate(void* data, std::size_t bytes) {
  void* p = std::realloc(data, bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void release(void* data) noexcept { std::free(data); }

}  // namespace detail

Text::Text(std::size_t count, char c) {
  reserve(count);
  std::memset(data_, c, count);
  size_ = count;
  data_[size_] = '\0';
}

Text::Text(Text&& other) noexcept : data_(other.data_), size_(other.size_), cap_(other.cap_) {
  other.data_ = nullptr;
  other.size_ = other.cap_ = 0;
}

Text& Text::operator=(const Text& other) {
  if (this != &other) {
    size_ = 0;
    append(other);
  }
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = other.data_;
    size_ = other.size_;
    cap_ = other.cap_;
    other.data_ = nullptr;
    other.size_ = other.cap_ = 0;
  }
  return *this;
}

Text::~Text() { std::free(data_); }

// Room for `n` characters and the terminating NUL.
void Text::reserve(std::size_t n) {
  if (n < cap_) return;
  std::size_t cap = cap_ < 16 ? 16 : cap_ * 2;
  if (cap <= n) cap = n + 1;
  data_ = static_cast<char*>(detail::reallocate(data_, cap));
  cap_ = cap;
}

Text& Text::append(std::string_view s) {
  if (s.empty()) return *this;
  // `s` may be a view of this very text, which growing would move.
  const bool own = data_ && s.data() >= data_ && s.data() < data_ + cap_;
  const std::size_t offset = own ? static_cast<std::size_t>(s.data() - data_) : 0;
  reserve(size_ + s.size());
  const char* from = own ? data_ + offset : s.data();
  std::memmove(data_ + size_, from, s.size());
  size_ += s.size();
  data_[size_] = '\0';
  return *this;
}

void Text::insert_front(char c) {
  reserve(size_ + 1);
  std::memmove(data_ + 1, data_, size_);
  data_[0] = c;
  data_[++size_] = '\0';
}

Text cat(std::initializer_list<std::string_view> pieces) {
  Text out;
  for (std::string_view p : pieces) out += p;
  return out;
}

Text decimal(unsigned long long n) {
  char digits[24];
  std::size_t i = sizeof digits;
  do {
    digits[--i] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  return Text(std::string_view(digits + i, sizeof digits - i));
}

}  // namespace velm::syntax
