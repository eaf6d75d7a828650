#pragma once
// Reading of EMF spool files (.spl): the header record with the document
// name and output device, then records of ulID, cjSize and data, each padded
// to a multiple of 4 bytes. The reader never throws for damaged input: the
// records and pages read before the damage stay, and `error` names the byte
// offset and the record where reading stopped.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/metafile/spool_types.hpp"

namespace qp::platform::spool {

struct SpoolRecord {
  std::uint64_t offset = 0;       // of ulID in the file
  std::uint32_t type = 0;         // ulID
  std::uint32_t data_size = 0;    // cjSize: the bytes of data after the 8-byte record header
  std::optional<std::uint64_t> target;  // offset records: the file offset they point back to
  std::uint64_t data_offset() const { return offset + kRecordHeaderSize; }
};

struct Page {
  std::uint64_t offset = 0;       // of the page content record
  std::uint32_t type = 0;         // EMRI_METAFILE, EMRI_METAFILE_DATA, …
  bool monochrome = false;        // the BW variants
  bool form = false;              // the FORM variants
  std::vector<std::uint8_t> emf;  // the record's data: a complete EMF
  std::optional<std::size_t> devmode;  // index into SpoolFile::devmodes in force for the page
};

struct SpoolFile {
  std::uint32_t header_size = 0;  // cjSize of the header record
  std::string document_name;      // UTF-8; empty when absent
  std::string output_device;      // UTF-8; empty when absent
  std::vector<SpoolRecord> records;                 // after the header, in file order
  std::vector<std::vector<std::uint8_t>> devmodes;  // DEVMODEW bytes of each EMRI_DEVMODE
  std::vector<Page> pages;                          // in page order
  std::vector<std::string> warnings;
  std::optional<std::string> error;
  bool ok() const { return !error.has_value(); }
  // The first DEVMODE of the job, if any.
  const std::vector<std::uint8_t>* devmode() const {
    return devmodes.empty() ? nullptr : &devmodes.front();
  }
};

SpoolFile read_spool(std::span<const std::uint8_t> bytes);

}  // namespace qp::platform::spool
