// Reading the input files of a print job into EMF pages.
#include "cli/print_input.hpp"

#include <fstream>
#include <iostream>
#include <stdexcept>

#include "platform/error.hpp"
#include "platform/metafile/file_kind.hpp"
#include "platform/metafile/spool_reader.hpp"
#include "platform/metafile/wmf_to_emf.hpp"
#include "printer/pdf_pages.hpp"
#include "printer/picture_pages.hpp"

namespace qp::cli::print {

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> read_prefix(const fs::path& file, std::size_t n) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw platform::PlatformError(file.string() + ": cannot be read");
  std::vector<std::uint8_t> b(n);
  in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(n));
  // A file shorter than n makes the read fail, yet gcount still holds what arrived: 10 bytes of a
  // 10-byte file, 0 of an empty one, which kind_of then refuses.
  b.resize(static_cast<std::size_t>(in.gcount()));
  return b;
}

// Judges by content alone; the path only names the file in errors. It gets a 1024-byte prefix from
// probe_input but the whole file from for_each_page.
InputKind kind_of(const fs::path& file, const std::vector<std::uint8_t>& b) {
  if (b.empty()) throw DamagedInput(file.string() + ": the file is empty");
  switch (platform::metafile::sniff_file_kind(b)) {
    case platform::metafile::FileKind::Emf: return InputKind::Emf;
    case platform::metafile::FileKind::Wmf:
    case platform::metafile::FileKind::PlaceableWmf: return InputKind::Wmf;
    case platform::metafile::FileKind::EmfSpool: return InputKind::Spool;
    // Not a failure yet: leaves the switch for the picture and PDF tests below.
    case platform::metafile::FileKind::Unknown: break;
  }
  // A picture's signature is at its very start; a PDF's header may come
  // anywhere in the first kilobyte, so pictures are asked first.
  if (printer::looks_like_picture(b)) return InputKind::Picture;
  if (printer::looks_like_pdf(b)) return InputKind::Pdf;
  throw UnsupportedInput(
      file.string() +
      ": not an EMF, WMF, spool or PDF file, nor a PNG, JPEG, BMP, TIFF or GIF picture");
}

}  // namespace

std::vector<std::uint8_t> read_whole_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw platform::PlatformError(file.string() + ": cannot be read");
  // The parentheses around the first iterator keep this a variable; without them the line would
  // declare a function.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw platform::PlatformError(file.string() + ": cannot be read");
  return bytes;
}

InputKind probe_input(const fs::path& file) { return kind_of(file, read_prefix(file, 1024)); }

// The span given to the callback points into buffers local to this call, so a callback that needs
// the bytes later must copy them.
std::size_t for_each_page(const fs::path& file,
                          const std::function<void(std::span<const std::uint8_t>)>& page) {
  const std::vector<std::uint8_t> bytes = read_whole_file(file);
  switch (kind_of(file, bytes)) {
    case InputKind::Emf:
      page(bytes);
      return 1;
    case InputKind::Wmf: {
      std::vector<std::uint8_t> emf;
      try {
        emf = platform::wmf::wmf_to_emf(bytes);
      } catch (const Error& e) {
        // The converter sees only bytes, so the file name is added here; the error keeps its kind.
        throw Error(e.kind(), file.string() + ": " + e.what());
      }
      // Outside the try, so an error thrown by the callback is not relabelled as a conversion
      // failure.
      page(emf);
      return 1;
    }
    case InputKind::Spool: {
      const auto spool = platform::spool::read_spool(bytes);
      if (spool.pages.empty())
        throw DamagedInput(file.string() + ": no page" + (spool.error ? ": " + *spool.error : ""));
      // Some pages were recovered, so the damage is only a warning, printed before those pages are
      // played.
      if (spool.error) std::cerr << "quillpress print: " << file.string() << ": " << *spool.error << "\n";
      for (const auto& p : spool.pages) page(p.emf);
      return spool.pages.size();
    }
    // Callers must branch on the kind first, as run_print_job does; reaching this case or the next
    // is a caller's error.
    case InputKind::Pdf:
      throw InternalError(file.string() + ": PDF pages are played by the PDF job input");
    case InputKind::Picture:
      throw InternalError(file.string() + ": pictures are played by the picture job input");
  }
  return 0;
}

}  // namespace qp::cli::print
