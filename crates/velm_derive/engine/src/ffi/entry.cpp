// The exported C entry points. Nothing thrown inside the engine may leave
// them: the caller is the compiler's own process.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <string_view>

#include "derive/lib.h"
#include "ffi/wire.h"
#include "syntax/containers.h"
#include "syntax/tree.h"
#include "velm_engine.h"

#if defined(__GNUC__)
#define VELM_EXPORT __attribute__((visibility("default")))
#else
#define VELM_EXPORT
#endif

namespace {

constexpr std::string_view kInternalError = "internal error in the velm_derive engine: ";

// Fills `out` with a panic status holding `prefix` and `detail`, using only
// malloc and memcpy so that reporting a failure cannot throw in turn.
bool fill_panic(velm_bytes* out, std::string_view prefix, std::string_view detail) noexcept {
  constexpr std::size_t kMaxMessage = std::numeric_limits<std::uint32_t>::max() - 64;
  if (detail.size() > kMaxMessage - prefix.size()) detail = detail.substr(0, kMaxMessage - prefix.size());
  std::size_t len = prefix.size() + detail.size();
  auto* p = static_cast<std::uint8_t*>(std::malloc(5 + len));
  if (!p) return false;
  p[0] = static_cast<std::uint8_t>(velm::ffi::Status::Panic);
  for (int k = 0; k < 4; ++k) p[1 + k] = static_cast<std::uint8_t>(len >> (8 * k));
  if (!prefix.empty()) std::memcpy(p + 5, prefix.data(), prefix.size());
  if (!detail.empty()) std::memcpy(p + 5 + prefix.size(), detail.data(), detail.size());
  out->ptr = p;
  out->len = 5 + len;
  return true;
}

bool fill(velm_bytes* out, const velm::syntax::Vec<std::uint8_t>& bytes) noexcept {
  auto* p = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
  if (!p) return false;
  std::memcpy(p, bytes.data(), bytes.size());
  out->ptr = p;
  out->len = bytes.size();
  return true;
}

// Decode, derive, encode. May throw; the caller catches everything.
bool run(const std::uint8_t* input, std::size_t input_len, std::uint32_t flags, velm_bytes* output) {
  velm::ffi::DecodeResult decoded = velm::ffi::decode_input({input, input_len});
  if (decoded.error) {
    velm::syntax::Text detail = "malformed input from the bridge: " + *decoded.error;
    return fill_panic(output, kInternalError, detail);
  }
  velm::syntax::Arena arena;
  velm::derive::DeriveOutput result = velm::derive::velmable_derive(arena, decoded.tokens);
  velm::syntax::Vec<std::uint8_t> bytes;
  if (result.panic)
    velm::ffi::encode_panic(*result.panic, bytes);
  else
    velm::ffi::encode_output(result.tokens, bytes, (flags & VELM_TEXT_RECORDS) != 0);
  return fill(output, bytes);
}

}  // namespace

extern "C" VELM_EXPORT int velm_derive_velmable(const uint8_t* input, size_t input_len, uint32_t flags,
                                                velm_bytes* output) {
  if (!output) return 1;
  output->ptr = nullptr;
  output->len = 0;
  if (!input && input_len != 0) return fill_panic(output, kInternalError, "no input buffer") ? 0 : 1;
  bool ok = false;
  try {
    ok = run(input ? input : reinterpret_cast<const std::uint8_t*>(""), input_len, flags, output);
    if (!ok) ok = fill_panic(output, kInternalError, "out of memory");
  } catch (const std::bad_alloc&) {
    ok = fill_panic(output, kInternalError, "out of memory");
  } catch (const std::exception& e) {
    const char* what = e.what();
    ok = fill_panic(output, kInternalError, what ? std::string_view(what) : std::string_view());
  } catch (...) {
    ok = fill_panic(output, kInternalError, "unknown exception");
  }
  return ok ? 0 : 1;
}

extern "C" VELM_EXPORT void velm_bytes_free(velm_bytes bytes) { std::free(bytes.ptr); }
