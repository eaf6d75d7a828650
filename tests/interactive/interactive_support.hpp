#pragma once
// Helpers of the interactive PDF tests: the two independent readers that
// judge our files (pdf.js run with node, poppler through its GLib binding)
// and qpdf, each skipping with a message when absent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/pdf/twPDFEngine_support.hpp"

namespace qp::test {

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The pdfjs-dist folder: $QP_PDFJS_DIST, else .test-tools/node_modules/pdfjs-dist
// of the source tree (scripts/install-deps puts it there).
inline std::filesystem::path PdfjsDist() {
  if (const char* env = std::getenv("QP_PDFJS_DIST"); env && *env) return env;
  return std::filesystem::path(QP_DEFAULT_SOURCE_DIR) / ".test-tools/node_modules/pdfjs-dist";
}

inline std::string PdfjsMissing() {
  if (!HasTool("node")) return "node is not installed";
  if (!std::filesystem::exists(PdfjsDist() / "legacy/build/pdf.mjs"))
    return "pdfjs-dist is not installed (scripts/install-deps puts it in .test-tools/)";
  return {};
}

inline std::string PopplerMissing() {
  if (RunTool("/usr/bin/python3 -c \"import gi; gi.require_version('Poppler', '0.18')\"").status != 0)
    return "poppler's GLib binding (gir1.2-poppler-0.18, python3-gi) is not installed";
  return {};
}

inline std::filesystem::path ScriptPath(const std::string& name) {
  return std::filesystem::path(QP_DEFAULT_SOURCE_DIR) / "tests/interactive" / name;
}

// pdf.js's view of the file as JSON ("" when it could not read it).
inline ToolResult Pdfjs(const std::filesystem::path& pdf, const std::string& password = {},
                        const std::string& extra = {}) {
  std::string cmd = "PDFJS_DIST=" + ShellQuote(PdfjsDist().string()) + " node " +
                    ShellQuote(ScriptPath("pdfjs_dump.mjs").string()) + " " + ShellQuote(pdf.string());
  if (!password.empty()) cmd += " --password " + ShellQuote(password);
  return RunTool(cmd + extra);
}

// poppler's view of the file as JSON.
inline ToolResult Poppler(const std::filesystem::path& pdf, const std::string& password = {},
                          const std::string& extra = {}) {
  std::string cmd = "/usr/bin/python3 " + ShellQuote(ScriptPath("poppler_dump.py").string()) + " " +
                    ShellQuote(pdf.string());
  if (!password.empty()) cmd += " " + ShellQuote(password);
  return RunTool(cmd + extra);
}

}  // namespace qp::test
