#pragma once
// The CCITT fax encoder for 1-bit image XObjects: Group 3 one-dimensional
// coding (modified Huffman, K = 0) and Group 4 two-dimensional coding
// (K = -1), as ITU-T T.4 and T.6 define them.
//
// A pixel is black when its luminance is below half; every row starts with
// a white run. No end-of-line codes are written; rows are packed without
// alignment unless EncodedByteAlign is set; the data ends with the
// end-of-block code (RTC for Group 3, EOFB for Group 4) when EndOfBlock is
// set, and the last byte is completed with 0 bits.
#include <memory>
#include <string>

#include "engine/twBitmap.hpp"
#include "engine/twExtMemStream.hpp"
#include "engine/twSettings.hpp"

namespace qp {

struct TtwCCITTOptions {
  bool EncodedByteAlign = false;
  bool EndOfBlock = true;
};

// Encodes the bitmap; `format` is ifCCITT3 or ifCCITT4 (anything else
// raises TtwException). A bitmap without pixels gives only the end code.
std::unique_ptr<TtwExtMemStream> EncodeCCITT(const TBitmap& bitmap, TtwOutputImageFormat format,
                                             const TtwCCITTOptions& options = {});

// The /DecodeParms dictionary for data from EncodeCCITT:
// "<</K -1 /Columns 8 /Rows 2 >>", with "/EncodedByteAlign true" and
// "/EndOfBlock false" added when the options differ from the defaults.
std::string CCITTDecodeParms(TtwOutputImageFormat format, int width, int height,
                             const TtwCCITTOptions& options = {});

}  // namespace qp
