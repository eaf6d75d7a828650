#pragma once
// The ASCIIHex filter: two hex digits per byte, ">" marks the end.
//
// Decoding skips blanks, tabs, CR and LF, takes digits in either case,
// completes a final single digit with "0" and stops at the first ">"; what
// follows the marker is ignored. Data without the marker raises
// "EndOfData marker is wrong"; any other character
// "Illeagal character within stream".
#include "pdf/twFiltersBase.hpp"

namespace qp {

class TtwAsciiHexFilter : public TtwFilter {
 public:
  // Upper-case digits followed by ">".
  std::unique_ptr<TtwExtMemStream> EncodeStream(TtwStream& stream) override;
  std::string EncodeString(std::string_view text) override;

  std::unique_ptr<TtwExtMemStream> DecodeStream(TtwStream& stream) override;
  std::string DecodeString(std::string_view text) override;
};

}  // namespace qp
