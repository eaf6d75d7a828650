#pragma once
// Picture files as pages of a print job: each picture (each page of a
// TIFF) is one page, sent as one bitmap at its own pixel size; its size on
// paper is what its resolution makes it (96 dpi when the file gives none),
// which chooses the job's paper when it is the first page.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "decomposer/drawing_sink.hpp"
#include "decomposer/page_decomposer.hpp"
#include "engine/picture_file.hpp"

namespace qp::printer {

using decomposer::DrawingSink;
using decomposer::FrameInches;
using decomposer::PageSetup;
using decomposer::PlayResult;

// True when the bytes start with the signature of a picture file this
// input reads (PNG, JPEG, BMP, TIFF, GIF).
bool looks_like_picture(std::span<const std::uint8_t> prefix);

class PictureJobInput {
 public:
  // Opens the file's bytes: its kind and its pages. Throws DamagedInput,
  // UnsupportedInput or OverLimit (more pages than mfp::kMaxPicturePages),
  // each naming the file.
  PictureJobInput(const std::filesystem::path& file, std::vector<std::uint8_t> bytes);

  // Decodes every page, so that a damaged, cut short or unsupported
  // picture is refused before the job starts. Throws as the constructor
  // does, and OverLimit for a picture of more than mfp::kMaxDibPixels.
  void check();

  std::size_t page_count() const { return picture_.page_count(); }
  // The picture's size at its own resolution, in inches (8.5 by 11 for a
  // page that cannot be read).
  FrameInches page_inches(std::size_t index);
  // Draws page `index` (from 0) onto the job's page as one 24-bit bitmap
  // at its pixel size, transparent pixels on white, placed as PDF pages
  // are (decomposer::fit_on_page: filling the page as far as its shape
  // allows, centred). The caller has started the page. Never throws for
  // damaged content.
  PlayResult play_page(std::size_t index, const PageSetup& page, DrawingSink& sink);

 private:
  // Decodes a page for its size; errors name the file.
  void measure(std::size_t index);

  std::filesystem::path file_;
  std::vector<std::uint8_t> bytes_;  // read by picture_
  mfp::PictureFile picture_;
  std::vector<std::optional<FrameInches>> inches_;  // by page, once decoded
};

}  // namespace qp::printer
