/*
 * Parses a metafile front to back: an optional placeable header, the main header, then records
 * until META_EOF, with pos as the shared file position. Damage that makes further steps impossible
 * sets the error and ends reading, while oddities only add warnings. Each record's parameters go
 * to decode_record, and an ObjectTable follows creations and deletions to give created objects
 * their slot numbers.
 */
#include "platform/metafile/wmf_reader.hpp"

#include <string>

#include "platform/metafile/wmf_bytes.hpp"
#include "platform/metafile/wmf_codec.hpp"
#include "platform/metafile/wmf_text.hpp"

namespace qp::platform::wmf {
namespace {

std::string at(std::uint64_t offset) { return "at offset " + std::to_string(offset); }

// Needs all 22 bytes; read_wmf checks the length before calling.
PlaceableHeader read_placeable(std::span<const std::uint8_t> bytes) {
  ByteReader r(bytes);
  PlaceableHeader p;
  r.u32();  // key
  p.hwmf = r.i16();
  p.bounds.left = r.i16();
  p.bounds.top = r.i16();
  p.bounds.right = r.i16();
  p.bounds.bottom = r.i16();
  p.inch = r.u16();
  p.reserved = r.u32();
  p.checksum = r.u16();
  // Covers the first 20 bytes, which leaves out the stored checksum itself.
  p.checksum_ok = p.checksum == placeable_checksum(bytes.first(20));
  return p;
}

// Tracks which object-table slots are in use, as playback would.
class ObjectTable {
 public:
  // Takes the lowest free slot and grows the table only when none is free. After three creations
  // (0, 1, 2) and the removal of 1, the next object gets 1 again.
  std::uint16_t create() {
    for (std::size_t i = 0; i < used_.size(); ++i)
      if (!used_[i]) {
        used_[i] = true;
        return static_cast<std::uint16_t>(i);
      }
    used_.push_back(true);
    return static_cast<std::uint16_t>(used_.size() - 1);
  }
  void remove(std::uint16_t index) {
    // An index beyond the table is ignored. The table never shrinks, so other slots keep their
    // numbers.
    if (index < used_.size()) used_[index] = false;
  }

