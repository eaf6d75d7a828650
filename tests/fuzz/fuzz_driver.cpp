// Runs a metafile fuzz target (playback, rendering) for a bounded time
// without libFuzzer: every
// seed (the samples, small metafiles made here, the corpus's small EMF files
// when QUILLPRESS_CORPUS is set, and any files named on the command line),
// then mutations of them from a fixed random seed, until the iteration or
// time budget runs out. A crash or a sanitizer report fails the test; the
// last line reads "N passed, 0 failed".
//   fuzz_<target> [--iterations N] [--seconds S] [FILE…]
// The program's name in its messages is QP_FUZZ_NAME; its seed files end in
// QP_FUZZ_EXTENSION (".emf" unless defined); a target of other files
// defines QP_FUZZ_NO_MADE_SEEDS, since the made seeds are metafiles.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/metafile/canvas.hpp"

#ifndef QP_FUZZ_NAME
#define QP_FUZZ_NAME "fuzz_playback"
#endif
#ifndef QP_FUZZ_EXTENSION
#define QP_FUZZ_EXTENSION ".emf"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;
namespace emf = qp::platform::emf;
using Bytes = std::vector<std::uint8_t>;

Bytes read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Small metafiles that reach the state machine's corners: paths, clips,
// saved states, turned transforms, pictures.
std::vector<Bytes> made_seeds() {
  std::vector<Bytes> out;
#ifdef QP_FUZZ_NO_MADE_SEEDS
  return out;
#endif
  {
    emf::MetafileCanvas c;
    c.select_object(c.create_brush({emf::BS_SOLID, 0x0000FF}));
    c.save_dc();
    c.begin_path();
    c.ellipse({10, 10, 90, 90});
    c.rectangle({20, 20, 60, 60});
    c.end_path();
    c.select_clip_path(emf::RGN_AND);
    c.exclude_clip_rect({30, 30, 40, 40});
    c.rectangle({0, 0, 100, 100});
    c.restore_dc(-1);
    c.select_clip_region({{5, 5, 50, 50}, {60, 60, 70, 70}}, emf::RGN_XOR);
    c.poly_bezier({{0, 0}, {10, 40}, {40, 10}, {50, 50}});
    out.push_back(c.finish());
  }
  {
    emf::MetafileCanvas c;
    c.set_world_transform({0.7f, 0.7f, -0.7f, 0.7f, 50, 0});
    c.rectangle({10, 10, 60, 40});
    emf::Dib d;
    d.info.assign(40 + 8, 0);
    d.info[0] = 40;
    d.info[4] = 2;
    d.info[8] = 2;
    d.info[12] = 1;
    d.info[14] = 1;
    d.bits.assign(8, 0xAA);
    c.stretch_dibits({0, 0, 20, 20}, {0, 0, 2, 2}, d);
    c.ext_text_out({5, 5}, 0, std::nullopt, u"Text \u0416");
    out.push_back(c.finish());
  }
  return out;
}

void mutate(Bytes& b, std::mt19937& rng) {
  if (b.empty()) return;
  std::uniform_int_distribution<std::size_t> at(0, b.size() - 1);
  static const std::uint8_t interesting[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x10, 0x40};
  switch (rng() % 6) {
    case 0: b[at(rng)] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
    case 1: b[at(rng)] = interesting[rng() % sizeof interesting]; break;
    case 2: {  // a 32-bit field set to an extreme
      const std::size_t i = at(rng) & ~std::size_t{3};
      const std::uint32_t v = (rng() % 2) ? 0xFFFFFFFFu : 0x7FFFFFFFu;
      for (int k = 0; k < 4 && i + k < b.size(); ++k) b[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
      break;
    }
    case 3: b.resize(at(rng)); break;
    case 4: {  // a slice repeated
      const std::size_t i = at(rng), n = std::min<std::size_t>(64, b.size() - i);
      b.insert(b.begin() + static_cast<std::ptrdiff_t>(i), b.begin() + static_cast<std::ptrdiff_t>(i),
               b.begin() + static_cast<std::ptrdiff_t>(i + n));
      break;
    }
    default:
      for (int k = 0; k < 8; ++k) b[at(rng)] = static_cast<std::uint8_t>(rng());
  }
}

bool is_seed_extension(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == QP_FUZZ_EXTENSION;
}

}  // namespace

int main(int argc, char** argv) {
  long iterations = 3000;
  double seconds = 60;
  std::vector<Bytes> seeds = made_seeds();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--iterations" && i + 1 < argc) iterations = std::strtol(argv[++i], nullptr, 10);
    else if (a == "--seconds" && i + 1 < argc) seconds = std::strtod(argv[++i], nullptr);
    else seeds.push_back(read_file(a));
  }
  // The samples, and every input fuzzing once caught (named after what it caught).
  for (const char* folder : {"samples", "tests/fuzz/regressions"}) {
    const fs::path dir = fs::path(QP_SOURCE_DIR) / folder;
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == QP_FUZZ_EXTENSION) seeds.push_back(read_file(e.path()));
  }
  if (const char* corpus = std::getenv("QUILLPRESS_CORPUS"); corpus && fs::is_directory(corpus)) {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(corpus))
      if (e.is_regular_file() && is_seed_extension(e.path()) &&
          e.file_size() <= 64 * 1024)
        files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (std::size_t i = 0; i < files.size() && i < 40; ++i) seeds.push_back(read_file(files[i]));
  } else {
    std::printf(QP_FUZZ_NAME ": corpus not found (QUILLPRESS_CORPUS); fuzzing the built-in seeds only\n");
  }

  const auto start = std::chrono::steady_clock::now();
  long runs = 0;
  for (const auto& s : seeds) {
    LLVMFuzzerTestOneInput(s.data(), s.size());
    ++runs;
  }
  std::mt19937 rng(20261214);
  while (runs < iterations) {
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds) break;
    Bytes b = seeds[rng() % seeds.size()];
    for (unsigned n = 1 + rng() % 4; n > 0; --n) mutate(b, rng);
    LLVMFuzzerTestOneInput(b.data(), b.size());
    ++runs;
  }
  std::printf(QP_FUZZ_NAME ": %ld inputs from %zu seeds in %.1f s\n", runs, seeds.size(),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  std::printf("%ld passed, 0 failed\n", runs);
  return 0;
}
