/*
 * Adds interactive parts to the base engine's document: annotations, form fields, an outline,
 * embedded files, viewer preferences and page transitions. When a page ends, object numbers are
 * reserved for its annotations and fields, so that the page can refer to objects written later.
 * When the document ends, those objects and the outline are written first, then the catalog that
 * points to them, and the base engine finishes the output. The lists and object numbers in between
 * belong to one document and are cleared at both its start and its end.
 */
#include "pdf/twExPDFEngine.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "pdf/twCCITTEncoder.hpp"

namespace qp {

TtwExPDFEngine::TtwExPDFEngine() = default;
TtwExPDFEngine::~TtwExPDFEngine() = default;

// Text made only of printable ASCII, tab, CR and LF is stored one byte per character; a single
// other character, such as an accented letter, turns the whole string into UTF-16BE. The narrowing
// copy is lossless only because of the test before it.
std::string TtwExPDFEngine::TextStringBytes(std::u16string_view text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char16_t c) {
    return (c >= 0x20 && c < 0x7F) || c == u'\t' || c == u'\r' || c == u'\n';
  });
  if (!plain) return UTF16BE(text);
  return std::string(text.begin(), text.end());
}

// Encryption comes before escaping, because encrypted bytes may themselves contain parentheses or
// backslashes. The object number must be that of the object the string is written into.
std::string TtwExPDFEngine::LiteralBytes(std::string_view bytes, int object) {
  return "(" + EscapeLiteral(EncryptString(bytes, object)) + ")";
}

std::string TtwExPDFEngine::Literal(std::u16string_view text, int object) {
  return LiteralBytes(TextStringBytes(text), object);
}

void TtwExPDFEngine::ResetInteractiveState() {
  annots_.clear();
  fields_.clear();
  embedded_files_.clear();
  // Zero stands for "no object"; WriteCatalog leaves out the form entry on that value.
  helv_object_ = zadb_object_ = acroform_object_ = 0;
  needs_appearances_ = false;
}

// ---- placement -----------------------------------------------------------------------------

bool TtwExPDFEngine::PlaceRectangle(double& left, double& top, double& right,
                                    double& bottom) const {
  // Takes the settings of the current page, or the engine's general ones when that page has no
  // item.
  const TtwPageItem* item = const_cast<TtwExPDFEngine*>(this)->GetPage(CurrentPage());
  const TtwPageSettings& page = item ? item->Page : Page();
  const double ml = page.LeftMarginPx(), mt = page.TopMarginPx();
  // The arguments are changed in place to pixels from the page corner, margins included. They stay
  // changed even when the result is false, so a caller must not reuse them then.
  left = ConvertX(left) + ml;
  right = ConvertX(right) + ml;
  top = ConvertY(top) + mt;
  bottom = ConvertY(bottom) + mt;
  if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) ||
      !std::isfinite(bottom))
    return false;
  // Sorting follows the conversion and the finite test, so corners may be given in any order.
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  const double limit_x = page.WidthPx() - page.RightMarginPx();
  const double limit_y = page.HeightPx() - page.BottomMarginPx();
  // Only the top left corner has to lie inside the margins; the other may reach beyond them. On a
  // page 800 wide with margins of 50, left may run from 50 up to but not including 750, and a
  // right edge of 900 is cut to 800, the page edge.
  if (!(left >= ml && left < limit_x && top >= mt && top < limit_y)) return false;
  // What lies beyond the page is cut off.
  right = std::min(right, page.WidthPx());
  bottom = std::min(bottom, page.HeightPx());
  return true;
}

// Page numbers start at 1. A number out of range or an empty slot gives 0 instead of an error, and
// PageObject follows the same rule.
double TtwExPDFEngine::PageHeight(int page) const {
  if (page < 1 || page > static_cast<int>(page_list_.size()) || !page_list_[page - 1]) return 0;
  return page_list_[page - 1]->Height;
}

int TtwExPDFEngine::PageObject(int page) const {
  if (page < 1 || page > static_cast<int>(page_list_.size()) || !page_list_[page - 1]) return 0;
  return page_list_[page - 1]->ObjectNumber;
}

