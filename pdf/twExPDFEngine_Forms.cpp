// TtwExPDFEngine: interactive form fields, their widgets and appearance
// streams, and the AcroForm dictionary.
//
// Field text is drawn in Helvetica and check marks in ZapfDingbats: both
// are standard fonts every viewer has, so nothing is embedded, nothing is
// subset and no installed font is looked up. Text that Helvetica's
// encoding cannot show is drawn as "?" in the stored appearance, and the
// AcroForm then asks viewers to draw the fields themselves.
#include <algorithm>
#include <cmath>
#include <set>

#include "pdf/twExPDFEngine.hpp"
#include "pdf/twPDFFontName.hpp"
#include "pdf/twPDFStandardFonts.hpp"
#include "platform/codepage/codepage.hpp"
#include "platform/codepage/unicode.hpp"
#include "platform/log/logger.hpp"

namespace qp {
namespace {

// Index of Helvetica in the standard font width tables, used by TextWidth. It has to match the
// /Helv font that WriteFormFields declares, or centred captions would shift.
constexpr int kHelvetica = 4;
// Character codes in ZapfDingbats, one per check style. They are drawn by the mark helper and also
// stored as the widget's /CA caption, so that a viewer which redraws the field shows the same
// sign.
constexpr char kCheckChars[] = {'4', 'l', '8', 'u', 'n', 'H'};

// Styles above 5 fall back to the last sign.
char CheckChar(std::uint8_t style) { return kCheckChars[std::min<std::size_t>(style, 5)]; }

// Start of the name given to a field that has none; WriteField adds the field's index, as in
// "Text3".
const char* KindPrefix(TtwFormFieldKind kind) {
  switch (kind) {
    case TtwFormFieldKind::fkPushButton: return "Btn";
    case TtwFormFieldKind::fkCheckBox: return "ChBtn";
    case TtwFormFieldKind::fkRadioButton: return "RBtn";
    case TtwFormFieldKind::fkText: return "Text";
    case TtwFormFieldKind::fkComboBox: return "Combo";
    case TtwFormFieldKind::fkListBox: return "List";
    case TtwFormFieldKind::fkSignature: return "Signature";
    default: return "Field";
  }
}

}  // namespace

// Takes ownership and only queues the field; WriteFormFields writes it later. Coordinates are
// converted to engine units here, while the field's page is current. A radio group is checked item
// by item instead of by its own rectangle.
bool TtwExPDFEngine::AddFormField(std::unique_ptr<TtwPDFFormField> field) {
  if (!field || !Active() || !out_) return false;
  auto& f = *field;
  // A lone item would have no parent field to carry its value.
  if (f.Kind() == TtwFormFieldKind::fkRadioItem) return false;  // items belong to a group
  if (auto* group = dynamic_cast<TtwPDFFormRadioButton*>(&f)) {
    // Items outside the page go; the selection follows its item.
    const TtwPDFFormRadioItem* selected =
        group->Selected >= 0 && group->Selected < static_cast<int>(group->Items.size())
            ? group->Items[static_cast<std::size_t>(group->Selected)].get()
            : nullptr;
    std::vector<std::unique_ptr<TtwPDFFormRadioItem>> kept;
    for (std::size_t i = 0; i < group->Items.size(); ++i) {
      auto& item = group->Items[i];
      if (!item) continue;
      if (!PlaceRectangle(item->Left, item->Top, item->Right, item->Bottom)) {
        log::note("a radio button outside the page's content area is left out");
        continue;
      }
      // The number is the item's place in the original list, not among the kept ones. If item 0 is
      // dropped, an unnamed item 1 is still called "RadioItem1".
      if (item->Value.empty()) item->Value = u"RadioItem" + platform::codepage::utf8_to_utf16(std::to_string(i));
      kept.push_back(std::move(item));
    }
    // Matching by pointer works because moving a unique_ptr doesn't move the item. With three
    // items, the last selected and the first dropped, Selected goes from 2 to 1. If the selected
    // item itself was dropped, or the index was out of range, no item matches and it stays -1.
    group->Selected = -1;
    for (std::size_t i = 0; i < kept.size(); ++i)
      if (kept[i].get() == selected) group->Selected = static_cast<int>(i);
    group->Items = std::move(kept);
    if (group->Items.empty()) {
      log::note("a radio group without buttons inside the page is left out");
      return false;
    }
    // The group's own rectangle is that of its items.
    f.Left = f.Top = 1e300;
    // The extreme start values make the first item set all four edges. The items are already in
    // engine units, so this rectangle must not go through PlaceRectangle again.
    f.Right = f.Bottom = -1e300;
    for (const auto& item : group->Items) {
      f.Left = std::min(f.Left, item->Left);
      f.Top = std::min(f.Top, item->Top);
      f.Right = std::max(f.Right, item->Right);
      f.Bottom = std::max(f.Bottom, item->Bottom);
      item->PageNumber = CurrentPage();
    }
  } else if (!PlaceRectangle(f.Left, f.Top, f.Right, f.Bottom)) {
    log::note("a form field outside the page's content area is left out");
    return false;
  }
  f.PageNumber = CurrentPage();
  // Object 0 means no PDF object yet. WriteFormFields leaves out fields that still have it.
  fields_.push_back({0, std::move(field)});
  return true;
}

namespace {

// The field text in Helvetica's WinAnsi bytes; false when a character had
// to be replaced.
bool AppearanceBytes(std::u16string_view text, std::string& bytes) {
  bool replaced = false;
  // Code page 1252 agrees with the /WinAnsiEncoding of the /Helv font, so the bytes select the
  // right glyphs.
  bytes = platform::codepage::from_utf16(text, 1252, &replaced);
  return !replaced;
}

// Widths are in thousandths of the font size and the table starts at character 32. Control
// characters count as zero. Widths adding up to 944 at size 10 give 9.44 points.
double TextWidth(std::string_view bytes, double size) {
  const auto& widths = twStandardFontWidths(kHelvetica);
  double w = 0;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    w += b >= 32 ? widths[b - 32] : 0;
  }
  return w * size / 1000.0;
}

}  // namespace

