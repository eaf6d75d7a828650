/*
 * Keeps an outline alongside the base engine's document and finds links in plain text. The outline
 * lives as long as one document: BeginDoc empties it, the two add methods append to it only while
 * a document is active, and EndDoc empties it again once the base has finished. Entries refer to
 * their parents by index, so a parent has to be added before its children. The link search is
 * independent of this state: FindNextLink locates a link as it is written, and LinkURI turns it
 * into the target address.
 */
#include "engine/twCustomPlainsheetEngine.hpp"

#include <algorithm>
#include <cctype>

namespace qp {

void TtwPlainSheetPreferences::Assign(const TtwPreferences& other) {
  TtwPreferences::Assign(other);
  // Preferences of another type carry no such setting, so the current value is kept.
  if (auto* p = dynamic_cast<const TtwPlainSheetPreferences*>(&other))
    ActiveHyperLinks = p->ActiveHyperLinks;
}

// While the base constructor runs, virtual calls do not reach this class. Recreating the
// preferences here lets the override below supply the plain-sheet type.
TtwCustomPlainsheetEngine::TtwCustomPlainsheetEngine() { RecreatePreferences(); }

std::unique_ptr<TtwPreferences> TtwCustomPlainsheetEngine::CreatePreferences() {
  return std::make_unique<TtwPlainSheetPreferences>();
}

TtwPlainSheetPreferences& TtwCustomPlainsheetEngine::PlainSheetPreferences() {
  // The cast is unchecked, so an override of CreatePreferences in a derived class must return a
  // type derived from TtwPlainSheetPreferences.
  return static_cast<TtwPlainSheetPreferences&>(Preferences());
}

void TtwCustomPlainsheetEngine::BeginDoc() {
  // A second call during a document must not reach the clear below, or the entries collected so
  // far would be lost.
  if (Active()) return;
  outline_.clear();
  TtwCustomDocumentEngine::BeginDoc();
}

void TtwCustomPlainsheetEngine::EndDoc() {
  if (!Active()) return;
  // The destructor runs after the base EndDoc has returned or thrown, so the outline is still
  // readable while the document is finished and is emptied in either case.
  struct ClearOutline {
    std::vector<TtwTOCItem>& list;
    ~ClearOutline() { list.clear(); }
  } clear{outline_};
  TtwCustomDocumentEngine::EndDoc();
}

int TtwCustomPlainsheetEngine::AddTOCEntry(const std::u16string& title, int parent, double top,
                                           int page) {
  const int count = static_cast<int>(outline_.size());
  // A parent must already be in the list, so its index is lower than that of its child and the
  // entries cannot form a cycle.
  if (!Active() || parent < -1 || parent >= count || page < 1) return -1;
  if (page > PageCount() && !Preferences().ProcessAfterEachPage) return -1;
  outline_.push_back({title, page, parent, 0, 0, top, {}});
  return count;
}

int TtwCustomPlainsheetEngine::AddTOCLink(const std::u16string& title, int parent,
                                          const std::string& link) {
  const int count = static_cast<int>(outline_.size());
  if (!Active() || parent < -1 || parent >= count) return -1;
  // Page 0 marks the entry as a link, since AddTOCEntry accepts only pages from 1 up.
  outline_.push_back({title, 0, parent, 0, 0, 0, link});
  return count;
}

namespace {

// Takes unsigned char because std::isalnum is undefined for negative values other than EOF.
bool UrlChar(unsigned char c) {
  return std::isalnum(c) || std::string_view("%&+-./:=?@_").find(static_cast<char>(c)) !=
                                std::string_view::npos;
}

bool AddressChar(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_';
}

}  // namespace

std::string TtwCustomPlainsheetEngine::FindNextLink(const std::string& text, int& position) {
  const std::size_t start = position > 1 ? static_cast<std::size_t>(position - 1) : 0;
  if (start >= text.size()) return {};
  const std::string e = text.substr(start);
  std::string lower = e;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t len = e.size();

  // Positions are 1-based indices into e.
  std::size_t a = len;
  bool path = false;
  for (const char* marker : {"www.", "ftp://", "http://", "https://", "mailto:", "@", ":\\"}) {
    const std::size_t found = lower.find(marker);
    if (found == std::string::npos) continue;
    std::size_t i = found + 1;
    // Keeps the leftmost match: a marker that starts at or after the best start so far is ignored,
    // whatever its place in the list.
    if (i >= a) continue;
    const std::string m = marker;
    if (m == "@") {
      const std::size_t last = std::min(a, len);
      if (e.find('.', i - 1) != std::string::npos && e.find('.', i - 1) < last) {
        while (i > 1 && AddressChar(static_cast<unsigned char>(e[i - 2]))) --i;
        a = i;
      } else {
        a = 0;
      }
    } else if (m == ":\\") {
      // Includes the drive letter before the colon. With nothing in front of the colon this gives
      // 0, which is rejected below.
      a = i - 1;
      path = true;
    } else {
      a = i;
    }
  }
  if (a == len || a == 0) return {};

  std::string link;
  if (path) {
    const std::size_t slash = e.rfind('\\');
    // The path ends at the first space after the dot that follows the last backslash, so spaces in
    // folder names survive: "C:\My Files\a.txt now" gives "C:\My Files\a.txt". Without such a dot
    // there is no link.
    const std::size_t dot = e.find('.', slash);
    if (dot == std::string::npos) return {};
    const std::size_t space = e.find(' ', dot);
    link = e.substr(a - 1, (space == std::string::npos ? len : space) - (a - 1));
  } else {
    std::size_t end = a - 1;
    while (end < len && UrlChar(static_cast<unsigned char>(e[end]))) ++end;
    link = e.substr(a - 1, end - (a - 1));
  }
  if (link.empty()) return {};
  // Converts back to an index into the whole text. It points at the link itself, so a caller
  // looking for the next one must first move position past the returned link.
  position = static_cast<int>(start + a);
  return link;
}

std::string TtwCustomPlainsheetEngine::LinkURI(const std::string& link) {
  if (link.size() >= 4) {
    std::string head = link.substr(0, 4);
    for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head == "www.") return "http://" + link;
  }
  return link;
}

}  // namespace qp
