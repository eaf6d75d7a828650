/*
 * Loads the built library into the test process, resolves its entry points into a table of
 * function pointers and records the messages it sends. SetUp first points the environment at a
 * temporary folder, then starts the listener and its collecting thread, and loads the library last
 * so that no early message is lost. The thread appends to lists guarded by a mutex, and the tests
 * drain or query those lists through helpers. TearDown stops and joins the thread before it drops
 * the listener the thread reads from.
 */
#pragma once
// A test driver for libQuillpressUtils.so: loads the built library with
// dlopen, as the printer driver does, and listens to its messages, each test
// on a data root and runtime folder of its own.
//
// The library stays loaded until the process ends (C++ libraries built with
// GCC are not unloaded by dlclose), so the shared block is opened once, in the
// namespace of this process, and loading itself is tested in a child process.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "include/quillpress/driver.h"
#include "platform/ipc/listener.hpp"
#include "platform/ipc/names.hpp"
#include "platform/ipc/shared_memory.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::test {

namespace fs = std::filesystem;

// An empty QP_BUILD_DIR counts as unset; both fall back to the current folder.
inline fs::path built_library() {
  const char* b = std::getenv("QP_BUILD_DIR");
  return fs::path(b && *b ? b : ".") / "libQuillpressUtils.so";
}

// Filled by load(); until then the fixture's value-initialised copy holds null pointers. A new
// entry needs a field here and a matching sym line there.
struct Exports {
  QP_FN_CREATE create;
  QP_FN_SET_DEVICE_SETTINGS set_device_settings;
  QP_FN_SET_JOB_OPTIONS set_job_options;
  QP_FN_BEGIN_DOCUMENT begin_document;
  QP_FN_START_DOCUMENT start_document;
  QP_FN_START_PAGE start_page;
  QP_FN_SET_CLIP_RECT set_clip_rect;
  QP_FN_SET_FONT set_font;
  QP_FN_SET_FONT_STYLE set_font_style;
  QP_FN_TEXT_OUT text_out;
  QP_FN_DRAW_LINE draw_line;
  QP_FN_FILL_RECT fill_rect;
  QP_FN_FILL_POLY_POLYGON fill_poly_polygon;
  QP_FN_DRAW_POLY_FIGURE draw_poly_figure;
  QP_FN_DRAW_BITMAP draw_bitmap;
  QP_FN_STORE_DEVICE_VALUES store_device_values;
  QP_FN_END_DOCUMENT end_document;
  QP_FN_DESTROY destroy;
  QP_FN_PROFILE_LIST profile_list;
  QP_FN_FORMAT_LIST format_list;
  QP_FN_OUTPUT_FOLDER output_folder;
  QP_FN_VERSION version;
  QP_FN_SHOW_PROFILE_SETTINGS show_profile_settings;
  QP_FN_DELETE_PROFILE delete_profile;
};

class ExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping leaves SetUp before the thread and the listener exist, yet GoogleTest still calls
    // TearDown, which therefore has to cope with a thread that never started.
    if (!fs::exists(built_library())) GTEST_SKIP() << "libQuillpressUtils.so not built (QP_BUILD_DIR)";
    fs::create_directories(tmp_ / "data");
    fs::create_directories(tmp_ / "home" / "Documents");
    fs::create_directories(tmp_ / "tmp");
    // Built from the process id alone: the same for all tests of one process, which share the
    // loaded library, and different for test processes running side by side.
    ns_ = "exports" + std::to_string(::getpid());
    ::setenv("QUILLPRESS_DATA_DIR", (tmp_ / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", tmp_.path().c_str(), 1);
    ::setenv("QUILLPRESS_IPC_NAMESPACE", ns_.c_str(), 1);
    ::setenv("TMPDIR", (tmp_ / "tmp").c_str(), 1);
    // Copied into a string because the setenv below may invalidate the pointer getenv returned.
    if (const char* h = std::getenv("HOME")) saved_home_ = h;
    ::setenv("HOME", (tmp_ / "home").c_str(), 1);
    ::unsetenv("XDG_DOCUMENTS_DIR");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // Created after the environment is set and before load(), since loading itself can send a
    // message.
    listener_.emplace();
    collector_ = std::thread([this] { collect(); });
    load();
    messages(std::chrono::milliseconds(50));  // "QUILLPRESS_START" when this load was the first
  }
  void TearDown() override {
    // The thread uses listener_, so it must be joined before the reset. It sees the flag within
    // about 20 ms, the length of one wait.
    stop_ = true;
    if (collector_.joinable()) collector_.join();
    listener_.reset();
    for (const char* v : {"QUILLPRESS_DATA_DIR", "XDG_RUNTIME_DIR", "QUILLPRESS_IPC_NAMESPACE", "TMPDIR"})
      ::unsetenv(v);
    if (saved_home_) ::setenv("HOME", saved_home_->c_str(), 1);
  }

  void load() {
    // RTLD_NOW makes unresolved symbols fail here rather than at a first call; RTLD_LOCAL keeps
    // the library's symbols from serving later loads. Loading it again in a later test yields the
    // same library, state included.
    handle_ = ::dlopen(built_library().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << ::dlerror();
    // A failed assertion leaves only the lambda, so the remaining entries are still resolved and
    // each missing name is reported.
    auto sym = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(handle_, name));
      ASSERT_NE(reinterpret_cast<void*>(fn), nullptr) << name;
    };
    sym(x.create, QP_EXPORT_CREATE);
    sym(x.set_device_settings, QP_EXPORT_SET_DEVICE_SETTINGS);
    sym(x.set_job_options, QP_EXPORT_SET_JOB_OPTIONS);
    sym(x.begin_document, QP_EXPORT_BEGIN_DOCUMENT);
    sym(x.start_document, QP_EXPORT_START_DOCUMENT);
    sym(x.start_page, QP_EXPORT_START_PAGE);
    sym(x.set_clip_rect, QP_EXPORT_SET_CLIP_RECT);
    sym(x.set_font, QP_EXPORT_SET_FONT);
    sym(x.set_font_style, QP_EXPORT_SET_FONT_STYLE);
    sym(x.text_out, QP_EXPORT_TEXT_OUT);
    sym(x.draw_line, QP_EXPORT_DRAW_LINE);
    sym(x.fill_rect, QP_EXPORT_FILL_RECT);
    sym(x.fill_poly_polygon, QP_EXPORT_FILL_POLY_POLYGON);
    sym(x.draw_poly_figure, QP_EXPORT_DRAW_POLY_FIGURE);
    sym(x.draw_bitmap, QP_EXPORT_DRAW_BITMAP);
    sym(x.store_device_values, QP_EXPORT_STORE_DEVICE_VALUES);
    sym(x.end_document, QP_EXPORT_END_DOCUMENT);
    sym(x.destroy, QP_EXPORT_DESTROY);
    sym(x.profile_list, QP_EXPORT_PROFILE_LIST);
    sym(x.format_list, QP_EXPORT_FORMAT_LIST);
    sym(x.output_folder, QP_EXPORT_OUTPUT_FOLDER);
    sym(x.version, QP_EXPORT_VERSION);
    sym(x.show_profile_settings, QP_EXPORT_SHOW_PROFILE_SETTINGS);
    sym(x.delete_profile, QP_EXPORT_DELETE_PROFILE);
  }

  // "NAME WPARAM LPARAM" of every message that arrived, waiting a little
  // for stragglers.
  std::vector<std::string> messages(std::chrono::milliseconds settle = std::chrono::milliseconds(150)) {
    // Sleeps before taking the mutex; holding it meanwhile would keep the collector from storing
    // the very messages being waited for.
    std::this_thread::sleep_for(settle);
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.swap(received_);
    return out;
  }
  std::string text_of(const std::string& name) {
    std::lock_guard lock(mutex_);
    // A name that never arrived gives an empty string. Draining with messages() does not clear
    // these texts.
    return last_text_[name];
  }

  // Opens the block afresh at each call and returns marker texts on failure, so a comparison in a
  // test fails with a readable reason.
  std::string slot(std::size_t offset) {
    auto block = platform::ipc::SharedMemory::open_existing(platform::ipc::kMapFileName);
    if (!block) return "<no block>";
    return block->read_cstring(offset, platform::ipc::kMapSlotSize).value_or("<unreadable>");
  }

  TempDir tmp_;
  std::optional<std::string> saved_home_;
  std::string ns_;
  Exports x{};
  void* handle_ = nullptr;
  std::optional<platform::ipc::Listener> listener_;
  // Guarded by mutex_, like received_.
  std::map<std::string, std::string> last_text_;

 private:
  // Reads the messages as they come: the socket's queue is short.
  void collect() {
    while (!stop_) {
      auto m = listener_->wait(std::chrono::milliseconds(20));
      // Nothing came within the wait; go round again to look at stop_.
      if (!m) continue;
      // Locked only after the wait, so a test calling messages() is not held up while the socket
      // is idle.
      std::lock_guard lock(mutex_);
      received_.push_back(m->name + " " + std::to_string(m->wparam) + " " + std::to_string(m->lparam));
      last_text_[m->name] = m->text;
    }
  }
  std::thread collector_;
  // Atomic because the test thread sets it while the collector reads it without the mutex.
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> received_;
};

}  // namespace qp::test
