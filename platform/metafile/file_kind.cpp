/*
 * Classifies a file by its leading bytes alone, without decoding any records. The first 32-bit
 * value settles most cases; a plain Windows metafile has no single key, so several header fields
 * must agree.
 */
#include "platform/metafile/file_kind.hpp"

#include "platform/metafile/emf_types.hpp"
#include "platform/metafile/spool_types.hpp"
#include "platform/metafile/wmf_bytes.hpp"
#include "platform/metafile/wmf_types.hpp"

namespace qp::platform::metafile {

namespace {
constexpr std::size_t kEmfSignatureAt = 40;
}  // namespace

FileKind sniff_file_kind(std::span<const std::uint8_t> b) {
  wmf::ByteReader r(b);
  const std::uint32_t first = r.u32();
  if (!r.ok()) return FileKind::Unknown;
  if (first == emf::EMR_HEADER) {
    // Input of 4 to 43 bytes ends before the signature does, so the record type alone decides.
    if (b.size() < kEmfSignatureAt + 4) return FileKind::Emf;
    wmf::ByteReader at_signature(b.subspan(kEmfSignatureAt));
    return at_signature.u32() == emf::kEmfSignature ? FileKind::Emf : FileKind::Unknown;
  }
  if (first == wmf::kPlaceableKey) return FileKind::PlaceableWmf;
  if (first == spool::kSignature) return FileKind::EmfSpool;
  // A plain Windows metafile: type, header words and version, 16 bits each.
  const auto type = static_cast<std::uint16_t>(first & 0xFFFF), words = static_cast<std::uint16_t>(first >> 16);
  const std::uint16_t version = r.u16();
  // With only 4 or 5 bytes the version read fails, and the result is Unknown.
  if (r.ok() && (type == wmf::kMemoryMetafile || type == wmf::kDiskMetafile) && words == wmf::kHeaderWords &&
      (version == 0x100 || version == 0x300))
    return FileKind::Wmf;
  return FileKind::Unknown;
}

}  // namespace qp::platform::metafile
