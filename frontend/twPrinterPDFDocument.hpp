#pragma once
// TtwPrinterPDFDocument: the output document of format 0. It drives the PDF
// engine, configures it from the PDF keys of the profile (content, fonts,
// images per colour kind, compression, encryption and permissions, document
// information, viewer preferences) and handles an existing output file:
//   0 replace: the new file replaces the old one only once it is complete;
//   1 add a number: "Name-1.pdf", "Name-2.pdf", … (the first free name,
//     reserved when chosen, so that nothing existing is ever overwritten);
//   2, 3, 5 (insert before, append, insert after page Page): the new file
//     is written under the numbered name of option 1 and then added to the
//     existing one, which stays the base document and is replaced
//     atomically. When the existing file does not load (password, damage)
//     or forbids adding pages, it is left untouched, the new file is kept
//     under the numbered name and the user is told.
#include <filesystem>
#include <memory>

#include "engine/twPostActions.hpp"
#include "frontend/twPrinterDocument.hpp"

namespace qp {
class TtwCustomPDFEngine;
class TtwExPDFEngine;
}

namespace qp::profiles {
class TtwProfileSettings;
}

namespace qp::frontend {

// The profile's viewer preferences and page transition set on the engine.
void ConfigureViewerPreferences(TtwExPDFEngine& engine, const profiles::TtwProfileSettings& s);

class TtwPrinterPDFDocument : public TtwPrinterCustomDocument {
 public:
  TtwPrinterPDFDocument();
  ~TtwPrinterPDFDocument() override;

  void PrepareEngine() override;
  void ConfigureEngine() override;
  bool BeginOutput() override;
  void RenderPages() override;
  bool FinishOutput() override;
  void Deliver() override;

  // The path the user asked for (before any numbering).
  const std::filesystem::path& TargetPath() const { return FTargetPath; }

  // Repeatable output (fixed date and identifiers); on by default when the
  // environment variable QUILLPRESS_DETERMINISTIC is "1".
  bool Deterministic = false;

 protected:
  // Creates the engine; tests override it to inject failures.
  virtual std::unique_ptr<TtwCustomPDFEngine> CreateEngine();
  void AddPageObjects(int page) override;
  void AddOutline() override;

  TtwCustomPDFEngine* PDFEngine();
  // The add-in's headings of the printed pages become bookmarks, their
  // lowest level becoming level 0; the store's headings are consumed.
  void AddinHeadingsToBookmarks();
  // Chooses the numbered name of option 1 and reserves it.
  bool ReserveNumberedName();
  // Removes the reserved name again when it was not written.
  void ReleaseReservation() noexcept;

  std::filesystem::path FTargetPath;
  // A name reserved by option 1 (an empty file made exclusively); removed
  // again when the job does not write it.
  std::filesystem::path FReservedPath;
  // Options 2, 3 and 5 on an existing target: the new file is added to it
  // once written.
  bool FMergeIntoTarget = false;
  // Open-after-creation, held back until the merge is done.
  bool FOpenMerged = false;
};

}  // namespace qp::frontend
