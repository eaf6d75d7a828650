/*
 * Turns a bitmap or finished JPEG data into the text of a PDF image object. EncodePDFImage and
 * PassThroughJPEG both yield a TtwPDFEncodedImage, the stream bytes together with the dictionary
 * entries that describe them, and PDFImageXObject wraps it into an object. Transparency by colour
 * key runs beside this path: ColorKeyMask builds a one-bit mask, which PDFImageMaskXObject writes.
 * The mask has to be made before FillUnderColorKey runs, because that overwrites the very pixels
 * the mask is found by.
 */
#include "pdf/twPDFImageXObject.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/twEngineErrors.hpp"
#include "engine/twExceptions.hpp"
#include "engine/twJPEGEncoder.hpp"
#include "pdf/twCCITTEncoder.hpp"
#include "pdf/twFlateFilter.hpp"

namespace qp {

namespace {

// Emits three bytes per pixel with no padding at row ends, the layout of 8-bit DeviceRGB samples.
std::string RGBRows(const TBitmap& bitmap) {
  std::string out;
  out.reserve(static_cast<std::size_t>(bitmap.Width()) * static_cast<std::size_t>(bitmap.Height()) * 3);
  for (const TColor c : bitmap.Pixels()) {
    out.push_back(static_cast<char>(GetRValue(c)));
    out.push_back(static_cast<char>(GetGValue(c)));
    out.push_back(static_cast<char>(GetBValue(c)));
  }
  return out;
}

// A one-pixel-high picture made two pixels high: some JPEG decoders
// refuse single-row pictures.
TBitmap AtLeastTwoRows(const TBitmap& bitmap) {
  TBitmap copy = bitmap;
  copy.SetSize(bitmap.Width(), 2);
  copy.Draw(bitmap, 0, 1);
  return copy;
}

std::string StreamText(const TtwExtMemStream& stream) { return stream.ToString(); }

// ---- JPEG frame header -------------------------------------------------------

struct JPEGFrame {
  int width = 0, height = 0, precision = 0, components = 0;
  bool adobe = false;
};

// C4, C8 and CC lie inside the range but are no frame headers: they are the Huffman tables, a
// reserved code and the arithmetic conditioning.
bool IsFrameMarker(std::uint8_t m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Why a frame of this type cannot be passed on, or nullptr for the ones PDF
// readers decode: baseline, extended sequential and progressive Huffman.
const char* UnsupportedFrameType(std::uint8_t m) {
  switch (m) {
    case 0xC0: case 0xC1: case 0xC2: return nullptr;
    case 0xC3: return "lossless coding";
    case 0xC5: case 0xC6: case 0xC7: return "hierarchical coding";
    case 0xCB: return "lossless arithmetic coding";
    case 0xCD: case 0xCE: case 0xCF: return "hierarchical arithmetic coding";
    default: return "arithmetic coding";  // C9, CA
  }
}

// i is the offset of the segment's length field, and the caller has already checked that len bytes
// from there lie within the data. Damage to the header's length is reported before unsupported
// features, so a truncated header is not mistaken for an exotic one.
void ReadFrameHeader(const std::string& d, std::size_t i, std::size_t len, std::uint8_t m,
                     JPEGFrame& frame) {
  const auto byte = [&d](std::size_t k) { return static_cast<std::uint8_t>(d[k]); };
  // Eight bytes cover the length (2), precision (1), height (2), width (2) and component count
  // (1). Each component adds three more, so an RGB frame needs at least 17.
  if (len < 8) throw EDamagedJPEG("the frame header is " + std::to_string(len) + " bytes long");
  frame.precision = byte(i + 2);
  // Sizes are big-endian: the bytes 01 2C give 300.
  frame.height = (byte(i + 3) << 8) | byte(i + 4);
  frame.width = (byte(i + 5) << 8) | byte(i + 6);
  frame.components = byte(i + 7);
  if (len < 8 + 3 * std::size_t(frame.components))
    throw EDamagedJPEG("the frame header is too short for its " +
                       std::to_string(frame.components) + " components");
  if (const char* why = UnsupportedFrameType(m)) throw EUnsupportedJPEG(why);
  if (frame.precision != 8)
    throw EUnsupportedJPEG(std::to_string(frame.precision) + "-bit samples");
  if (frame.components != 1 && frame.components != 3 && frame.components != 4)
    throw EUnsupportedJPEG(std::to_string(frame.components) + " colour components");
  if (frame.width == 0) throw EDamagedJPEG("the picture is 0 pixels wide");
  // JPEG allows a zero height here when a later marker supplies it, so this is a valid file and
  // not a damaged one.
  if (frame.height == 0) throw EUnsupportedJPEG("the height is given after the first scan");
}

// The frame of JPEG data, after walking its whole structure: data that does
// not start like a JPEG is an unknown format (EUnsupportedGraphics), one
// that breaks off or whose segments do not fit is damaged (EDamagedJPEG), a
// valid frame this writer cannot pass on is EUnsupportedJPEG.
JPEGFrame ReadJPEGFrame(const std::string& d) {
  const auto byte = [&d](std::size_t i) { return static_cast<std::uint8_t>(d[i]); };
  if (d.size() < 2 || byte(0) != 0xFF || byte(1) != 0xD8) throw EUnsupportedGraphics();
  JPEGFrame frame;
  bool have_frame = false, have_scan = false;
  std::size_t i = 2;
  for (;;) {
    // At the top of each round i must stand on the FF of a marker; both the segment skip and the
    // scan loop below leave it there.
    if (i >= d.size()) throw EDamagedJPEG("the data ends before its end marker");
    if (byte(i) != 0xFF)
      throw EDamagedJPEG("no marker at offset " + std::to_string(i));
    while (i < d.size() && byte(i) == 0xFF) ++i;  // fill bytes
    if (i >= d.size()) throw EDamagedJPEG("the data ends before its end marker");
    const std::uint8_t m = byte(i++);
    // TEM, the restart markers and a repeated start marker have no length field, so reading one
    // would swallow the bytes that follow.
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) continue;  // no length
    if (m == 0xD9) {
      if (!have_frame) throw EDamagedJPEG("the data ends before its frame header");
      if (!have_scan) throw EDamagedJPEG("the data ends before its first scan");
      return frame;
    }
    if (i + 2 > d.size()) throw EDamagedJPEG("the data ends inside a segment");
    const std::size_t len = (std::size_t{byte(i)} << 8) | byte(i + 1);
    // The length includes its own two bytes, hence the minimum of 2. The subtraction cannot wrap
    // around, because the check above ensures that i is at most d.size() - 2.
    if (len < 2 || len > d.size() - i)
      throw EDamagedJPEG("a segment at offset " + std::to_string(i - 2) +
                         " runs past the end of the data");
    // The length of 7 is the two length bytes plus the five letters. PassThroughJPEG uses the flag
    // to choose the CMYK polarity.
    if (m == 0xEE && len >= 7 && d.compare(i + 2, 5, "Adobe") == 0) frame.adobe = true;
    // Only the first frame header sets the picture's size; later ones are skipped like other
    // segments.
    if (IsFrameMarker(m) && !have_frame) {
      ReadFrameHeader(d, i, len, m, frame);
      have_frame = true;
    }
    i += len;
    // Only a start-of-scan segment is followed by data without a length, which has to be searched
    // for the next marker.
    if (m != 0xDA) continue;
    if (!have_frame) throw EDamagedJPEG("a scan comes before the frame header");
    have_scan = true;
    // Entropy-coded data up to the next marker: FF 00 is a data byte, FF D0
    // to FF D7 restart markers inside the scan.
    for (;;) {
      while (i < d.size() && byte(i) != 0xFF) ++i;
      // The byte after FF decides what it means, so an FF at the very end counts as truncation.
      if (i + 1 >= d.size()) throw EDamagedJPEG("the data ends inside a scan");
      const std::uint8_t next = byte(i + 1);
      if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
        i += 2;
      } else if (next == 0xFF) {
        // Moves on by one byte only, since the second FF may itself introduce the marker.
        ++i;  // a fill byte before a marker
      } else {
        break;
      }
    }
  }
}

}  // namespace

