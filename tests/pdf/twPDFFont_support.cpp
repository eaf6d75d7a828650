/*
 * Assembles a one-page PDF around the objects the fonts write, and reads PDFs back through
 * command-line tools. BuildFontPdf first lets the fonts draw object numbers from a shared counter,
 * then fills a list of object bodies indexed by number, and last writes them out while noting
 * their offsets for the cross-reference table. A variant its font reports as unused gets no
 * resource entry, so the lines must be encoded before the PDF is built. The remaining functions
 * each run one tool on a file and turn its output into plain values for the tests.
 */
#include "tests/pdf/twPDFFont_support.hpp"

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <sys/wait.h>

#include "tests/support/tempdir.hpp"

namespace qp::test {

std::string BuildFontPdf(const std::vector<TtwPDFFont*>& fonts, const std::vector<FontLine>& lines) {
  // The index is the object number and slot 0 stays unused. The first four objects are fixed, so
  // the counter starts at 4 and the fonts get numbers from 5 on.
  std::vector<std::string> bodies(5);  // 1 catalog, 2 pages, 3 page, 4 content
  int next = 4;
  TtwPDFFontWriteContext context;
  context.AllocateObject = [&] { return ++next; };
  std::string resources;
  std::vector<TtwPDFFontObject> objects;
  for (TtwPDFFont* font : fonts) {
    for (auto variant : {TtwPDFFontVariant::fvSimple, TtwPDFFontVariant::fvComposite}) {
      if (!font->IsUsed(variant)) continue;
      // Uses the same allocator as WriteObjects below, so the number named in the page resources
      // cannot clash with those of other objects.
      const int number = font->ObjectNumber(variant, context.AllocateObject);
      resources += "/" + font->ResourceName(variant) + " " + std::to_string(number) + " 0 R ";
    }
    for (auto& o : font->WriteObjects(context)) objects.push_back(std::move(o));
  }
  // Possible only now that each font has drawn its numbers: a counter at 9 needs ten slots, 0 to
  // 9.
  bodies.resize(static_cast<std::size_t>(next) + 1);
  for (const auto& o : objects) {
    // A font object's body comes without its dictionary brackets, which leaves room to add /Length
    // for streams. The length counts the stream data alone, not the line break before endstream.
    std::string b = "<<\r\n" + o.Body;
    if (o.IsStream) {
      b += "/Length " + std::to_string(o.StreamData.size()) + "\r\n>>\r\nstream\r\n";
      b.append(o.StreamData.begin(), o.StreamData.end());
      b += "\r\nendstream";
    } else {
      b += ">>";
    }
    bodies[static_cast<std::size_t>(o.Number)] = b;
  }
  std::string content = "BT\r\n";
  double y = 170;
  for (const auto& line : lines) {
    // Tm sets an absolute position, so a line does not depend on the width of the one before.
    // Baselines run 170, 140, 110 and so on, and the sixth, at 20, is the last on the page.
    content += "/" + line.font->ResourceName(line.run.Variant) + " 20 Tf 1 0 0 1 10 " +
               std::to_string(static_cast<int>(y)) + " Tm [" + line.run.Operand + "] TJ\r\n";
    y -= 30;
  }
  content += "ET";
  bodies[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  bodies[2] = "<< /Type /Pages /Count 1 /Kids [3 0 R] >>";
  bodies[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << " + resources +
              ">> >> /Contents 4 0 R >>";
  bodies[4] = "<< /Length " + std::to_string(content.size()) + " >>\r\nstream\r\n" + content + "\r\nendstream";

  std::string pdf = "%PDF-1.4\r\n%\xE2\xE3\xCF\xD3\r\n";
  std::vector<std::size_t> offsets(bodies.size(), 0);
  for (std::size_t n = 1; n < bodies.size(); ++n) {
    // The offset must be taken before the object is appended, as it points at the object's number.
    offsets[n] = pdf.size();
    pdf += std::to_string(n) + " 0 obj\r\n" + bodies[n] + "\r\nendobj\r\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\r\n0 " + std::to_string(bodies.size()) + "\r\n0000000000 65535 f\r\n";
  for (std::size_t n = 1; n < bodies.size(); ++n) {
    char line[32];
    // A cross-reference entry must be exactly 20 bytes, since readers compute its position: 10
    // digits, a blank, 5 digits, a blank, the letter and the two-byte line end.
    std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offsets[n]);
    pdf += line;
  }
  pdf += "trailer\r\n<< /Size " + std::to_string(bodies.size()) + " /Root 1 0 R >>\r\nstartxref\r\n" +
         std::to_string(xref) + "\r\n%%EOF";
  return pdf;
}

std::vector<PdffontsRow> Pdffonts(const std::filesystem::path& pdf) {
  // pdffonts columns: name type encoding emb sub uni object ID; the type
  // may contain blanks ("CID TrueType"), so read from the right.
  std::vector<PdffontsRow> rows;
  std::istringstream in(RunTool("pdffonts '" + pdf.string() + "'").output);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (++n <= 2) continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    // A full row has at least eight words: name, one word of type, encoding, three flags and the
    // two numbers of the object ID.
    if (w.size() < 8) continue;
    PdffontsRow row;
    row.name = w[0];
    const std::size_t k = w.size();
    row.embedded = w[k - 5] == "yes";
    row.subset = w[k - 4] == "yes";
    row.unicode = w[k - 3] == "yes";
    row.encoding = w[k - 6];
    // The type is what remains between the name and the last seven words. For "CID TrueType" there
    // are nine words, so words 1 and 2 are joined and the encoding is word 3.
    for (std::size_t i = 1; i + 6 < k; ++i) row.type += (i > 1 ? " " : "") + w[i];
    rows.push_back(row);
  }
  return rows;
}

std::string Pdftotext(const std::filesystem::path& pdf) {
  // The tool ends its output with line and page breaks. They are stripped below so that tests can
  // compare with the bare text; breaks inside the text stay.
  std::string text = RunTool("pdftotext -q -enc UTF-8 '" + pdf.string() + "' -").output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\f')) text.pop_back();
  return text;
}

long DarkPixels(const std::filesystem::path& pdf) {
  TempDir dir;
  const auto base = dir / "page";
  RunTool("pdftoppm -q -gray -r 72 '" + pdf.string() + "' '" + base.string() + "'");
  std::filesystem::path pgm;
  // The tool adds a page number to the base name, so the file is found by its extension.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().extension() == ".pgm") pgm = e.path();
  // Keeps a page that was not rendered (-1) apart from one that is blank (0).
  if (pgm.empty()) return -1;
  const std::string data = read_file(pgm);
  // Header "P5\n<w> <h>\n255\n".
  std::istringstream head(data);
  std::string magic;
  int w = 0, h = 0, max = 0;
  head >> magic >> w >> h >> max;
  // The pixels are the last w * h bytes, one each, so counting back from the end avoids searching
  // for the end of the header.
  const std::size_t start = data.size() - static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  long dark = 0;
  for (std::size_t i = start; i < data.size(); ++i)
    if (static_cast<unsigned char>(data[i]) < 128) ++dark;
  return dark;
}

}  // namespace qp::test