// Writes a form XObject whose box starts at 0 0, so its content is drawn in points from the
// widget's lower left corner. With fonts, helv_object_ and zadb_object_ must already be allocated.
// The caller allocates the object number and puts the reference in /AP.
std::string TtwExPDFEngine::AppearanceStream(int object, double w, double h,
                                             const std::string& content, bool with_fonts) {
  std::string body = "/Type /XObject/Subtype /Form/BBox [0 0 " + F(w) + " " + F(h) + "]";
  if (with_fonts)
    body += "/Resources <</ProcSet [/PDF /Text]/Font <</Helv " + Ref(helv_object_) + "/ZaDb " +
            Ref(zadb_object_) + ">> >>";
  else
    body += "/Resources <</ProcSet [/PDF]>>";
  WriteStreamObject(object, body + "\r\n", content, false);
  return Ref(object);
}

// Builds the field's dictionary and its appearance streams and writes them under the object number
// already held in added. Most kinds share one object for field and widget and leave through the
// last line; a radio group writes itself and its items and returns early. It may set
// needs_appearances_, which WriteFormFields reads afterwards.
void TtwExPDFEngine::WriteField(AddedField& added, int index) {
  auto& f = *added.Field;
  const int n = added.Object;
  const int page = f.PageNumber;
  const double s = PointFactor();
  // At least one point each way, so that a flat or inverted rectangle still gives a usable box.
  const double w = std::max(1.0, (f.Right - f.Left) * s), h = std::max(1.0, (f.Bottom - f.Top) * s);
  const std::string rect = "/Rect [" + RectOnPage(page, f.Left, f.Top, f.Right, f.Bottom) + "]";
  const double size_pt = f.Font.Size() > 0 ? f.Font.Size() : 10;
  // The text must fit the box height less one point of border at each side: a 14 point font in a
  // box 12 points high is drawn at 10. The lower limit of 4 wins in very low boxes, where the clip
  // then cuts the text.
  const double size = std::clamp(std::min(size_pt, h - 2), 4.0, 96.0);
  const std::string font_color = ColorComponents(f.Font.Color) + " rg";
  // The default appearance is what a viewer uses to redraw the field after an edit, so it repeats
  // the size and colour of the stored appearance.
  const std::string da = "/Helv " + F(size) + " Tf " + font_color;
  const std::string bg = ColorComponents(f.BackgroundColor), bc = ColorComponents(f.BorderColor);
  // The one point line is centred on its path. Starting at 0.5 and shrinking by 1 keeps it wholly
  // inside the box; on the edge itself, half of it would be clipped.
  const std::string frame = bg + " rg 0 0 " + F(w) + " " + F(h) + " re f " + bc +
                            " RG 1 w 0.5 0.5 " + F(w - 1) + " " + F(h - 1) + " re S ";
  // Left open on purpose: each user adds further entries if it has any, then the closing ">>".
  const std::string mk = "/MK <</BG [" + bg + "]/BC [" + bc + "]";
  std::u16string name = f.Name;
  if (name.empty()) name = platform::codepage::utf8_to_utf16(KindPrefix(f.Kind()) + std::to_string(index));
  // Only the low three bits are taken from the caller. All higher bits come from the field's kind
  // and its options below.
  int flags = (f.Flags & 1 ? 1 : 0) | (f.Flags & 2 ? 2 : 0) | (f.Flags & 4 ? 4 : 0);
  // The /F value 4 is the print flag, without which the widget would show on screen but not on
  // paper.
  std::string common = "/Type /Annot/Subtype /Widget" + rect + "/P " + Ref(PageObject(page)) +
                       "/F 4/T " + Literal(name, n);
  if (!f.Tooltip.empty()) common += "/TU " + Literal(f.Tooltip, n);

  // Text drawn at (x, baseline) inside a clip.
  const auto text_ops = [&](const std::u16string& text, double x, double y) {
    std::string bytes;
    if (!AppearanceBytes(text, bytes)) needs_appearances_ = true;
    // Escaped but not encrypted by itself: strings inside a content stream are covered by the
    // encryption of the whole stream, so Literal would be wrong here. The colour is set again for
    // each text, which undoes any fill colour used before it.
    return "BT /Helv " + F(size) + " Tf " + font_color + " " + F(x) + " " + F(y) + " Td " +
           "(" + EscapeLiteral(bytes) + ") Tj ET ";
  };
  // The /Tx BMC and EMC marks enclose the part a viewer replaces when the value changes; the frame
  // stays outside. The baseline centres the text with a small lift: height 20 and size 10 give 5 +
  // 2.2 = 7.2.
  const auto text_block = [&](const std::u16string& text) {
    return "/Tx BMC q 1 1 " + F(w - 2) + " " + F(h - 2) + " re W n " +
           text_ops(text, 2, std::max(1.0, (h - size) / 2 + size * 0.22)) + "Q EMC";
  };
  // Sizes the sign to 80% of the shorter side and centres it by its real width and an assumed
  // height of 0.7 of the size. A box of 20 by 20 gives size 16 and a baseline at (20 - 11.2) / 2 =
  // 4.4.
  const auto mark = [&](char c, double box_w, double box_h) {
    const double sz = std::max(1.0, std::min(box_w, box_h) * 0.8);
    const auto& widths = twStandardFontWidths(13);
    const auto b = static_cast<unsigned char>(c);
    const double cw = widths[b - 32] * sz / 1000.0;
    return "q 1 1 " + F(box_w - 2) + " " + F(box_h - 2) + " re W n BT /ZaDb " + F(sz) +
           " Tf 0 g " + F((box_w - cw) / 2) + " " + F((box_h - sz * 0.7) / 2) + " Td (" +
           std::string(1, c) + ") Tj ET Q";
  };

  std::string body;
  switch (f.Kind()) {
    case TtwFormFieldKind::fkText: {
      auto& t = static_cast<TtwPDFFormTextField&>(f);
      // Field flags are single bits fixed by the PDF format, counted from 1: 4096 is bit 13, 8192
      // bit 14. They are all added to /Ff at the end.
      if (t.MultiLine) flags |= 4096;
      if (t.Password) flags |= 8192;
      if (t.FileSelect) flags |= 1048576;
      if (t.DoNotSpellCheck) flags |= 4194304;
      if (t.DoNotScroll) flags |= 8388608;
      // A password is never stored: the appearance shows one "*" a character.
      const std::u16string shown = t.Password ? std::u16string(t.Value.size(), u'*') : t.Value;
      const int ap = AllocateObject();
      AppearanceStream(ap, w, h, frame + text_block(shown), true);
      body = common + mk + ">>/DA " + LiteralBytes(da, n) + "/FT /Tx/Q 0";
      // The value is written as both current and default value, so resetting the form restores it.
      // For a password neither is written.
      if (!t.Password && !t.Value.empty())
        body += "/V " + Literal(t.Value, n) + "/DV " + Literal(t.Value, n);
      body += "/AP <</N " + Ref(ap) + ">>";
      if (t.MaxLength > 0) body += "/MaxLen " + std::to_string(t.MaxLength);
      break;
    }
    case TtwFormFieldKind::fkCheckBox: {
      auto& c = static_cast<TtwPDFFormCheckBox&>(f);
      const char ch = CheckChar(c.CheckStyle);
      // One stream for each pair of state and mouse position: on and off, at rest and pressed. The
      // pressed pair differs only in its grey background.
      const int on = AllocateObject(), off = AllocateObject(), down_on = AllocateObject(),
                down_off = AllocateObject();
      AppearanceStream(on, w, h, frame + mark(ch, w, h), true);
      AppearanceStream(off, w, h, frame, false);
      const std::string down = "0.75 g 0 0 " + F(w) + " " + F(h) + " re f 0 G 1 w 0.5 0.5 " +
                               F(w - 1) + " " + F(h - 1) + " re S ";
      AppearanceStream(down_on, w, h, down + mark(ch, w, h), true);
      AppearanceStream(down_off, w, h, down, false);
      const char* state = c.Checked ? "/Yes" : "/Off";
      // The state must be spelled the same in /V, /DV, /AS and as a key under /N and /D, since a
      // viewer finds the stream by that name. Font size 0 in the default appearance lets the
      // viewer choose the size.
      body = common + mk + "/CA " + LiteralBytes(std::string(1, ch), n) + ">>/DA " +
             LiteralBytes("/ZaDb 0 Tf 0 g", n) + "/FT /Btn/V " + state + "/DV " + state +
             "/AS " + state + "/AP <</N <</Yes " + Ref(on) + "/Off " + Ref(off) +
             ">>/D <</Yes " + Ref(down_on) + "/Off " + Ref(down_off) + ">> >>";
      break;
    }
    case TtwFormFieldKind::fkRadioButton: {
      auto& g = static_cast<TtwPDFFormRadioButton&>(f);
      // Bit 16 makes the button field a radio group. Bit 15 keeps a click on the selected button
      // from clearing it.
      flags |= 32768;
      if (g.NoToggleToOff) flags |= 16384;
      const char ch = CheckChar(g.CheckStyle);
      // Export names must differ within a group.
      std::set<std::string> used;
      std::vector<std::string> names;
      for (auto& item : g.Items) {
        std::string base = twPDFEscapeName(platform::codepage::utf16_to_utf8(item->Value));
        // "Off" is the reserved name of the unselected state. An item with that export name could
        // not be told from no selection.
        if (base == "Off") base = "Off_";
        std::string unique = base;
        // Two items with the value "A" become "A" and "A_2". The test is made on the escaped
        // names, which are the ones written to the file.
        for (int k = 2; !used.insert(unique).second; ++k) unique = base + "_" + std::to_string(k);
        names.push_back(unique);
      }
      std::string kids;
      for (std::size_t i = 0; i < g.Items.size(); ++i) {
        auto& item = *g.Items[i];
        const double iw = std::max(1.0, (item.Right - item.Left) * s);
        const double ih = std::max(1.0, (item.Bottom - item.Top) * s);
        const std::string ibg = ColorComponents(item.BackgroundColor),
                          ibc = ColorComponents(item.BorderColor);
        const std::string iframe = ibg + " rg 0 0 " + F(iw) + " " + F(ih) + " re f " + ibc +
                                   " RG 1 w 0.5 0.5 " + F(iw - 1) + " " + F(ih - 1) + " re S ";
        const int on = AllocateObject(), off = AllocateObject();
        AppearanceStream(on, iw, ih, iframe + mark(ch, iw, ih), true);
        AppearanceStream(off, iw, ih, iframe, false);
        // Only the selected item shows its own state; the others are /Off. With Selected at -1 all
        // of them are off.
        const std::string state = static_cast<int>(i) == g.Selected ? "/" + names[i] : "/Off";
        // The number comes with the item and is not allocated here, so it must be set before this
        // runs.
        const int k = item.ObjectNumber;
        WriteObject(k, "/Type /Annot/Subtype /Widget/P " + Ref(PageObject(page)) + "/Rect [" +
                           RectOnPage(page, item.Left, item.Top, item.Right, item.Bottom) +
                           "]/Parent " + Ref(n) + "/MK <</BG [" + ibg + "]/BC [" + ibc +
                           "]/CA " + LiteralBytes(std::string(1, ch), k) + ">>/AS " + state + "/F 4" +
                           "/AP <</N <</" + names[i] + " " + Ref(on) + "/Off " + Ref(off) +
                           ">>/D <</" + names[i] + " " + Ref(on) + "/Off " + Ref(off) + ">> >>\r\n");
        kids += " " + Ref(k);
      }
      body = "/T " + Literal(name, n);
      if (!f.Tooltip.empty()) body += "/TU " + Literal(f.Tooltip, n);
      // The group's value is the export name of the selected item, matching that item's /AS.
      if (g.Selected >= 0)
        body += "/DV /" + names[static_cast<std::size_t>(g.Selected)] + "/V /" +
                names[static_cast<std::size_t>(g.Selected)];
      else
        body += "/V /Off";
      // Dropping the leading space needs at least one item, which AddFormField ensures by refusing
      // empty groups; substr(1) on an empty string would throw.
      body += "/DA " + LiteralBytes("/ZaDb 0 Tf 0 g", n) + "/FT /Btn/Kids [" + kids.substr(1) +
              "]";
      body += "/Ff " + std::to_string(flags) + "\r\n";
      // The group object is a field without a widget of its own, so it is written here and the
      // shared ending is skipped.
      WriteObject(n, body);
      return;
    }
    case TtwFormFieldKind::fkComboBox:
    case TtwFormFieldKind::fkListBox: {
      const bool combo = f.Kind() == TtwFormFieldKind::fkComboBox;
      const auto& items = combo ? static_cast<TtwPDFFormComboBox&>(f).Items
                                : static_cast<TtwPDFFormListBox&>(f).Items;
      const int selected = combo ? static_cast<TtwPDFFormComboBox&>(f).Selected
                                 : static_cast<TtwPDFFormListBox&>(f).Selected;
      // An index outside the list counts as no selection. A combo box then shows its free text
      // from Value, while a list box has no value at all.
      const bool has_selection = selected >= 0 && selected < static_cast<int>(items.size());
      std::u16string value;
      if (has_selection)
        value = items[static_cast<std::size_t>(selected)];
      else if (combo)
        value = f.Value;
      if (combo) {
        // 131072 is bit 18, which turns a choice field into a combo box. 393216 adds bit 19,
        // 262144, for a text that can be edited.
        flags |= static_cast<TtwPDFFormComboBox&>(f).Editable ? 393216 : 131072;
        if (static_cast<TtwPDFFormComboBox&>(f).Sort) flags |= 524288;
      } else {
        if (static_cast<TtwPDFFormListBox&>(f).MultiSelect) flags |= 2097152;
        if (static_cast<TtwPDFFormListBox&>(f).Sort) flags |= 524288;
      }
      std::string content = frame;
      if (combo) {
        content += text_block(value);
      } else {
        content += "/Tx BMC q 1 1 " + F(w - 2) + " " + F(h - 2) + " re W n ";
        const double line = size * 1.15;
        // Rows go on while their top edge is inside the box, so the last may be cut by the clip.
        // With height 40 and size 10 a row is 11.5 high: the fourth gives 38 - 46 = -8, above
        // -11.5, and is drawn; the fifth gives -19.5 and ends the loop.
        for (std::size_t i = 0; i < items.size() && h - 2 - line * double(i + 1) > -line; ++i) {
          // The row's lower edge. The first row in the example above starts at 39 - 11.5 = 27.5,
          // with its baseline 2.5 higher.
          const double y = h - 1 - line * double(i + 1);
          if (static_cast<int>(i) == selected)
            content += "0 0 0.502 rg 1 " + F(y) + " " + F(w - 2) + " " + F(line) + " re f ";
          content += text_ops(items[i], 2, y + size * 0.25);
        }
        content += "Q EMC";
      }
      const int ap = AllocateObject();
      AppearanceStream(ap, w, h, content, true);
      body = common + mk + ">>/DA " + LiteralBytes(da, n) + "/FT /Ch/Opt [";
      for (const auto& item : items) body += " " + Literal(item, n);
      body += " ]";
      if (!value.empty()) body += "/V " + Literal(value, n) + "/DV " + Literal(value, n);
      // /I holds the index from 0. It tells apart two options with the same text, which /V alone
      // can't.
      if (has_selection) body += "/I [" + std::to_string(selected) + "]";
      body += "/AP <</N " + Ref(ap) + ">>";
      break;
    }
    case TtwFormFieldKind::fkPushButton: {
      auto& b = static_cast<TtwPDFFormPushButton&>(f);
      // Bit 17 marks a button that keeps no value, so no /V is written for it.
      flags |= 65536;
      body = common + "/BS << /W 2/S /B >>/DA " + LiteralBytes(da, n) + "/FT /Btn";
      if (b.WithAppearance) {
        // Draws background and border, then two bevel shapes: one along the left and top edges,
        // one along the right and bottom. White above and grey below looks raised; pressed swaps
        // the colours and moves the caption 2 points right and down. The caption is centred by its
        // width: 40 points of text in a button 100 wide starts at 30.
        const auto face = [&](const std::u16string& caption, bool pressed) {
          std::string bytes;
          if (!AppearanceBytes(caption, bytes)) needs_appearances_ = true;
          const double m = w - 2, o = h - 2, t = w - 4, u = h - 4;
          const char* first = pressed ? "0.502 g " : "1 g ";
          const char* second = pressed ? " f 1 g " : " f 0.502 g ";
          return bg + " rg 0 0 " + F(w) + " " + F(h) + " re f " + bc + " RG 2 w 1 1 " + F(m) +
                 " " + F(o) + " re s " + first + "2 2 m 2 " + F(o) + " l " + F(m) + " " + F(o) +
                 " l " + F(t) + " " + F(u) + " l 4 " + F(u) + " l 4 4 l" + second + F(m) + " " +
                 F(o) + " m " + F(m) + " 2 l 2 2 l 4 4 l " + F(t) + " 4 l " + F(t) + " " + F(u) +
                 " l f q 4 4 " + F(std::max(0.0, w - 8)) + " " + F(std::max(0.0, h - 8)) +
                 " re W n " + (pressed ? "1 0 0 1 2 -2 cm " : "") + "BT /Helv " + F(size) +
                 " Tf " + font_color + " 1 0 0 1 " + F(w / 2 - TextWidth(bytes, size) / 2) + " " +
                 F(std::floor((h - size) / 2) + size * 0.22) + " Tm (" + EscapeLiteral(bytes) +
                 ") Tj ET Q";
        };
        const int normal = AllocateObject(), down = AllocateObject(), rollover = AllocateObject();
        AppearanceStream(normal, w, h, face(b.Caption, false), true);
        AppearanceStream(down, w, h, face(b.DownCaption, true), true);
        AppearanceStream(rollover, w, h, face(b.RolloverCaption, false), true);
        // The three captions are stored beside the finished streams, so that a viewer drawing the
        // button itself has the same texts. /H /P makes a click show the pressed stream.
        body += mk + "/AC " + Literal(b.DownCaption, n) + "/RC " + Literal(b.RolloverCaption, n) +
                "/CA " + Literal(b.Caption, n) + ">>/H /P/AP <</N " + Ref(normal) + "/D " +
                Ref(down) + "/R " + Ref(rollover) + ">>";
      } else {
        // Without stored appearances a click has no highlight.
        body += "/H /N";
      }
      // A submit action without an address, or a script action without a script, is left out; the
      // button itself is still written. Other action numbers add nothing.
      switch (b.Action) {
        case 1:
          if (!b.SubmitURL.empty())
            body += std::string("/A <</S /SubmitForm") +
                    (b.SubmitFormat == 0 ? "/Flags 4" : b.SubmitFormat == 2 ? "/Flags 32" : "") +
                    "/F " + LiteralBytes(b.SubmitURL, n) + ">>";
          break;
        case 2: body += "/A <</S /ResetForm>>"; break;
        case 3:
          if (!b.JavaScript.empty()) body += "/A <</S /JavaScript/JS " + Literal(b.JavaScript, n) + ">>";
          break;
        default: break;
      }
      break;
    }
    case TtwFormFieldKind::fkSignature: {
      const int ap = AllocateObject();
      // Just the empty frame: the field is unsigned and gets no /V.
      AppearanceStream(ap, w, h, frame, false);
      body = common + mk + ">>/FT /Sig/AP <</N " + Ref(ap) + ">>";
      break;
    }
    case TtwFormFieldKind::fkRadioItem: return;
  }
  WriteObject(n, body + "/Ff " + std::to_string(flags) + "\r\n");
}

