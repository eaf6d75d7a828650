#include "pdf/twPDFImageXObject.hpp"

#include <cstddef>
#include <string>

#include "engine/twEngineErrors.hpp"
#include "engine/twExceptions.hpp"
#include "engine/twJPEGEncoder.hpp"
#include "pdf/twCCITTEncoder.hpp"
#include "pdf/twFlateFilter.hpp"

namespace qp {

namespace {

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

bool IsFrameMarker(std::uint8_t m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

bool ReadJPEGFrame(const std::string& d, JPEGFrame& frame) {
  const auto byte = [&d](std::size_t i) { return static_cast<std::uint8_t>(d[i]); };
  if (d.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return false;
  std::size_t i = 2;
  while (i + 1 < d.size()) {
    if (byte(i) != 0xFF) return false;
    while (i < d.size() && byte(i) == 0xFF) ++i;  // fill bytes
    if (i >= d.size()) return false;
    const std::uint8_t m = byte(i++);
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) continue;  // no length
    if (m == 0xD9 || m == 0xDA) return false;             // no frame before the scan
    if (i + 2 > d.size()) return false;
    const std::size_t len = (std::size_t{byte(i)} << 8) | byte(i + 1);
    if (len < 2 || i + len > d.size()) return false;
    if (m == 0xEE && len >= 7 && d.compare(i + 2, 5, "Adobe") == 0) frame.adobe = true;
    if (IsFrameMarker(m)) {
      if (len < 8) return false;
      frame.precision = byte(i + 2);
      frame.height = (byte(i + 3) << 8) | byte(i + 4);
      frame.width = (byte(i + 5) << 8) | byte(i + 6);
      frame.components = byte(i + 7);
      return frame.width > 0 && frame.height > 0 && frame.precision == 8 &&
             (frame.components == 1 || frame.components == 3 || frame.components == 4);
    }
    i += len;
  }
  return false;
}

}  // namespace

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
      out.ColorSpace = "/ColorSpace/DeviceGray /DecodeParms [" +
                       CCITTDecodeParms(settings.OutputImageFormat, out.Width, out.Height) + "]";
      std::unique_ptr<TtwExtMemStream> data;
      if (ccitt) data = ccitt(bitmap, settings.OutputImageFormat);
      if (!data) data = EncodeCCITT(bitmap, settings.OutputImageFormat);
      out.Data = StreamText(*data);
      return out;
    }
    default:
      throw TtwException("The PDF Engine does not support image format");
  }
}

TtwPDFEncodedImage PassThroughJPEG(std::string data) {
  JPEGFrame frame;
  if (!ReadJPEGFrame(data, frame)) throw EUnsupportedGraphics();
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
      out.ColorSpace = frame.adobe ? "/ColorSpace/DeviceCMYK /Decode [1 0 1 0 1 0 1 0]"
                                   : "/ColorSpace/DeviceCMYK";
      break;
    default:
      out.ColorSpace = "/ColorSpace/DeviceRGB";
      break;
  }
  out.Data = std::move(data);
  return out;
}

std::string PDFImageXObject(int objectNumber, std::string_view name, TtwPDFEncodedImage image,
                            const TtwPDFStreamEncryptor& encrypt) {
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

TtwPDFEncodedImage ColorKeyMask(const TBitmap& bitmap, TColor key, bool compress, int level) {
  TtwPDFEncodedImage out;
  out.Width = bitmap.Width();
  out.Height = bitmap.Height();
  out.BitsPerComponent = 1;
  const std::size_t rowBytes = (static_cast<std::size_t>(bitmap.Width()) + 7) / 8;
  std::string bits(rowBytes * static_cast<std::size_t>(bitmap.Height()), '\0');
  bool any = false;
  key &= 0xFFFFFF;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const auto row = bitmap.Row(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      if ((row[static_cast<std::size_t>(x)] & 0xFFFFFF) != key) continue;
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
