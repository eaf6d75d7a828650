/*
 * Serialises a list of record bodies into the bytes of a Windows metafile. The records are encoded
 * into a separate buffer first, because the header that precedes them needs the total size, the
 * largest record and the object table size. The optional placeable header comes before the
 * standard one. Records over a format limit, or an end record in the middle, raise WmfError and no
 * bytes are returned.
 */
#include "platform/metafile/wmf_writer.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/metafile/wmf_bytes.hpp"
#include "platform/metafile/wmf_codec.hpp"
#include "platform/metafile/wmf_reader.hpp"

namespace qp::platform::wmf {
namespace {

constexpr std::uint16_t kEof = static_cast<std::uint16_t>(Function::Eof);

// The size of the object table playback needs: create records take the
// lowest free slot, DeleteObject frees one.
std::uint16_t object_table_size(std::span<const Body> records) {
  // The vector never shrinks, so its final size is the peak number of slots. Create, create,
  // delete 0, create reuses slot 0 and gives 2.
  std::vector<bool> used;
  for (const Body& body : records) {
    std::uint16_t fn = function_of(body);
    if (creates_object(fn)) {
      auto it = std::find(used.begin(), used.end(), false);
      if (it != used.end())
        *it = true;
      else
        used.push_back(true);
    } else if (auto* o = std::get_if<ObjectRecord>(&body);
               o && o->function == Function::DeleteObject && o->index < used.size()) {
      used[o->index] = false;
    }
  }
  if (used.size() > 0xFFFF) throw WmfError("WMF writer: more than 65535 objects in use at once", ErrorKind::limit);
  return static_cast<std::uint16_t>(used.size());
}

}  // namespace

std::vector<std::uint8_t> write_wmf(std::span<const Body> records, const WriteOptions& options) {
  ByteWriter body;
  std::uint64_t max_words = 0;
  bool ended = false;
  auto emit = [&](std::uint16_t function, const std::vector<std::uint8_t>& params) {
    // The size counts itself (2 words) and the function (1 word) as well as the parameters: 4
    // parameter bytes make 5 words.
    const std::uint64_t words = 3 + params.size() / 2;
    if (words > std::numeric_limits<std::uint32_t>::max())
      throw WmfError(function_label(function) + ": record too large", ErrorKind::limit);
    body.u32(static_cast<std::uint32_t>(words));
    body.u16(function);
    body.bytes(params);
    max_words = std::max(max_words, words);
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::uint16_t fn = function_of(records[i]);
    if (fn == kEof && i + 1 != records.size())
      throw WmfError("WMF writer: META_EOF before the last record (record " + std::to_string(i) + ")");
    emit(fn, encode_record(records[i]));
    ended = fn == kEof;
  }
  // Playback needs a closing end record, so one is added unless the caller supplied it. An empty
  // list thus gives 9 + 3 = 12 words in all.
  if (!ended) emit(kEof, {});

  const std::uint64_t total_words = kHeaderWords + body.size() / 2;
  if (total_words > std::numeric_limits<std::uint32_t>::max())
    throw WmfError("WMF writer: metafile larger than 4 GiW", ErrorKind::limit);

  ByteWriter out;
  if (options.placeable) {
    out.u32(kPlaceableKey);
    out.u16(0);  // hwmf
    out.i16(options.placeable->bounds.left);
    out.i16(options.placeable->bounds.top);
    out.i16(options.placeable->bounds.right);
    out.i16(options.placeable->bounds.bottom);
    out.u16(options.placeable->inch);
    out.u32(0);  // reserved
    // At this point out holds just the 20 bytes of the placeable header that the checksum covers,
    // so it must be written before the standard header.
    out.u16(placeable_checksum(out.data()));
  }
  out.u16(options.type);
  out.u16(kHeaderWords);
  out.u16(options.version);
  // The placeable header is not part of this total.
  out.u32(static_cast<std::uint32_t>(total_words));
  out.u16(object_table_size(records));
  out.u32(static_cast<std::uint32_t>(max_words));
  out.u16(0);  // number of members, unused
  out.bytes(body.data());
  return std::move(out.data());
}

}  // namespace qp::platform::wmf
