#pragma once
// Helpers shared by the controller's and the entry points' source files;
// not for other users.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/twPageSettings.hpp"
#include "platform/metafile/emf_types.hpp"

namespace qp::frontend {

// Longest wide text taken from the driver (units), a guard against a missing
// terminator.
inline constexpr std::size_t kMaxWideText = 32768;

// The NUL-terminated text (empty for null).
std::u16string twWideText(const char16_t* text);

// Nearest integer, a half going to the even neighbour; clamped to 32 bits.
std::int32_t twRoundEven(double v);

// How far (device pixels) a text run may reach past the clip rectangle's
// right edge before its characters are cut.
inline constexpr std::int32_t kTextClipTolerance = 50;

// The number of leading characters of a run whose start position lies at or
// before edge (never negative).
std::int32_t twVisibleCount(const std::int32_t* positions, std::int32_t count, std::int64_t edge);

// Posts a broadcast message; failures are ignored.
void twPostJobMessage(std::string_view name, std::uint64_t wparam, std::int64_t lparam) noexcept;

// Whether a file can be made in folder: it exists, is a folder, and a file of
// a fresh unique name can be created there exclusively (and is removed
// again). Never touches any other file.
bool twFolderWritable(const std::filesystem::path& folder);

// The extension of a format index (".pdf" … ".wmf"; ".pdf" out of range).
const char* twExtensionOf(int format);

// The path with the format's extension appended, unless it already ends with
// that extension (any case; ".tiff" and ".jpeg" count for TIFF and JPEG).
std::string twWithExtension(const std::string& path, int format);

// A file name taken from outside input: its last path component; empty
// when that is empty, "." or "..". Never holds a separator.
std::string twPlainFileName(const std::string& name);

// The driver's bitmap as a DIB of its own depth: false when the arguments do
// not describe a picture (unknown depth, sizes that do not fit the data, a
// missing palette for 1, 4 or 8 bits per pixel).
bool twMakeDriverDib(std::int32_t bit_count, std::int32_t height, std::int32_t width,
                     std::int32_t image_size, const void* bits, const void* palette,
                     platform::emf::Dib& out);

}  // namespace qp::frontend
