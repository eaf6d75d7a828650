// Loading the conversion library and calling its entry points.
#include "cli/print_library.hpp"

#include "platform/error.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace qp::cli::print {

namespace fs = std::filesystem;

namespace {

// Finds the conversion library, loads it and passes drawing calls on to it. DriverLibrary::locate
// picks a path, and the constructor opens it and binds each entry point to a function pointer, or
// throws if one is absent. ExportSink then turns the sink's strings, vectors and bools into the
// plain pointers, counts and 0 or 1 flags those entry points take. It only refers to the
// DriverLibrary, which therefore has to outlive it.
constexpr const char* kLibraryName = "libQuillpressUtils.so";

// Follows the Linux link to the running program; an empty path means it could not be read.
fs::path own_folder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

// Fn is deduced from the member passed in. dlsym knows no types, so the member's declared
// signature has to match the library's function exactly.
template <class Fn>
void bind(void* handle, Fn& fn, const char* name) {
  void* sym = ::dlsym(handle, name);
  if (!sym) throw platform::PlatformError(std::string("the library has no entry point ") + name);
  fn = reinterpret_cast<Fn>(sym);
}

}  // namespace

fs::path DriverLibrary::locate() {
  // A non-empty variable wins without a test that the file exists; a wrong path shows up later,
  // when the constructor fails to load it.
  if (const char* env = std::getenv("QUILLPRESS_LIBRARY"); env && *env) return env;
  const fs::path here = own_folder();
  if (!here.empty()) {
    // For a program in /opt/app/bin this tries /opt/app/bin, then /opt/app, then /opt/app/lib.
    for (const fs::path& candidate : {here / kLibraryName, here.parent_path() / kLibraryName,
                                      here.parent_path() / "lib" / kLibraryName}) {
      std::error_code ec;
      if (fs::exists(candidate, ec)) return candidate;
    }
  }
  // A bare name without a slash makes dlopen search the system's library folders.
  return kLibraryName;
}

DriverLibrary::DriverLibrary(const fs::path& path) {
  // RTLD_NOW makes unresolved functions fail here rather than in the middle of a job, and
  // RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = ::dlerror();
    throw platform::PlatformError("cannot load " + path.string() + ": " + (why ? why : "unknown reason"));
  }
  // Binding is all or nothing. The destructor does not run when a constructor throws, so the
  // handler has to close the handle itself.
  try {
    bind(handle_, create, QP_EXPORT_CREATE);
    bind(handle_, set_device_settings, QP_EXPORT_SET_DEVICE_SETTINGS);
    bind(handle_, set_job_options, QP_EXPORT_SET_JOB_OPTIONS);
    bind(handle_, begin_document, QP_EXPORT_BEGIN_DOCUMENT);
    bind(handle_, start_document, QP_EXPORT_START_DOCUMENT);
    bind(handle_, start_page, QP_EXPORT_START_PAGE);
    bind(handle_, set_clip_rect, QP_EXPORT_SET_CLIP_RECT);
    bind(handle_, set_font, QP_EXPORT_SET_FONT);
    bind(handle_, set_font_style, QP_EXPORT_SET_FONT_STYLE);
    bind(handle_, text_out, QP_EXPORT_TEXT_OUT);
    bind(handle_, draw_line, QP_EXPORT_DRAW_LINE);
    bind(handle_, fill_rect, QP_EXPORT_FILL_RECT);
    bind(handle_, fill_poly_polygon, QP_EXPORT_FILL_POLY_POLYGON);
    bind(handle_, draw_poly_figure, QP_EXPORT_DRAW_POLY_FIGURE);
    bind(handle_, draw_bitmap, QP_EXPORT_DRAW_BITMAP);
    bind(handle_, store_device_values, QP_EXPORT_STORE_DEVICE_VALUES);
    bind(handle_, end_document, QP_EXPORT_END_DOCUMENT);
    bind(handle_, destroy, QP_EXPORT_DESTROY);
    bind(handle_, profile_list, QP_EXPORT_PROFILE_LIST);
    bind(handle_, format_list, QP_EXPORT_FORMAT_LIST);
    bind(handle_, output_folder, QP_EXPORT_OUTPUT_FOLDER);
    bind(handle_, version, QP_EXPORT_VERSION);
    bind(handle_, show_profile_settings, QP_EXPORT_SHOW_PROFILE_SETTINGS);
    bind(handle_, delete_profile, QP_EXPORT_DELETE_PROFILE);
  } catch (...) {
    ::dlclose(handle_);
    throw;
  }
}

// The bound function pointers are dead once the library is unloaded, so nothing may call through
// them afterwards.
DriverLibrary::~DriverLibrary() {
  if (handle_) ::dlclose(handle_);
}

