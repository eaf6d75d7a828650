#pragma once
// Image XObjects: a bitmap encoded by the image settings' output format
// (Flate-compressed RGB, JPEG, CCITT fax), or JPEG data passed through,
// and the whole object text the writer places in its page object buffer.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/twBitmap.hpp"
#include "engine/twExtMemStream.hpp"
#include "engine/twSettings.hpp"

namespace qp {

// An encoded image and the dictionary entries that depend on its encoding.
struct TtwPDFEncodedImage {
  int Width = 0, Height = 0;  // pixels
  int BitsPerComponent = 8;
  std::string Filter;      // "/FlateDecode", "/DCTDecode", "[/CCITTFaxDecode]"; empty: none
  std::string ColorSpace;  // "/ColorSpace/DeviceRGB", ... with any /DecodeParms or /Decode
  std::string Extra;       // further entries, e.g. "/Mask 7 0 R"
  std::string Data;        // the stream bytes
};

// Encodes a bitmap for the settings' OutputImageFormat:
//  - ifBMP: 8-bit RGB rows from the top, Flate-compressed at `level`
//    (0..3) when `compress` is set;
//  - ifJPEG: baseline JPEG at JPEGQuality; a bitmap one pixel high is
//    written two pixels high;
//  - ifCCITT3 / ifCCITT4: 1-bit CCITT fax data, K 0 / K -1.
// Other formats raise TtwException "The PDF Engine does not support image
// format"; an empty bitmap raises TtwException.
// `ccitt`, when given and returning data, replaces the built-in CCITT
// encoder (its data must follow the default CCITT options).
using TtwCCITTEncodeFunction =
    std::function<std::unique_ptr<TtwExtMemStream>(const TBitmap&, TtwOutputImageFormat)>;
TtwPDFEncodedImage EncodePDFImage(const TBitmap& bitmap, const TtwImageSettings& settings,
                                  bool compress, int level, const TtwCCITTEncodeFunction& ccitt = {});

// JPEG data written as it is (DCTDecode). Width, height, precision and
// colour space come from the data's frame header (1 component gray, 3 RGB,
// 4 CMYK, inverted for Adobe CMYK files). Data that is not a JPEG picture
// raises EUnsupportedGraphics ("Unknown Graphics format"); JPEG data that
// breaks off or whose segments do not fit raises EDamagedJPEG; a valid JPEG
// that PDF readers cannot be given as it is (12-bit samples, arithmetic,
// lossless or hierarchical coding, other than 1, 3 or 4 components) raises
// EUnsupportedJPEG.
TtwPDFEncodedImage PassThroughJPEG(std::string data);

// The stencil mask of the pixels of `key` colour (1 = not painted), as
// 1-bit rows, Flate-compressed at `level` when `compress` is set; empty
// Data when no pixel has the key colour.
TtwPDFEncodedImage ColorKeyMask(const TBitmap& bitmap, TColor key, bool compress, int level);

// Gives the pixels of `key` colour, which the mask hides, the colour of the
// nearest shown pixel in their row (rows with none take the nearest row
// that has one). Viewers that smooth a masked picture blend the hidden
// pixels into its edges; they must carry the picture's own colours there,
// not a key colour that would fringe every edge.
void FillUnderColorKey(TBitmap& bitmap, TColor key);

// Encrypts stream bytes for an object in place; may be empty.
using TtwPDFStreamEncryptor = std::function<void(std::string& bytes, int objectNumber)>;

// The complete image object: N 0 obj << /Type/XObject/Subtype/Image
// /Name/Img<name> ... /Length n>> stream ... endstream endobj, CR LF line
// ends, the data encrypted for object N.
std::string PDFImageXObject(int objectNumber, std::string_view name, TtwPDFEncodedImage image,
                            const TtwPDFStreamEncryptor& encrypt);

// A stencil mask object from ColorKeyMask, referred to by an image's /Mask.
std::string PDFImageMaskXObject(int objectNumber, TtwPDFEncodedImage mask,
                                const TtwPDFStreamEncryptor& encrypt);

}  // namespace qp
