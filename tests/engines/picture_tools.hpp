#pragma once
// Helpers of the picture engine tests: page metafiles to hand to an engine,
// a job runner, and the independent tools (ImageMagick, libtiff's tools,
// Python) that read the results back.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/twGraphic.hpp"
#include "engines/twCustomGraphicsEngine.hpp"
#include "platform/metafile/canvas.hpp"

namespace qp::test {

// Output of a shell command (stdout and stderr) and its exit status.
struct ToolRun {
  int status = -1;
  std::string out;
};

inline ToolRun run_tool(const std::string& command) {
  ToolRun r;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
  if (!pipe) return r;
  char buf[4096];
  while (fgets(buf, sizeof buf, pipe.get())) r.out += buf;
  r.status = pclose(pipe.release());
  while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == ' ')) r.out.pop_back();
  return r;
}

inline bool have_tool(const std::string& name) {
  return run_tool("command -v '" + name + "' >/dev/null").status == 0;
}

inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// A page of w × h screen pixels recorded on a metafile canvas: a white page
// with a filled rectangle of the colour (COLORREF) over its middle third.
inline TMetafile page_metafile(int w, int h, std::uint32_t color = 0x0000FF) {
  namespace emf = platform::emf;
  emf::CanvasSetup setup;
  setup.frame = emf::RectL{0, 0, w * 2540 / 96, h * 2540 / 96};
  emf::MetafileCanvas c(setup);
  const auto brush = c.create_brush({emf::BS_SOLID, color, 0});
  c.select_object(brush);
  c.select_object(emf::NULL_PEN);
  c.rectangle({w / 3, h / 3, 2 * w / 3, 2 * h / 3});
  c.select_object(emf::WHITE_BRUSH);
  c.delete_object(brush);
  return TMetafile(c.finish(), w, h);
}

// Prepares an engine as the output documents do: pixels as the unit, no
// dialog, no opening, pages rendered one by one.
inline void prepare(TtwCustomGraphicsEngine& e, const std::filesystem::path& file_name) {
  e.SetMeasurementUnit(TtwUnitType::muPixels);
  e.Preferences().ShowSetupDialog = false;
  e.Preferences().OpenAfterCreate = false;
  e.Preferences().ProcessAfterEachPage = true;
  e.SetFileName(file_name);
}

// Runs a job of the given pages, each handed over as one metafile at (0, 0).
inline void run_job(TtwCustomGraphicsEngine& e, const std::vector<TMetafile>& pages) {
  for (std::size_t n = 0; n < pages.size(); ++n) {
    auto& p = e.Page();
    p.SetPaperSize(TtwPaperSize::Custom);
    p.SetWidth(pages[n].Width());
    p.SetHeight(pages[n].Height());
    if (n == 0)
      e.BeginDoc();
    else
      e.NewPage();
    e.DrawImageAt(pages[n], 0, 0);
  }
  e.EndDoc();
}

}  // namespace qp::test