// Encodes the pixels but leaves encryption and the object wrapper to PDFImageXObject. compress and
// level affect ifBMP output only, as the other formats bring their own compression.
TtwPDFEncodedImage EncodePDFImage(const TBitmap& bitmap, const TtwImageSettings& settings,
                                  bool compress, int level, const TtwCCITTEncodeFunction& ccitt) {
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0)
    throw TtwException("An image without pixels cannot be written");
  TtwPDFEncodedImage out;
  out.Width = bitmap.Width();
  out.Height = bitmap.Height();
  switch (settings.OutputImageFormat) {
    case TtwOutputImageFormat::ifBMP:
      out.BitsPerComponent = 8;
      out.ColorSpace = "/ColorSpace/DeviceRGB";
      out.Data = RGBRows(bitmap);
      if (compress) {
        out.Data = TtwFlateFilter().EncodeStringLevel(out.Data, level);
        out.Filter = "/FlateDecode";
      }
      return out;
    case TtwOutputImageFormat::ifJPEG: {
      out.BitsPerComponent = 8;
      out.Filter = "/DCTDecode";
      out.ColorSpace = "/ColorSpace/DeviceRGB";
      if (bitmap.Height() == 1) {
        // The declared height must match the two rows that are encoded. The picture's size on the
        // page does not change, because PDF maps an image to the unit square whatever its pixel
        // count.
        out.Height = 2;
        out.Data = StreamText(*EncodeJPEG(AtLeastTwoRows(bitmap), settings.JPEGQuality));
      } else {
        out.Data = StreamText(*EncodeJPEG(bitmap, settings.JPEGQuality));
      }
      return out;
    }
    case TtwOutputImageFormat::ifCCITT3:
    case TtwOutputImageFormat::ifCCITT4: {
      out.BitsPerComponent = 1;
      out.Filter = "[/CCITTFaxDecode]";
      // The decode parameters travel in the ColorSpace string, which PDFImageXObject copies
      // verbatim into the dictionary.
      out.ColorSpace = "/ColorSpace/DeviceGray /DecodeParms [" +
                       CCITTDecodeParms(settings.OutputImageFormat, out.Width, out.Height) + "]";
      std::unique_ptr<TtwExtMemStream> data;
      // A supplied encoder is tried first; when it returns null, the built-in one takes over.
      if (ccitt) data = ccitt(bitmap, settings.OutputImageFormat);
      if (!data) data = EncodeCCITT(bitmap, settings.OutputImageFormat);
      out.Data = StreamText(*data);
      return out;
    }
    default:
      throw TtwException("The PDF Engine does not support image format", ErrorKind::unsupported);
  }
}