void DriverLibrary::set_no_user_interface(bool no_ui) const {
  // qp::frontend::twSetNoUserInterface(bool): a C++ switch of the library,
  // not one of the driver's entry points; left alone when absent.
  using Fn = void (*)(bool);
  // This is the compiled C++ name, with the namespace and the bool parameter encoded in it. If the
  // function is renamed or its parameter changes, the lookup finds nothing and the switch is
  // silently skipped.
  if (void* sym = ::dlsym(handle_, "_ZN2qp8frontend20twSetNoUserInterfaceEb"))
    reinterpret_cast<Fn>(sym)(no_ui);
}

void ExportSink::start_page() { lib_.start_page(); }

void ExportSink::set_clip_rect(std::int32_t left, std::int32_t top, std::int32_t right,
                               std::int32_t bottom) {
  lib_.set_clip_rect(left, top, right, bottom);
}

void ExportSink::set_font(const std::u16string& face, std::uint8_t charset, std::uint32_t text_color,
                          std::uint32_t back_color, std::int32_t height) {
  lib_.set_font(face.c_str(), charset, text_color, back_color, height);
}

void ExportSink::set_font_style(char bold, char italic, char underline, std::int32_t angle) {
  // Going through unsigned char keeps a value of 128 or more from turning negative where char is
  // signed.
  lib_.set_font_style(static_cast<unsigned char>(bold), static_cast<unsigned char>(italic),
                      static_cast<unsigned char>(underline), 0, angle);
}

void ExportSink::text_out(std::int32_t x, std::int32_t y, const std::u16string& text,
                          const std::vector<std::int32_t>& positions, bool glyph_indices) {
  // An empty position list is passed as null. The length counts UTF-16 units, so a character
  // outside the basic plane counts as two.
  lib_.text_out(x, y, 0, 0, text.c_str(), positions.empty() ? nullptr : positions.data(), 0,
                static_cast<std::int32_t>(text.size()), glyph_indices ? 1 : 0);
}

void ExportSink::draw_line(double x1, double y1, double x2, double y2, std::uint32_t color,
                           bool clip) {
  lib_.draw_line(x1, y1, x2, y2, color, 0, clip ? 1 : 0);
}

void ExportSink::fill_rect(double left, double top, double right, double bottom,
                           std::uint32_t color, bool clip) {
  lib_.fill_rect(left, top, right, bottom, color, 0, clip ? 1 : 0);
}

void ExportSink::fill_poly_polygon(const std::vector<std::int32_t>& xs,
                                   const std::vector<std::int32_t>& ys,
                                   const std::vector<std::int32_t>& counts,
                                   std::uint32_t fill_color, std::uint32_t pen_color,
                                   bool alternate, bool clip) {
  // The points of all figures lie one after another in xs and ys, and counts divides them: a
  // triangle and a square give counts 3 and 4 with 7 points. Nothing is checked here, so ys must
  // be as long as xs and the counts must add up to that length.
  lib_.fill_poly_polygon(xs.data(), ys.data(), counts.data(), static_cast<std::int32_t>(xs.size()),
                         static_cast<std::int32_t>(counts.size()), fill_color, pen_color, 0, 0,
                         alternate ? 1 : 0, 0, clip ? 1 : 0);
}

void ExportSink::draw_poly_figure(const std::vector<std::int32_t>& xs,
                                  const std::vector<std::int32_t>& ys,
                                  const std::vector<std::int32_t>& counts, std::uint32_t color,
                                  bool closed, bool fill, bool clip) {
  // Uses the same point layout as fill_poly_polygon, but with a single colour and with separate
  // flags for closing and filling the figures.
  lib_.draw_poly_figure(xs.data(), ys.data(), counts.data(), static_cast<std::int32_t>(xs.size()),
                        static_cast<std::int32_t>(counts.size()), color, 0, closed ? 1 : 0, 0,
                        fill ? 1 : 0, clip ? 1 : 0);
}

void ExportSink::draw_bitmap(std::int32_t bit_count, std::int32_t width, std::int32_t height,
                             const std::vector<std::uint8_t>& bits,
                             const std::vector<std::uint8_t>& palette, std::int32_t left,
                             std::int32_t top, std::int32_t right, std::int32_t bottom) {
  // The entry point takes height before width, the reverse of this method's own order. An empty
  // palette, as dib_for_sink gives for 24-bit pictures, is passed as null.
  lib_.draw_bitmap(bit_count, height, width, static_cast<std::int32_t>(bits.size()), bits.data(),
                   palette.empty() ? nullptr : palette.data(), left, top, right, bottom, 0);
}

}  // namespace qp::cli::print
