/*
 * Keeps a byte stream in a growable vector, with one position shared by reading and writing. Read
 * may return fewer bytes than asked, whereas the typed readers call Need first and throw with the
 * position unchanged. Multi-byte values are stored high byte first. Seek may leave the position
 * past the end, so the methods that use it must cope with that.
 */
#include "engine/twExtMemStream.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qp {

TtwExtMemStream::TtwExtMemStream(std::vector<std::uint8_t> bytes) : data_(std::move(bytes)) {}

TtwExtMemStream::TtwExtMemStream(std::string_view bytes) : data_(bytes.begin(), bytes.end()) {}

std::size_t TtwExtMemStream::Read(void* buffer, std::size_t count) {
  const std::int64_t size = Size();
  // Also covers a position past the end, where the subtraction below would go negative and turn
  // into a huge unsigned count.
  if (count == 0 || position_ >= size) return 0;
  const auto left = static_cast<std::uint64_t>(size - position_);
  const std::size_t n = count < left ? count : static_cast<std::size_t>(left);
  std::memcpy(buffer, data_.data() + position_, n);
  position_ += static_cast<std::int64_t>(n);
  return n;
}

std::size_t TtwExtMemStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  // The limit also respects the signed 64-bit range, because position_ must be able to hold the
  // new end.
  const auto limit = static_cast<std::uint64_t>(
      std::min<std::size_t>(data_.max_size(), std::numeric_limits<std::int64_t>::max()));
  const auto pos = static_cast<std::uint64_t>(position_);
  // Compares against the remaining room because pos + count could wrap around. The first test
  // keeps limit - pos from wrapping, and a throw here leaves the stream unchanged.
  if (pos > limit || count > limit - pos) {
    throw EWriteError("memory stream cannot grow beyond its limit", ErrorKind::limit);
  }
  // Writing 2 bytes at position 10 of a 4-byte stream makes it 12 bytes long. A write inside the
  // data overwrites it and keeps the size.
  const auto end = static_cast<std::size_t>(pos + count);
  if (end > data_.size()) data_.resize(end, 0);  // a gap after the old end becomes zeros
  std::memcpy(data_.data() + pos, buffer, count);
  position_ = static_cast<std::int64_t>(end);
  return count;
}

std::int64_t TtwExtMemStream::Seek(std::int64_t offset, TtwSeekOrigin origin) {
  std::int64_t base = 0;
  switch (origin) {
    case TtwSeekOrigin::soBeginning: base = 0; break;
    case TtwSeekOrigin::soCurrent: base = position_; break;
    case TtwSeekOrigin::soEnd: base = Size(); break;
  }
  std::int64_t target = 0;
  // Overflow is reported like a negative target, and position_ changes only after both tests. A
  // target past the end is accepted, and the data grows only on a later write.
  if (__builtin_add_overflow(base, offset, &target) || target < 0) {
    throw EInvalidStream("seek before the start of the stream");
  }
  position_ = target;
  return position_;
}

void TtwExtMemStream::SetSize(std::int64_t size) {
  if (size < 0) throw EInvalidStream("negative stream size");
  if (static_cast<std::uint64_t>(size) > data_.max_size()) {
    throw EWriteError("memory stream cannot grow beyond its limit", ErrorKind::limit);
  }
  data_.resize(static_cast<std::size_t>(size), 0);
  // Shrinking pulls the position back to the new end, while growing does not move it.
  position_ = std::min(position_, size);
}

void TtwExtMemStream::Clear() {
  data_.clear();
  position_ = 0;
  padCount_ = 0;
}

void TtwExtMemStream::Need(std::size_t count, const char* what) const {
  // Without the lower bound of 0, a position past the end would give a negative count that passes
  // the unsigned comparison.
  const std::int64_t left = std::max<std::int64_t>(0, Size() - position_);
  if (static_cast<std::uint64_t>(left) < count) {
    throw EReadError(std::string(what) + " needs " + std::to_string(count) + " bytes at offset " +
                     std::to_string(position_) + ", " + std::to_string(left) + " left");
  }
}

std::uint8_t TtwExtMemStream::ReadByte() {
  Need(1, "byte");
  return data_[static_cast<std::size_t>(position_++)];
}

std::uint16_t TtwExtMemStream::ReadUInt16BE() {
  Need(2, "16-bit value");
  const std::uint8_t* p = data_.data() + position_;
  position_ += 2;
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t TtwExtMemStream::ReadUInt32BE() {
  Need(4, "32-bit value");
  const std::uint8_t* p = data_.data() + position_;
  position_ += 4;
  // Each byte is widened to unsigned 32 bits before the shift, since a high byte of 0x80 or more
  // shifted by 24 would not fit a signed int.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

std::string TtwExtMemStream::ReadString(std::size_t count) {
  Need(count, "string");
  const auto begin = data_.begin() + position_;
  std::string text(begin, begin + static_cast<std::ptrdiff_t>(count));
  position_ += static_cast<std::int64_t>(count);
  return text;
}

void TtwExtMemStream::Skip(std::int64_t distance) {
  const std::int64_t size = Size();
  // A position past the end counts as the end: with size 10 and position 15, skipping -3 leads to
  // 7.
  const std::int64_t from = std::min(position_, size);
  // Clamp without overflow: the distance is compared against the room on
  // either side instead of being added first.
  if (distance < 0) {
    // Negating from cannot overflow because it is never negative, whereas negating the smallest
    // distance would.
    position_ = distance < -from ? 0 : from + distance;
  } else {
    position_ = distance > size - from ? size : from + distance;
  }
}

void TtwExtMemStream::WriteByte(std::uint8_t value) { WriteBuffer(&value, 1); }

void TtwExtMemStream::WriteBytes(const void* buffer, std::size_t count) {
  WriteBuffer(buffer, count);
}

void TtwExtMemStream::WriteString(std::string_view text) {
  // Writes the characters alone, with no length or terminator, so a reader must know the count for
  // ReadString.
  for (char c : text) WriteByte(static_cast<std::uint8_t>(c));
}

void TtwExtMemStream::WriteUInt32BE(std::uint32_t value) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(value >> 24),
                             static_cast<std::uint8_t>(value >> 16),
                             static_cast<std::uint8_t>(value >> 8),
                             static_cast<std::uint8_t>(value)};
  WriteBuffer(b, sizeof b);
}

void TtwExtMemStream::WriteUInt32BEArray(std::span<const std::uint32_t> values) {
  for (std::uint32_t v : values) WriteUInt32BE(v);
}

void TtwExtMemStream::WriteUInt16BE(std::uint16_t value) {
  const std::uint8_t b[2] = {static_cast<std::uint8_t>(value >> 8),
                             static_cast<std::uint8_t>(value)};
  WriteBuffer(b, sizeof b);
}

void TtwExtMemStream::WriteUInt16BEArray(std::span<const std::uint16_t> values) {
  for (std::uint16_t v : values) WriteUInt16BE(v);
}

int TtwExtMemStream::PadTo4() {
  // Pads the total size, not the position: 10 bytes need 2 more, and the outer remainder turns 4
  // into 0 for a size of 8.
  const int count = static_cast<int>((4 - data_.size() % 4) % 4);
  // Moves to the end even when no padding is needed, so later writes append.
  position_ = Size();
  static constexpr std::uint8_t kZeros[3] = {0, 0, 0};
  if (count > 0) WriteBuffer(kZeros, static_cast<std::size_t>(count));
  padCount_ = count;
  return count;
}

}  // namespace qp
