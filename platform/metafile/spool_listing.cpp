/*
 * Turns the result of read_spool into printable lines: the header first, if it was accepted, then
 * one line per record in file order. Page and DEVMODE records are matched to their contents in
 * SpoolFile by running indexes, and each page is parsed as EMF to count its records. Damage found
 * by the reader becomes the listing's error, next to the lines already made.
 */
#include "platform/metafile/spool_listing.hpp"

#include <new>
#include <string>

#include "platform/error.hpp"
#include "platform/metafile/emf_reader.hpp"
#include "platform/metafile/spool_reader.hpp"
#include "platform/metafile/wmf_bytes.hpp"
#include "platform/metafile/wmf_text.hpp"

namespace qp::platform::metafile {
namespace {

using namespace qp::platform::spool;

std::string kv(std::string_view key, const std::string& value) {
  return std::string(key) + "=" + value;
}
std::string kv(std::string_view key, std::uint64_t value) { return kv(key, std::to_string(value)); }

void add(std::string& fields, const std::string& field) {
  if (!fields.empty()) fields += ' ';
  fields += field;
}

// The main fields of a DEVMODEW: device name, then orientation, paper size
// and copies when the structure is long enough to hold them.
std::string devmode_fields(std::span<const std::uint8_t> dm) {
  std::string f = kv("bytes", dm.size());
  // The 72 bytes are 64 for the device name, 4 that are passed over, and the two 16-bit numbers at
  // offsets 68 and 70.
  if (dm.size() < 72) return f;
  add(f, kv("device", wmf::quoted(wmf::utf16le_to_utf8(dm.first(64)))));
  wmf::ByteReader r(dm.subspan(68));
  std::uint16_t size = r.u16();
  std::uint16_t extra = r.u16();
  add(f, kv("size", size));
  add(f, kv("extra", extra));
  r.skip(4);  // dmFields
  std::int16_t orientation = r.i16();
  std::int16_t paper = r.i16();
  r.skip(6);  // paper length, width, scale
  std::int16_t copies = r.i16();
  // One check covers all the reads above, which end at byte 88. A structure of 72 to 87 bytes
  // therefore shows its size and extra but none of these three.
  if (r.ok()) {
    // Converted as signed numbers here, because the uint64_t overload of kv would print -1 as
    // 18446744073709551615.
    add(f, kv("orientation", std::to_string(orientation)));
    add(f, kv("paper", std::to_string(paper)));
    add(f, kv("copies", std::to_string(copies)));
  }
  return f;
}

std::string page_fields(std::size_t number, const Page& page) {
  std::string f = kv("page", number);
  add(f, kv("bytes", page.emf.size()));
  if (page.monochrome) add(f, "mono=1");
  if (page.form) add(f, "form=1");
  emf::ReadResult emf = emf::read_records(page.emf);
  add(f, kv("emf_records", emf.records.size()));
  // Damage inside a page goes into that page's own fields and leaves the listing's error alone, so
  // the pages after it are still listed.
  if (emf.error) add(f, kv("emf_error", wmf::quoted(emf.error->message)));
  return f;
}

}  // namespace

Listing list_spool(std::span<const std::uint8_t> bytes) {
  Listing l;
  l.kind = FileKind::EmfSpool;
  try {
    SpoolFile s = read_spool(bytes);
    if (s.header_size != 0) {
      std::string f = kv("document", wmf::quoted(s.document_name));
      add(f, kv("output", wmf::quoted(s.output_device)));
      l.records.push_back(RecordLine{0, kSignature, "SPL_HEADER", s.header_size, std::move(f)});
    }
    std::size_t page = 0, devmode = 0;
    for (const SpoolRecord& rec : s.records) {
      std::string f;
      if (is_page_content(rec.type)) {
        // The reader stores one page for each page content record, in the same order, so this
        // index stays in step with the records. The DEVMODE index below relies on the same rule.
        f = page_fields(page + 1, s.pages[page]);
        ++page;
      } else if (rec.type == static_cast<std::uint32_t>(RecordType::Devmode)) {
        f = devmode_fields(s.devmodes[devmode++]);
      } else if (rec.target) {
        f = kv("target", *rec.target);
      } else {
        f = kv("bytes", rec.data_size);
      }
      l.records.push_back(RecordLine{rec.offset, rec.type, record_label(rec.type),
                                     kRecordHeaderSize + std::uint64_t{rec.data_size}, std::move(f)});
    }
    l.error = s.error;
  } catch (const std::bad_alloc& e) {  // sizes taken from the file: report, never throw
    l.error = std::string("EMF spool listing failed: ") + e.what();
  } catch (const Error& e) {
    l.error = std::string("EMF spool listing failed: ") + e.what();
  }
  return l;
}

}  // namespace qp::platform::metafile
