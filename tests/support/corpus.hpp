#pragma once
// Access to the shared corpus of real-world EMF, WMF and PDF files.
// The corpus is found through $QUILLPRESS_CORPUS (set by .ci/run); without it
// the tests that need it are skipped with a message.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qp::test {

std::optional<std::filesystem::path> corpus_dir();

// Every regular file under corpus/<sub> whose name ends in one of the
// extensions (case-insensitive, with the dot), sorted by path.
std::vector<std::filesystem::path> corpus_files(const std::string& sub,
                                                const std::vector<std::string>& extensions);

// The folder of files shipped with the sources (samples/).
std::filesystem::path samples_dir();

}  // namespace qp::test

// Skips the current test when the corpus is absent.
#define QP_REQUIRE_CORPUS()                                                        \
  do {                                                                             \
    if (!::qp::test::corpus_dir())                                                 \
      GTEST_SKIP() << "corpus not found: set QUILLPRESS_CORPUS to shared/corpus"; \
  } while (0)
