#pragma once
// A growable memory stream with the big-endian reads and writes that binary
// formats (TrueType tables, image encoders) need.
//
// Reading past the end: the generic Read returns a short count, as any
// stream does. The typed reads (ReadByte, ReadUInt16BE, ReadUInt32BE,
// ReadString) never return made-up data: when fewer bytes remain than they
// need they raise EReadError and leave the position where it was, so a parser
// of a truncated or damaged font stops with a clear error instead of reading
// garbage.
//
// The position may be set beyond the end (as with a file); reads there give
// nothing and a write there first fills the gap with zero bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/twStream.hpp"

namespace qp {

class TtwExtMemStream : public TtwStream {
 public:
  TtwExtMemStream() = default;
  explicit TtwExtMemStream(std::vector<std::uint8_t> bytes);  // position 0
  explicit TtwExtMemStream(std::string_view bytes);

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TtwSeekOrigin origin) override;
  std::int64_t Position() const override { return position_; }
  std::int64_t Size() const override { return static_cast<std::int64_t>(data_.size()); }

  // Truncates or extends (with zero bytes); a position beyond the new size
  // moves to the new end.
  void SetSize(std::int64_t size);
  void Clear();  // size and position 0

  const std::uint8_t* Memory() const { return data_.data(); }
  std::span<const std::uint8_t> Bytes() const { return data_; }
  std::string ToString() const { return std::string(data_.begin(), data_.end()); }

  // Big-endian and byte reads; EReadError when the data ends first.
  std::uint8_t ReadByte();
  std::uint16_t ReadUInt16BE();
  std::uint32_t ReadUInt32BE();
  std::string ReadString(std::size_t count);  // count bytes as they are
  // Moves the position by distance, clamped to 0..Size().
  void Skip(std::int64_t distance);

  void WriteByte(std::uint8_t value);
  void WriteBytes(const void* buffer, std::size_t count);
  void WriteBytes(std::span<const std::uint8_t> bytes) { WriteBytes(bytes.data(), bytes.size()); }
  void WriteString(std::string_view text);  // its bytes, one by one
  void WriteUInt32BE(std::uint32_t value);
  void WriteUInt32BEArray(std::span<const std::uint32_t> values);
  void WriteUInt16BE(std::uint16_t value);
  void WriteUInt16BEArray(std::span<const std::uint16_t> values);
  // Appends zero bytes until the size is a multiple of 4 and moves the
  // position to the end; returns the number added (0 to 3), also kept in
  // PadCount().
  int PadTo4();
  int PadCount() const { return padCount_; }

 private:
  void Need(std::size_t count, const char* what) const;

  std::vector<std::uint8_t> data_;
  std::int64_t position_ = 0;
  int padCount_ = 0;
};

}  // namespace qp
