// Parsing of the `quillpress convert` command line.
#include "cli/convert_options.hpp"

#include <charconv>
#include <fstream>
#include <iterator>
#include <map>

namespace qp::cli {

namespace {

// Turns the arguments of the convert command into a ConvertOptions, or into an error message. The
// main loop reads options from left to right, so a later one overrides an earlier one, and
// collects the other arguments as file names. Small parsers turn each value into a number,
// encoding or bit mask and write their result only on success. After the loop come the steps that
// need the whole command line: passwords from the environment, the output format, and the checks
// between options.
bool parse_int(const std::string& text, int lo, int hi, int& out) {
  int v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || p != end || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Changes only A to Z, whatever the locale; other bytes, such as those of UTF-8 letters, pass
// through.
std::string lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The first line of a file, without its line end.
bool read_password_file(const std::string& name, std::string& out, std::string& error) {
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    error = "cannot read password file " + name;
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Either character ends the line, so files with CR LF and with LF give the same password.
  // Without a line end eol is npos and substr takes the whole text.
  auto eol = text.find_first_of("\r\n");
  out = text.substr(0, eol);
  return true;
}

// CCITT is accepted only where mono is true, because that encoding holds one bit per pixel. A
// refused value leaves out as it was.
bool parse_image(const std::string& value, bool mono, ImageEncoding& out) {
  static const std::map<std::string, ImageEncoding> names = {
      {"jpeg", ImageEncoding::Jpeg}, {"flate", ImageEncoding::Flate},
      {"ccitt3", ImageEncoding::Ccitt3}, {"ccitt4", ImageEncoding::Ccitt4}};
  auto it = names.find(lower(value));
  if (it == names.end()) return false;
  if (!mono && (it->second == ImageEncoding::Ccitt3 || it->second == ImageEncoding::Ccitt4)) return false;
  out = it->second;
  return true;
}

// Builds the mask from a comma-separated list, where bit i stands for permission_names()[i].
// "copy,print" sets bits 0 and 2, giving 0x05. "all" sets every bit and "none" adds nothing
// without clearing earlier names, so "all,none" stays 0xFF. On an unknown name, bad receives it in
// lower case and out is not written.
bool parse_permissions(const std::string& list, std::uint8_t& out, std::string& bad) {
  std::uint8_t bits = 0;
  std::size_t start = 0;
  const auto& names = permission_names();
  // With no comma left, comma becomes the list's size and start moves one past it, which ends the
  // loop after the last name.
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string name = lower(list.substr(start, comma - start));
    start = comma + 1;
    if (name.empty()) continue;
    if (name == "all") {
      bits = 0xFF;
      continue;
    }
    if (name == "none") continue;
    bool found = false;
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) {
        bits = static_cast<std::uint8_t>(bits | (1u << i));
        found = true;
      }
    if (!found) {
      bad = name;
      return false;
    }
  }
  out = bits;
  return true;
}

struct FormatName {
  const char* name;
  OutputFormat format;
};
// Names must be in lower case here, since format_from_name lowers its argument before comparing.
// Several names may lead to one format.
constexpr FormatName kFormatNames[] = {
    {"pdf", OutputFormat::Pdf},  {"tif", OutputFormat::Tiff}, {"tiff", OutputFormat::Tiff},
    {"png", OutputFormat::Png},  {"svg", OutputFormat::Svg},  {"jpg", OutputFormat::Jpeg},
    {"jpeg", OutputFormat::Jpeg}, {"bmp", OutputFormat::Bmp}, {"gif", OutputFormat::Gif},
    {"emf", OutputFormat::Emf},  {"wmf", OutputFormat::Wmf}};

// Largest resolution accepted: beyond it a page is billions of pixels.
constexpr int kMaxResolution = 2400;

}  // namespace

std::optional<OutputFormat> format_from_name(const std::string& name) {
  const std::string n = lower(name);
  for (const auto& f : kFormatNames)
    if (n == f.name) return f.format;
  return std::nullopt;
}

// Indexed by the numeric value of the format, so the array must keep the order of OutputFormat and
// grow with it.
const char* format_extension(OutputFormat format) {
  static constexpr const char* kExtensions[] = {".pdf", ".tif", ".png", ".svg", ".jpg",
                                                ".bmp", ".gif", ".emf", ".wmf"};
  return kExtensions[static_cast<int>(format)];
}

// The position in this list is the bit number that parse_permissions sets, so reordering the names
// would change which permissions are granted.
const std::vector<std::string>& permission_names() {
  static const std::vector<std::string> names = {"copy",     "modify",        "print",    "annotate",
                                                 "fill-forms", "accessibility", "assemble", "print-high"};
  return names;
}

