#pragma once
// The files `quillpress print` takes: enhanced metafiles (one page), Windows
// metafiles (one page, converted to EMF), EMF spool files (one page per
// page record), PDF files and picture files (PNG, JPEG, BMP, TIFF, GIF), each
// kind known by its first bytes. Each file is read when its turn comes, so a
// job holds one file's pages at a time.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qp::cli::print {

enum class InputKind { Emf, Wmf, Spool, Pdf, Picture };

// The kind of the file from its first bytes. Throws a qp::Error
// ("<file>: cannot be read", "<file>: the file is empty" or "<file>: not an
// EMF, WMF, spool or PDF file, nor a PNG, JPEG, BMP, TIFF or GIF picture").
InputKind probe_input(const std::filesystem::path& file);

// Calls page(emf) for each page of the file, in order, and returns the
// number of pages. Throws a qp::Error naming the file when it cannot
// be read or holds no page at all; damage after the first page ends the file
// early with a warning on standard error. PDF files are played by
// printer::PdfJobInput and pictures by printer::PictureJobInput instead.
std::size_t for_each_page(const std::filesystem::path& file,
                          const std::function<void(std::span<const std::uint8_t>)>& page);

// The whole file. Throws a qp::Error when it cannot be read.
std::vector<std::uint8_t> read_whole_file(const std::filesystem::path& file);

}  // namespace qp::cli::print
