/*
 * Locates test input through environment variables. corpus_files builds on corpus_dir and returns
 * an empty list when the corpus or the subdirectory is absent, so callers need no separate check.
 */
#include "tests/support/corpus.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace qp::test {

namespace fs = std::filesystem;

std::optional<fs::path> corpus_dir() {
  const char* env = std::getenv("QUILLPRESS_CORPUS");
  if (!env || !*env) return std::nullopt;
  fs::path p(env);
  std::error_code ec;
  if (!fs::is_directory(p, ec)) return std::nullopt;
  return p;
}

// The cast to unsigned char matters because std::tolower is undefined for negative values other
// than EOF.
static std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::vector<fs::path> corpus_files(const std::string& sub,
                                   const std::vector<std::string>& extensions) {
  std::vector<fs::path> out;
  auto root = corpus_dir();
  if (!root) return out;
  std::error_code ec;
  fs::path dir = *root / sub;
  if (!fs::is_directory(dir, ec)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
    if (!e.is_regular_file()) continue;
    std::string ext = lower(e.path().extension().string());
    // Only the file's extension is lowered, so callers must pass theirs in lower case with the
    // dot: ".pdf" also finds "A.PDF".
    if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
      out.push_back(e.path());
  }
  // Directory iteration has no defined order; sorting makes runs repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

fs::path samples_dir() {
  const char* src = std::getenv("QP_SOURCE_DIR");
  return fs::path(src && *src ? src : ".") / "samples";
}

}  // namespace qp::test
