/*
 * Maps spool record type numbers to names and sorts them into the groups the reader treats alike:
 * whole pages and offsets back to earlier records. An empty name is the sign of an unknown type,
 * and the reader stops at such a record.
 */
#include <array>

#include "platform/metafile/spool_types.hpp"
#include "platform/metafile/wmf_text.hpp"

namespace qp::platform::spool {
namespace {

// Indexed by type number, so the order must follow RecordType. Slot 0 is empty because no type has
// that number.
constexpr std::array<std::string_view, 0x16> kNames{
    "",
    "EMRI_METAFILE",
    "EMRI_ENGINE_FONT",
    "EMRI_DEVMODE",
    "EMRI_TYPE1_FONT",
    "EMRI_PRESTARTPAGE",
    "EMRI_DESIGNVECTOR",
    "EMRI_SUBSET_FONT",
    "EMRI_DELTA_FONT",
    "EMRI_FORM_METAFILE",
    "EMRI_BW_METAFILE",
    "EMRI_BW_FORM_METAFILE",
    "EMRI_METAFILE_DATA",
    "EMRI_METAFILE_EXT",
    "EMRI_BW_METAFILE_EXT",
    "EMRI_ENGINE_FONT_EXT",
    "EMRI_TYPE1_FONT_EXT",
    "EMRI_DESIGNVECTOR_EXT",
    "EMRI_SUBSET_FONT_EXT",
    "EMRI_DELTA_FONT_EXT",
    "EMRI_PS_JOB_DATA",
    "EMRI_EMBED_FONT_EXT",
};

}  // namespace

std::string_view record_name(std::uint32_t type) {
  return type < kNames.size() ? kNames[type] : std::string_view{};
}

std::string record_label(std::uint32_t type) {
  if (auto name = record_name(type); !name.empty()) return std::string(name);
  return "EMRI_UNKNOWN_" + wmf::hex(type, 8);
}

bool is_page_content(std::uint32_t type) {
  // RecordType has a fixed underlying type, so any 32-bit number may be cast to it; one without an
  // enumerator lands in the default case.
  switch (static_cast<RecordType>(type)) {
    case RecordType::Metafile:
    case RecordType::FormMetafile:
    case RecordType::BwMetafile:
    case RecordType::BwFormMetafile:
    case RecordType::MetafileData:
      return true;
    default:
      return false;
  }
}

bool is_offset_record(std::uint32_t type) {
  switch (static_cast<RecordType>(type)) {
    case RecordType::MetafileExt:
    case RecordType::BwMetafileExt:
    case RecordType::EngineFontExt:
    case RecordType::Type1FontExt:
    case RecordType::DesignVectorExt:
    case RecordType::SubsetFontExt:
    case RecordType::DeltaFontExt:
    case RecordType::EmbedFontExt:
      return true;
    default:
      return false;
  }
}

}  // namespace qp::platform::spool
