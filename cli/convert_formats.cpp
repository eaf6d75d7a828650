/*
 * Turns the conversion options into a ready output engine and works out the file name of each
 * page. make_output_engine creates the engine for the chosen format, applies the settings of that
 * format, then the ones common to all formats. Picture and metafile engines share
 * configure_graphics, while PDF and SVG are set up on their own. The naming callbacks hold their
 * own copies of the output path and page count, since they are called later, while pages are
 * written. They all go through page_output_name, so the naming rule lives in one place.
 */
#include "cli/convert_formats.hpp"

#include <string>

#include "engines/twBMPEngine.hpp"
#include "engines/twEMFEngine.hpp"
#include "engines/twGIFEngine.hpp"
#include "engines/twJPEGEngine.hpp"
#include "engines/twPNGEngine.hpp"
#include "engines/twSVGEngine.hpp"
#include "engines/twTIFFEngine.hpp"
#include "engines/twWMFEngine.hpp"
#include "pdf/twPDFEngine.hpp"
#include "platform/codepage/unicode.hpp"

namespace qp::cli {

namespace {

// An option that was not given becomes an empty string, so all five fields are overwritten in any
// case.
void document_information(TtwCustomDocumentEngine& engine, const ConvertOptions& o) {
  auto text = [](const std::optional<std::string>& v) {
    return v ? platform::codepage::utf8_to_utf16(*v) : std::u16string();
  };
  engine.DocInfo.Title = text(o.title);
  engine.DocInfo.Author = text(o.author);
  engine.DocInfo.Subject = text(o.subject);
  engine.DocInfo.Keywords = text(o.keywords);
  engine.DocInfo.Creator = text(o.creator);
}

void configure_pdf(TtwPDFEngine& engine, const ConvertOptions& o) {
  engine.Compression.Enabled = o.compress;
  // Forced to 0 when compression is off, so the two fields can't contradict each other.
  engine.Compression.Level = static_cast<std::uint8_t>(o.compress ? o.compression_level : 0);
  engine.PDFPreferences().EmbedTrueTypeFonts = o.embed == FontEmbedding::None   ? TtwTTFontEmbedding::etfNone
                                               : o.embed == FontEmbedding::Full ? TtwTTFontEmbedding::etfFull
                                                                                : TtwTTFontEmbedding::etfSubset;
  engine.Deterministic = o.deterministic;
  // Without encrypt, the passwords and permissions in the options are ignored.
  if (o.encrypt) {
    engine.Encryption.SetEnabled(true);
    engine.Encryption.SetLevel(o.encryption_128 ? TtwPDFEncryptionLevel::el128bit : TtwPDFEncryptionLevel::el40bit);
    engine.Encryption.SetUserPassword(o.user_password);
    engine.Encryption.SetOwnerPassword(o.owner_password);
    engine.Encryption.SetUserPermissions(TtwUserPermissions::FromByte(o.permissions));
  }
}

// Colour, and any value added later, takes the 24-bit default.
TPixelFormat pixel_format(const ConvertOptions& o) {
  switch (o.colors) {
    case PictureColors::Mono: return TPixelFormat::pf1bit;
    case PictureColors::Grey: return TPixelFormat::pf8bit;
    default: return TPixelFormat::pf24bit;
  }
}

TtwTIFFCompressionType tiff_compression(TiffCompression c) {
  switch (c) {
    case TiffCompression::None: return TtwTIFFCompressionType::ctNone;
    case TiffCompression::PackBits: return TtwTIFFCompressionType::ctPackBits;
    case TiffCompression::Lzw: return TtwTIFFCompressionType::ctLZW;
    case TiffCompression::G3: return TtwTIFFCompressionType::ctCCITT3;
    case TiffCompression::G4: return TtwTIFFCompressionType::ctCCITT4;
    default: return TtwTIFFCompressionType::ctZip;
  }
}

// What every format that writes pictures or metafiles shares: scale from the
// resolution, colours, and the per-page names.
void configure_graphics(TtwCustomGraphicsEngine& engine, const ConvertOptions& o, int pages) {
  // The cast avoids integer division: a resolution of one and a half times kScreenPPI must give
  // 1.5, not 1.
  engine.ScaleX = engine.ScaleY = static_cast<double>(o.resolution) / kScreenPPI;
  engine.Monochrome = o.colors == PictureColors::Mono;
  engine.PixelFormat = pixel_format(o);
  engine.Antialias = o.antialias;
  const std::filesystem::path output = o.output;
  engine.OnNeedFileName = [output, pages](TtwCustomGraphicsEngine&, std::filesystem::path& name, int page) {
    name = page_output_name(output, page, pages);
    // The extension is dropped because the engine adds FileExtension itself: page 3 of "out.png"
    // is handed over as "out-3".
    name.replace_extension();
  };
}

}  // namespace

// The same two formats that skip configure_graphics in make_output_engine.
bool plays_records(OutputFormat format) { return format == OutputFormat::Pdf || format == OutputFormat::Svg; }

// A "%d" in the file name wins over the page count, so "out%d.png" gives "out1.png" even for a
// single page. Only the first one is replaced, and one in a folder name is left alone.
std::filesystem::path page_output_name(const std::filesystem::path& output, int page, int pages) {
  const std::string number = std::to_string(page);
  std::string name = output.filename().string();
  if (const auto at = name.find("%d"); at != std::string::npos) {
    name.replace(at, 2, number);
    return output.parent_path() / name;
  }
  if (pages <= 1) return output;
  std::filesystem::path p = output;
  // The number goes before the extension: page 2 of 5 for "a/out.png" becomes "a/out-2.png".
  p.replace_extension();
  p += "-" + number + output.extension().string();
  return p;
}

std::unique_ptr<TtwCustomDocumentEngine> make_output_engine(const ConvertOptions& o, int pages) {
  std::unique_ptr<TtwCustomDocumentEngine> engine;
  switch (o.format) {
    case OutputFormat::Pdf: {
      // Held by its own type while the PDF settings are made, then moved into the base pointer;
      // the other cases do the same.
      auto pdf = std::make_unique<TtwPDFEngine>();
      configure_pdf(*pdf, o);
      engine = std::move(pdf);
      break;
    }
    case OutputFormat::Tiff: {
      auto tiff = std::make_unique<TtwTIFFEngine>();
      // Set for black and white as well as grey; configure_graphics then tells them apart by pixel
      // format.
      tiff->Grayscale = o.colors != PictureColors::Color;
      tiff->CompressionType = tiff_compression(o.tiff_compression);
      tiff->MultiPage = !o.separate_pages;
      // A multi-page file counts as one page here, so its name gets no page number.
      configure_graphics(*tiff, o, o.separate_pages ? pages : 1);
      engine = std::move(tiff);
      break;
    }
    case OutputFormat::Png: {
      auto png = std::make_unique<TtwPNGEngine>();
      png->ColorType = o.colors == PictureColors::Color ? TtwPNGColorType::ctRGB : TtwPNGColorType::ctGrayscale;
      // The resolution goes into the file (pixels per metre).
      png->PixelDimensions.Enabled = true;
      // An inch is 0.0254 m, and adding 0.5 rounds to the nearest whole number: 300 per inch is
      // 11811.02, stored as 11811.
      const auto per_metre = static_cast<std::uint32_t>(o.resolution / 0.0254 + 0.5);
      png->PixelDimensions.XPixelsPerUnit = png->PixelDimensions.YPixelsPerUnit = per_metre;
      png->PixelDimensions.UnitSpecifier = TtwPNGUnitSpecifier::usMeter;
      configure_graphics(*png, o, pages);
      engine = std::move(png);
      break;
    }
    case OutputFormat::Jpeg: {
      auto jpeg = std::make_unique<TtwJPEGEngine>();
      jpeg->SetQuality(o.quality);
      jpeg->ProgressiveEncoding = o.progressive;
      configure_graphics(*jpeg, o, pages);
      engine = std::move(jpeg);
      break;
    }
    case OutputFormat::Bmp: {
      auto bmp = std::make_unique<TtwBMPEngine>();
      configure_graphics(*bmp, o, pages);
      engine = std::move(bmp);
      break;
    }
    case OutputFormat::Gif: {
      auto gif = std::make_unique<TtwGIFEngine>();
      configure_graphics(*gif, o, pages);
      engine = std::move(gif);
      break;
    }
    case OutputFormat::Svg: {
      auto svg = std::make_unique<TtwSVGEngine>();
      const std::filesystem::path output = o.output;
      // Returns the full name with its extension, unlike the callback in configure_graphics.
      svg->PageFileName = [output, pages](int page) { return page_output_name(output, page, pages); };
      engine = std::move(svg);
      break;
    }
    case OutputFormat::Emf: {
      auto emf = std::make_unique<TtwEMFEngine>();
      configure_graphics(*emf, o, pages);
      // Must follow configure_graphics, which sets both scales from the resolution.
      emf->ScaleX = emf->ScaleY = 1.0;  // vectors: the resolution does not apply
      engine = std::move(emf);
      break;
    }
    case OutputFormat::Wmf: {
      auto wmf = std::make_unique<TtwWMFEngine>();
      configure_graphics(*wmf, o, pages);
      wmf->ScaleX = wmf->ScaleY = 1.0;
      engine = std::move(wmf);
      break;
    }
    default:
      // An unknown format gives a null pointer, which the caller has to test for.
      return nullptr;
  }
  engine->Preferences().ShowSetupDialog = false;
  engine->Preferences().OpenAfterCreate = false;
  engine->Preferences().ProcessAfterEachPage = true;
  document_information(*engine, o);
  // The engine writes "<name without extension><page number>.<FileExtension>"
  // (or the name chosen per page): keep the extension as given.
  engine->SetFileName(o.output);
  engine->FileExtension = o.output.extension().string();
  return engine;
}

}  // namespace qp::cli
