// PDF jobs without poppler: every PDF is refused as unsupported.
#include "printer/pdf_pages.hpp"

#include <string_view>

#include "platform/error.hpp"

namespace qp::printer {

// A shorter prefix is searched whole, and an empty one gives false.
bool looks_like_pdf(std::span<const std::uint8_t> prefix) {
  const std::string_view s(reinterpret_cast<const char*>(prefix.data()), prefix.size() < 1024 ? prefix.size() : 1024);
  return s.find("%PDF") != std::string_view::npos;
}

// Empty, but it has to be a complete type before the destructor below, because unique_ptr deletes
// a Doc there.
struct PdfJobInput::Doc {};

PdfJobInput::PdfJobInput(const std::filesystem::path& file) {
  throw UnsupportedInput(file.string() + ": PDF input needs poppler, which this build was made without");
}
PdfJobInput::~PdfJobInput() = default;
// The constructor throws on every path, so no object exists to call these on; they are defined so
// that callers link.
std::size_t PdfJobInput::page_count() const { return 0; }
FrameInches PdfJobInput::page_inches(std::size_t) const { return {}; }
PlayResult PdfJobInput::play_page(std::size_t, const PageSetup&, DrawingSink&) { return {}; }

}  // namespace qp::printer
