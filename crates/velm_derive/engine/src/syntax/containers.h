// The engine's own small containers: a growable array, a borrowed slice and
// an optional value.
//
// The engine is compiled, barely optimised, on every clean build of a user's crate,
// so compile time is part of the product. At -O0 each element type of
// std::vector costs g++ about 0.2 s (dozens of helper templates are
// instantiated and emitted); these cost a tenth of that, and their headers
// almost nothing. They offer only what the engine uses, under the standard
// names, with plain pointers as iterators.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

namespace velm::syntax {

namespace detail {
// malloc, realloc and free that throw std::bad_alloc when out of memory.
void* allocate(std::size_t bytes);
void* reallocate(void* data, std::size_t bytes);
void release(void* data) noexcept;
}  // namespace detail

// A borrowed, contiguous run of elements.
template <class T>
class Slice {
 public:
  constexpr Slice() = default;
  constexpr Slice(T* data, std::size_t size) : data_(data), size_(size) {}
  template <class U, std::size_t N>
  constexpr Slice(U (&array)[N]) : data_(array), size_(N) {}  // NOLINT
  template <class C>
  Slice(C& c) : data_(c.data()), size_(c.size()) {}  // NOLINT: a view of a container

  T* begin() const { return data_; }
  T* end() const { return data_ + size_; }
  T* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) const { return data_[i]; }
  // The elements from `from` to the end.
  Slice subslice(std::size_t from) const { return {data_ + from, size_ - from}; }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

// A growable array. Elements are moved when it grows; trivially copyable
// ones are moved by realloc.
template <class T>
class Vec {
 public:
  Vec() = default;
  Vec(std::initializer_list<T> items) { append(items.begin(), items.end()); }
  Vec(const T* first, const T* last) { append(first, last); }
  Vec(const Vec& other) { append(other.begin(), other.end()); }
  Vec(Vec&& other) noexcept : data_(other.data_), size_(other.size_), cap_(other.cap_) {
    other.data_ = nullptr;
    other.size_ = other.cap_ = 0;
  }
  Vec& operator=(const Vec& other) {
    if (this != &other) {
      clear();
      append(other.begin(), other.end());
    }
    return *this;
  }
  Vec& operator=(Vec&& other) noexcept {
    if (this != &other) {
      clear();
      detail::release(data_);
      data_ = other.data_;
      size_ = other.size_;
      cap_ = other.cap_;
      other.data_ = nullptr;
      other.size_ = other.cap_ = 0;
    }
    return *this;
  }
  ~Vec() {
    clear();
    detail::release(data_);
  }

  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

