#pragma once
// Annotations and actions that a caller adds to a PDF document through
// TtwExPDFEngine::AddAnnotation: text notes, links and file attachments,
// and the actions a link or note carries (go to a page, open a URI, a named
// viewer command, go to a page of another PDF, launch a file, run a
// script). Plain objects; the engine owns them once added.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/twTypes.hpp"

namespace qp {

enum class TtwAnnotActionKind : std::uint8_t {
  akGoTo, akURI, akNamed, akGoToR, akLaunch, akJavaScript
};

class TtwAnnotAction {
 public:
  virtual ~TtwAnnotAction() = default;
  virtual TtwAnnotActionKind Kind() const = 0;
};

// Fit types: 0 "/XYZ", 1 "/Fit", 2 "/FitH", 3 "/FitV", 4 "/FitR".
class TtwAnnotGoToAction : public TtwAnnotAction {
 public:
  TtwAnnotActionKind Kind() const override { return TtwAnnotActionKind::akGoTo; }
  int PageNumber = 0;  // 1-based; the action is left out for a page that was not written
  std::uint8_t Zoom = 1;
  std::uint8_t FitType = 0;
  double Left = 0, Top = 0, Right = 0, Bottom = 0;  // target, in the engine's measurement unit
};

class TtwAnnotLinkAction : public TtwAnnotAction {
 public:
  TtwAnnotActionKind Kind() const override { return TtwAnnotActionKind::akURI; }
  std::string URI;
};

// Names: 0 NextPage, 1 PrevPage, 2 FirstPage, 3 LastPage.
class TtwAnnotNamedAction : public TtwAnnotAction {
 public:
  TtwAnnotActionKind Kind() const override { return TtwAnnotActionKind::akNamed; }
  std::uint8_t Name = 2;
};

// A page of another PDF file; left out without a file name.
class TtwAnnotGoToRAction : public TtwAnnotAction {
 public:
  TtwAnnotActionKind Kind() const override { return TtwAnnotActionKind::akGoToR; }
  std::u16string FileName;
  int PageNumber = 1;  // 1-based
  std::uint8_t FitType = 1;
  bool NewWindow = false;
};

// Opens a file; left out without a file name.
class TtwAnnotLaunchAction : public TtwAnnotAction {
 public:
  TtwAnnotActionKind Kind() const override { return TtwAnnotActionKind::akLaunch; }
  std::u16string FileName;
  bool NewWindow = false;
};

// Runs a script; left out without one.
class TtwAnnotJavaScriptAction : public TtwAnnotAction {
 public:
  TtwAnnotActionKind Kind() const override { return TtwAnnotActionKind::akJavaScript; }
  std::u16string Script;
};

// Border styles: 0 S(olid), 1 D(ashed), 2 B(eveled), 3 I(nset), 4 U(nderline).
struct TtwAnnotBorderStyle {
  double Width = 1;
  std::uint8_t Style = 0;
};

enum class TtwAnnotKind : std::uint8_t { anText, anLink, anFileAttachment };

class TtwPDFAnnot {
 public:
  virtual ~TtwPDFAnnot() = default;
  virtual TtwAnnotKind Kind() const = 0;
  // In the caller's measurement unit until added, engine units after.
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  std::optional<TtwAnnotBorderStyle> Border;
  std::unique_ptr<TtwAnnotAction> Action;
  TColor Color = RGB(255, 255, 0);
  std::u16string Contents, Title, Subject;
  int PageNumber = 0;  // set when added
};

// Icons: 0 Comment, 1 Key, 2 Note, 3 Help, 4 NewParagraph, 5 Paragraph, 6 Insert.
class TtwPDFTextAnnot : public TtwPDFAnnot {
 public:
  TtwAnnotKind Kind() const override { return TtwAnnotKind::anText; }
  std::uint8_t Icon = 2;
  bool Open = false;
};

// Highlight modes: 0 N(one), 1 I(nvert), 2 O(utline), 3 P(ush).
class TtwPDFLinkAnnot : public TtwPDFAnnot {
 public:
  TtwAnnotKind Kind() const override { return TtwAnnotKind::anLink; }
  std::uint8_t HighlightMode = 0;
  double BorderWidth = 0;
};

// Icons: 0 Graph, 1 PushPin, 2 Paperclip, 3 Tag. The file is read when the
// document ends; only its name (not its folder) goes into the PDF.
class TtwPDFFileAttachmentAnnot : public TtwPDFAnnot {
 public:
  TtwAnnotKind Kind() const override { return TtwAnnotKind::anFileAttachment; }
  std::uint8_t Icon = 1;
  std::filesystem::path FileName;
};

}  // namespace qp
