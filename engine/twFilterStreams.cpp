/*
 * Wraps borrowed streams in three ways: forward-only reading, append-style writing, and free
 * positioning through a window buffer. All three resolve a seek with target_of, then apply their
 * own limits to the result. In the random-access filter only Load moves and reads the source.
 * CopyOut copies through Load and puts the position back, so its callers decide whether to
 * advance.
 */
#include "engine/twFilterStreams.hpp"

#include <algorithm>
#include <cstring>

namespace qp {

namespace {

// The position Seek would reach, or EInvalidStream before the start.
std::int64_t target_of(std::int64_t offset, TtwSeekOrigin origin, std::int64_t position,
                       std::int64_t size) {
  std::int64_t base = 0;
  switch (origin) {
    case TtwSeekOrigin::soBeginning: base = 0; break;
    case TtwSeekOrigin::soCurrent: base = position; break;
    case TtwSeekOrigin::soEnd: base = size; break;
  }
  std::int64_t target = 0;
  // The checked addition refuses a sum that overflows as well as a negative one. With size 100,
  // soEnd and -101 give -1 and raise, while a target beyond the end is accepted.
  if (__builtin_add_overflow(base, offset, &target) || target < 0) {
    throw EInvalidStream("seek before the start of the stream");
  }
  return target;
}

}  // namespace

// --- TtwReadOnlyFilter ---

std::size_t TtwReadOnlyFilter::Read(void* buffer, std::size_t count) {
  return source_.Read(buffer, count);
}

std::size_t TtwReadOnlyFilter::Write(const void*, std::size_t) {
  throw EInvalidStream("writing to a read-only filter");
}

std::int64_t TtwReadOnlyFilter::Seek(std::int64_t offset, TtwSeekOrigin origin) {
  const std::int64_t here = source_.Position();
  const std::int64_t target = target_of(offset, origin, here, source_.Size());
  // The comparison uses the resolved target, so soBeginning with 50 is refused at position 60 but
  // accepted at position 40.
  if (target < here) throw EInvalidStream("moving a read-only filter backwards");
  return target == here ? here : source_.Seek(target, TtwSeekOrigin::soBeginning);
}

// --- TtwWriteOnlyFilter ---

std::size_t TtwWriteOnlyFilter::Read(void*, std::size_t) {
  throw EInvalidStream("reading from a write-only filter");
}

std::size_t TtwWriteOnlyFilter::Write(const void* buffer, std::size_t count) {
  return target_.Write(buffer, count);
}

std::int64_t TtwWriteOnlyFilter::Seek(std::int64_t offset, TtwSeekOrigin origin) {
  const std::int64_t here = target_.Position();
  // Only a seek that resolves to the current position passes, such as soCurrent with 0, the common
  // way to ask for the position.
  if (target_of(offset, origin, here, target_.Size()) != here) {
    throw EInvalidStream("positioning a write-only filter");
  }
  return here;
}

// --- TtwRandomAccessFilter ---

TtwRandomAccessFilter::TtwRandomAccessFilter(TtwStream& source, std::size_t windowSize)
    : source_(source), size_(source.Size()), window_(std::max<std::size_t>(windowSize, 16)) {}

std::size_t TtwRandomAccessFilter::Write(const void*, std::size_t) {
  throw EInvalidStream("writing to a read-only filter");
}

std::int64_t TtwRandomAccessFilter::Seek(std::int64_t offset, TtwSeekOrigin origin) {
  // Only the filter's own position changes; the source is moved later, when Load needs data. If
  // target_of throws, the old position stays.
  position_ = target_of(offset, origin, position_, size_);
  return position_;
}

bool TtwRandomAccessFilter::Load() {
  if (position_ >= size_) return false;
  if (position_ >= windowStart_ &&
      position_ < windowStart_ + static_cast<std::int64_t>(windowLength_)) {
    return true;
  }
  // Start the window a little before the position so that stepping back
  // after a forward read stays inside it.
  const std::int64_t back = static_cast<std::int64_t>(window_.size() / 16);
  // With a 65536-byte window, back is 4096, so position 100000 loads from 95904. The minimum
  // window of 16 bytes still leaves one byte of room behind.
  const std::int64_t start = position_ > back ? position_ - back : 0;
  source_.Seek(start, TtwSeekOrigin::soBeginning);
  const auto want = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(window_.size()), size_ - start));
  std::size_t got = 0;
  // A source may return fewer bytes than asked without being at its end, so reading goes on until
  // the window is full or a read gives nothing.
  while (got < want) {
    const std::size_t n = source_.Read(window_.data() + got, want - got);
    if (n == 0) break;
    got += n;
  }
  windowStart_ = start;
  windowLength_ = got;
  if (position_ >= windowStart_ + static_cast<std::int64_t>(windowLength_)) {
    // The source delivered less than its size promised: treat it as the end.
    size_ = windowStart_ + static_cast<std::int64_t>(windowLength_);
    return false;
  }
  return true;
}

