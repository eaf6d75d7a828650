/*
 * Walks an enhanced metafile held in memory, one record per next() call. Each call checks the
 * 8-byte frame at the current position, decodes the contents, and moves on only after both
 * succeed, so an error carries the offset of the record that caused it. Fatal damage goes through
 * fail(), which ends the enumeration for good. read_records() drains an enumerator that stops at
 * the first damage, while read_header() takes just its first step.
 */
#include "platform/metafile/emf_reader.hpp"

#include <charconv>

#include "platform/metafile/emf_bytes.hpp"

namespace qp::platform::emf {

namespace {
std::string hex(std::uint32_t v) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  return "0x" + std::string(buf, r.ptr);
}
}  // namespace

// Returns nullopt so that next() can return the call directly. Type 0 leaves the record name out
// of the message.
std::optional<RecordEntry> Enumerator::fail(std::uint64_t off, std::uint32_t type, std::string what) {
  done_ = true;
  std::string msg = "offset " + std::to_string(off) + ": ";
  if (type) msg += record_name(type) + ": ";
  error_ = ReadError{off, type, msg + what};
  return std::nullopt;
}

std::optional<RecordEntry> Enumerator::next() {
  if (done_) return std::nullopt;
  const std::uint64_t total = bytes_.size();
  const std::uint64_t off = pos_;
  // Cannot wrap: pos_ grows only by sizes already checked against the bytes left.
  const std::uint64_t left = total - off;
  if (left == 0) {
    if (count_ == 0) return fail(0, 0, "the file is empty");
    return fail(off, 0, "the file ends after " + std::to_string(count_) + " records without EMR_EOF");
  }
  if (left < 8)
    return fail(off, 0, "only " + std::to_string(left) + " bytes left, too few for a record");
  detail::RecordReader head(bytes_.subspan(off, 8));
  const std::uint32_t type = head.u32(0), size = head.u32(4);
  const std::string sz = "record size " + std::to_string(size);
  // A size of 0 would never advance, and size - 8 below would wrap.
  if (size < 8) return fail(off, type, sz + " is smaller than the 8-byte record header");
  if (size % 4) return fail(off, type, sz + " is not a multiple of 4");
  if (size > left)
    return fail(off, type, sz + " runs past the end of the file (" + std::to_string(left) +
                               " bytes left)");
  if (count_ == 0 && type != EMR_HEADER)
    return fail(off, type, "the first record is not EMR_HEADER");
  if (count_ != 0 && type == EMR_HEADER)
    return fail(off, type, "a second EMR_HEADER inside the metafile");
  RecordEntry e{off, size, GenericRecord{}};
  try {
    e.record = decode_record(bytes_.subspan(off, size));
  } catch (const RecordError& err) {
    std::string what = "(size " + std::to_string(size) + ") " + err.what();
    // A damaged header stays fatal even when skipping, because the signature check below needs a
    // HeaderRecord and std::get would throw on a GenericRecord.
    if (!skip_damaged_ || type == EMR_HEADER) return fail(off, type, what);
    const auto body = bytes_.subspan(off + 8, size - 8);
    e.record = GenericRecord{type, std::vector<std::uint8_t>(body.begin(), body.end())};
    e.damage = "offset " + std::to_string(off) + ": " + record_name(type) + ": " + what;
  }
  if (type == EMR_HEADER) {
    const auto& h = std::get<HeaderRecord>(e.record);
    if (h.signature != kEmfSignature)
      return fail(off, type, "signature " + hex(h.signature) + " is not " + hex(kEmfSignature) + " (\" EMF\")");
  }
  pos_ += size;
  ++count_;
  // Bytes after EMR_EOF are never examined.
  if (type == EMR_EOF) done_ = true;
  return e;
}

ReadResult read_records(std::span<const std::uint8_t> bytes) {
  ReadResult r;
  Enumerator en(bytes);
  while (auto e = en.next()) r.records.push_back(std::move(*e));
  r.error = en.error();
  return r;
}

std::optional<HeaderRecord> read_header(std::span<const std::uint8_t> bytes) {
  Enumerator en(bytes);
  auto e = en.next();
  if (!e) return std::nullopt;
  return std::get<HeaderRecord>(e->record);
}

}  // namespace qp::platform::emf
