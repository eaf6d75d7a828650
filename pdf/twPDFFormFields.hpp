#pragma once
// Interactive form fields that a caller adds to a PDF document through
// TtwExPDFEngine::AddFormField: push buttons, check boxes, radio groups,
// text fields, combo and list boxes and signature places. Each is written
// as a widget annotation with its own appearance streams, and listed in the
// document's AcroForm. Plain objects; the engine owns them once added.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/twTypes.hpp"

namespace qp {

enum class TtwFormFieldKind : std::uint8_t {
  fkPushButton, fkCheckBox, fkRadioButton, fkRadioItem, fkText, fkComboBox, fkListBox, fkSignature
};

// Base flags (become the field flags 1, 2 and 3).
inline constexpr int kFieldReadOnly = 1, kFieldRequired = 2, kFieldNoExport = 4;

class TtwPDFFormField {
 public:
  virtual ~TtwPDFFormField() = default;
  virtual TtwFormFieldKind Kind() const = 0;
  std::u16string Name;  // empty: a name from the kind and the field's index
  int Flags = 0;
  TColor BorderColor = clBlack;
  TColor BackgroundColor = clWhite;
  // In the caller's measurement unit until added, engine units after.
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  std::u16string Value;  // text field value; a radio item's export name
  TFont Font;            // its colour and size; text is drawn in Helvetica
  std::u16string Tooltip;
  int PageNumber = 0;  // set when added
};

// Actions: 0 none, 1 submit, 2 reset, 3 JavaScript. Submit formats: 0
// HTML, 1 FDF, 2 XFDF.
class TtwPDFFormPushButton : public TtwPDFFormField {
 public:
  TtwFormFieldKind Kind() const override { return TtwFormFieldKind::fkPushButton; }
  std::u16string Caption = u"Button", RolloverCaption = u"Button", DownCaption = u"Button";
  std::u16string JavaScript;
  std::string SubmitURL;
  std::uint8_t Action = 0;
  std::uint8_t SubmitFormat = 0;
  bool WithAppearance = true;
};

// Check styles: 0 check, 1 circle, 2 cross, 3 diamond, 4 square, 5 star
// (ZapfDingbats "4", "l", "8", "u", "n", "H").
class TtwPDFFormCheckBox : public TtwPDFFormField {
 public:
  TtwFormFieldKind Kind() const override { return TtwFormFieldKind::fkCheckBox; }
  std::uint8_t CheckStyle = 0;
  bool Checked = false;
};

// One button of a radio group; its value is its export name.
class TtwPDFFormRadioItem : public TtwPDFFormField {
 public:
  TtwFormFieldKind Kind() const override { return TtwFormFieldKind::fkRadioItem; }
  int ObjectNumber = 0;  // set when its page ends
};

class TtwPDFFormRadioButton : public TtwPDFFormField {
 public:
  TtwFormFieldKind Kind() const override { return TtwFormFieldKind::fkRadioButton; }
  std::vector<std::unique_ptr<TtwPDFFormRadioItem>> Items;
  int Selected = -1;
  bool NoToggleToOff = false;
  std::uint8_t CheckStyle = 1;
};

class TtwPDFFormTextField : public TtwPDFFormField {
 public:
  TtwFormFieldKind Kind() const override { return TtwFormFieldKind::fkText; }
  bool MultiLine = false, Password = false, FileSelect = false, DoNotSpellCheck = false,
       DoNotScroll = false;
  int MaxLength = -1;  // none when 0 or less
};

class TtwPDFFormComboBox : public TtwPDFFormField {
 public:
  TtwFormFieldKind Kind() const override { return TtwFormFieldKind::fkComboBox; }
  bool Editable = false, Sort = false;
  int Selected = -1;
  std::vector<std::u16string> Items;
};

class TtwPDFFormListBox : public TtwPDFFormField {
 public:
  TtwFormFieldKind Kind() const override { return TtwFormFieldKind::fkListBox; }
  bool Sort = false, MultiSelect = false;
  int Selected = -1;
  std::vector<std::u16string> Items;
};

// An empty signature field: the place where a signer's viewer signs.
class TtwPDFFormSignature : public TtwPDFFormField {
 public:
  TtwFormFieldKind Kind() const override { return TtwFormFieldKind::fkSignature; }
};

}  // namespace qp
