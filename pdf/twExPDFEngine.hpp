#pragma once
// TtwExPDFEngine: the PDF engine with the catalog, page and document
// extensions (annotations, form fields, outlines, viewer preferences, page
// transitions) and the CCITT fax encoding of monochrome images.
//
// The catalog (object 1) is written when the document ends, so that
// outline entries and form fields that arrive on any page reach it.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pdf/twCustomPDFEngine.hpp"
#include "pdf/twPDFAnnotations.hpp"
#include "pdf/twPDFFormFields.hpp"

namespace qp {

enum class TtwPageLayout : std::uint8_t { plSinglePage, plOneColumn, plTwoColumnLeft, plTwoColumnRight };
enum class TtwPageMode : std::uint8_t { pmUseNone, pmUseOutlines, pmUseThumbs, pmFullScreen };
enum class TtwNonFullScreenPageMode : std::uint8_t { nfspmUseNone, nfspmUseOutlines, nfspmUseThumbs };
enum class TtwTransitionEffect : std::uint8_t {
  teNone, teSplitHorizontalInward, teSplitHorizontalOutward, teSplitVerticalInward,
  teSplitVerticalOutward, teBlindsHorizontal, teBlindsVertical, teBoxInward, teBoxOutward,
  teWipeLeftToRight, teWipeBottomToTop, teWipeRightToLeft, teWipeTopToBottom, teDissolve,
  teGlitterLeftToRight, teGlitterTopToBottom, teGlitterTopLeftToBottomRight
};

// Page transitions: with teNone pages carry neither a transition nor a
// display duration (a full-screen viewer never turns pages by itself).
struct TtwPresentationMode {
  int Duration = 1;  // seconds
  TtwTransitionEffect TransitionEffect = TtwTransitionEffect::teNone;
};

struct TtwViewerPreferences {
  TtwPageLayout PageLayout = TtwPageLayout::plOneColumn;
  TtwPageMode PageMode = TtwPageMode::pmUseNone;
  bool HideToolBar = false, HideMenuBar = false, HideWindowUI = false, FitWindow = false,
       CenterWindow = false;
  TtwNonFullScreenPageMode NonFullScreenPageMode = TtwNonFullScreenPageMode::nfspmUseNone;
  TtwPresentationMode PresentationMode;
};

class TtwExPDFEngine : public TtwCustomPDFEngine {
 public:
  TtwExPDFEngine();
  ~TtwExPDFEngine() override;

  TtwViewerPreferences ViewerPreferences;

  // Takes the annotation. Dropped (false) without an open document, when
  // its top-left corner lies outside the page's content area, or for a file
  // attachment whose file is not a readable regular file. The rectangle is
  // in the measurement unit, relative to the content area.
  bool AddAnnotation(std::unique_ptr<TtwPDFAnnot> annotation);
  // Takes the field; dropped (false) like an annotation, and for a radio
  // group with no item left inside the page.
  bool AddFormField(std::unique_ptr<TtwPDFFormField> field);

  // The text of a PDF text string: the bytes themselves when every
  // character is printable ASCII (or tab, CR, LF), else UTF-16BE with its
  // byte order mark.
  static std::string TextStringBytes(std::u16string_view text);

 protected:
  void WriteCatalog(std::string& body) override;
  void WritePageDictionary(std::string& body) override;
  std::unique_ptr<TtwExtMemStream> EncodeCCITT(const TBitmap& bitmap,
                                               TtwOutputImageFormat format) override;
  void DoBeginDoc() override;
  void DoEndPage() override;
  void DoEndDoc() override;

 private:
  struct AddedAnnot {
    int Object = 0;
    std::unique_ptr<TtwPDFAnnot> Annot;
  };
  struct AddedField {
    int Object = 0;
    std::unique_ptr<TtwPDFFormField> Field;
  };

  void ResetInteractiveState();
  // The rectangle moved to engine units on the current page; false when its
  // top-left corner lies outside the content area.
  bool PlaceRectangle(double& left, double& top, double& right, double& bottom) const;
  // "(" + the text encrypted for the object and escaped + ")".
  std::string Literal(std::u16string_view text, int object);
  std::string LiteralBytes(std::string_view bytes, int object);
  // Rectangle "llx lly urx ury" in points on a page.
  std::string RectOnPage(int page, double left, double top, double right, double bottom) const;
  double PageHeight(int page) const;
  int PageObject(int page) const;  // 0 when the page was not written
  std::string Transition() const;

  void WriteAnnotations();
  std::string ActionText(const TtwAnnotAction& action, int object);
  void WriteFormFields();
  void WriteField(AddedField& added, int index);
  std::string AppearanceStream(int object, double w, double h, const std::string& content,
                               bool with_fonts);
  void WriteAcroForm();
  void WriteOutline();
  void WriteCatalogAtEnd();

  std::vector<AddedAnnot> annots_;
  std::vector<AddedField> fields_;
  // The attached files by name and file specification object, for the
  // catalog's list of embedded files.
  std::vector<std::pair<std::u16string, int>> embedded_files_;
  int helv_object_ = 0, zadb_object_ = 0, acroform_object_ = 0;
  bool needs_appearances_ = false;
};

}  // namespace qp