// Keeps the JPEG bytes as they are and reads them only to fill in the dictionary. Errors from
// ReadJPEGFrame go through to the caller.
TtwPDFEncodedImage PassThroughJPEG(std::string data) {
  const JPEGFrame frame = ReadJPEGFrame(data);
  TtwPDFEncodedImage out;
  out.Width = frame.width;
  out.Height = frame.height;
  out.BitsPerComponent = 8;
  out.Filter = "/DCTDecode";
  switch (frame.components) {
    case 1:
      out.ColorSpace = "/ColorSpace/DeviceGray";
      break;
    case 4:
      // Adobe CMYK files store inverted ink values. The Decode array turns them round, so that a
      // sample of 255 means no ink.
      out.ColorSpace = frame.adobe ? "/ColorSpace/DeviceCMYK /Decode [1 0 1 0 1 0 1 0]"
                                   : "/ColorSpace/DeviceCMYK";
      break;
    // ReadFrameHeader admits only 1, 3 or 4 components, so this case is three.
    default:
      out.ColorSpace = "/ColorSpace/DeviceRGB";
      break;
  }
  out.Data = std::move(data);
  return out;
}

std::string PDFImageXObject(int objectNumber, std::string_view name, TtwPDFEncodedImage image,
                            const TtwPDFStreamEncryptor& encrypt) {
  // Encryption can change the size of the data, so it has to come before /Length is written. The
  // image is taken by value, which leaves the caller's copy unencrypted.
  if (encrypt) encrypt(image.Data, objectNumber);
  std::string out = std::to_string(objectNumber) + " 0 obj\r\n<< /Type/XObject/Subtype/Image/Name/Img";
  out += name;
  out += "/Width " + std::to_string(image.Width) + "/Height " + std::to_string(image.Height) +
         "/BitsPerComponent " + std::to_string(image.BitsPerComponent);
  if (!image.Filter.empty()) out += "/Filter" + image.Filter;
  out += image.ColorSpace;
  out += image.Extra;
  out += "/Length " + std::to_string(image.Data.size()) + ">>\r\nstream\r\n";
  out += image.Data;
  out += "\r\nendstream\r\nendobj\r\n";
  return out;
}

