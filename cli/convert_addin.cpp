#include "cli/convert_addin.hpp"

#include <stdlib.h>

#include <system_error>

#include "frontend/twAddinPageObjects.hpp"
#include "pdf/twExPDFEngine.hpp"
#include "platform/error.hpp"
#include "profiles/twIniFile.hpp"

namespace qp::cli {

struct AddinStoreInput::Data {
  profiles::TtwIniFile store;
  std::filesystem::path folder;  // the store's folder: the job's own files
  int pages = 0;
};

AddinStoreInput::AddinStoreInput() : FData(std::make_unique<Data>()) {}
AddinStoreInput::~AddinStoreInput() = default;

bool AddinStoreInput::Load(const std::filesystem::path& path, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = "cannot read the add-in store " + path.string() + ": it is not a file";
    return false;
  }
  // The reader repairs or recreates a damaged store in place; the user's
  // file is read through a private copy so it never changes.
  // A private folder (mode 0700, made exclusively) holds the copy.
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "quillpress-addin-XXXXXX").string();
  if (ec || ::mkdtemp(pattern.data()) == nullptr) {
    error = "cannot read the add-in store " + path.string() + ": no temporary folder";
    return false;
  }
  const std::filesystem::path folder = pattern;
  const auto copy = folder / "PlugIn.twf";
  std::filesystem::copy_file(path, copy, ec);
  if (ec) {
    error = "cannot read the add-in store " + path.string() + ": " + ec.message();
    std::filesystem::remove_all(folder, ec);
    return false;
  }
  bool ok = true;
  try {
    FData->store.LoadFromFile(copy);
  } catch (const Error& e) {
    error = "cannot read the add-in store " + path.string() + ": " + e.what();
    ok = false;
  }
  std::filesystem::remove_all(folder, ec);
  FData->folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  return ok;
}

void AddinStoreInput::Attach(TtwCustomDocumentEngine& engine) {
  auto* pdf = dynamic_cast<TtwExPDFEngine*>(&engine);
  if (!pdf) return;
  // The add-in's positions are screen pixels, as in a print job.
  pdf->SetMeasurementUnit(TtwUnitType::muPixels);
  Data* data = FData.get();
  pdf->OnBeforeBeginPage = [data, pdf](TtwCustomDocumentEngine& e) {
    const frontend::TtwAddinPageObjects addin(&data->store);
    addin.AddLinksAndNotes(*pdf, e.CurrentPage());
    addin.AddFormFields(*pdf, e.CurrentPage());
    if (e.CurrentPage() >= data->pages) addin.FinishFields();
  };
}

void AddinStoreInput::AddDocumentObjects(TtwCustomDocumentEngine& engine, int pages) {
  auto* pdf = dynamic_cast<TtwExPDFEngine*>(&engine);
  if (!pdf) return;
  FData->pages = pages;
  auto bookmarks = frontend::HeadingsToBookmarks(profiles::TtwAddinPDFBookmark(&FData->store), pages);
  frontend::AddBookmarkEntries(*pdf, bookmarks);
  frontend::TtwAddinPageObjects(&FData->store).AddOutlookFiles(*pdf, FData->folder);
}

}  // namespace qp::cli