// Reports the first problem found in r.error and stops there. The options hold whatever was parsed
// up to that point, so a caller has to look at the error before using them.
ParseResult parse_convert_options(const std::vector<std::string>& args, EnvLookup env) {
  ParseResult r;
  ConvertOptions& o = r.options;
  std::vector<std::string> positional;
  bool allow_given = false, level_given = false;
  std::optional<OutputFormat> format_given;
  // Optional, so that a password given as empty text differs from one not given: the first still
  // turns encryption on and keeps the environment from being asked.
  std::optional<std::string> user_pw, owner_pw;

  auto fail = [&r](std::string message) {
    r.error = std::move(message);
    return r;
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // Everything after "--" is a file name, which lets names that begin with a dash through.
    if (arg == "--") {
      positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    // An empty argument and a lone "-" are too short to be options and count as file names.
    if (arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      o.help = true;
      continue;
    }
    std::optional<std::string> inline_value;
    // Splits at the first "=" only, so "--title=a=b" gives the option "--title" and the value
    // "a=b".
    if (auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
      inline_value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    auto flag = [&](const char* name) {
      if (arg != name) return false;
      return true;
    };
    if (flag("--no-compression") || flag("--deterministic") || flag("--mono") || flag("--grey") ||
        flag("--gray") || flag("--progressive") || flag("--separate-pages")) {
      if (inline_value) return fail("option " + arg + " takes no value");
      if (arg == "--no-compression") o.compress = false;
      else if (arg == "--deterministic") o.deterministic = true;
      else if (arg == "--mono") o.colors = PictureColors::Mono;
      else if (arg == "--grey" || arg == "--gray") o.colors = PictureColors::Grey;
      else if (arg == "--progressive") o.progressive = true;
      else o.separate_pages = true;
      continue;
    }
    // An option with a value needs both an entry here and a branch below. Without the entry it is
    // refused as unknown; without the branch its value would be read and silently dropped.
    static const char* const valued[] = {
        "--compression", "--embed", "--color-images", "--gray-images", "--mono-images", "--jpeg-quality",
        "--user-password", "--owner-password", "--user-password-file", "--owner-password-file",
        "--encryption", "--allow", "--title", "--author", "--subject", "--keywords", "--creator",
        "--format", "--resolution", "--quality", "--tiff-compression", "--antialias", "--addin-store"};
    bool known = false;
    for (const char* v : valued) known = known || arg == v;
    if (!known) return fail("unknown option '" + args[i] + "'");
    std::string value;
    if (inline_value) {
      value = *inline_value;
    } else {
      if (i + 1 >= args.size()) return fail("option " + arg + " needs a value");
      // The next argument is taken as the value even if it begins with a dash: "--title --mono"
      // sets the title to "--mono".
      value = args[++i];
    }

    if (arg == "--addin-store") {
      o.addin_store = std::filesystem::path(value);
      continue;
    }
    if (arg == "--compression") {
      if (!parse_int(value, 0, 3, o.compression_level))
        return fail("--compression takes a level from 0 to 3, not '" + value + "'");
      // Giving a level switches compression back on after an earlier --no-compression; in the
      // opposite order it ends up off.
      o.compress = true;
    } else if (arg == "--embed") {
      const std::string v = lower(value);
      if (v == "none") o.embed = FontEmbedding::None;
      else if (v == "full") o.embed = FontEmbedding::Full;
      else if (v == "subset") o.embed = FontEmbedding::Subset;
      else return fail("--embed takes none, full or subset, not '" + value + "'");
    } else if (arg == "--color-images" || arg == "--gray-images") {
      ImageEncoding& target = arg == "--color-images" ? o.color_images : o.gray_images;
      if (!parse_image(value, false, target)) return fail(arg + " takes jpeg or flate, not '" + value + "'");
    } else if (arg == "--mono-images") {
      if (!parse_image(value, true, o.mono_images))
        return fail("--mono-images takes jpeg, flate, ccitt3 or ccitt4, not '" + value + "'");
    } else if (arg == "--jpeg-quality") {
      if (!parse_int(value, 1, 100, o.jpeg_quality))
        return fail("--jpeg-quality takes a number from 1 to 100, not '" + value + "'");
    } else if (arg == "--user-password") {
      user_pw = value;
    } else if (arg == "--owner-password") {
      owner_pw = value;
    } else if (arg == "--user-password-file" || arg == "--owner-password-file") {
      std::string pw, error;
      if (!read_password_file(value, pw, error)) return fail(error);
      (arg == "--user-password-file" ? user_pw : owner_pw) = pw;
    } else if (arg == "--encryption") {
      if (value == "40") o.encryption_128 = false;
      else if (value == "128") o.encryption_128 = true;
      else return fail("--encryption takes 40 or 128, not '" + value + "'");
      level_given = true;
    } else if (arg == "--allow") {
      std::string bad;
      if (!parse_permissions(value, o.permissions, bad))
        return fail("--allow: unknown permission '" + bad + "'");
      allow_given = true;
    } else if (arg == "--title") {
      o.title = value;
    } else if (arg == "--author") {
      o.author = value;
    } else if (arg == "--subject") {
      o.subject = value;
    } else if (arg == "--keywords") {
      o.keywords = value;
    } else if (arg == "--creator") {
      o.creator = value;
    } else if (arg == "--format") {
      auto f = format_from_name(value);
      if (!f) return fail("--format takes pdf, tiff, png, svg, jpeg, bmp, gif, emf or wmf, not '" + value + "'");
      format_given = f;
    } else if (arg == "--resolution") {
      if (!parse_int(value, 1, kMaxResolution, o.resolution))
        return fail("--resolution takes dots per inch from 1 to " + std::to_string(kMaxResolution) + ", not '" +
                    value + "'");
    } else if (arg == "--quality") {
      if (!parse_int(value, 1, 100, o.quality))
        return fail("--quality takes a number from 1 to 100, not '" + value + "'");
    } else if (arg == "--tiff-compression") {
      static const std::map<std::string, TiffCompression> names = {
          {"none", TiffCompression::None}, {"packbits", TiffCompression::PackBits},
          {"deflate", TiffCompression::Deflate}, {"zip", TiffCompression::Deflate},
          {"lzw", TiffCompression::Lzw}, {"g3", TiffCompression::G3}, {"g4", TiffCompression::G4}};
      auto it = names.find(lower(value));
      if (it == names.end())
        return fail("--tiff-compression takes none, packbits, deflate, lzw, g3 or g4, not '" + value + "'");
      o.tiff_compression = it->second;
      o.tiff_compression_given = true;
    } else if (arg == "--antialias") {
      const std::string v = lower(value);
      if (v == "on" || v == "yes") o.antialias = true;
      else if (v == "off" || v == "no") o.antialias = false;
      else return fail("--antialias takes on or off, not '" + value + "'");
    }
  }
  // Help leaves before the file names are counted, so "--help" alone is not an error.
  if (o.help) return r;

  // The environment only fills in a password the command line did not give. The look-up may be an
  // empty function, which must not be called.
  if (env) {
    if (!user_pw)
      if (const char* v = env(kUserPasswordEnv)) user_pw = std::string(v);
    if (!owner_pw)
      if (const char* v = env(kOwnerPasswordEnv)) owner_pw = std::string(v);
  }
  o.user_password = user_pw.value_or("");
  o.owner_password = owner_pw.value_or("");
  // Any one of these settings is enough to ask for encryption: "--allow print" does so without a
  // password.
  o.encrypt = user_pw || owner_pw || level_given || allow_given;

  if (positional.size() < 2) return fail("expected INPUT... OUTPUT");
  // The last file name is the output; it is removed so that the remaining ones are the inputs.
  o.output = positional.back();
  positional.pop_back();
  for (auto& p : positional) o.inputs.emplace_back(p);
  if (format_given) {
    o.format = *format_given;
  } else {
    std::string ext = o.output.extension().string();
    // Drops the dot, as the format names have none: "page.PNG" gives "PNG", which format_from_name
    // lowers. A name without an extension matches no format and ends in the error below.
    if (!ext.empty()) ext.erase(0, 1);
    auto f = format_from_name(ext);
    if (!f)
      return fail("cannot tell the output format from '" + o.output.string() +
                  "': name it .pdf, .tif, .png, .svg, .jpg, .bmp, .gif, .emf or .wmf, or give --format");
    o.format = *f;
  }
  // Has to come before the G3/G4 check and after the loop, when --mono is known wherever it stood.
  // An explicit choice is kept: "--mono --tiff-compression lzw" stays LZW.
  if (!o.tiff_compression_given && o.colors == PictureColors::Mono) o.tiff_compression = TiffCompression::G4;
  // Only an explicit g3 or g4 can fail here, as the default is G4 just for mono. The check does
  // not look at the output format.
  if ((o.tiff_compression == TiffCompression::G3 || o.tiff_compression == TiffCompression::G4) &&
      o.colors != PictureColors::Mono)
    return fail("--tiff-compression " + std::string(o.tiff_compression == TiffCompression::G3 ? "g3" : "g4") +
                " is for black and white pictures: add --mono");
  if (o.encrypt && o.format != OutputFormat::Pdf) return fail("encryption is for PDF output only");
  if (o.addin_store && o.format != OutputFormat::Pdf) return fail("--addin-store is for PDF output only");
  std::error_code ec;
  for (const auto& in : o.inputs) {
    // Links and "." or ".." parts are resolved before comparing, so an existing a.pdf is
    // recognised when the output is written as ./a.pdf. Passing ec keeps file system errors from
    // being thrown here.
    if (std::filesystem::weakly_canonical(in, ec) == std::filesystem::weakly_canonical(o.output, ec))
      return fail("the output file is also an input: " + o.output.string());
  }
  return r;
}

}  // namespace qp::cli
