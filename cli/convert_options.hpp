#pragma once
// The command line of `quillpress convert`: parsed into ConvertOptions
// without touching any file except the password files it names.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qp::cli {

enum class ImageEncoding : std::uint8_t { Jpeg, Flate, Ccitt3, Ccitt4 };
enum class FontEmbedding : std::uint8_t { None, Full, Subset };
// Output formats, numbered as the profiles number them.
enum class OutputFormat : std::uint8_t { Pdf = 0, Tiff = 1, Png = 2, Svg = 3, Jpeg = 4, Bmp = 5, Gif = 6, Emf = 7, Wmf = 8 };
enum class PictureColors : std::uint8_t { Color, Grey, Mono };
enum class TiffCompression : std::uint8_t { None, PackBits, Deflate, Lzw, G3, G4 };

// The format of a name ("png", "tif", "jpeg", …: format names and file
// extensions without the dot, any case); nullopt for an unknown name.
std::optional<OutputFormat> format_from_name(const std::string& name);
// The usual extension of a format, with the dot (".png").
const char* format_extension(OutputFormat format);

struct ConvertOptions {
  std::vector<std::filesystem::path> inputs;
  std::filesystem::path output;
  OutputFormat format = OutputFormat::Pdf;  // from --format, else from the output's extension

  // Pictures (TIFF, PNG, JPEG, BMP, GIF) and metafiles (EMF, WMF).
  int resolution = 96;                        // dots per inch of the pictures
  PictureColors colors = PictureColors::Color;
  int quality = 90;                           // JPEG pictures, 1..100
  bool progressive = false;                   // JPEG
  TiffCompression tiff_compression = TiffCompression::Deflate;  // G4 when --mono
  bool tiff_compression_given = false;
  bool separate_pages = false;                // TIFF: one file per page
  std::optional<bool> antialias;              // default: on for colour and grey, off for mono

  bool compress = true;
  int compression_level = 2;  // 0..3
  FontEmbedding embed = FontEmbedding::Subset;

  ImageEncoding color_images = ImageEncoding::Flate;
  ImageEncoding gray_images = ImageEncoding::Flate;
  ImageEncoding mono_images = ImageEncoding::Flate;
  int jpeg_quality = 90;  // 1..100

  bool encrypt = false;
  bool encryption_128 = true;
  std::string user_password, owner_password;
  std::uint8_t permissions = 0xFF;  // bits as the encryption settings number them

  std::optional<std::string> title, author, subject, keywords, creator;
  // The add-in store "PlugIn.twf" whose bookmarks, links, notes, form fields
  // and Outlook files go into the PDF.
  std::optional<std::filesystem::path> addin_store;
  bool deterministic = false;
  bool help = false;
};

struct ParseResult {
  ConvertOptions options;
  std::string error;  // empty when the command line is good
};

// Environment look-up; the real one is std::getenv.
using EnvLookup = std::function<const char*(const char*)>;

// Environment variables that may carry the passwords.
inline constexpr const char* kUserPasswordEnv = "QUILLPRESS_USER_PASSWORD";
inline constexpr const char* kOwnerPasswordEnv = "QUILLPRESS_OWNER_PASSWORD";

ParseResult parse_convert_options(const std::vector<std::string>& args, EnvLookup env);

// The permission names of --allow, in the bit order of the encryption settings.
const std::vector<std::string>& permission_names();

}  // namespace qp::cli
