#pragma once
// TtwCustomPlainsheetEngine: the base of the formats that describe pages as
// free-form vector content (PDF, SVG). Adds the outline (table of contents)
// list, the plain-sheet preferences and the search for links in text.
#include <string>
#include <vector>

#include "engine/twCustomDocumentEngine.hpp"

namespace qp {

// One outline entry.
struct TtwTOCItem {
  std::u16string Title;
  int Page = 0;     // 1-based; 0 for a link entry
  int Parent = -1;  // index of the parent entry, -1 at the top level
  int FormatData1 = 0, FormatData2 = 0;  // the format's own bookkeeping
  double Top = 0;   // vertical position on the page, in the engine's unit
  std::string Link; // a target given as text instead of a page
};

class TtwPlainSheetPreferences : public TtwPreferences {
 public:
  TtwPlainSheetPreferences() = default;
  void Assign(const TtwPreferences& other) override;
  bool ActiveHyperLinks = true;  // the format makes links clickable
};

class TtwCustomPlainsheetEngine : public TtwCustomDocumentEngine {
 public:
  TtwCustomPlainsheetEngine();

  TtwPlainSheetPreferences& PlainSheetPreferences();

  void BeginDoc() override;
  void EndDoc() override;

  // Appends an outline entry; -1 (nothing added) without a document, for a
  // parent outside -1..count-1, a page below 1, or a page beyond the page
  // count unless pages are processed one by one.
  virtual int AddTOCEntry(const std::u16string& title, int parent, double top, int page);
  // Appends an entry whose target is a link text; -1 as above.
  virtual int AddTOCLink(const std::u16string& title, int parent, const std::string& link);
  const std::vector<TtwTOCItem>& Outline() const { return outline_; }
  std::vector<TtwTOCItem>& Outline() { return outline_; }

  // Finds the first link in text at or after position (1-based; 0 or 1 =
  // from the start). On success sets position to the 1-based index of the
  // link's first character and returns the link as written; otherwise
  // returns "" and leaves position unchanged. Found markers (any letter
  // case): "www.", "ftp://", "http://", "https://", "mailto:", e-mail
  // addresses ("@") and drive paths (":\").
  static std::string FindNextLink(const std::string& text, int& position);
  // The address a found link points to: "www." links get "http://".
  static std::string LinkURI(const std::string& link);

 protected:
  std::unique_ptr<TtwPreferences> CreatePreferences() override;

 private:
  std::vector<TtwTOCItem> outline_;
};

}  // namespace qp
