#pragma once
// Constants of the EMF spool format (.spl): the header signature and the
// record types.
#include <cstdint>
#include <string>
#include <string_view>

namespace qp::platform::spool {

inline constexpr std::uint32_t kSignature = 0x00010000;  // dwVersion of the header record
inline constexpr std::size_t kHeaderFixedSize = 16;      // dwVersion, cjSize, two offsets
inline constexpr std::size_t kRecordHeaderSize = 8;      // ulID, cjSize

enum class RecordType : std::uint32_t {
  Metafile = 0x01,
  EngineFont = 0x02,
  Devmode = 0x03,
  Type1Font = 0x04,
  PreStartPage = 0x05,
  DesignVector = 0x06,
  SubsetFont = 0x07,
  DeltaFont = 0x08,
  FormMetafile = 0x09,
  BwMetafile = 0x0A,
  BwFormMetafile = 0x0B,
  MetafileData = 0x0C,
  MetafileExt = 0x0D,
  BwMetafileExt = 0x0E,
  EngineFontExt = 0x0F,
  Type1FontExt = 0x10,
  DesignVectorExt = 0x11,
  SubsetFontExt = 0x12,
  DeltaFontExt = 0x13,
  PsJobData = 0x14,
  EmbedFontExt = 0x15,
};

// "EMRI_METAFILE_DATA" for 0x0C; empty for a number that names no type.
std::string_view record_name(std::uint32_t type);
// The name, or "EMRI_UNKNOWN_0xNNNNNNNN".
std::string record_label(std::uint32_t type);

// Records that hold a whole EMF page.
bool is_page_content(std::uint32_t type);
// Records whose data is an 8-byte offset back to an earlier record.
bool is_offset_record(std::uint32_t type);

}  // namespace qp::platform::spool
