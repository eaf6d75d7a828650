// The driver's side of a print job.
#include "cli/print_job.hpp"

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "cli/print_handover.hpp"
#include "cli/print_input.hpp"
#include "cli/print_library.hpp"
#include "engine/twPageSettings.hpp"
#include "platform/codepage/unicode.hpp"
#include "platform/error.hpp"
#include "platform/ipc/listener.hpp"
#include "platform/ipc/name_table.hpp"
#include "platform/ipc/names.hpp"
#include "printer/pdf_pages.hpp"
#include "printer/picture_pages.hpp"

namespace qp::cli::print {

namespace fs = std::filesystem;
namespace ipc = qp::platform::ipc;
using namespace std::chrono_literals;

namespace {

// Watches this process's own announcements of the job: the output path of
// "QUILLPRESS_BEGINDOC" and whether the job ended with "QUILLPRESS_ENDDOC" or
// "QUILLPRESS_ABORT". Reads on its own thread so the queue never fills.
class JobWatch {
 public:
  // The listener is opened before the thread that reads it starts. If it cannot be opened, a
  // warning is printed and the job goes on without being watched.
  JobWatch() {
    try {
      listener_.emplace(std::vector<std::string>{std::string(ipc::kMsgBeginDoc), std::string(ipc::kMsgEndDoc),
                                                 std::string(ipc::kMsgAbort)});
      thread_ = std::thread([this] { run(); });
    } catch (const Error& e) {
      std::cerr << "quillpress print: cannot follow the job's messages: " << e.what() << "\n";
    } catch (const std::system_error& e) {  // no thread
      std::cerr << "quillpress print: cannot follow the job's messages: " << e.what() << "\n";
    }
  }
  // Joins the thread before the members go; destroying a std::thread that is still joinable would
  // end the program.
  ~JobWatch() { finish(); }
  JobWatch(const JobWatch&) = delete;
  JobWatch& operator=(const JobWatch&) = delete;

