// The library as a driver loads it: the numbered symbols, loading and
// unloading, and the entries of the driver's user interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "tests/frontend/twExports_support.hpp"

namespace {

using namespace qp::test;

TEST(ExportsSymbols, TwentyFourNumberedFunctionsAreExported) {
  if (!fs::exists(built_library())) GTEST_SKIP() << "libQuillpressUtils.so not built";
  std::string listing;
  if (FILE* p = ::popen(("nm -D --defined-only '" + built_library().string() + "'").c_str(), "r")) {
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) {
      std::string line(buf);
      const auto t = line.find(" T ");
      if (t != std::string::npos && t + 3 < line.size() && std::isdigit(static_cast<unsigned char>(line[t + 3])))
        listing += line.substr(t + 3);
    }
    ::pclose(p);
  }
  const char* names[] = {"19133222", "48938533", "33140418", "48472635", "424742880", "628561969",
                         "72923493", "949856644", "745301254", "769070936", "474572674", "43657329",
                         "37095960", "52966205", "31009323", "322164260", "55312925", "30430283",
                         "76329708", "37512504", "75132674", "22011980", "77455288", "98643943"};
  std::size_t lines = 0;
  for (char c : listing) lines += c == '\n';
  EXPECT_EQ(lines, 24u) << listing;
  for (const char* n : names) EXPECT_NE(listing.find(std::string(n) + "\n"), std::string::npos) << n;
}

TEST(ExportsLoading, LoadingAndUnloadingPostStartAndStopOnly) {
  if (!fs::exists(built_library())) GTEST_SKIP() << "libQuillpressUtils.so not built";
  // The child process runs this test again: it finds the folders of its
  // parent through the environment.
  std::optional<TempDir> own;
  if (!std::getenv("QP_TEST_LOAD_DIR")) {
    own.emplace();
    ::setenv("QP_TEST_LOAD_DIR", own->path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", own->path().c_str(), 1);
    ::setenv("QUILLPRESS_DATA_DIR", (own->path() / "data").c_str(), 1);
    ::setenv("QUILLPRESS_IPC_NAMESPACE", ("exportsload" + std::to_string(::getpid())).c_str(), 1);
  }
  qp::platform::ipc::Listener listener;
  // A fresh process (the test program run again for this test alone) loads
  // the library, checks the block and ends, which unloads it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        void* h = ::dlopen(built_library().c_str(), RTLD_NOW | RTLD_LOCAL);
        auto block = qp::platform::ipc::SharedMemory::open_existing(qp::platform::ipc::kMapFileName);
        const bool empty = block && block->size() >= 522 &&
                           std::all_of(block->bytes().begin(), block->bytes().begin() + 522,
                                       [](std::byte b) { return b == std::byte{0}; });
        std::exit(h && empty ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
  std::vector<std::string> got;
  while (auto m = listener.wait(std::chrono::milliseconds(300))) got.push_back(m->name);
  EXPECT_EQ(got, (std::vector<std::string>{"QUILLPRESS_START", "QUILLPRESS_STOP"}));
  qp::platform::ipc::SharedMemory::unlink(qp::platform::ipc::kMapFileName);
  for (const char* v : {"QUILLPRESS_DATA_DIR", "XDG_RUNTIME_DIR", "QUILLPRESS_IPC_NAMESPACE", "QP_TEST_LOAD_DIR"})
    ::unsetenv(v);
}

TEST_F(ExportsTest, UserInterfaceEntriesWorkWithoutAController) {
  EXPECT_STREQ(x.format_list(), "PDF*TIFF*PNG*SVG*JPEG*BMP*GIF*EMF*WMF*\\0");
  EXPECT_STREQ(x.version(), "Professional*1.2");
  EXPECT_STREQ(x.profile_list(),
               "Last Saved State*[PDF - Best Quality]*[PDF - Text Only]*[PDF - All Content As Image]*"
               "[PDF - Best Portability]*[PDF - View Only Permissions but Without Password]*"
               "Last Saved State*\\0");
  // No "Output" folder under the installation path: the temporary folder,
  // with its separator.
  const std::u16string folder = x.output_folder();
  const std::string expected = (tmp_ / "tmp").string() + "/";
  EXPECT_EQ(folder, std::u16string(expected.begin(), expected.end()));
  // Settings and deletion need a controller: without one they do nothing.
  x.show_profile_settings();
  x.delete_profile(u"PDF - Text Only");
  EXPECT_NE(std::string(x.profile_list()).find("[PDF - Text Only]"), std::string::npos);
}

TEST_F(ExportsTest, DeletingAProfileThroughTheController) {
  x.create();
  x.delete_profile(u"No Such Profile");
  x.delete_profile(nullptr);
  x.delete_profile(u"PDF - Best Quality");  // built in: refused
  x.destroy();
  EXPECT_NE(std::string(x.profile_list()).find("[PDF - Best Quality]"), std::string::npos);
}

}  // namespace
