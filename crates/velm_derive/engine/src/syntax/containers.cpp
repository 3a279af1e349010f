#include "containers.h"

#include <cstdlib>

namespace velm::syntax::detail {

void* allocate(std::size_t bytes) { return reallocate(nullptr, bytes); }

void* reallocate(void* data, std::size_t bytes) {
  void* p = std::realloc(data, bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void release(void* data) noexcept { std::free(data); }

}  // namespace velm::syntax::detail
