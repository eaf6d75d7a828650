#pragma once
// The corpus PDFs the PDF benchmarks print ($QUILLPRESS_CORPUS/pdf, else
// the shared corpus beside the sources), as pdfinfo sees them: the files it
// opens, sorted by name, with their page count, encryption and first page
// size.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qp::bench {

struct CorpusPdf {
  std::filesystem::path file;
  int pages = 0;
  bool encrypted = false;
  double width_pt = 0, height_pt = 0;  // the first page as shown (turned by its rotation)
};

inline std::filesystem::path pdf_corpus_folder() {
  if (const char* c = std::getenv("QUILLPRESS_CORPUS"); c && *c) return std::filesystem::path(c) / "pdf";
  return std::filesystem::path(QP_BENCH_SOURCE_DIR).parent_path() / "shared" / "corpus" / "pdf";
}

// pdfinfo's view of a file; pages 0 when it does not open it.
inline CorpusPdf pdf_info(const std::filesystem::path& pdf) {
  CorpusPdf info{pdf};
  const std::string cmd = "pdfinfo '" + pdf.string() + "' 2>/dev/null";
  int rotation = 0;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) {
      const std::string line(buf);
      if (line.rfind("Pages:", 0) == 0) info.pages = std::atoi(buf + 6);
      else if (line.rfind("Encrypted:", 0) == 0) info.encrypted = line.find("yes") != std::string::npos;
      else if (line.rfind("Page size:", 0) == 0) std::sscanf(buf + 10, "%lf x %lf", &info.width_pt, &info.height_pt);
      else if (line.rfind("Page rot:", 0) == 0) rotation = std::atoi(buf + 9);
    }
    ::pclose(p);
  }
  if (rotation % 180 == 90) std::swap(info.width_pt, info.height_pt);
  return info;
}

// The corpus files pdfinfo opens with 1 to max_pages pages.
inline std::vector<CorpusPdf> pdf_corpus(int max_pages) {
  std::vector<CorpusPdf> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(pdf_corpus_folder(), ec)) {
    if (e.path().extension() != ".pdf") continue;
    CorpusPdf info = pdf_info(e.path());
    if (info.pages > 0 && info.pages <= max_pages) out.push_back(std::move(info));
  }
  std::sort(out.begin(), out.end(), [](const CorpusPdf& a, const CorpusPdf& b) { return a.file < b.file; });
  return out;
}

}  // namespace qp::bench
