/*
 * ByteReader takes fields from a borrowed span, and ByteWriter appends them to a buffer it owns.
 * The wider reads are built from u16 with the low half first, so the result does not depend on the
 * machine's byte order. Failure in the reader is sticky: after one failed read, nothing more is
 * consumed.
 */
#pragma once
// Little-endian reading and writing of the fields of Windows metafile and
// spool records. The reader never goes past its span: a read that does not
// fit returns zero and marks the reader failed, so a decoder reads all its
// fields and checks ok() once.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qp::platform::wmf {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  std::size_t pos() const { return pos_; }
  std::size_t remaining() const { return bytes_.size() - pos_; }

  std::uint8_t u8() {
    if (!need(1)) return 0;
    return bytes_[pos_++];
  }
  std::uint16_t u16() {
    if (!need(2)) return 0;
    auto v = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  // The halves are checked separately. With only 2 bytes left the low half is consumed and
  // returned while ok() turns false, so a value counts only once ok() has been checked.
  std::uint32_t u32() {
    std::uint32_t lo = u16();
    std::uint32_t hi = u16();
    return lo | (hi << 16);
  }
  std::uint64_t u64() {
    std::uint64_t lo = u32();
    std::uint64_t hi = u32();
    return lo | (hi << 32);
  }
  std::vector<std::uint8_t> bytes(std::size_t n) {
    if (!need(n)) return {};
    std::vector<std::uint8_t> out(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                  bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += n;
    return out;
  }
  std::vector<std::uint8_t> rest() { return bytes(remaining()); }
  void skip(std::size_t n) {
    if (need(n)) pos_ += n;
  }

 private:
  // Compares n with the bytes left instead of computing pos_ + n, which could overflow for a huge
  // n. This keeps pos_ from passing the end of the span.
  bool need(std::size_t n) {
    if (!ok_ || n > bytes_.size() - pos_) {
      ok_ = false;
      return false;
    }
    return true;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

class ByteWriter {
 public:
  void u8(std::uint8_t v) { out_.push_back(v); }
  void u16(std::uint16_t v) {
    out_.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v & 0xFFFF));
    u16(static_cast<std::uint16_t>(v >> 16));
  }
  // The source must not be a view of this writer's own buffer, because vector::insert does not
  // allow that.
  void bytes(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  // The multiple must not be zero. With 4, a buffer of 6 bytes grows to 8 and one of 8 is left as
  // it is.
  void pad_to(std::size_t multiple) {
    while (out_.size() % multiple != 0) out_.push_back(0);
  }
  std::size_t size() const { return out_.size(); }
  std::vector<std::uint8_t>& data() { return out_; }

 private:
  std::vector<std::uint8_t> out_;
};

}  // namespace qp::platform::wmf
