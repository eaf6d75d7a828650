// TtwExPDFEngine: the outline tree (bookmarks). Child lists are built once
// and every entry is written in one pass, so a level with any number of
// siblings needs no recursion.
#include <algorithm>
#include <vector>

#include "pdf/twExPDFEngine.hpp"

namespace qp {

void TtwExPDFEngine::WriteOutline() {
  const auto& items = Outline();
  const int count = static_cast<int>(items.size());
  if (count == 0) return;
  // children[0] holds the top level, children[i + 1] the children of item i.
  std::vector<std::vector<int>> children(static_cast<std::size_t>(count) + 1);
  for (int i = 0; i < count; ++i) {
    int parent = items[i].Parent;
    if (parent < -1 || parent >= i) parent = -1;  // only earlier entries can be parents
    children[static_cast<std::size_t>(parent + 1)].push_back(i);
  }
  outline_root_ = AllocateObject();
  std::vector<int> number(static_cast<std::size_t>(count));
  for (auto& n : number) n = AllocateObject();
  const auto ref_of = [&](int i) { return Ref(number[static_cast<std::size_t>(i)]); };

  for (std::size_t level = 0; level < children.size(); ++level) {
    const auto& siblings = children[level];
    for (std::size_t k = 0; k < siblings.size(); ++k) {
      const int i = siblings[k];
      const auto& item = items[static_cast<std::size_t>(i)];
      const int n = number[static_cast<std::size_t>(i)];
      std::string body = "/Title " + InfoString(item.Title, n);
      if (!item.Link.empty()) {
        std::string url = item.Link;
        const auto first = url.find_first_not_of(" \t\r\n");
        const auto last = url.find_last_not_of(" \t\r\n");
        url = first == std::string::npos ? std::string() : url.substr(first, last - first + 1);
        body += "/A <</S /URI /URI" + HexString(EncryptString(url, n)) + " >>";
      } else if (const int page = PageObject(item.Page)) {
        const double y = PageHeight(item.Page) - ConvertY(item.Top) * PointFactor();
        body += "/Dest [" + Ref(page) + " /XYZ 0 " + F(y) + " null]";
      }
      body += "/Parent " + (level == 0 ? Ref(outline_root_)
                                       : ref_of(static_cast<int>(level) - 1));
      if (k > 0) body += "/Prev " + ref_of(siblings[k - 1]);
      if (k + 1 < siblings.size()) body += "/Next " + ref_of(siblings[k + 1]);
      const auto& kids = children[static_cast<std::size_t>(i) + 1];
      if (!kids.empty()) {
        body += "/First " + ref_of(kids.front()) + "/Last " + ref_of(kids.back());
        // Top-level entries open, deeper ones closed.
        body += "/Count " + std::string(level == 0 ? "" : "-") + std::to_string(kids.size());
      }
      WriteObject(n, body + "\r\n");
    }
  }
  const auto& top = children[0];
  WriteObject(outline_root_, "/Type /Outlines/First " + ref_of(top.front()) + "/Last " +
                                 ref_of(top.back()) + "/Count " + std::to_string(top.size()) +
                                 "\r\n");
}

}  // namespace qp
