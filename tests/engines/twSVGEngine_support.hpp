#pragma once
// Shared by the SVG engine tests: an engine writing into a temporary
// folder, and the independent tools that read its files (xmllint,
// rsvg-convert, ImageMagick).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engines/twSVGEngine.hpp"
#include "tests/cli/convert_support.hpp"
#include "tests/support/tempdir.hpp"

namespace qp::test::svg {

using convert::have_tool;
using convert::q;
using convert::sh;

// An engine for pages of w x h pixels writing dir/name<page>.svg.
inline std::unique_ptr<TtwSVGEngine> make_engine(const std::filesystem::path& dir, const std::string& name,
                                                 double w = 200, double h = 100) {
  auto e = std::make_unique<TtwSVGEngine>();
  e->Preferences().ShowSetupDialog = false;
  e->Preferences().OpenAfterCreate = false;
  e->SetMeasurementUnit(TtwUnitType::muPixels);
  e->SetFileName(dir / name);
  e->Page().SetPaperSize(TtwPaperSize::Custom);
  e->Page().SetWidth(w);
  e->Page().SetHeight(h);
  return e;
}

inline bool tools_present() {
  return have_tool("xmllint") && have_tool("rsvg-convert") && have_tool("convert");
}

#define QP_REQUIRE_SVG_TOOLS()                                                                  \
  do {                                                                                          \
    if (!::qp::test::svg::tools_present()) GTEST_SKIP() << "xmllint, rsvg-convert or convert missing"; \
  } while (0)

// xmllint's verdict: empty when the file is well-formed and namespace-valid.
inline std::string xml_problems(const std::filesystem::path& file) {
  auto r = sh("xmllint --noout " + q(file.string()));
  return r.code == 0 && r.out.empty() ? std::string() : r.out + " (exit " + std::to_string(r.code) + ")";
}

// The result of an XPath expression (local names, so namespaces do not matter).
inline std::string xpath(const std::filesystem::path& file, const std::string& expr) {
  auto r = sh("xmllint --xpath " + q(expr) + " " + q(file.string()));
  std::string out = r.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Renders the SVG to PNG; the tool's complaints, or empty.
inline std::string render(const std::filesystem::path& svg, const std::filesystem::path& png) {
  auto r = sh("rsvg-convert " + q(svg.string()) + " -o " + q(png.string()));
  if (r.code != 0) return r.out + " (exit " + std::to_string(r.code) + ")";
  return r.out;  // warnings about pictures that do not load
}

// The colour of a pixel as ImageMagick writes it ("srgb(255,0,0)").
inline std::string pixel(const std::filesystem::path& png, int x, int y) {
  auto r = sh("convert " + q(png.string()) + " -format '%[pixel:p{" + std::to_string(x) + "," +
              std::to_string(y) + "}]' info:");
  return r.out;
}

// Whether a pixel has the colour within a tolerance per channel (JPEG
// pictures and antialiased edges are not exact).
inline bool near(const std::filesystem::path& png, int x, int y, int r, int g, int b, int tolerance = 8) {
  int pr = -1, pg = -1, pb = -1;
  if (std::sscanf(pixel(png, x, y).c_str(), "srgb(%d,%d,%d)", &pr, &pg, &pb) != 3) return false;
  return std::abs(pr - r) <= tolerance && std::abs(pg - g) <= tolerance && std::abs(pb - b) <= tolerance;
}

// Bounding box of what is not white: "WxH+X+Y".
inline std::string ink_box(const std::filesystem::path& png) {
  auto r = sh("convert " + q(png.string()) + " -fuzz 10% -trim -format '%wx%h%O' info:");
  return r.out;
}

}  // namespace qp::test::svg
