/*
 * Puts a PDF together as one string from a map of numbered object bodies, so that a test can
 * replace or break a single body before the bytes exist. Simple fills the map with a small
 * complete document, the caller changes fields as needed, and Build then writes header, objects,
 * table and trailer, measuring the offsets itself. The tool helpers brought into the namespace let
 * tests check the result with command line programs.
 */
#pragma once
// Small PDF files written by hand for the reader's tests: numbered object
// bodies, a classic cross-reference table and a trailer.
#include <cstdio>
#include <map>
#include <string>

#include "tests/support/run_tool.hpp"

namespace qp::pdfreader_test {

using qp::test::Quote;
using qp::test::RunTool;
using qp::test::ToolOutput;

struct PdfBuilder {
  std::string Header = "%PDF-1.4\n";
  std::map<int, std::string> Objects;  // number -> body
  std::string TrailerExtra;
  bool WithXRef = true;

  // A catalog (1), page tree (2) and `pages` pages (10, 12, …) with contents (11, 13, …).
  static PdfBuilder Simple(int pages = 1) {
    PdfBuilder b;
    std::string kids;
    for (int i = 0; i < pages; ++i) {
      const int n = 10 + 2 * i;
      kids += std::to_string(n) + " 0 R ";
      const std::string text = "BT /F1 12 Tf 72 700 Td (Page " + std::to_string(i + 1) + ") Tj ET";
      b.Objects[n] = "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(n + 1) + " 0 R >>";
      b.Objects[n + 1] = "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream";
    }
    b.Objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    b.Objects[2] = "<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids +
                   "] /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> >>";
    b.Objects[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    return b;
  }

  // Offsets count from the first byte of Header, junk included, and are noted just before the
  // object is written. Bodies go in as given, so a wrong /Length stays wrong.
  std::string Build() const {
    std::string out = Header;
    std::map<int, std::size_t> offsets;
    for (const auto& [n, body] : Objects) {
      offsets[n] = out.size();
      out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    }
    const int size = Objects.empty() ? 1 : Objects.rbegin()->first + 1;
    if (WithXRef) {
      const std::size_t xref = out.size();
      out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
      // A number without a body gets a free entry: Simple(1) has objects 1, 2, 3, 10 and 11, so
      // /Size is 12 and 4 to 9 are marked f. An entry must be exactly 20 bytes, hence the space
      // before the newline.
      for (int n = 1; n < size; ++n) {
        char line[32];
        const auto it = offsets.find(n);
        std::snprintf(line, sizeof line, "%010zu 00000 %c \n", it == offsets.end() ? 0 : it->second,
                      it == offsets.end() ? 'f' : 'n');
        out += line;
      }
      out += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R " + TrailerExtra + " >>\nstartxref\n" +
             std::to_string(xref) + "\n%%EOF\n";
    } else {
      out += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R " + TrailerExtra + " >>\n%%EOF\n";
    }
    return out;
  }
};

inline bool HaveQpdf() { return RunTool("qpdf --version").status == 0; }

}  // namespace qp::pdfreader_test
