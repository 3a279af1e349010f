// The wire decoder's pieces that the output decoder shares
// (decode_output.cpp, which is for tests, fuzzers and the CLI and so is not
// part of the proc-macro).
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "syntax/containers.h"
#include "syntax/text.h"
#include "syntax/token.h"
#include "wire.h"

namespace velm::ffi::wire {

enum Tag : std::uint8_t { kGroup = 0, kIdent = 1, kPunct = 2, kLiteral = 3, kText = 4 };
enum SpanKind : std::uint8_t { kInputSpan = 0, kCallSite = 1, kLocated = 2 };
enum LiteralSource : std::uint8_t { kReused = 0, kNewText = 1 };

// Indices into a linked stream are 32-bit; stay clear of the sentinel.
constexpr std::size_t kMaxTokens = std::numeric_limits<std::uint32_t>::max() - 1;

// Bounds-checked little-endian reads. The first failure is kept as the
// error; later reads fail too, so callers check once per record.
class Reader {
 public:
  explicit Reader(syntax::Slice<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool u8(std::uint8_t& v) {
    if (!need(1)) return false;
    v = bytes_[pos_++];
    return true;
  }
  bool u32(std::uint32_t& v) {
    if (!need(4)) return false;
    v = std::uint32_t(bytes_[pos_]) | std::uint32_t(bytes_[pos_ + 1]) << 8 |
        std::uint32_t(bytes_[pos_ + 2]) << 16 | std::uint32_t(bytes_[pos_ + 3]) << 24;
    pos_ += 4;
    return true;
  }
  bool text(std::string_view& v) {
    std::uint32_t len;
    if (!u32(len) || !need(len)) return false;
    v = std::string_view(reinterpret_cast<const char*>(bytes_.data()) + pos_, len);
    pos_ += len;
    return true;
  }
  bool peek(std::uint8_t& v) const {
    if (pos_ == bytes_.size()) return false;
    v = bytes_[pos_];
    return true;
  }
  bool fail(syntax::Text what) {
    if (!error_) error_ = std::move(what) + " at byte " + syntax::decimal(record_start_);
    return false;
  }
  void start_record() { record_start_ = pos_; }
  bool at_end() const { return pos_ == bytes_.size(); }
  syntax::Optional<syntax::Text>& error() { return error_; }

 private:
  bool need(std::size_t n) {
    if (bytes_.size() - pos_ >= n) return true;
    if (!error_) error_ = "truncated record at byte " + syntax::decimal(record_start_);
    return false;
  }

  syntax::Slice<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  std::size_t record_start_ = 0;
  syntax::Optional<syntax::Text> error_;
};

enum class Format { Input, Output };

// Where the output format's text records take their tokens from: the runs of
// the output's text block.
class TextRunSource {
 public:
  // Appends the next run, with call-site spans.
  virtual bool take(Reader& r, syntax::TokenStream& out) = 0;

 protected:
  ~TextRunSource() = default;
};

// Reads a count and that many trees of records into `out` (linked), up to
// the end of the bytes. `runs` serves the text records of the output format.
bool read_trees(Reader& r, Format format, syntax::TokenStream& out, TextRunSource* runs = nullptr);

}  // namespace velm::ffi::wire
