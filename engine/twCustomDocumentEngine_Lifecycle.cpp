// The document lifecycle: BeginDoc, NewPage, EndDoc, SetActivePage, the
// page canvas, output files and the cleanup after a document.
#include <cmath>
#include <cstring>

#include "engine/twCustomDocumentEngine.hpp"
#include "platform/metafile/canvas.hpp"

namespace qp {
namespace {

// Counts the lifecycle operations running, so that a failure deep inside
// knows whether someone above will clean up.
struct BusyGuard {
  explicit BusyGuard(int& depth) : depth_(depth) { ++depth_; }
  ~BusyGuard() { --depth_; }
  // A copy would lower the depth a second time on destruction.
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;
  int& depth_;
};

// Number of records in an EMF's header (nRecords); 0 when too short.
std::uint32_t RecordCount(const std::vector<std::uint8_t>& emf) {
  // The count is a little-endian 32-bit value in bytes 52 to 55, hence at least 56 bytes.
  if (emf.size() < 56) return 0;
  std::uint32_t n = 0;
  for (int i = 3; i >= 0; --i) n = (n << 8) | emf[52 + i];
  return n;
}

void Fire(const TtwCustomDocumentEngine::TtwNotifyEvent& event, TtwCustomDocumentEngine& engine) {
  if (event) event(engine);
}

}  // namespace

// Does nothing while a document is open. Cancelling the setup dialog returns before any document
// state is touched. If the first page or DoBeginDoc fails, the document is dropped and the
// exception passed on.
void TtwCustomDocumentEngine::BeginDoc() {
  if (active_) return;
  BusyGuard busy(busy_);
  int result = mrOk;
  if (Preferences().ShowSetupDialog)
    result = SetupDialog ? SetupDialog(*this) : ShowSetupDialogDefault();
  if (result == mrCancel) {
    status_ = stSetupCancelled;
    return;
  }
  Fire(OnBeforeBeginDoc, *this);
  // Must be set before NewPage below, which returns at once when no document is active.
  active_ = true;
  create_failed_ = false;
  render_error_.clear();
  render_error_kind_ = ErrorKind::internal;
  pages_.clear();
  bands_.clear();
  for (int i = 0; i < 4; ++i) bands_.push_back(std::make_unique<TtwBandItem>());
  images_.clear();
  states_.clear();
  output_names_.clear();
  output_files_.clear();
  current_page_ = 0;
  page_count_ = 0;
  current_page_item_ = nullptr;
  current_ = nullptr;
  band_ = bdPage;
  // Taken before the first page exists, so that Cleanup can put the engine back to how it was when
  // the document began.
  initial_state_ = SaveEngineState();
  try {
    NewPage();
    DoBeginDoc();
  } catch (const EFileCreateError&) {
    AbortDocument(stFileCreateFailed);
    throw;
  } catch (...) {
    AbortDocument(stRenderFailed);
    throw;
  }
  status_ = stDocumentOpen;
  Fire(OnAfterBeginDoc, *this);
}

void TtwCustomDocumentEngine::OpenPageCanvas() {
  platform::emf::CanvasSetup setup;
  if (current_page_item_) {
    const auto& p = current_page_item_->Page;
    const auto w = static_cast<std::int32_t>(std::lround(p.WidthPx()));
    const auto h = static_cast<std::int32_t>(std::lround(p.HeightPx()));
    // Picture frame in 0.01 mm.
    setup.frame = platform::emf::RectL{0, 0, static_cast<std::int32_t>(w * 2540LL / kScreenPPI),
                                       static_cast<std::int32_t>(h * 2540LL / kScreenPPI)};
  }
  canvas_ = std::make_unique<platform::emf::MetafileCanvas>(setup);
}

// Ends the recording and replays it as items on the current page. It leaves band_ and current_
// pointing at the page, and must run before current_page_item_ changes, or the drawing would land
// on the wrong page.
void TtwCustomDocumentEngine::ClosePageCanvas() {
  if (!canvas_) return;
  std::vector<std::uint8_t> bytes = canvas_->finish();
  // Reset before the replay, so a replay that throws leaves no finished canvas behind.
  canvas_.reset();
  if (!current_page_item_) return;
  // A canvas nobody drew on holds only its header and end record.
  if (RecordCount(bytes) <= 2) return;
  const auto& p = current_page_item_->Page;
  TMetafile metafile(std::move(bytes), static_cast<int>(std::lround(p.WidthPx())),
                     static_cast<int>(std::lround(p.HeightPx())));
  band_ = bdPage;
  current_ = current_page_item_;
  RecomputeArea();
  PlayMetafileIntoItems(metafile, 0, 0);
}

void TtwCustomDocumentEngine::NewPage() {
  if (!active_) return;
  BusyGuard busy(busy_);
  // A requested abort turns the next page break into the end of the document.
  if (abort_) {
    Preferences().OpenAfterCreate = false;
    EndDoc();
    abort_ = false;
    return;
  }
  if (current_page_item_) {
    // The canvas must be closed first, as its drawing only becomes page items there and would
    // otherwise miss the rendering below.
    ClosePageCanvas();
    if (Preferences().ProcessAfterEachPage) {
      try {
        RenderPageGuarded(current_page_);
      } catch (const EFileCreateError&) {
        AbortDocument(stFileCreateFailed);
        throw;
      }
      FreePage(current_page_);
    }
  }
  ++page_count_;
  // New pages go at the end, even when SetActivePage had moved back to an earlier one.
  current_page_ = page_count_;
  pages_.push_back(std::make_unique<TtwPageItem>(this, page_));
  current_page_item_ = pages_.back().get();
  current_ = current_page_item_;
  band_ = bdPage;
  OpenPageCanvas();
  RecomputeArea();
}

// Renders what is left, then commits or discards the files. A file that cannot be created drops
// the document and is rethrown; other Errors from the canvas or DoEndDoc are recorded, so the
// remaining steps still run, and reported at the end.
void TtwCustomDocumentEngine::EndDoc() {
  if (!active_) return;
  BusyGuard busy(busy_);
  try {
    try {
      ClosePageCanvas();
    } catch (const EFileCreateError&) {
      throw;
    } catch (const Error& e) {
      RecordRenderError(e);
    }
    if (Preferences().ProcessAfterEachPage) {
      if (GetPage(current_page_)) {
        RenderPageGuarded(current_page_);
        FreePage(current_page_);
      }
    } else {
      for (int n = 1; n <= page_count_; ++n) {
        // Set before rendering because BitmapFallback clips to the page with this number.
        current_page_ = n;
        current_page_item_ = GetPage(n);
        current_ = current_page_item_;
        if (!current_page_item_) continue;
        RenderPageGuarded(n);
        FreePage(n);
      }
    }
    Fire(OnBeforeEndDoc, *this);
    pages_.clear();
    current_page_item_ = nullptr;
    current_ = nullptr;
    try {
      DoEndDoc();
    } catch (const EFileCreateError&) {
      throw;
    } catch (const Error& e) {
      RecordRenderError(e);
    }
    Fire(OnAfterEndDoc, *this);
  } catch (const EFileCreateError&) {
    AbortDocument(stFileCreateFailed);
    throw;
  } catch (const Error& e) {
    // An event handler failed: the document cannot be trusted.
    RecordRenderError(e);
  }

  // Copied now because Cleanup clears abort_. An aborted document discards its files, yet still
  // ends as stDocumentFinished without a report.
  const bool aborted = abort_;
  bool ok = render_error_.empty() && !aborted;
  FinishOutputFiles(ok);
  ok = ok && render_error_.empty();  // committing may have failed
  if (ok) {
    // Opening has to come before Cleanup, which empties output_names_.
    if (Preferences().OpenAfterCreate && !output_names_.empty() && DocumentOpener)
      DocumentOpener->Open(output_names_.front());
    if (Preferences().EmailAfterCreate) SendEMail();
  }
  Cleanup();
  if (ok || aborted) {
    status_ = stDocumentFinished;
    return;
  }
  status_ = stRenderFailed;
  Report(ERenderError(render_error_, render_error_kind_));
}

void TtwCustomDocumentEngine::SetActivePage(int page) {
  // With ProcessAfterEachPage earlier pages are already rendered and freed, so there is nothing to
  // go back to.
  if (!active_ || Preferences().ProcessAfterEachPage) return;
  if (page < 1 || page > page_count_ || !GetPage(page)) {
    Report(EInvalidPageNumber());
    return;
  }
  ClosePageCanvas();
  current_page_ = page;
  current_page_item_ = GetPage(page);
  current_ = current_page_item_;
  band_ = bdPage;
  OpenPageCanvas();
  RecomputeArea();
}

// ---- output files ------------------------------------------------------------------

TtwStream& TtwCustomDocumentEngine::CreateOutputFile(const std::filesystem::path& name) {
  try {
    auto file = std::make_unique<TtwOutputFile>(name);
    auto& ref = *file;
    output_files_.push_back(std::move(file));
    output_names_.push_back(name);
    return ref;
  } catch (const Error&) {
    create_failed_ = true;
    // Inside BeginDoc, NewPage or EndDoc the caller closes the document.
    if (busy_ == 0) AbortDocument(stFileCreateFailed);
    throw EFileCreateError();
  }
}

void TtwCustomDocumentEngine::FinishOutputFiles(bool commit) {
  for (auto& file : output_files_) {
    if (!commit || !file->Open()) {
      file->Discard();
      continue;
    }
    try {
      file->Commit();
    } catch (const Error& e) {
      RecordRenderError(e);
      // One failed commit discards the files after it, while earlier ones stay committed: if the
      // second of three fails, the first remains and the third is dropped.
      commit = false;
    }
  }
  output_files_.clear();
}

void TtwCustomDocumentEngine::AbortDocument(int status) {
  FinishOutputFiles(false);
  Cleanup();
  status_ = status;
}

void TtwCustomDocumentEngine::Cleanup() {
  // Makes a second call harmless, for instance when an abort follows one further down.
  if (!active_) return;
  if (initial_state_ >= 0 && initial_state_ < EngineStateCount()) {
    try {
      // Restoring comes first, since ClearEngineStates below drops the saved states.
      RestoreEngineState(initial_state_);
    } catch (const Error&) {
      // The document is being dropped; its first state is best effort.
    }
  }
  bands_.clear();
  canvas_.reset();
  images_.clear();
  // After EndDoc has committed, the list is already empty and this does nothing; otherwise
  // unfinished files are discarded.
  FinishOutputFiles(false);
  output_names_.clear();
  EmailSettings.Attachments.clear();
  ClearEngineStates();
  initial_state_ = -1;
  pages_.clear();
  current_page_item_ = nullptr;
  current_ = nullptr;
  current_page_ = 0;
  page_count_ = 0;
  band_ = bdPage;
  text_angle_ = 0;
  text_flag_ = 0;
  abort_ = false;
  active_ = false;
}

}  // namespace qp
