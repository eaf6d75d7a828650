// quillpress convert INPUT... OUTPUT.pdf: the pages of EMF, WMF and EMF
// spool files played into one PDF document.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "cli/convert_images.hpp"
#include "cli/convert_options.hpp"
#include "cli/convert_wmf.hpp"
#include "engine/twMetafilePages.hpp"
#include "pdf/twPDFEngine.hpp"
#include "platform/codepage/unicode.hpp"

namespace qp::cli {

namespace {

constexpr const char* kUsage =
    "Usage: quillpress convert [OPTIONS] INPUT... OUTPUT.pdf\n"
    "\n"
    "Plays the pages of enhanced metafiles (EMF), Windows metafiles (WMF) and EMF\n"
    "spool files (.spl) into one PDF document, the pages of all inputs in order.\n"
    "Each page has the size of its metafile's picture frame.\n"
    "\n"
    "Compression:\n"
    "  --compression N        stream compression level 0 (none) to 3 (best); default 2\n"
    "  --no-compression       write streams uncompressed\n"
    "Fonts:\n"
    "  --embed none|full|subset   embed TrueType fonts: not at all, whole, or only the\n"
    "                         glyphs used (default subset)\n"
    "Images (by the picture's pixels: colour, grey levels, black and white):\n"
    "  --color-images jpeg|flate            default flate\n"
    "  --gray-images jpeg|flate             default flate\n"
    "  --mono-images jpeg|flate|ccitt3|ccitt4   default flate\n"
    "  --jpeg-quality N       JPEG quality 1 to 100 (default 90)\n"
    "Encryption (any of these options turns it on):\n"
    "  --user-password P      password needed to open the document\n"
    "  --owner-password P     password that lifts the restrictions\n"
    "  --user-password-file F, --owner-password-file F\n"
    "                         read the password from the first line of file F\n"
    "  --encryption 40|128    key length: 40 bits (revision 2) or 128 bits (revision 3,\n"
    "                         the default)\n"
    "  --allow LIST           what readers may do, comma-separated: print, modify,\n"
    "                         copy, annotate, fill-forms, accessibility, assemble,\n"
    "                         print-high, or all / none (default all); fill-forms,\n"
    "                         accessibility, assemble and print-high need 128 bits\n"
    "  Passwords given on the command line can be seen by other users (ps); the\n"
    "  environment variables QUILLPRESS_USER_PASSWORD and QUILLPRESS_OWNER_PASSWORD\n"
    "  or the password files keep them out of the process list.\n"
    "Document information:\n"
    "  --title T  --author A  --subject S  --keywords K  --creator C\n"
    "Other:\n"
    "  --deterministic        fixed creation date and file identifier, so the same\n"
    "                         input gives the same bytes\n"
    "  -h, --help             this text\n"
    "\n"
    "A file whose header cannot be read stops the conversion: the error names the\n"
    "file and the reason and no output file is written. A file with a readable\n"
    "header but damaged records is converted up to the damage, with a warning on\n"
    "standard error.\n"
    "\n"
    "Exit status: 0 converted (possibly with warnings), 1 conversion failed,\n"
    "2 bad usage.\n";

constexpr const char* kName = "quillpress convert: ";

bool read_file(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = "it is a directory";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "read error";
    return false;
  }
  return true;
}

void configure(TtwPDFEngine& engine, const ConvertOptions& o) {
  engine.Preferences().ShowSetupDialog = false;
  engine.Preferences().OpenAfterCreate = false;
  engine.Preferences().ProcessAfterEachPage = true;
  engine.Compression.Enabled = o.compress;
  engine.Compression.Level = static_cast<std::uint8_t>(o.compress ? o.compression_level : 0);
  engine.PDFPreferences().EmbedTrueTypeFonts = o.embed == FontEmbedding::None   ? TtwTTFontEmbedding::etfNone
                                               : o.embed == FontEmbedding::Full ? TtwTTFontEmbedding::etfFull
                                                                                : TtwTTFontEmbedding::etfSubset;
  engine.Deterministic = o.deterministic;
  if (o.encrypt) {
    engine.Encryption.SetEnabled(true);
    engine.Encryption.SetLevel(o.encryption_128 ? TtwPDFEncryptionLevel::el128bit : TtwPDFEncryptionLevel::el40bit);
    engine.Encryption.SetUserPassword(o.user_password);
    engine.Encryption.SetOwnerPassword(o.owner_password);
    engine.Encryption.SetUserPermissions(TtwUserPermissions::FromByte(o.permissions));
  }
  auto text = [](const std::optional<std::string>& v) {
    return v ? platform::codepage::utf8_to_utf16(*v) : std::u16string();
  };
  engine.DocInfo.Title = text(o.title);
  engine.DocInfo.Author = text(o.author);
  engine.DocInfo.Subject = text(o.subject);
  engine.DocInfo.Keywords = text(o.keywords);
  engine.DocInfo.Creator = text(o.creator);
}

int run_convert(const std::vector<std::string>& args) {
  ParseResult parsed = parse_convert_options(args, [](const char* n) -> const char* { return std::getenv(n); });
  if (parsed.options.help) {
    std::cout << kUsage;
    return kExitOk;
  }
  if (!parsed.error.empty()) {
    std::cerr << kName << parsed.error << "\n(see quillpress convert --help)\n";
    return kExitUsage;
  }
  const ConvertOptions& o = parsed.options;

  // Every input is read before the output is begun: a file that gives no
  // page stops the conversion without an output file.
  std::vector<TtwMetafilePages> inputs;
  for (const auto& path : o.inputs) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!read_file(path, bytes, error)) {
      std::cerr << kName << "cannot read " << path.string() << ": " << error << "\n";
      return kExitFailure;
    }
    TtwMetafilePages pages = ReadMetafilePages(bytes, wmf_converter());
    if (!pages.ok()) {
      std::cerr << kName << path.string() << ": " << (pages.Error.empty() ? "no page" : pages.Error) << "\n";
      return kExitFailure;
    }
    for (const auto& w : pages.Warnings) std::cerr << kName << "warning: " << path.string() << ": " << w << "\n";
    inputs.push_back(std::move(pages));
  }

  TtwPDFEngine engine;
  try {
    configure(engine, o);
    // The engine writes "<name without extension><FileExtension>": the file
    // is exactly the one asked for, whatever the case of its extension.
    engine.SetFileName(o.output);
    engine.FileExtension = o.output.extension().string();
    for (std::size_t f = 0; f < inputs.size(); ++f) {
      for (std::size_t p = 0; p < inputs[f].Pages.size(); ++p) {
        const TtwMetafilePage& page = inputs[f].Pages[p];
        StartMetafilePage(engine, page);
        std::string error;
        if (!PlayMetafilePage(engine, page, error)) {
          std::cerr << kName << "warning: " << o.inputs[f].string();
          if (inputs[f].Pages.size() > 1) std::cerr << ": page " << p + 1;
          std::cerr << ": " << error << "; the records before the damage are converted\n";
        }
        apply_image_encodings(engine, o);
      }
      inputs[f].Pages.clear();  // the page bytes are no longer needed
    }
    engine.EndDoc();
  } catch (const Error& e) {
    std::cerr << kName << "cannot write " << o.output.string() << ": " << e.what() << "\n";
    return kExitFailure;
  }
  if (engine.Status() != stDocumentFinished) {
    std::cerr << kName << "cannot write " << o.output.string() << ": "
              << (engine.RenderErrorMessage().empty() ? "the document was not finished"
                                                      : engine.RenderErrorMessage())
              << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

const CommandRegistration kRegistration{
    Command{"convert", "convert EMF, WMF and EMF spool files to PDF", kUsage, run_convert}};

}  // namespace

}  // namespace qp::cli
