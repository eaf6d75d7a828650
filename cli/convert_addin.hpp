#pragma once
// `quillpress convert --addin-store FILE`: the Office add-in's store
// "PlugIn.twf" beside the metafiles, its headings, links, notes, form
// fields and controls made into the PDF's bookmarks, annotations and
// fields, as a print job from the add-in would. The store file is read,
// never changed; Outlook files are attached only from the store's folder.
#include <filesystem>
#include <memory>
#include <string>

namespace qp {
class TtwCustomDocumentEngine;
}

namespace qp::cli {

class AddinStoreInput {
 public:
  AddinStoreInput();
  ~AddinStoreInput();
  AddinStoreInput(const AddinStoreInput&) = delete;
  AddinStoreInput& operator=(const AddinStoreInput&) = delete;

  // Reads the store; false with a message when it cannot be read.
  bool Load(const std::filesystem::path& path, std::string& error);
  // Hooks the engine so that each page gets its links, notes and fields
  // when it is written (a PDF engine; others are left alone).
  void Attach(TtwCustomDocumentEngine& engine);
  // After the last page was added and before the document ends: the
  // bookmarks of pages 1..pages and the Outlook files.
  void AddDocumentObjects(TtwCustomDocumentEngine& engine, int pages);

 private:
  struct Data;
  std::unique_ptr<Data> FData;
};

}  // namespace qp::cli
