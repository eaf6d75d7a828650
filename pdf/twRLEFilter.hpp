#pragma once
// The RunLength filter of PDF: a length byte b < 128 is followed by b + 1
// literal bytes, b > 128 by one byte repeated 257 - b times; 128 ends the
// data.
//
// Decoding ignores white space after the end marker (a stream length that
// counts the end-of-line). Messages on bad data: "EndOfData Marker is wrong"
// (no 128 at the end), "Premature EndOfData Marker found" (128 followed by
// more data) and "Unexpected EndOfFile found" (a block cut short).
#include "pdf/twFiltersBase.hpp"

namespace qp {

class TtwRLEFilter : public TtwFilter {
 public:
  // Runs of three or more equal bytes as repeat blocks, other bytes as
  // literal blocks, at most 128 bytes per block, then 128.
  std::unique_ptr<TtwExtMemStream> EncodeStream(TtwStream& stream) override;
  std::string EncodeString(std::string_view text) override;

  std::unique_ptr<TtwExtMemStream> DecodeStream(TtwStream& stream) override;
  std::string DecodeString(std::string_view text) override;
};

}  // namespace qp
