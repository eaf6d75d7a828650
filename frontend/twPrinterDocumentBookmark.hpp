#pragma once
// One outline entry of an output document: the add-in's headings and the
// designer's bookmarks both become these.
#include <string>

namespace qp::frontend {

struct TtwBookmark {
  std::u16string Title;
  int Level = 0;     // 0 top level
  int Page = 1;      // 1-based
  double Top = 0;    // vertical position on the page, screen pixels
  int Parent = -1;   // index of the parent in the list, -1 none
  bool Deleted = false;
  bool operator==(const TtwBookmark&) const = default;
};

}  // namespace qp::frontend
