/*
 * Walks an EMF spool file from front to back and collects its records, pages and DEVMODEs in one
 * SpoolFile. The header must be accepted first, since its size tells where the records begin; each
 * record then yields the position of the next. Oddities that still let the walk go on become
 * warnings, while damage sets the error and ends it, keeping what was read before. Offset records
 * are checked against the records already stored, so file order matters.
 */
#include "platform/metafile/spool_reader.hpp"

#include <algorithm>
#include <string>

#include "platform/metafile/file_kind.hpp"
#include "platform/metafile/wmf_bytes.hpp"
#include "platform/metafile/wmf_text.hpp"

namespace qp::platform::spool {
namespace {

using wmf::ByteReader;

std::string at(std::uint64_t offset) { return "at offset " + std::to_string(offset); }

// Rounds up to a multiple of 4: 13 becomes 16, and 16 stays 16.
std::uint64_t round4(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

// The UTF-16 string at `offset` within the header record.
std::string header_string(std::span<const std::uint8_t> header, std::uint32_t offset,
                          const char* what, std::vector<std::string>& warnings) {
  if (offset == 0) return {};
  // An offset below 16 would point into the fixed header fields. Zero was handled above and means
  // the string is absent, which earns no warning.
  if (offset < kHeaderFixedSize || offset >= header.size()) {
    warnings.push_back("EMF spool header at offset 0: the " + std::string(what) + " offset " +
                       std::to_string(offset) + " lies outside the header's " +
                       std::to_string(header.size()) + " bytes");
    return {};
  }
  auto text = header.subspan(offset);
  bool terminated = false;
  // Steps by whole UTF-16 units, so two zero bytes that belong to neighbouring units are not taken
  // for the terminator. The bound i + 1 leaves out an odd last byte.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    if (text[i] == 0 && text[i + 1] == 0) {
      terminated = true;
      break;
    }
  if (!terminated)
    warnings.push_back("EMF spool header at offset 0: the " + std::string(what) +
                       " is not terminated within the header");
  return wmf::utf16le_to_utf8(text);
}

// Serves for one read() only, because read() moves the collected result out. The bytes are viewed,
// not copied, and must outlive the call.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  SpoolFile read() {
    if (!read_header()) return std::move(f_);
    // A header of 50 bytes puts the first record at 52. If the rounding goes past the end of the
    // file the loop does not run, and the result has no records and no error.
    std::uint64_t pos = round4(f_.header_size);
    while (pos < bytes_.size()) {
      auto next = read_record(pos);
      if (!next) break;
      pos = *next;
    }
    return std::move(f_);
  }

 private:
  bool read_header() {
    ByteReader r(bytes_);
    std::uint32_t version = r.u32();
    std::uint32_t size = r.u32();
    std::uint32_t doc_offset = r.u32();
    std::uint32_t out_offset = r.u32();
    if (!r.ok()) {
      f_.error = "EMF spool header at offset 0: the file ends after " +
                 std::to_string(bytes_.size()) + " of its 16 bytes";
      return false;
    }
    if (version != kSignature) {
      f_.error = "EMF spool header at offset 0: signature " + wmf::hex(version, 8) +
                 " is not " + wmf::hex(kSignature, 8) + "; not an EMF spool file";
      return false;
    }
    // The upper bound is what allows first(size) below, and the lower one keeps the four fixed
    // fields inside the header.
    if (size < kHeaderFixedSize || size > bytes_.size()) {
      f_.error = "EMF spool header at offset 0: header size " + std::to_string(size) +
                 " bytes does not fit between 16 and the file's " + std::to_string(bytes_.size());
      return false;
    }
    f_.header_size = size;
    auto header = bytes_.first(size);
    f_.document_name = header_string(header, doc_offset, "document name", f_.warnings);
    f_.output_device = header_string(header, out_offset, "output device", f_.warnings);
    return true;
  }

