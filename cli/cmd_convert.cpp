// quillpress convert INPUT... OUTPUT: the pages of EMF, WMF and EMF spool
// files played into a PDF or SVG document, or rendered as pictures (TIFF,
// PNG, JPEG, BMP, GIF) or written as metafiles (EMF, WMF).
#include <algorithm>
#include <cerrno>
#include <cmath>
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
#include "cli/convert_addin.hpp"
#include "cli/convert_formats.hpp"
#include "cli/convert_images.hpp"
#include "cli/convert_options.hpp"
#include "cli/convert_wmf.hpp"
#include "cli/watermark_options.hpp"
#include "engine/twMetafilePages.hpp"
#include "engine/twCustomDocumentEngine.hpp"
#include "engine/twGraphic.hpp"

namespace qp::cli {

namespace {

// Reads every input file into page lists in memory, then sends the pages in order through one
// document engine chosen by the output format. Option errors, unreadable inputs, a bad watermark
// profile and a bad add-in store all end the run before the first page is started. Each page is
// either played record by record or drawn as one picture, with the watermark stamped before or
// after it. Success is reported only if nothing was thrown and the engine says that the document
// is finished. The help text is plain data, so a change to the options has to be made here as
// well.
constexpr const char* kUsage =
    "Usage: quillpress convert [OPTIONS] INPUT... OUTPUT\n"
    "\n"
    "Converts the pages of enhanced metafiles (EMF), Windows metafiles (WMF) and EMF\n"
    "spool files (.spl), the pages of all inputs in order. Each page has the size of\n"
    "its metafile's picture frame. The output's extension chooses the format:\n"
    "  .pdf                   one PDF document\n"
    "  .svg                   SVG, one file per page\n"
    "  .tif .tiff             one TIFF file with every page\n"
    "  .png .jpg .jpeg .bmp .gif   pictures, one file per page\n"
    "  .emf .wmf              metafiles, one file per page (WMF with a placeable header)\n"
    "With one page the file is OUTPUT itself. With several, \"%d\" in OUTPUT is\n"
    "replaced by the page number (page-%d.png), otherwise \"-N\" is added before the\n"
    "extension (out-1.png, out-2.png, ...).\n"
    "\n"
    "Format:\n"
    "  --format NAME          pdf, svg, tiff, png, jpeg, bmp, gif, emf or wmf, whatever\n"
    "                         the output's extension\n"
    "Pictures (TIFF, PNG, JPEG, BMP, GIF):\n"
    "  --resolution DPI       dots per inch, 1 to 2400 (default 96)\n"
    "  --grey, --gray         grey levels\n"
    "  --mono                 black and white (no antialiasing)\n"
    "  --antialias on|off     smooth edges (default on, off with --mono)\n"
    "  --quality N            JPEG quality 1 to 100 (default 90)\n"
    "  --progressive          progressive JPEG\n"
    "  --tiff-compression none|packbits|deflate|lzw|g3|g4\n"
    "                         default deflate; g4 with --mono (g3 and g4 need --mono)\n"
    "  --separate-pages       TIFF: one file per page\n"
    "\n"
    "PDF options:\n"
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
    "Office add-in data:\n"
    "  --addin-store FILE     the add-in store (PlugIn.twf) of the printed document:\n"
    "                         its headings, links, notes, form fields and controls\n"
    "                         become the PDF's bookmarks, annotations and fields;\n"
    "                         Outlook files are attached from FILE's folder only\n"
    "Watermark (the profiles of 'quillpress watermarks'):\n"
    "  --watermark NAME       stamp the pages with the watermark profile NAME\n"
    "  --watermark-pages P    the pages stamped: all (default), even, odd, first, last,\n"
    "                         or a list such as 1,3-5 or 2- (from page 2 on)\n"
    "  --watermark-over       draw the stamp over the page content (default: under it)\n"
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

// Replaces bytes with the whole file, or returns false with the reason in error. An empty file
// counts as read and gives zero bytes; whether that holds a page is decided by ReadMetafilePages.
bool read_file(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  std::error_code ec;
  // Tested first because opening a directory for reading can succeed on Linux, which would hide
  // the real reason. A path that does not exist gives false here and is reported by the open
  // below.
  if (std::filesystem::is_directory(path, ec)) {
    error = "it is a directory";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // errno has to be read straight after the failed open, before another call can change it.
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

int run_convert(const std::vector<std::string>& args) {
  // Works on a copy because the watermark options are taken out first and the convert parser gets
  // what remains.
  std::vector<std::string> rest = args;
  WatermarkOptions watermark;
  if (const std::string error = take_watermark_options(rest, watermark); !error.empty()) {
    std::cerr << kName << error << "\n(see quillpress convert --help)\n";
    return kExitUsage;
  }
  // The environment is passed in as a lookup function, so the parser itself does not depend on the
  // process's real variables.
  ParseResult parsed = parse_convert_options(rest, [](const char* n) -> const char* { return std::getenv(n); });
  // Help is tested before the parse error, so --help beside a bad convert option still prints the
  // text and succeeds. An error in the watermark options has already returned by then.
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
    // The reason may be empty, in which case "no page" is printed so that the message never ends
    // at the colon.
    if (!pages.ok()) {
      std::cerr << kName << path.string() << ": " << (pages.Error.empty() ? "no page" : pages.Error) << "\n";
      return kExitFailure;
    }
    // Warnings go to standard error only and leave the exit status at 0.
    for (const auto& w : pages.Warnings) std::cerr << kName << "warning: " << path.string() << ": " << w << "\n";
    // Each path adds exactly one entry or ends the run, so inputs[f] always belongs to
    // o.inputs[f]. The damage warning below relies on this to name the right file.
    inputs.push_back(std::move(pages));
  }

  int pages = 0;
  // The total over all inputs is needed before the first page, for the engine and for choosing the
  // pages to stamp. Inputs of 3 and 2 pages give 5, and the second file starts at page 4.
  for (const auto& input : inputs) pages += static_cast<int>(input.Pages.size());
  std::unique_ptr<frontend::TtwWatermarkStamper> stamper;
  try {
    // The stamper may be null, meaning that no page is stamped, so the loop tests the pointer
    // before each use. An error here ends the run before the output engine is made.
    stamper = make_watermark_stamper(watermark);
  } catch (const Error& e) {
    std::cerr << kName << e.what() << "\n";
    return kExitFailure;
  }
  // Counts across all inputs, and advances only when there is a stamper, because the && below
  // stops at a null one.
  int page_number = 0;
  // A null result means that this build has no engine for the format. The engine belongs to this
  // pointer and lives until the function returns.
  std::unique_ptr<TtwCustomDocumentEngine> made = make_output_engine(o, pages);
  if (!made) {
    std::cerr << kName << "writing " << format_extension(o.format) << " files is not available in this build\n";
    return kExitFailure;
  }
  TtwCustomDocumentEngine& engine = *made;
  AddinStoreInput addin;
  if (o.addin_store) {
    std::string error;
    // The store is loaded and attached while no page has been started, so a store that cannot be
    // loaded leaves nothing half done.
    if (!addin.Load(*o.addin_store, error)) {
      std::cerr << kName << error << "\n";
      return kExitFailure;
    }
    addin.Attach(engine);
  }
  // The format decides this once for the whole job: true plays the metafile's records into the
  // engine, false hands over each page as a single picture.
  const bool records = plays_records(o.format);
  try {
    for (std::size_t f = 0; f < inputs.size(); ++f) {
      for (std::size_t p = 0; p < inputs[f].Pages.size(); ++p) {
        const TtwMetafilePage& page = inputs[f].Pages[p];
        StartMetafilePage(engine, page);
        // The watermark under the page's content, or over it.
        const bool stamp = stamper && stamper->PageSelected(++page_number, pages);
        // Later drawing covers earlier drawing, so a stamp that belongs under the content has to
        // be drawn before it.
        if (stamp && !stamper->Overlay()) stamper->Stamp(engine);
        if (!records) {
          // The page as one picture: the engine renders it at its scale.
          const int width = std::max(1, static_cast<int>(std::lround(page.WidthPx)));
          // Sizes are rounded to whole pixels, 793.7 to 794 for example. The lower limit of 1
          // keeps a page of 0.3 pixels from becoming an empty picture.
          const int height = std::max(1, static_cast<int>(std::lround(page.HeightPx)));
          engine.DrawImageAt(TMetafile(page.Emf, width, height), 0, 0);
          // The overlay stamp is repeated here because continue skips the one at the end of the
          // loop body.
          if (stamp && stamper->Overlay()) stamper->Stamp(engine);
          continue;
        }
        std::string error;
        // Damage in the records is no failure of the job: the page keeps what was drawn, and the
        // loop goes on with the stamp and the next page.
        if (!PlayMetafilePage(engine, page, error)) {
          std::cerr << kName << "warning: " << o.inputs[f].string();
          // This number counts from 1 within the file, unlike page_number, which runs over all
          // inputs. It is left out for a file with one page.
          if (inputs[f].Pages.size() > 1) std::cerr << ": page " << p + 1;
          std::cerr << ": " << error << "; the records before the damage are converted\n";
        }
        if (stamp && stamper->Overlay()) stamper->Stamp(engine);
        // Comes after the content and any stamp have been drawn, so the whole page is in place
        // when the image options are applied.
        if (o.format == OutputFormat::Pdf) apply_image_encodings(engine, o);
      }
      // Clearing must wait until the inner loop is done, since page refers into this vector. The
      // total was counted earlier, so emptying the list does not change it.
      inputs[f].Pages.clear();  // the page bytes are no longer needed
    }
    // The add-in objects are added once all pages exist, and before EndDoc closes the document.
    if (o.addin_store) addin.AddDocumentObjects(engine, pages);
    engine.EndDoc();
  } catch (const Error& e) {
    // Errors thrown while a page is played or stamped arrive here too, not only those from writing
    // the file.
    std::cerr << kName << "cannot write " << o.output.string() << ": " << e.what() << "\n";
    return kExitFailure;
  }
  // An engine can also fail without throwing, so the final status is checked as well. If it gives
  // no message, a general one is printed.
  if (engine.Status() != stDocumentFinished) {
    std::cerr << kName << "cannot write " << o.output.string() << ": "
              << (engine.RenderErrorMessage().empty() ? "the document was not finished"
                                                      : engine.RenderErrorMessage())
              << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

// Constructing this object at program start hands over the command's name, summary, help text and
// entry function.
const CommandRegistration kRegistration{Command{
    "convert", "convert EMF, WMF and EMF spool files to PDF, SVG, pictures or metafiles", kUsage, run_convert}};

}  // namespace

}  // namespace qp::cli
