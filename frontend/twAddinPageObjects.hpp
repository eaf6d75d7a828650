#pragma once
// The Office add-in's document structure, read from the add-in store
// "PlugIn.twf", as PDF objects: headings become bookmarks; links, comments,
// form fields and controls of each page become annotations and form
// fields while the engine writes that page; Outlook's saved mail
// attachments become file attachments.
//
// The counts of the consumed sections are not touched here (the caller
// resets them when its job is done). Items that cannot be kept (an unknown
// kind, a place off the page, a target page that does not exist, an
// attachment outside the job's folder) are left out with a warning.
#include <filesystem>
#include <vector>

#include "frontend/twPrinterDocumentBookmark.hpp"
#include "profiles/twAddinStore.hpp"

namespace qp {
class TtwExPDFEngine;
class TtwCustomPlainsheetEngine;
}  // namespace qp

namespace qp::frontend {

// The headings of pages 1..page_count as bookmarks, the lowest heading
// level becoming level 0 (the levels are written back to the store).
std::vector<TtwBookmark> HeadingsToBookmarks(const profiles::TtwAddinPDFBookmark& headings,
                                             int page_count);

// Outline entries for the bookmarks, level by level; a deleted bookmark
// takes its subtree with it. Bookmarks whose level has no parent before
// them hang at the top level.
void AddBookmarkEntries(TtwCustomPlainsheetEngine& engine, std::vector<TtwBookmark>& bookmarks);

class TtwAddinPageObjects {
 public:
  // store may be null (nothing is added).
  explicit TtwAddinPageObjects(profiles::TtwIniFile* store);

  // The store's links and notes of page n.
  void AddLinksAndNotes(TtwExPDFEngine& engine, int page) const;
  // The store's form fields and controls of page n.
  void AddFormFields(TtwExPDFEngine& engine, int page) const;
  // After the last page: the option buttons' placed marks are cleared.
  void FinishFields() const;
  // The Outlook files as attachments (when "OutlookAttach" is on): only
  // regular files of this user inside `job_folder`, after links are
  // resolved.
  void AddOutlookFiles(TtwExPDFEngine& engine, const std::filesystem::path& job_folder) const;

 private:
  profiles::TtwAddinPDFHyperlink FLinks;
  profiles::TtwAddinPDFNotes FNotes;
  profiles::TtwFormFields FFields;
  profiles::TtwInlineShapes FShapes;
  profiles::TtwOutlook FOutlook;
};

// The Outlook file list after a job: in a job from the add-in the listed
// files inside `job_folder` are deleted; in any job the list is emptied,
// so that it never reaches a later, unrelated job.
void CleanUpOutlookFiles(const profiles::TtwOutlook& outlook,
                         const std::filesystem::path& job_folder, bool from_addin) noexcept;

// Whether the path is a regular file of this user inside the folder once
// links and ".." are resolved.
bool IsJobFile(const std::filesystem::path& file, const std::filesystem::path& job_folder);

}  // namespace qp::frontend