  bool available() const { return listener_.has_value(); }
  // Waits until the end of the job was seen or nothing more arrives.
  void finish() {
    finishing_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool ended() const { return ended_; }
  bool aborted() const { return aborted_; }
  // path_ has no lock of its own, so read it only after finish() has joined the thread that writes
  // it.
  const std::string& output_path() const { return path_; }

 private:
  void run() {
    const pid_t me = ::getpid();
    while (true) {
      // The wait is limited so that the thread comes round to look at finishing_ even when no
      // message arrives.
      auto m = listener_->wait(finishing_ ? 500ms : 100ms);
      if (!m) {
        // Silence ends the thread only once finish() has been called; before that the job may
        // simply be busy drawing.
        if (finishing_) return;
        continue;
      }
      // Other processes can print at the same time, and their announcements must not count for
      // this job.
      if (m->sender_pid != me) continue;
      if (ipc::same_name(m->name, ipc::kMsgBeginDoc)) path_ = m->text;
      if (ipc::same_name(m->name, ipc::kMsgEndDoc)) ended_ = true;
      if (ipc::same_name(m->name, ipc::kMsgAbort)) aborted_ = true;
      if (finishing_ && (ended_ || aborted_)) return;
    }
  }

  std::optional<ipc::Listener> listener_;
  std::thread thread_;
  std::atomic<bool> finishing_{false}, ended_{false}, aborted_{false};
  std::string path_;
};

// A variable that is set but empty counts as no display.
bool has_display() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

}  // namespace

bool written_since(const fs::path& file, fs::file_time_type since) {
  if (file.empty()) return false;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  const auto when = fs::last_write_time(file, ec);
  // File systems keep times coarser than the clock: a second's grace.
  return !ec && when + std::chrono::seconds(1) >= since;
}

std::optional<FrameInches> paper_inches(const std::string& name) {
  const auto size = PaperSizeOfForm(name);
  FrameInches inches;
  if (!size || !PaperSizeInches(*size, inches.width, inches.height)) return std::nullopt;
  return inches;
}

// The first matching form in table order wins. Against a form of 8.5 by 11, a frame of 11.05 by
// 8.45 matches when turned, being 0.05 off on both sides.
std::string paper_for_frame(const FrameInches& f) {
  for (const auto& form : PaperForms()) {
    double w = 0, h = 0;
    if (!PaperSizeInches(form.Size, w, h)) continue;
    const bool upright = std::abs(f.width - w) <= 0.1 && std::abs(f.height - h) <= 0.1;
    const bool turned = std::abs(f.width - h) <= 0.1 && std::abs(f.height - w) <= 0.1;
    if (upright || turned) return std::string(form.Name);
  }
  return "Letter";
}

JobOutcome run_print_job(const PrintOptions& o) {
  JobOutcome outcome;
  const auto started = fs::file_time_type::clock::now();
  auto fail = [&](const std::string& why) {
    std::cerr << "quillpress print: " << why << "\n";
    outcome.exit_code = 1;
    return outcome;
  };
  if (o.inputs.empty()) return fail("no input files");
  std::optional<FrameInches> first_frame;
  std::vector<InputKind> kinds;
  try {
    for (const auto& f : o.inputs) kinds.push_back(probe_input(f));
    if (kinds.front() == InputKind::Emf) first_frame = emf_frame_inches(read_whole_file(o.inputs.front()));
    // PDFs and pictures are opened before the job starts, so a damaged,
    // encrypted or empty one is refused before anything is written.
    for (std::size_t i = 0; i < o.inputs.size(); ++i) {
      std::optional<FrameInches> frame;
      if (kinds[i] == InputKind::Pdf) frame = printer::PdfJobInput(o.inputs[i]).page_inches(0);
      if (kinds[i] == InputKind::Picture) {
        printer::PictureJobInput picture(o.inputs[i], read_whole_file(o.inputs[i]));
        picture.check();
        frame = picture.page_inches(0);
      }
      if (i == 0 && frame) first_frame = frame;
    }
  } catch (const Error& e) {  // the input reader's, as below
    return fail(e.what());
  }

  // Device settings: the paper given, else the first page's.
  std::string paper = o.paper.value_or(first_frame ? paper_for_frame(*first_frame) : "Letter");
  bool landscape = o.landscape;
  if (!o.paper && !o.landscape && first_frame) landscape = first_frame->width > first_frame->height;
  const FrameInches inches = paper_inches(paper).value_or(FrameInches{8.5, 11});
  PageSetup page;
  page.dpi = ResolutionOptionDpi(o.resolution);
  page.width = static_cast<std::int32_t>(std::lround((landscape ? inches.height : inches.width) * page.dpi));
  page.height = static_cast<std::int32_t>(std::lround((landscape ? inches.width : inches.height) * page.dpi));

  std::unique_ptr<DriverLibrary> lib;
  try {
    lib = std::make_unique<DriverLibrary>(DriverLibrary::locate());
  } catch (const Error& e) {
    return fail(e.what());
  }
  lib->set_no_user_interface(o.no_ui || !has_display());

  JobWatch watch;
  std::unique_ptr<HandOver> handover;
  if (o.output || !o.profile.empty()) {
    try {
      std::error_code ec;
      if (o.output) {
        const fs::path folder = fs::absolute(*o.output).parent_path();
        if (!fs::is_directory(folder, ec) && !fs::create_directories(folder, ec))
          return fail("cannot create the folder " + folder.string() + ": " + ec.message());
      }
      handover = std::make_unique<HandOver>(
          HandOverRequest{o.output.value_or(fs::path()), o.inputs, o.profile, o.preview});
    } catch (const Error& e) {
      return fail(std::string("cannot hand the output over to the job: ") + e.what());
    } catch (const fs::filesystem_error& e) {
      return fail(std::string("cannot hand the output over to the job: ") + e.what());
    }
  }

  const std::u16string document_name = platform::codepage::utf8_to_utf16(o.inputs.front().filename().string());
  lib->create();
  lib->set_device_settings(landscape ? "LANDSCAPE_CC90" : "PORTRAIT", o.resolution.c_str(), paper.c_str());
  lib->set_job_options(o.preview ? 1 : 0, o.open ? 1 : 0, o.settings ? 1 : 0);
  const std::int32_t begun = lib->begin_document(document_name.c_str());
  if (handover) handover->release();
  if (begun == 0) {
    lib->destroy();
    return fail("the library refused the job when the document began");
  }
  if (lib->start_document() == 0) {
    lib->destroy();
    return fail("the library refused the job when the document started");
  }

  ExportSink sink(*lib);
  std::string damage;
  for (std::size_t n = 0; n < o.inputs.size(); ++n) {
    const fs::path& file = o.inputs[n];
    // A PDF's or a picture file's pages, each played onto the job's page.
    auto play_pages = [&](auto&& input) {
      for (std::size_t i = 0; i < input.page_count(); ++i) {
        sink.start_page();
        const PlayResult played = input.play_page(i, page, sink);
        ++outcome.pages;
        if (played.error)
          std::cerr << "quillpress print: " << file.string() << ": " << *played.error << "\n";
      }
    };
    try {
      const InputKind kind = kinds[n];
      if (kind == InputKind::Pdf) {
        play_pages(printer::PdfJobInput(file));
        continue;
      }
      if (kind == InputKind::Picture) {
        play_pages(printer::PictureJobInput(file, read_whole_file(file)));
        continue;
      }
      for_each_page(file, [&](std::span<const std::uint8_t> emf) {
        sink.start_page();
        const PlayResult played = play_emf_page(emf, page, sink);
        ++outcome.pages;
        if (played.error) std::cerr << "quillpress print: " << file.string() << ": " << *played.error << "\n";
      });
    } catch (const Error& e) {
      // The input reader tells an unreadable or damaged file with one of our
      // errors; bugs and out-of-memory go on.
      damage = e.what();
      break;
    }
  }
  // A file that fails half-way abandons the job: without the end of the
  // document nothing is written, and an existing output stays as it was.
  if (damage.empty()) lib->end_document();
  lib->destroy();
  watch.finish();
  outcome.output_path = watch.output_path();
  if (!damage.empty()) return fail(damage);
  if (!watch.available() || watch.ended()) return outcome;
  const std::string written = outcome.output_path.empty() ? std::string() : ": " + outcome.output_path;
  if (watch.aborted()) return fail("the output was not written" + written);
  // Neither the end nor the abort arrived: a listener whose queue stays full
  // misses messages, so a busy machine can lose them. The output file tells:
  // written during this job, the job ended.
  const fs::path announced = outcome.output_path.empty() ? o.output.value_or(fs::path()) : fs::path(outcome.output_path);
  if (!written_since(announced, started)) return fail("the output was not written" + written);
  if (outcome.output_path.empty()) outcome.output_path = announced.string();
  std::cerr << "quillpress print: the job's end message was missed; " << announced.string() << " was written\n";
  return outcome;
}

}  // namespace qp::cli::print