// Replaces the pixels of the key colour with colours of shown neighbours, first within each row
// and then across whole rows. A bitmap with no shown pixel at all stays unchanged.
void FillUnderColorKey(TBitmap& bitmap, TColor key) {
  // Colours are compared by their low 24 bits, so a difference in the top byte does not matter.
  key &= 0xFFFFFF;
  const int width = bitmap.Width(), height = bitmap.Height();
  std::vector<bool> shown_row(static_cast<std::size_t>(height), false);
  for (int y = 0; y < height; ++y) {
    auto row = bitmap.Row(y);
    // The first shown pixel fills the hidden ones before it; after it, each
    // hidden pixel takes the last shown one.
    int first = 0;
    while (first < width && (row[static_cast<std::size_t>(first)] & 0xFFFFFF) == key) ++first;
    // A fully hidden row has no colour of its own to spread; its shown_row entry stays false and
    // the second pass fills it.
    if (first == width) continue;
    shown_row[static_cast<std::size_t>(y)] = true;
    TColor last = row[static_cast<std::size_t>(first)];
    // With K for the key, the row K K 5 K 7 becomes 5 5 5 5 7.
    for (int x = 0; x < width; ++x) {
      auto& c = row[static_cast<std::size_t>(x)];
      if ((c & 0xFFFFFF) == key) c = last;
      else last = c;
    }
  }
  // Rows without a shown pixel copy the nearest row above, or below for
  // the rows before the first such row.
  int source = -1;
  // If only rows 2 and 4 of six have shown pixels, rows 0, 1 and 3 become copies of row 2, and row
  // 5 a copy of row 4.
  for (int y = 0; y < height; ++y) {
    if (shown_row[static_cast<std::size_t>(y)]) {
      if (source < 0) {
        const auto filled = bitmap.Row(y);
        for (int above = 0; above < y; ++above) std::copy(filled.begin(), filled.end(), bitmap.Row(above).begin());
      }
      source = y;
    } else if (source >= 0) {
      std::copy(bitmap.Row(source).begin(), bitmap.Row(source).end(), bitmap.Row(y).begin());
    }
  }
}

// Sets a bit for each pixel of the key colour; in a PDF mask with the default decoding, 1 means
// not painted. Data stays empty when no pixel matches, which tells the caller that no mask is
// needed.
TtwPDFEncodedImage ColorKeyMask(const TBitmap& bitmap, TColor key, bool compress, int level) {
  TtwPDFEncodedImage out;
  out.Width = bitmap.Width();
  out.Height = bitmap.Height();
  out.BitsPerComponent = 1;
  // Each mask row starts on a byte boundary: a width of 10 takes 2 bytes.
  const std::size_t rowBytes = (static_cast<std::size_t>(bitmap.Width()) + 7) / 8;
  std::string bits(rowBytes * static_cast<std::size_t>(bitmap.Height()), '\0');
  bool any = false;
  key &= 0xFFFFFF;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const auto row = bitmap.Row(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      if ((row[static_cast<std::size_t>(x)] & 0xFFFFFF) != key) continue;
      // The leftmost pixel is the highest bit. Pixel 10 falls into byte 1 of its row with the bit
      // 0x80 >> 2, which is 0x20.
      bits[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x) / 8] |=
          static_cast<char>(0x80 >> (x % 8));
      any = true;
    }
  }
  if (!any) return out;
  if (compress) {
    out.Data = TtwFlateFilter().EncodeStringLevel(bits, level);
    out.Filter = "/FlateDecode";
  } else {
    out.Data = std::move(bits);
  }
  return out;
}

// An image mask must not have a colour space, so only the size, filter and length are written.
// objectNumber must be the mask's own number, as it is also passed to the encryptor.
std::string PDFImageMaskXObject(int objectNumber, TtwPDFEncodedImage mask,
                                const TtwPDFStreamEncryptor& encrypt) {
  if (encrypt) encrypt(mask.Data, objectNumber);
  std::string out = std::to_string(objectNumber) +
                    " 0 obj\r\n<< /Type/XObject/Subtype/Image/Width " + std::to_string(mask.Width) +
                    "/Height " + std::to_string(mask.Height) + "/ImageMask true/BitsPerComponent 1";
  if (!mask.Filter.empty()) out += "/Filter" + mask.Filter;
  out += "/Length " + std::to_string(mask.Data.size()) + ">>\r\nstream\r\n";
  out += mask.Data;
  out += "\r\nendstream\r\nendobj\r\n";
  return out;
}

}  // namespace qp
