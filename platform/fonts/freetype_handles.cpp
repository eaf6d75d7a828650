/*
 * Ties FreeType's library and face handles to object lifetimes, turning failures into FontError.
 * Each face shares ownership of its library and borrows that library's mutex for opening and
 * closing.
 */
#include "platform/fonts/freetype_handles.hpp"

#include <string>

#include "platform/fonts/font_error.hpp"

namespace qp::platform::fonts {

FreeTypeLibrary::FreeTypeLibrary() {
  if (FT_Init_FreeType(&library_) != 0 || library_ == nullptr)
    throw FontError("FreeType could not be initialised");
}

FreeTypeLibrary::~FreeTypeLibrary() { FT_Done_FreeType(library_); }

FreeTypeFace::FreeTypeFace(std::shared_ptr<FreeTypeLibrary> library,
                           const std::filesystem::path& file, long index)
    : library_(std::move(library)) {
  std::lock_guard lock(library_->open_close_mutex());
  const FT_Error err = FT_New_Face(library_->get(), file.c_str(), index, &face_);
  if (err != 0 || face_ == nullptr) {
    // The destructor does not run after a throwing constructor, so nothing closes a face on this
    // path.
    face_ = nullptr;
    // A file that cannot be opened is missing; one FreeType cannot read is of
    // an unknown format or damaged.
    const ErrorKind kind = err == FT_Err_Cannot_Open_Resource ? ErrorKind::unavailable
                           : err == FT_Err_Unknown_File_Format ? ErrorKind::unsupported
                                                               : ErrorKind::damaged;
    throw FontError("cannot open font file " + file.string() + " (face " +
                        std::to_string(index) + ")",
                    kind);
  }
}

// The body runs before library_ is released, so both the library and the mutex locked here outlast
// the closing of the face.
FreeTypeFace::~FreeTypeFace() {
  std::lock_guard lock(library_->open_close_mutex());
  FT_Done_Face(face_);
}

}  // namespace qp::platform::fonts