std::string TtwExPDFEngine::RectOnPage(int page, double left, double top, double right,
                                       double bottom) const {
  // Converts pixels to points and flips y, since PDF measures upwards from the bottom; the bottom
  // edge therefore comes second in the result. With a factor of 0.75 and a page height of 792, top
  // 100 and bottom 200 become 717 and 642.
  const double s = PointFactor(), h = PageHeight(page);
  return F(left * s) + " " + F(h - bottom * s) + " " + F(right * s) + " " + F(h - top * s);
}

// ---- catalog and pages --------------------------------------------------------------------

void TtwExPDFEngine::WriteCatalog(std::string& body) {
  // The base entries come first, and everything below is appended to the same dictionary body.
  TtwCustomPDFEngine::WriteCatalog(body);
  if (outline_root_) body += "/Outlines " + Ref(outline_root_);
  const auto& vp = ViewerPreferences;
  static constexpr const char* kModes[] = {"/UseNone", "/UseOutlines", "/UseThumbs",
                                           "/FullScreen"};
  static constexpr const char* kLayouts[] = {"/SinglePage", "/OneColumn", "/TwoColumnLeft",
                                             "/TwoColumnRight"};
  // The limit keeps the index inside the table. A negative value becomes huge in the unsigned cast
  // and so also ends at the last entry.
  const auto mode = std::min<std::size_t>(static_cast<std::size_t>(vp.PageMode), 3);
  const auto layout = std::min<std::size_t>(static_cast<std::size_t>(vp.PageLayout), 3);
  body += std::string("/PageMode") + kModes[mode] + "/PageLayout" + kLayouts[layout];
  std::string prefs;
  if (vp.CenterWindow) prefs += "/CenterWindow true";
  if (vp.FitWindow) prefs += "/FitWindow true";
  if (vp.HideWindowUI) prefs += "/HideWindowUI true";
  if (vp.HideMenuBar) prefs += "/HideMenubar true";
  if (vp.HideToolBar) prefs += "/HideToolbar true";
  // This entry names the mode to use on leaving full screen, so it has a meaning only when full
  // screen is the page mode.
  if (vp.PageMode == TtwPageMode::pmFullScreen) {
    static constexpr const char* kOther[] = {"/UseNone", "/UseOutlines", "/UseThumbs"};
    const auto other =
        std::min<std::size_t>(static_cast<std::size_t>(vp.NonFullScreenPageMode), 2);
    prefs += std::string("/NonFullScreenPageMode") + kOther[other];
  }
  if (!prefs.empty()) body += "/ViewerPreferences <<" + prefs + " >>";
  if (acroform_object_) body += "/AcroForm " + Ref(acroform_object_);
  if (!embedded_files_.empty()) {
    // A name tree leaf: keys unique and in byte order.
    std::vector<std::pair<std::string, int>> names;
    std::set<std::string> used;
    for (const auto& [name, spec] : embedded_files_) {
      std::string key = TextStringBytes(name);
      // Tries the plain name first, then numbered ones until the key is new: three files called
      // a.txt become "a.txt", "a.txt (2)" and "a.txt (3)".
      for (int k = 2; !used.insert(key).second; ++k) {
        const std::string digits = std::to_string(k);
        key = TextStringBytes(name + u" (" + std::u16string(digits.begin(), digits.end()) + u")");
      }
      names.emplace_back(key, spec);
    }
    // Viewers may search a name tree by order, so the sort is required. It works on the keys
    // before encryption.
    std::sort(names.begin(), names.end());
    body += "/Names <</EmbeddedFiles <</Names [";
    // The 1 is the catalog's own object number, matching WriteCatalogAtEnd; the keys are encrypted
    // for that object.
    for (const auto& [key, spec] : names) body += LiteralBytes(key, 1) + " " + Ref(spec) + " ";
    body += "]>> >>";
  }
}

