#pragma once
// The ASCII85 filter: four bytes as five characters "!".."u", "z" for four
// zero bytes, "~>" marks the end.
//
// Decoding skips white space and stops at "~>" (what follows is ignored).
// Messages on bad data: "EndOfData marker is wrong" (no "~>"),
// "Illeagal character within stream", "\"z\" found at inappropriate position"
// (a "z" inside a group), "Single Final Character" (a last group of one
// character) and "Invalid ASCII85 group" (a group above 2^32 - 1).
#include "pdf/twFiltersBase.hpp"

namespace qp {

class TtwAscii85Filter : public TtwFilter {
 public:
  // Groups of five characters without line breaks, then "~>".
  std::unique_ptr<TtwExtMemStream> EncodeStream(TtwStream& stream) override;
  std::string EncodeString(std::string_view text) override;

  std::unique_ptr<TtwExtMemStream> DecodeStream(TtwStream& stream) override;
  std::string DecodeString(std::string_view text) override;
};

}  // namespace qp
