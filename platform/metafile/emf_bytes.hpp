/*
 * Converts between EMF record bytes and typed little-endian values. The reader's getters all go
 * through one range check, so a short record or a wrong offset ends in an exception instead of a
 * read past the end. Arrays are checked as a whole, which lets a decoder size its container only
 * after the count has proved plausible. The writer appends to the caller's vector, and a value
 * known only later is patched in at a position noted earlier with pos().
 */
#pragma once
// Little-endian reading with bounds checks and writing, shared by the EMF
// decoder, encoder and canvas.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/metafile/emf_records.hpp"

namespace qp::platform::emf::detail {

// Reads fields at absolute offsets of one record; any read past the end throws
// RecordError naming the field.
class RecordReader {
 public:
  explicit RecordReader(std::span<const std::uint8_t> rec) : rec_(rec) {}
  std::size_t size() const { return rec_.size(); }

  void need(std::uint64_t off, std::uint64_t len, const char* what) const {
    // Subtracting after the first test avoids the overflow that off + len could have. In a 20-byte
    // record, 8 bytes at 16 fail because only 4 remain, while 0 bytes at 20 pass.
    if (off > rec_.size() || len > rec_.size() - off)
      throw RecordError(std::string(what) + " (" + std::to_string(len) + " bytes at " +
                        std::to_string(off) + ") lies outside the record of " +
                        std::to_string(rec_.size()) + " bytes");
  }
  std::uint8_t u8(std::size_t off, const char* what = "field") const {
    need(off, 1, what);
    return rec_[off];
  }
  std::uint16_t u16(std::size_t off, const char* what = "field") const {
    need(off, 2, what);
    return static_cast<std::uint16_t>(rec_[off] | (rec_[off + 1] << 8));
  }
  std::uint32_t u32(std::size_t off, const char* what = "field") const {
    need(off, 4, what);
    return static_cast<std::uint32_t>(rec_[off]) | (static_cast<std::uint32_t>(rec_[off + 1]) << 8) |
           (static_cast<std::uint32_t>(rec_[off + 2]) << 16) |
           (static_cast<std::uint32_t>(rec_[off + 3]) << 24);
  }
  std::int32_t i32(std::size_t off, const char* what = "field") const {
    return static_cast<std::int32_t>(u32(off, what));
  }
  std::int16_t i16(std::size_t off, const char* what = "field") const {
    return static_cast<std::int16_t>(u16(off, what));
  }
  float f32(std::size_t off, const char* what = "field") const {
    std::uint32_t v = u32(off, what);
    float f;
    // Copies the bit pattern without a numeric conversion.
    std::memcpy(&f, &v, 4);
    return f;
  }
  PointL point(std::size_t off) const { return {i32(off, "point"), i32(off + 4, "point")}; }
  RectL rect(std::size_t off) const {
    return {i32(off, "rectangle"), i32(off + 4, "rectangle"), i32(off + 8, "rectangle"),
            i32(off + 12, "rectangle")};
  }
  XForm xform(std::size_t off) const {
    return {f32(off), f32(off + 4), f32(off + 8), f32(off + 12), f32(off + 16), f32(off + 20)};
  }
  std::vector<std::uint8_t> bytes(std::uint64_t off, std::uint64_t len, const char* what) const {
    need(off, len, what);
    return {rec_.begin() + static_cast<std::ptrdiff_t>(off),
            rec_.begin() + static_cast<std::ptrdiff_t>(off + len)};
  }
  // Checks that count items of item_size bytes at off fit; names the count in the error.
  void need_array(std::uint64_t off, std::uint64_t count, std::uint64_t item_size,
                  const char* what) const {
    // Bounds count first so that the product below cannot wrap. The limit is slightly loose: for
    // 40 bytes and 8-byte items it is 6, and need() then rejects the 48 bytes.
    if (item_size != 0 && count > (rec_.size() + item_size) / item_size)
      throw RecordError(std::string(what) + " count " + std::to_string(count) +
                        " exceeds the record of " + std::to_string(rec_.size()) + " bytes");
    need(off, count * item_size, what);
  }

 private:
  // A view only: the record's bytes must outlive the reader.
  std::span<const std::uint8_t> rec_;
};

// Appends little-endian fields.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  std::size_t pos() const { return out_.size(); }
  void u8(std::uint8_t v) { out_.push_back(v); }
  void u16(std::uint16_t v) {
    out_.push_back(static_cast<std::uint8_t>(v));
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void f32(float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    u32(v);
  }
  void point(PointL p) { i32(p.x); i32(p.y); }
  void rect(const RectL& r) { i32(r.left); i32(r.top); i32(r.right); i32(r.bottom); }
  void xform(const XForm& x) { f32(x.eM11); f32(x.eM12); f32(x.eM21); f32(x.eM22); f32(x.eDx); f32(x.eDy); }
  void bytes(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  // Aligns to the start of the whole vector, not of the current record. Ten bytes become twelve,
  // and a multiple of four stays as it is.
  void pad4() { while (out_.size() % 4) out_.push_back(0); }
  // Overwrites four bytes that must already be there. The position is not checked.
  void put_u32_at(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }

 private:
  // The vector must outlive the writer. Offsets from pos() stay valid when it grows, unlike
  // pointers into it.
  std::vector<std::uint8_t>& out_;
};

}  // namespace qp::platform::emf::detail
