#pragma once
// RAII owners of FreeType and fontconfig handles. Internal to the font
// service: public headers never include FreeType or fontconfig.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <memory>
#include <mutex>

namespace qp::platform::fonts {

// One FreeType library. Opening and closing faces must be serialised per
// library (FreeType's rule), so the library carries the mutex for that.
class FreeTypeLibrary {
 public:
  FreeTypeLibrary();  // throws FontError
  ~FreeTypeLibrary();
  FreeTypeLibrary(const FreeTypeLibrary&) = delete;
  FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;

  FT_Library get() const { return library_; }
  std::mutex& open_close_mutex() { return mutex_; }

 private:
  FT_Library library_ = nullptr;
  std::mutex mutex_;
};

// An FT_Face that keeps its library alive and closes itself under the
// library's mutex.
class FreeTypeFace {
 public:
  // Opens member `index` of the file; throws FontError when FreeType cannot.
  FreeTypeFace(std::shared_ptr<FreeTypeLibrary> library, const std::filesystem::path& file,
               long index);
  ~FreeTypeFace();
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;

  FT_Face get() const { return face_; }

 private:
  std::shared_ptr<FreeTypeLibrary> library_;
  FT_Face face_ = nullptr;
};

struct FcPatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FcFontSetDeleter {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct FcConfigDeleter {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct FcCharSetDeleter {
  void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};
using FcPatternPtr = std::unique_ptr<FcPattern, FcPatternDeleter>;
using FcCharSetPtr = std::unique_ptr<FcCharSet, FcCharSetDeleter>;
using FcFontSetPtr = std::unique_ptr<FcFontSet, FcFontSetDeleter>;
using FcConfigPtr = std::unique_ptr<FcConfig, FcConfigDeleter>;

}  // namespace qp::platform::fonts