// The order matters: the two fonts get their numbers first because the appearance streams refer to
// them, then the fields are written, and the AcroForm dictionary comes last because writing the
// fields decides needs_appearances_.
void TtwExPDFEngine::WriteFormFields() {
  // Fields whose page was written; names made unique (a name used twice
  // would join two unrelated fields).
  std::vector<AddedField*> written;
  for (auto& f : fields_)
    if (f.Object) written.push_back(&f);
  // Without any field no fonts and no AcroForm are written, and acroform_object_ keeps its value.
  if (written.empty()) return;
  helv_object_ = AllocateObject();
  WriteObject(helv_object_, "/Type /Font/Subtype /Type1/BaseFont /Helvetica/Encoding /WinAnsiEncoding\r\n");
  zadb_object_ = AllocateObject();
  WriteObject(zadb_object_, "/Type /Font/Subtype /Type1/BaseFont /ZapfDingbats\r\n");
  std::set<std::u16string> names;
  int index = 0;
  for (auto* f : written) {
    auto& name = f->Field->Name;
    // "." separates the parts of a qualified name; inside one part it
    // would make a field of a parent that does not exist.
    std::replace(name.begin(), name.end(), u'.', u'_');
    if (!name.empty()) {
      const std::u16string base = name;
      for (int k = 2; !names.insert(name).second; ++k) {
        name = base + u"_" + platform::codepage::utf8_to_utf16(std::to_string(k));
      }
      if (name != base)
        log::warning("form field name \"" + platform::codepage::utf16_to_utf8(base) +
                     "\" is used twice; renamed \"" + platform::codepage::utf16_to_utf8(name) +
                     "\"");
    }
    // The new name was stored in the field itself, where WriteField reads it. The index counts
    // written fields only and feeds the names of unnamed ones.
    WriteField(*f, index++);
  }
  acroform_object_ = AllocateObject();
  std::string body = "/Fields [";
  for (std::size_t i = 0; i < written.size(); ++i)
    body += (i ? " " : "") + Ref(written[i]->Object);
  // The resource names here must be the ones used in the default appearances, /Helv and /ZaDb, or
  // a viewer could not find the font when it redraws a field. Radio items are not in /Fields; they
  // are reached through their group's /Kids.
  body += "]/DA " + LiteralBytes("/Helv 0 Tf 0 g", acroform_object_) + "/DR <</Font <</Helv " +
          Ref(helv_object_) + "/ZaDb " + Ref(zadb_object_) + ">> >>";
  if (needs_appearances_) body += "/NeedAppearances true";
  WriteObject(acroform_object_, body + "\r\n");
}

}  // namespace qp