  void reserve(std::size_t n) {
    if (n > cap_) grow_to(n);
  }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == cap_) {
      // The arguments may refer to an element of this array, which growing
      // moves: make the value first.
      T value(std::forward<Args>(args)...);
      grow_to(cap_ < 4 ? 8 : cap_ * 2);
      return *::new (static_cast<void*>(data_ + size_++)) T(std::move(value));
    }
    return *::new (static_cast<void*>(data_ + size_++)) T(std::forward<Args>(args)...);
  }
  void push_back(const T& x) { emplace_back(x); }
  void push_back(T&& x) { emplace_back(std::move(x)); }
  void pop_back() { data_[--size_].~T(); }
  // Grows to `n` elements, the new ones copies of `value`, or drops the
  // elements from `n` on.
  void resize(std::size_t n, const T& value) {
    if (n <= size_) return truncate(n);
    const T copy = value;  // `value` may be an element, which growing moves
    reserve(n);
    while (size_ < n) ::new (static_cast<void*>(data_ + size_++)) T(copy);
  }
  // Copies [first, last) to the end; the range may lie in this array.
  void append(const T* first, const T* last) {
    const std::size_t n = static_cast<std::size_t>(last - first);
    if (size_ + n > cap_) {
      const bool own = first >= data_ && first < data_ + size_;
      const std::size_t offset = own ? static_cast<std::size_t>(first - data_) : 0;
      grow_to(size_ + n > 2 * cap_ ? size_ + n : 2 * cap_);
      if (own) first = data_ + offset;
    }
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (n) std::memcpy(static_cast<void*>(data_ + size_), first, n * sizeof(T));
    } else {
      for (std::size_t i = 0; i < n; ++i) ::new (static_cast<void*>(data_ + size_ + i)) T(first[i]);
    }
    size_ += n;
  }
  void append(const Vec& other) { append(other.begin(), other.end()); }
  // Inserts `x` before position `at` (0 <= at <= size).
  void insert_at(std::size_t at, T x) {
    emplace_back(std::move(x));
    for (std::size_t i = size_ - 1; i > at; --i) std::swap(data_[i], data_[i - 1]);
  }
  // Drops the elements from `n` on (n <= size).
  void truncate(std::size_t n) {
    if constexpr (std::is_trivially_destructible_v<T>) {
      if (size_ > n) size_ = n;
    } else {
      while (size_ > n) pop_back();
    }
  }
  void clear() { truncate(0); }

  friend bool operator==(const Vec& a, const Vec& b) {
    if (a.size_ != b.size_) return false;
    for (std::size_t i = 0; i < a.size_; ++i)
      if (!(a.data_[i] == b.data_[i])) return false;
    return true;
  }

 private:
  void grow_to(std::size_t n) {
    if constexpr (std::is_trivially_copyable_v<T>) {
      data_ = static_cast<T*>(detail::reallocate(data_, n * sizeof(T)));
    } else {
      T* fresh = static_cast<T*>(detail::allocate(n * sizeof(T)));
      for (std::size_t i = 0; i < size_; ++i) {
        ::new (static_cast<void*>(fresh + i)) T(std::move(data_[i]));
        data_[i].~T();
      }
      detail::release(data_);
      data_ = fresh;
    }
    cap_ = n;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t cap_ = 0;
};

// An optional value, constructed in place.
template <class T>
class Optional {
 public:
  Optional() = default;
  Optional(const T& v) { emplace(v); }       // NOLINT: implicit as std::optional
  Optional(T&& v) { emplace(std::move(v)); }  // NOLINT
  Optional(const Optional& o) {
    if (o.has_) emplace(*o);
  }
  Optional(Optional&& o) noexcept {
    if (o.has_) emplace(std::move(*o));
  }
  Optional& operator=(const Optional& o) {
    if (this != &o) {
      reset();
      if (o.has_) emplace(*o);
    }
    return *this;
  }
  Optional& operator=(Optional&& o) noexcept {
    if (this != &o) {
      reset();
      if (o.has_) emplace(std::move(*o));
    }
    return *this;
  }
  ~Optional() { reset(); }

  template <class... Args>
  T& emplace(Args&&... args) {
    reset();
    T* p = ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    has_ = true;
    return *p;
  }
  void reset() {
    if (has_) {
      has_ = false;
      get().~T();
    }
  }

  bool has_value() const { return has_; }
  explicit operator bool() const { return has_; }
  T& operator*() { return get(); }
  const T& operator*() const { return get(); }
  T* operator->() { return &get(); }
  const T* operator->() const { return &get(); }

 private:
  T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
  const T& get() const { return *std::launder(reinterpret_cast<const T*>(storage_)); }
  alignas(T) unsigned char storage_[sizeof(T)];
  bool has_ = false;
};

inline std::size_t max_of(std::size_t a, std::size_t b) { return a < b ? b : a; }

// The first element of [first, last) for which `before` is false, when
// `before` holds for a prefix of the range (binary search).
template <class T, class Pred>
T* partition_point(T* first, T* last, Pred before) {
  std::size_t n = static_cast<std::size_t>(last - first);
  while (n > 0) {
    std::size_t half = n / 2;
    if (before(first[half])) {
      first += half + 1;
      n -= half + 1;
    } else {
      n = half;
    }
  }
  return first;
}

}  // namespace velm::syntax
