#pragma once
// The conversion library as a printer driver sees it: loaded with dlopen,
// its numbered entry points looked up with dlsym, and a DrawingSink that
// hands each primitive to the matching entry point.
#include <filesystem>
#include <memory>
#include <string>

#include "decomposer/drawing_sink.hpp"
#include "include/quillpress/driver.h"

namespace qp::cli::print {

using decomposer::DrawingSink;
using decomposer::kNoPen;

class DriverLibrary {
 public:
  // $QUILLPRESS_LIBRARY when set; else libQuillpressUtils.so beside this
  // program, in its parent folder (the build tree) or in ../lib; else the
  // bare name for the loader's own search.
  static std::filesystem::path locate();

  // Throws std::runtime_error naming the file and the loader's reason, or
  // the first entry point that is missing.
  explicit DriverLibrary(const std::filesystem::path& path);
  ~DriverLibrary();
  DriverLibrary(const DriverLibrary&) = delete;
  DriverLibrary& operator=(const DriverLibrary&) = delete;

  // Asks the library to use no dialogs (when it offers that switch).
  void set_no_user_interface(bool no_ui) const;

  QP_FN_CREATE create = nullptr;
  QP_FN_SET_DEVICE_SETTINGS set_device_settings = nullptr;
  QP_FN_SET_JOB_OPTIONS set_job_options = nullptr;
  QP_FN_BEGIN_DOCUMENT begin_document = nullptr;
  QP_FN_START_DOCUMENT start_document = nullptr;
  QP_FN_START_PAGE start_page = nullptr;
  QP_FN_SET_CLIP_RECT set_clip_rect = nullptr;
  QP_FN_SET_FONT set_font = nullptr;
  QP_FN_SET_FONT_STYLE set_font_style = nullptr;
  QP_FN_TEXT_OUT text_out = nullptr;
  QP_FN_DRAW_LINE draw_line = nullptr;
  QP_FN_FILL_RECT fill_rect = nullptr;
  QP_FN_FILL_POLY_POLYGON fill_poly_polygon = nullptr;
  QP_FN_DRAW_POLY_FIGURE draw_poly_figure = nullptr;
  QP_FN_DRAW_BITMAP draw_bitmap = nullptr;
  QP_FN_STORE_DEVICE_VALUES store_device_values = nullptr;
  QP_FN_END_DOCUMENT end_document = nullptr;
  QP_FN_DESTROY destroy = nullptr;
  QP_FN_PROFILE_LIST profile_list = nullptr;
  QP_FN_FORMAT_LIST format_list = nullptr;
  QP_FN_OUTPUT_FOLDER output_folder = nullptr;
  QP_FN_VERSION version = nullptr;
  QP_FN_SHOW_PROFILE_SETTINGS show_profile_settings = nullptr;
  QP_FN_DELETE_PROFILE delete_profile = nullptr;

 private:
  void* handle_ = nullptr;
};

// Sends the primitives to the library's entry points.
class ExportSink : public DrawingSink {
 public:
  explicit ExportSink(const DriverLibrary& lib) : lib_(lib) {}
  void start_page() override;
  void set_clip_rect(std::int32_t left, std::int32_t top, std::int32_t right,
                     std::int32_t bottom) override;
  void set_font(const std::u16string& face, std::uint8_t charset, std::uint32_t text_color,
                std::uint32_t back_color, std::int32_t height) override;
  void set_font_style(char bold, char italic, char underline, std::int32_t angle) override;
  void text_out(std::int32_t x, std::int32_t y, const std::u16string& text,
                const std::vector<std::int32_t>& positions, bool glyph_indices) override;
  void draw_line(double x1, double y1, double x2, double y2, std::uint32_t color,
                 bool clip) override;
  void fill_rect(double left, double top, double right, double bottom, std::uint32_t color,
                 bool clip) override;
  void fill_poly_polygon(const std::vector<std::int32_t>& xs, const std::vector<std::int32_t>& ys,
                         const std::vector<std::int32_t>& counts, std::uint32_t fill_color,
                         std::uint32_t pen_color, bool alternate, bool clip) override;
  void draw_poly_figure(const std::vector<std::int32_t>& xs, const std::vector<std::int32_t>& ys,
                        const std::vector<std::int32_t>& counts, std::uint32_t color, bool closed,
                        bool fill, bool clip) override;
  void draw_bitmap(std::int32_t bit_count, std::int32_t width, std::int32_t height,
                   const std::vector<std::uint8_t>& bits, const std::vector<std::uint8_t>& palette,
                   std::int32_t left, std::int32_t top, std::int32_t right,
                   std::int32_t bottom) override;

 private:
  const DriverLibrary& lib_;
};

}  // namespace qp::cli::print
