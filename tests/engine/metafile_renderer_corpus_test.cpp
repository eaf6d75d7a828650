// The pixel renderer over the whole corpus: every EMF (and every WMF through
// the WMF-to-EMF conversion) rendered at 96 dpi without a crash, and with
// ink on the picture wherever the file draws something on its frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/metafile_renderer.hpp"
#include "platform/log/logger.hpp"
#include "platform/metafile/emf_reader.hpp"
#include "platform/metafile/wmf_to_emf.hpp"
#include "tests/support/corpus.hpp"

namespace qp::mfp {
namespace {

namespace emf = platform::emf;

std::vector<std::uint8_t> read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The frame's size at 96 dpi, at most 2000 pixels a side.
std::pair<int, int> size_at_96(const emf::HeaderRecord& h) {
  auto px = [](double hundredths_mm) {
    return std::clamp(static_cast<int>(std::lround(hundredths_mm / 2540.0 * 96)), 1, 2000);
  };
  return {px(double(h.frame.right) - h.frame.left), px(double(h.frame.bottom) - h.frame.top)};
}

struct Tally {
  int files = 0, rendered = 0, refused = 0, inked = 0, blank = 0;
  std::vector<std::string> blank_names;
};

void render_one(const std::string& name, const std::vector<std::uint8_t>& bytes, Tally& t) {
  ++t.files;
  emf::Enumerator records(bytes, true);
  auto first = records.next();
  if (!first) {
    ++t.refused;
    return;
  }
  const auto header = std::get<emf::HeaderRecord>(first->record);
  const auto [w, h] = size_at_96(header);
  RenderOptions o;
  o.width = w;
  o.height = h;
  RenderResult r;
  try {
    r = render_metafile(bytes, o);
  } catch (const Error& e) {
    ++t.refused;
    ADD_FAILURE() << name << ": " << e.what();
    return;
  }
  ++t.rendered;
  const bool ink = std::any_of(r.picture.Pixels().begin(), r.picture.Pixels().end(),
                               [](TColor c) { return (c & 0xFFFFFF) != 0xFFFFFF; });
  // A file draws when it holds records besides its header, comments (EMF+
  // drawings GDI does not play) and its end.
  bool draws = false;
  while (auto e = records.next()) {
    const std::uint32_t type = emf::record_type(e->record);
    if (type != emf::EMR_GDICOMMENT && type != emf::EMR_EOF) {
      draws = true;
      break;
    }
  }
  if (ink) {
    ++t.inked;
  } else if (draws) {
    ++t.blank;
    t.blank_names.push_back(name);
  }
}

TEST(RendererCorpus, EveryMetafileRendersAt96Dpi) {
  QP_REQUIRE_CORPUS();
  log::NullLogger quiet;
  log::ScopedLogger scope(quiet);
  Tally emfs, wmfs;
  for (const auto& p : test::corpus_files("emf", {".emf"})) render_one(p.filename().string(), read(p), emfs);
  for (const auto& p : test::corpus_files("wmf", {".wmf"})) {
    std::vector<std::uint8_t> converted;
    try {
      converted = platform::wmf::wmf_to_emf(read(p));
    } catch (const Error&) {
      ++wmfs.files;
      ++wmfs.refused;
      continue;
    }
    render_one(p.filename().string(), converted, wmfs);
  }
  for (const auto* t : {&emfs, &wmfs}) {
    std::string blank;
    for (const auto& n : t->blank_names) blank += " " + n;
    std::printf("%s: %d files, %d rendered, %d with ink, %d blank though they draw:%s; %d not read\n",
                t == &emfs ? "EMF" : "WMF", t->files, t->rendered, t->inked, t->blank, blank.c_str(), t->refused);
  }
  EXPECT_GT(emfs.files, 0);
  // Blank as GDI draws them: a blit that leaves the page as it is (raster
  // operation D; the picture is in EMF+ comments), a file damaged before its
  // first drawing, a file that only selects null objects; white polygons
  // without an outline on white, and two pictures whose own viewport extent
  // equals their window extent, so that their drawing lands many times
  // larger than the frame, beside it.
  const std::vector<std::string> blank_emfs{"asp__MetaFiles_TestEmfPlusFigures.emf",
                                            "e2s__emf-corrupted_bad_corrupted_2014-12-13-132605.emf",
                                            "e2s__emf_test-030.emf"};
  EXPECT_EQ(emfs.blank_names, blank_emfs);
  const std::vector<std::string> blank_wmfs{"poi__slideshow_empty-polygon-close.wmf",
                                            "w2s__symbol_symbol-font-tables.wmf", "w2s__wmf_fulltest.wmf"};
  EXPECT_EQ(wmfs.blank_names, blank_wmfs);
}

}  // namespace
}  // namespace qp::mfp