 private:
  std::vector<bool> used_;
};

}  // namespace

std::uint16_t placeable_checksum(std::span<const std::uint8_t> b) {
  std::uint16_t sum = 0;
  // Words are read low byte first: 0x34, 0x12 counts as 0x1234. A trailing single byte is skipped.
  for (std::size_t i = 0; i + 1 < b.size() && i < 20; i += 2)
    sum ^= static_cast<std::uint16_t>(b[i] | (b[i + 1] << 8));
  return sum;
}

Metafile read_wmf(std::span<const std::uint8_t> bytes) {
  Metafile m;
  std::size_t pos = 0;
  {
    ByteReader r(bytes);
    // The ok() test covers input shorter than four bytes, which then fails the main header's
    // length check.
    if (r.u32() == kPlaceableKey && r.ok()) {
      if (bytes.size() < kPlaceableSize) {
        m.error = "WMF placeable header at offset 0: the file ends after " +
                  std::to_string(bytes.size()) + " of its 22 bytes";
        return m;
      }
      m.placeable = read_placeable(bytes);
      if (!m.placeable->checksum_ok)
        m.warnings.push_back("WMF placeable header at offset 0: checksum " +
                             std::to_string(m.placeable->checksum) + " does not match " +
                             std::to_string(placeable_checksum(bytes.first(20))));
      pos = kPlaceableSize;
    }
  }

  auto rest = bytes.subspan(pos);
  if (rest.size() < kHeaderSize) {
    m.error = "WMF header " + at(pos) + ": the file ends after " + std::to_string(rest.size()) +
              " of its 18 bytes";
    return m;
  }
  ByteReader h(rest);
  Header hd;
  hd.type = h.u16();
  hd.header_words = h.u16();
  hd.version = h.u16();
  hd.size_words = h.u32();
  hd.object_count = h.u16();
  hd.max_record_words = h.u32();
  hd.members = h.u16();
  if (hd.type != kMemoryMetafile && hd.type != kDiskMetafile) {
    m.error = "WMF header " + at(pos) + ": type " + std::to_string(hd.type) +
              " is neither 1 (memory) nor 2 (disk); not a Windows metafile";
    return m;
  }
  if (hd.header_words != kHeaderWords) {
    m.error = "WMF header " + at(pos) + ": header size " + std::to_string(hd.header_words) +
              " words, expected 9";
    return m;
  }
  // Stored only after the type and size checks, so a rejected header stays absent from the result.
  m.header = hd;
  if (hd.version != kVersion1 && hd.version != kVersion3)
    m.warnings.push_back("WMF header " + at(pos) + ": unknown version " + hex(hd.version, 4));
  pos += kHeaderSize;

  ObjectTable objects;
  bool saw_eof = false;
  while (pos < bytes.size()) {
    const std::size_t left = bytes.size() - pos;
    ByteReader r(bytes.subspan(pos));
    std::uint32_t size_words = r.u32();
    std::uint16_t function = r.u16();
    if (!r.ok()) {
      m.error = "WMF record " + at(pos) + ": the file ends inside the record header (" +
                std::to_string(left) + " bytes remain)";
      break;
    }
    const std::string name = function_label(function);
    // Three words are the record header itself. This minimum keeps size_bytes - 6 from going below
    // zero and makes each pass move forward.
    if (size_words < kMinRecordWords) {
      m.error = "WMF record " + name + " " + at(pos) + ": size " + std::to_string(size_words) +
                " words is below the minimum of 3";
      break;
    }
    // Computed in 64 bits: 0x80000000 words doubled would wrap to 0 in 32 bits and pass the length
    // check.
    const std::uint64_t size_bytes = std::uint64_t{size_words} * 2;
    if (size_bytes > left) {
      m.error = "WMF record " + name + " " + at(pos) + ": size " + std::to_string(size_words) +
                " words (" + std::to_string(size_bytes) + " bytes) runs past the end of the file (" +
                std::to_string(left) + " bytes remain)";
      break;
    }
    Record rec;
    rec.offset = pos;
    rec.size_words = size_words;
    rec.function = function;
    std::string problem;
    rec.body = decode_record(function, bytes.subspan(pos + 6, size_bytes - 6), problem);
    if (!problem.empty()) {
      m.warnings.push_back("WMF record " + name + " " + at(pos) + ": " + problem +
                           "; kept as raw parameters");
      rec.problem = std::move(problem);
    }
    // Depends on the function alone, so a create record takes its slot even if its parameters
    // could not be decoded. A delete needs a decoded body to know the index.
    if (creates_object(function)) {
      rec.object_index = objects.create();
    } else if (function == static_cast<std::uint16_t>(Function::DeleteObject)) {
      if (auto* o = std::get_if<ObjectRecord>(&rec.body)) objects.remove(o->index);
    }
    m.records.push_back(std::move(rec));
    pos += size_bytes;
    // Bytes after META_EOF are not read.
    if (function == static_cast<std::uint16_t>(Function::Eof)) {
      saw_eof = true;
      break;
    }
  }
  if (!m.error && !saw_eof)
    m.error = "WMF file ends " + at(pos) + " without a META_EOF record";
  if (!m.error) {
    // The header counts words without the placeable part. With one, a file of just the header and
    // META_EOF ends at 22 + 18 + 6 = 46, and (46 - 22) / 2 gives 12 words.
    const std::uint64_t words = (pos - (m.placeable ? kPlaceableSize : 0)) / 2;
    if (words != hd.size_words)
      m.warnings.push_back("WMF header: size field says " + std::to_string(hd.size_words) +
                           " words, the records end after " + std::to_string(words));
  }
  return m;
}

}  // namespace qp::platform::wmf