  // Reads the record at `pos`; the offset of the next record, or nullopt at damage.
  std::optional<std::uint64_t> read_record(std::uint64_t pos) {
    const std::uint64_t left = bytes_.size() - pos;
    ByteReader r(bytes_.subspan(pos));
    SpoolRecord rec;
    rec.offset = pos;
    rec.type = r.u32();
    rec.data_size = r.u32();
    if (!r.ok()) {
      auto tail = bytes_.subspan(pos);
      // Fewer than 8 bytes are left here. If they are all zero they count as padding and end the
      // walk with a warning; any other value means a cut record header.
      if (std::all_of(tail.begin(), tail.end(), [](std::uint8_t b) { return b == 0; })) {
        f_.warnings.push_back("EMF spool file: " + std::to_string(left) +
                              " bytes of zero padding " + at(pos) + " at the end");
        return std::nullopt;
      }
      return fail("EMF spool record " + at(pos) + ": the file ends inside the record header (" +
                  std::to_string(left) + " bytes remain)");
    }
    const std::string name = record_label(rec.type);
    // Tested before the size is used: with an unknown type, the number that follows cannot be
    // relied on to lead to another record.
    if (record_name(rec.type).empty())
      return fail("EMF spool record " + name + " " + at(pos) + ": unknown record type");
    const std::uint64_t room = left - kRecordHeaderSize;
    // Compared with the room left rather than by adding to pos. Passing this check also keeps the
    // data subspan below within the file.
    if (rec.data_size > room)
      return fail("EMF spool record " + name + " " + at(pos) + ": data size " +
                  std::to_string(rec.data_size) + " bytes runs past the end of the file (" +
                  std::to_string(room) + " bytes remain)");
    std::uint64_t next = pos + kRecordHeaderSize + round4(rec.data_size);
    // Only the padding can be missing here, as the data itself fits. With 5 bytes of data ending
    // the file, next would lie 3 bytes beyond it, so it is pulled back to the end and the loop
    // stops normally.
    if (next > bytes_.size()) {
      f_.warnings.push_back("EMF spool record " + name + " " + at(pos) +
                            ": the padding to 4 bytes is missing at the end of the file");
      next = bytes_.size();
    }
    auto data = bytes_.subspan(rec.data_offset(), rec.data_size);
    if (!take(rec, name, data)) return std::nullopt;
    // Stored only after take() has accepted it, so an offset record never finds itself when it
    // searches the earlier records.
    f_.records.push_back(rec);
    return next;
  }

  // Files the record's data by type and returns false only when an offset record is too short,
  // with the error already set. Types that are neither pages, DEVMODEs nor offset records are kept
  // as plain records, without their data.
  bool take(SpoolRecord& rec, const std::string& name, std::span<const std::uint8_t> data) {
    const auto type = static_cast<RecordType>(rec.type);
    if (is_page_content(rec.type)) {
      Page page;
      page.offset = rec.offset;
      page.type = rec.type;
      page.monochrome = type == RecordType::BwMetafile || type == RecordType::BwFormMetafile;
      page.form = type == RecordType::FormMetafile || type == RecordType::BwFormMetafile;
      page.emf.assign(data.begin(), data.end());
      // The latest DEVMODE read so far applies to the page; a page that comes before the first one
      // has no index.
      if (!f_.devmodes.empty()) page.devmode = f_.devmodes.size() - 1;
      if (metafile::sniff_file_kind(data) != metafile::FileKind::Emf)
        f_.warnings.push_back("EMF spool record " + name + " " + at(rec.offset) + ": page " +
                              std::to_string(f_.pages.size() + 1) +
                              " does not start with an EMF header");
      f_.pages.push_back(std::move(page));
    } else if (type == RecordType::Devmode) {
      f_.devmodes.emplace_back(data.begin(), data.end());
    } else if (is_offset_record(rec.type)) {
      ByteReader r(data);
      std::uint64_t back = r.u64();
      if (!r.ok()) {
        fail("EMF spool record " + name + " " + at(rec.offset) + ": data size " +
             std::to_string(rec.data_size) + " bytes is too small for its 8-byte offset");
        return false;
      }
      // Keeps the unsigned subtraction below from wrapping. A record at 1000 with an offset of 900
      // gets the target 100; an offset of 1200 gives a warning and no target.
      if (back > rec.offset) {
        f_.warnings.push_back("EMF spool record " + name + " " + at(rec.offset) + ": offset " +
                              std::to_string(back) + " points before the start of the file");
      } else {
        rec.target = rec.offset - back;
        // The two metafile links must lead to a page content record, while the font and design
        // vector links accept the start of any earlier record.
        const bool page_link =
            type == RecordType::MetafileExt || type == RecordType::BwMetafileExt;
        const bool found = std::any_of(f_.records.begin(), f_.records.end(), [&](const SpoolRecord& o) {
          return o.offset == *rec.target && (!page_link || is_page_content(o.type));
        });
        if (!found)
          f_.warnings.push_back("EMF spool record " + name + " " + at(rec.offset) +
                                ": offset " + std::to_string(back) + " leads to " +
                                std::to_string(*rec.target) + ", where no " +
                                (page_link ? "page" : "record") + " starts");
      }
    }
    return true;
  }

  // Returns nullopt so that read_record can set the error and leave in one statement.
  std::nullopt_t fail(std::string message) {
    f_.error = std::move(message);
    return std::nullopt;
  }

  std::span<const std::uint8_t> bytes_;
  SpoolFile f_;
};

}  // namespace

SpoolFile read_spool(std::span<const std::uint8_t> bytes) { return Reader(bytes).read(); }

}  // namespace qp::platform::spool