// Copies up to count bytes from the current position and returns how many it got. Load works on
// position_, so that member advances during the copy and is restored afterwards.
std::size_t TtwRandomAccessFilter::CopyOut(void* buffer, std::size_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  const std::int64_t saved = position_;
  std::size_t done = 0;
  while (done < count && Load()) {
    const auto offset = static_cast<std::size_t>(position_ - windowStart_);
    // Load returned true, so offset lies below windowLength_ and n is at least 1. A request larger
    // than the window is served in several passes, each refilling it.
    const std::size_t n = std::min(count - done, windowLength_ - offset);
    std::memcpy(out + done, window_.data() + offset, n);
    done += n;
    position_ += static_cast<std::int64_t>(n);
  }
  const std::int64_t end = position_;
  position_ = saved;
  return static_cast<std::size_t>(end - saved);
}

std::size_t TtwRandomAccessFilter::Read(void* buffer, std::size_t count) {
  const std::size_t n = CopyOut(buffer, count);
  position_ += static_cast<std::int64_t>(n);
  return n;
}

int TtwRandomAccessFilter::ReadChar() {
  const int c = PeekChar();
  // At the end the position stays put, so repeated calls keep returning kEndOfData.
  if (c != kEndOfData) ++position_;
  return c;
}

int TtwRandomAccessFilter::PeekChar() {
  if (!Load()) return kEndOfData;
  return window_[static_cast<std::size_t>(position_ - windowStart_)];
}

void TtwRandomAccessFilter::StepBack() {
  if (position_ <= 0) throw EInvalidStream("stepping back before the start of the stream");
  --position_;
}

std::string TtwRandomAccessFilter::ReadBytes(std::size_t count) {
  const std::int64_t left = std::max<std::int64_t>(0, size_ - position_);
  // Checking before the string is allocated keeps an absurd count in damaged data from requesting
  // that much memory.
  if (static_cast<std::uint64_t>(left) < count) {
    throw EReadError(std::to_string(count) + " bytes wanted at offset " +
                     std::to_string(position_) + ", " + std::to_string(left) + " left");
  }
  std::string bytes(count, '\0');
  const std::size_t n = CopyOut(bytes.data(), count);
  // Reached when the source delivers less than its reported size. CopyOut has restored the
  // position, so it is still unchanged here.
  if (n != count) {
    throw EReadError(std::to_string(count) + " bytes wanted at offset " +
                     std::to_string(position_) + ", " + std::to_string(n) + " available");
  }
  position_ += static_cast<std::int64_t>(n);
  return bytes;
}

std::string TtwRandomAccessFilter::PeekBytes(std::size_t count) {
  const std::int64_t left = std::max<std::int64_t>(0, size_ - position_);
  // The buffer is limited to the bytes left, then cut to what was really copied.
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(count, static_cast<std::uint64_t>(left))), '\0');
  bytes.resize(CopyOut(bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace qp
