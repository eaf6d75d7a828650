/*
 * Supplies the empty encoders a filter inherits when it overrides none, and two helpers that turn
 * a stream into a byte string and back, so that stream forms can wrap string forms.
 */
#include "pdf/twFiltersBase.hpp"

namespace qp {

std::unique_ptr<TtwExtMemStream> TtwFilter::EncodeStreamLevel(TtwStream&, int) { return nullptr; }
std::string TtwFilter::EncodeStringLevel(std::string_view, int) { return {}; }
std::unique_ptr<TtwExtMemStream> TtwFilter::EncodeStream(TtwStream&) { return nullptr; }
std::string TtwFilter::EncodeString(std::string_view) { return {}; }

std::string ReadWholeStream(TtwStream& stream) {
  stream.SetPosition(0);
  const std::int64_t size = stream.Size();
  // A size of zero or below gives an empty string, and the read is skipped.
  std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), bytes.size());
  return bytes;
}

std::unique_ptr<TtwExtMemStream> MakeFilterStream(std::string_view bytes) {
  return std::make_unique<TtwExtMemStream>(bytes);
}

}  // namespace qp