std::string TtwExPDFEngine::Transition() const {
  using E = TtwTransitionEffect;
  const auto& pm = ViewerPreferences.PresentationMode;
  // Holds the style name plus any further entries of the transition dictionary, as it is placed
  // right after "/S".
  std::string style;
  switch (pm.TransitionEffect) {
    case E::teNone: return {};
    case E::teSplitHorizontalInward: style = "/Split/Dm/H/M/I"; break;
    case E::teSplitHorizontalOutward: style = "/Split/Dm/H/M/O"; break;
    case E::teSplitVerticalInward: style = "/Split/Dm/V/M/I"; break;
    case E::teSplitVerticalOutward: style = "/Split/Dm/V/M/O"; break;
    case E::teBlindsHorizontal: style = "/Blinds/Dm/H"; break;
    case E::teBlindsVertical: style = "/Blinds/Dm/V"; break;
    case E::teBoxInward: style = "/Box/M/I"; break;
    case E::teBoxOutward: style = "/Box/M/O"; break;
    case E::teWipeLeftToRight: style = "/Wipe/Di 0"; break;
    case E::teWipeBottomToTop: style = "/Wipe/Di 90"; break;
    case E::teWipeRightToLeft: style = "/Wipe/Di 180"; break;
    case E::teWipeTopToBottom: style = "/Wipe/Di 270"; break;
    case E::teDissolve: style = "/Dissolve"; break;
    case E::teGlitterLeftToRight: style = "/Glitter/Di 0"; break;
    case E::teGlitterTopToBottom: style = "/Glitter/Di 270"; break;
    case E::teGlitterTopLeftToBottomRight: style = "/Glitter/Di 315"; break;
    default: return {};
  }
  // The one number serves as both the page's display time and the length of the effect, in
  // seconds. A duration of 5 with a left to right wipe gives "/Dur 5/Trans <</Type/Trans/D
  // 5/S/Wipe/Di 0 >>", and a negative duration becomes 0.
  const std::string d = std::to_string(std::clamp(pm.Duration, 0, 3600));
  return "/Dur " + d + "/Trans <</Type/Trans/D " + d + "/S" + style + " >>";
}

void TtwExPDFEngine::WritePageDictionary(std::string& body) {
  TtwCustomPDFEngine::WritePageDictionary(body);
  body += Transition();
}

std::unique_ptr<TtwExtMemStream> TtwExPDFEngine::EncodeCCITT(const TBitmap& bitmap,
                                                             TtwOutputImageFormat format) {
  // The full qualification is needed: inside the class the bare name would find this method and
  // call it without end.
  return ::qp::EncodeCCITT(bitmap, format);
}

// ---- document ----------------------------------------------------------------------------

void TtwExPDFEngine::DoBeginDoc() {
  ResetInteractiveState();
  TtwCustomPDFEngine::DoBeginDoc();
  // The catalog waits for the end of the document (see WriteCatalogAtEnd).
  catalog_written_ = true;
}

// Numbers must be added to annotations_ before the base call at the end, which finishes the page.
void TtwExPDFEngine::DoEndPage() {
  const int page = CurrentPage();
  if (page_info_) {
    for (auto& a : annots_) {
      // A nonzero Object means a number was already given, so an entry is not listed twice.
      if (a.Annot->PageNumber != page || a.Object) continue;
      a.Object = AllocateObject();
      annotations_ += " " + Ref(a.Object);
    }
    for (auto& f : fields_) {
      if (f.Field->PageNumber != page || f.Object) continue;
      f.Object = AllocateObject();
      // A radio group gets an object of its own, but the page lists only its buttons, each with a
      // separate number. Other fields are listed directly.
      if (auto* group = dynamic_cast<TtwPDFFormRadioButton*>(f.Field.get())) {
        for (auto& item : group->Items) {
          item->ObjectNumber = AllocateObject();
          annotations_ += " " + Ref(item->ObjectNumber);
        }
      } else {
        annotations_ += " " + Ref(f.Object);
      }
    }
  }
  TtwCustomPDFEngine::DoEndPage();
}

void TtwExPDFEngine::WriteCatalogAtEnd() {
  std::string body;
  WriteCatalog(body);
  WriteObject(1, body + "\r\n");
}

void TtwExPDFEngine::DoEndDoc() {
  if (out_) {
    // A document without pages still gets its one empty page from the base
    // operation; nothing interactive can sit on it.
    WriteAnnotations();
    // These writers run before the catalog because it reads outline_root_, acroform_object_ and
    // embedded_files_ as they stand at that moment.
    WriteFormFields();
    WriteOutline();
    WriteCatalogAtEnd();
  }
  // The reset must come after the catalog, which still needs this state, and it also runs when
  // there is no output.
  ResetInteractiveState();
  TtwCustomPDFEngine::DoEndDoc();
}

}  // namespace qp
