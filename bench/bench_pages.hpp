/*
 * Builds one flat page list on the first call and hands later callers a reference to the same
 * vector. A benchmark that calls it before its timed loop therefore keeps the file reading out of
 * the measurement.
 */
#pragma once
// The EMF pages the PDF benchmarks convert: up to 60 files of the corpus
// ($QUILLPRESS_CORPUS/emf), or the shipped samples without it. Read once.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/twMetafilePages.hpp"

inline const std::vector<qp::TtwMetafilePage>& bench_pages() {
  namespace fs = std::filesystem;
  static const std::vector<qp::TtwMetafilePage> pages = [] {
    std::vector<fs::path> files;
    fs::path dir;
    if (const char* c = std::getenv("QUILLPRESS_CORPUS"); c && *c) dir = fs::path(c) / "emf";
    std::error_code ec;
    if (dir.empty() || !fs::is_directory(dir, ec)) dir = fs::path(QP_BENCH_SOURCE_DIR) / "samples";
    // With ec passed, a directory that cannot be opened gives an empty range instead of an
    // exception.
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (e.path().extension() == ".emf") files.push_back(e.path());
    // Directory order is unspecified; sorting before the cut selects the same files on every run.
    std::sort(files.begin(), files.end());
    if (files.size() > 60) files.resize(60);
    std::vector<qp::TtwMetafilePage> out;
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto read = qp::ReadMetafilePages(bytes);
      for (auto& p : read.Pages) out.push_back(std::move(p));
    }
    return out;
  }();
  return pages;
}
