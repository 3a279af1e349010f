#include "text.h"

namespace velm::syntax {

Text::Text(std::size_t count, char c) {
  reserve(count);
  while (count-- > 0) chars_.push_back(c);
  chars_.push_back('\0');
}

Text& Text::append(std::string_view s) {
  if (s.empty()) return *this;
  if (chars_.empty())
    chars_.push_back('\0');
  chars_.pop_back();  // the NUL; `s` may view this text, which `append` allows
  chars_.append(s.data(), s.data() + s.size());
  chars_.push_back('\0');
  return *this;
}

void Text::insert_front(char c) {
  if (chars_.empty()) chars_.push_back('\0');
  chars_.insert_at(0, c);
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
