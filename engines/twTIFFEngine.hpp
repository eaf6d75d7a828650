#pragma once
// TtwTIFFEngine: TIFF output ("tif", "Tagged Image File Format") through
// libtiff: every page in one file (MultiPage) or one file per page. Pages
// are RGB, 8-bit grey (Grayscale) or one-bit black and white (Monochrome,
// and always with the CCITT compressions), written strip by strip as the
// page picture's bands arrive. Each directory carries ImageWidth,
// ImageLength, BitsPerSample, Compression, PhotometricInterpretation,
// StripOffsets, SamplesPerPixel (RGB only), RowsPerStrip, StripByteCounts,
// XResolution and YResolution (96 × ScaleX and 96 × ScaleY dots per inch),
// PlanarConfiguration (RGB only), ResolutionUnit (inch), and, when not
// empty, ImageDescription (DocInfo.Subject), Software (DocInfo.Creator) and
// Artist (DocInfo.Author), in UTF-8.
//
// The file is built in an unnamed temporary file and copied to its output
// file (or the user's stream) when complete, so the output file is in the
// output-file list from the start and an aborted job leaves nothing.
#include <cstdint>
#include <memory>

#include "engines/twCustomGraphicsEngine.hpp"

namespace qp {

enum class TtwTIFFCompressionType : std::uint8_t {
  ctNone,
  ctPackBits,  // 32773
  ctZip,       // Deflate (8; the old number 32946 is read everywhere but discouraged)
  ctLZW,       // 5
  ctCCITT3,    // CCITT group 3 fax (one-bit pages), 3
  ctCCITT4,    // CCITT group 4 fax (one-bit pages), 4
};

class TtwTIFFEngine : public TtwCustomGraphicsEngine {
 public:
  TtwTIFFEngine();
  ~TtwTIFFEngine() override;

  bool Grayscale = false;
  TtwTIFFCompressionType CompressionType = TtwTIFFCompressionType::ctZip;
  bool MultiPage = true;

  // The name of the multi-page file: FileName passed through
  // OnNeedFileName (with page number 0), with the extension.
  std::filesystem::path DocumentFileName();

 protected:
  void DoBeginDoc() override;
  void DoEndPage() override;
  void DoEndDoc() override;

 private:
  class Spool;
  void WritePage(Spool& spool);

  std::unique_ptr<Spool> spool_;
  TtwStream* out_ = nullptr;
  int pages_ = 0;
};

}  // namespace qp
