// The add-in store's headings, links, comments, form fields, controls and
// Outlook files as PDF bookmarks, annotations and fields.
#include "frontend/twAddinPageObjects.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <system_error>

#include "pdf/twExPDFEngine.hpp"
#include "platform/codepage/unicode.hpp"
#include "platform/log/logger.hpp"
#include "profiles/comma_text.hpp"

namespace qp::frontend {
namespace {

using platform::codepage::utf8_to_utf16;

// The most items of one section read from a store; a larger count is a
// damaged or hostile store.
constexpr std::int32_t kMaxStoreItems = 100000;

// Turns a stored count into a loop bound. A negative count becomes 0, so the item loops do not
// run, and 250000 is cut to 100000 with a warning.
std::int32_t ItemCount(std::int32_t count, const char* section) {
  if (count <= kMaxStoreItems) return std::max(0, count);
  log::warning(std::string("add-in store: \"") + section + "\" lists " + std::to_string(count) +
                   " items; only the first " + std::to_string(kMaxStoreItems) + " are used",
               ErrorKind::limit);
  return kMaxStoreItems;
}

// Starts from a default TFont. Empty text keeps all its defaults; a size of 0 or less, or of 200
// or more, keeps the default size while face and colour are still taken.
TFont FieldFont(const std::string& font_text) {
  TFont font;
  if (font_text.empty()) return font;
  const profiles::TtwFontText f = profiles::from_font_text(font_text);
  font.Name = f.face;
  if (f.size > 0 && f.size < 200) font.SetSize(f.size);
  font.Color = static_cast<TColor>(f.color) & 0xFFFFFF;
  return font;
}

template <class T>
std::unique_ptr<T> Placed(double left, double top, double right, double bottom) {
  auto item = std::make_unique<T>();
  item->Left = left;
  item->Top = top;
  item->Right = right;
  item->Bottom = bottom;
  return item;
}

// Keeps the low 24 bits, so that a stored -1 becomes 0xFFFFFF.
TColor Colour(std::int32_t value) { return static_cast<TColor>(value) & 0xFFFFFF; }

}  // namespace

// Needs two passes, because levels are relative to the lowest style, which is known only after the
// first. Styles 2, 3 and 2 give the levels 0, 1 and 0. A second run with the same page count
// changes nothing, as the lowest stored level is then 0.
std::vector<TtwBookmark> HeadingsToBookmarks(const profiles::TtwAddinPDFBookmark& headings_in,
                                             int page_count) {
  profiles::TtwAddinPDFBookmark headings = headings_in;
  const int count = ItemCount(headings.Count(), "Headings");
  int lowest = 10;
  for (int i = 1; i <= count; ++i) {
    headings.SetItemIndex(i);
    // Headings past the last page are left out here too, or a skipped one could push the kept ones
    // down a level.
    if (headings.HeadingPage() <= page_count) lowest = std::min(lowest, headings.HeadingStyle());
  }
  std::vector<TtwBookmark> bookmarks;
  for (int i = 1; i <= count; ++i) {
    headings.SetItemIndex(i);
    if (headings.HeadingPage() > page_count) continue;
    const int level = std::max(0, headings.HeadingStyle() - lowest);
    headings.SetHeadingStyle(level);
    TtwBookmark b;
    b.Title = utf8_to_utf16(headings.HeadingName());
    b.Top = headings.HeadingVertPos();
    b.Page = headings.HeadingPage();
    b.Level = level;
    bookmarks.push_back(std::move(b));
  }
  return bookmarks;
}

void AddBookmarkEntries(TtwCustomPlainsheetEngine& engine, std::vector<TtwBookmark>& bookmarks) {
  // A bookmark's parent is the nearest earlier bookmark of a lower level
  // (unless the caller named one); entries are made in list order, which
  // puts every parent before its children.
  const int n = static_cast<int>(bookmarks.size());
  // Outline entry of each bookmark, -1 while there is none. A child of a bookmark the engine
  // refused therefore passes -1 and is added as if it had no parent.
  std::vector<int> entry(static_cast<std::size_t>(n), -1);
  std::vector<int> last_at_level;  // index of the latest bookmark per level
  for (int i = 0; i < n; ++i) {
    auto& b = bookmarks[static_cast<std::size_t>(i)];
    const int level = std::clamp(b.Level, 0, 1000);
    // A parent named by the caller counts only if it lies earlier in the list. Otherwise the
    // search walks from the next lower level towards 0: the levels 0, 2, 1, 2 get the parents -1,
    // 0, 0, 2.
    if (b.Parent < 0 || b.Parent >= i) {
      b.Parent = -1;
      for (int l = std::min(level, static_cast<int>(last_at_level.size())) - 1; l >= 0; --l)
        if (last_at_level[static_cast<std::size_t>(l)] >= 0) {
          b.Parent = last_at_level[static_cast<std::size_t>(l)];
          break;
        }
    }
    if (static_cast<int>(last_at_level.size()) <= level) last_at_level.resize(level + 1, -1);
    last_at_level[static_cast<std::size_t>(level)] = i;
    // A shallower bookmark closes the deeper branches. With the levels 0, 2, 1, 3 the last
    // bookmark must hang under the third; without this line it would find the second.
    std::fill(last_at_level.begin() + level + 1, last_at_level.end(), -1);
    // Parents come first, so a look at the direct parent carries a deletion down the whole
    // subtree. Deleted bookmarks are still recorded in last_at_level, or their children would move
    // to another parent instead of going with them.
    if (b.Parent >= 0 && bookmarks[static_cast<std::size_t>(b.Parent)].Deleted) b.Deleted = true;
    if (b.Deleted) continue;
    const int parent_entry = b.Parent >= 0 ? entry[static_cast<std::size_t>(b.Parent)] : -1;
    entry[static_cast<std::size_t>(i)] = engine.AddTOCEntry(b.Title, parent_entry, b.Top, b.Page);
    if (entry[static_cast<std::size_t>(i)] < 0)
      log::warning("bookmark \"" + platform::codepage::utf16_to_utf8(b.Title) + "\" points to page " +
                   std::to_string(b.Page) + ", which the document does not have; left out");
  }
}

// The five readers share one store. The methods below work on copies of them, so that they can
// move the item index and still be const.
TtwAddinPageObjects::TtwAddinPageObjects(profiles::TtwIniFile* store)
    : FLinks(store), FNotes(store), FFields(store), FShapes(store), FOutlook(store) {}

void TtwAddinPageObjects::AddLinksAndNotes(TtwExPDFEngine& engine, int page) const {
  profiles::TtwAddinPDFHyperlink links = FLinks;
  const int link_count = ItemCount(links.Count(), "Hyperlink");
  int no_area = 0;
  for (int i = 1; i <= link_count; ++i) {
    links.SetItemIndex(i);
    if (links.PageNumber() != page) continue;
    if (links.LeftPos() == links.RightPos() || links.TopPos() == links.BottomPos()) {
      ++no_area;  // a link nobody could click (or an entry missing from the store)
      continue;
    }
    auto link = Placed<TtwPDFLinkAnnot>(links.LeftPos(), links.TopPos(), links.RightPos(),
                                        links.BottomPos());
    link->BorderWidth = std::clamp(links.BorderWidth(), 0, 100);
    link->Color = Colour(links.Color());
    // The clamp must come before the narrowing to eight bits, where a mode of 256 would wrap to 0.
    link->HighlightMode = static_cast<std::uint8_t>(std::clamp(links.HighLightMode(), 0, 3));
    // The type chooses the action: 2 opens a file, 1 a URI and 0 a place in a document page. For
    // an unknown type, continue goes on to the next link and the unique_ptr frees the unfinished
    // one.
    switch (links.LinkType()) {
      case 2: {
        auto a = std::make_unique<TtwAnnotLaunchAction>();
        a->FileName = utf8_to_utf16(links.Filename());
        link->Action = std::move(a);
        break;
      }
      case 1: {
        auto a = std::make_unique<TtwAnnotLinkAction>();
        a->URI = links.URI();
        link->Action = std::move(a);
        break;
      }
      case 0: {
        auto a = std::make_unique<TtwAnnotGoToAction>();
        a->PageNumber = links.DestPageNumber();
        a->Left = links.DestLeftPos();
        a->Top = links.DestTopPos();
        a->Right = links.DestRightPos();
        a->Bottom = links.DestBottomPos();
        a->Zoom = 0;  // the viewer's zoom stays
        link->Action = std::move(a);
        break;
      }
      default:
        log::warning("add-in store: link " + std::to_string(i) + " has the unknown type " +
                     std::to_string(links.LinkType()) + "; left out", ErrorKind::unsupported);
        continue;
    }
    engine.AddAnnotation(std::move(link));
  }
  if (no_area > 0)
    log::warning("add-in store: " + std::to_string(no_area) + " link(s) of page " + std::to_string(page) +
                     " without an area left out",
                 ErrorKind::damaged);

  profiles::TtwAddinPDFNotes notes = FNotes;
  const int note_count = ItemCount(notes.Count(), "Document Comment");
  const auto& settings = engine.Page();
  const double width = settings.WidthPx() - settings.LeftMarginPx() - settings.RightMarginPx();
  const double height = settings.HeightPx() - settings.TopMarginPx() - settings.BottomMarginPx();
  for (int i = 1; i <= note_count; ++i) {
    notes.SetItemIndex(i);
    if (notes.Page() != page) continue;
    std::unique_ptr<TtwPDFTextAnnot> note;
    if (notes.PredefinedPositions()) {
      // Positions 1, 2 and 3 are 20 by 20 boxes at the top right, bottom left and bottom right of
      // the area inside the margins. In an area of 600 by 800, position 3 gives 550, 750, 570,
      // 770.
      switch (notes.Position()) {
        case 1: note = Placed<TtwPDFTextAnnot>(width - 50, 0, width - 30, 20); break;
        case 2: note = Placed<TtwPDFTextAnnot>(0, height - 50, 20, height - 30); break;
        case 3: note = Placed<TtwPDFTextAnnot>(width - 50, height - 50, width - 30, height - 30); break;
        default: note = Placed<TtwPDFTextAnnot>(0, 0, 0, 0); break;
      }
    } else {
      note = Placed<TtwPDFTextAnnot>(notes.LeftPos(), notes.TopPos(), notes.RightPos(),
                                     notes.BottomPos());
    }
    note->Contents = utf8_to_utf16(notes.Text());
    note->Open = notes.NoteOpen();
    note->Color = Colour(notes.Color());
    engine.AddAnnotation(std::move(note));
  }
}

// Goes through the form fields first and then the inline shapes. The type picks the field class
// and its special properties; name, font and colours are set after that, before the engine takes
// ownership.
void TtwAddinPageObjects::AddFormFields(TtwExPDFEngine& engine, int page) const {
  profiles::TtwFormFields fields = FFields;
  const int field_count = ItemCount(fields.Count(), "Form Field");
  for (int i = 1; i <= field_count; ++i) {
    fields.SetItemIndex(i);
    if (fields.Page() != page) continue;
    const auto type = fields.FieldType();
    const double l = fields.Left(), t = fields.Top(), r = fields.Right(), b = fields.Bottom();
    std::unique_ptr<TtwPDFFormField> field;
    if (type == 71) {
      auto box = Placed<TtwPDFFormCheckBox>(l, t, r, b);
      box->Checked = fields.Checked();
      box->CheckStyle = 2;
      field = std::move(box);
    } else if (type == 70) {
      auto text = Placed<TtwPDFFormTextField>(l, t, r, b);
      // What was typed, when the add-in recorded it; else the default.
      const std::string result = fields.Result();
      text->Value = utf8_to_utf16(result.empty() ? fields.DefaultText() : result);
      text->MaxLength = fields.MaxLen();
      field = std::move(text);
    } else if (type == 83) {
      auto combo = Placed<TtwPDFFormComboBox>(l, t, r, b);
      combo->Editable = true;
      const std::string result = fields.Result();
      const int items = ItemCount(fields.ItemCount(), "Form Field");
      // The first entry is selected unless the recorded result matches one, and -1 means an empty
      // list. Items are read from 1 but Selected counts from 0, so a result equal to item 3 gives
      // 2. Among equal entries the last match wins.
      combo->Selected = items > 0 ? 0 : -1;
      for (int j = 1; j <= items; ++j) {
        const std::string entry = fields.Item(j);
        if (!result.empty() && entry == result) combo->Selected = j - 1;
        combo->Items.push_back(utf8_to_utf16(entry));
      }
      field = std::move(combo);
    } else {
      continue;  // other kinds of the word processor's fields have no PDF form
    }
    field->Name = utf8_to_utf16(fields.Name());
    if (!fields.FontName().empty()) field->Font.Name = fields.FontName();
    field->BorderColor = Colour(fields.BorderColor());
    field->BackgroundColor = Colour(fields.BGColor());
    engine.AddFormField(std::move(field));
  }

  profiles::TtwInlineShapes shapes = FShapes;
  const int shape_count = ItemCount(shapes.Count(), "Form Field");
  for (int i = 1; i <= shape_count; ++i) {
    shapes.SetItemIndex(i);
    if (shapes.Page() != page) continue;
    const double l = shapes.Left(), t = shapes.Top(), r = shapes.Right(), b = shapes.Bottom();
    std::unique_ptr<TtwPDFFormField> field;
    switch (shapes.ShapeType()) {
      case 0: {
        auto text = Placed<TtwPDFFormTextField>(l, t, r, b);
        text->Value = utf8_to_utf16(shapes.DefaultText());
        text->MaxLength = shapes.MaxLen();
        text->MultiLine = shapes.MultiLine();
        text->Password = shapes.Password();  // the engine never writes its value
        text->DoNotScroll = !shapes.Scroll();
        field = std::move(text);
        break;
      }
      case 1: {
        auto box = Placed<TtwPDFFormCheckBox>(l, t, r, b);
        box->Checked = shapes.Checked();
        field = std::move(box);
        break;
      }
      case 2: {
        auto button = Placed<TtwPDFFormPushButton>(l, t, r, b);
        const auto caption = utf8_to_utf16(shapes.Caption());
        button->Caption = button->RolloverCaption = button->DownCaption = caption;
        field = std::move(button);
        break;
      }
      case 3: {
        // This button already went into the group built for an earlier one.
        if (shapes.ItemAdded()) continue;
        auto group = std::make_unique<TtwPDFFormRadioButton>();
        group->CheckStyle = 1;
        group->NoToggleToOff = true;
        const std::string group_index = shapes.GroupIndex();
        // A second reader looks for the rest of the group, so that shapes stays on item i, whose
        // name and font the group takes after the switch. Starting at i is enough, since an
        // earlier member would have marked this button.
        profiles::TtwInlineShapes other = FShapes;
        for (int k = i; k <= shape_count; ++k) {
          other.SetItemIndex(k);
          if (other.Page() != page || other.ShapeType() != 3 || other.ItemAdded() ||
              other.GroupIndex() != group_index)
            continue;
          auto item = Placed<TtwPDFFormRadioItem>(other.Left(), other.Top(), other.Right(),
                                                  other.Bottom());
          item->BackgroundColor = Colour(other.BGColor());
          item->BorderColor = Colour(other.BorderColor());
          item->Value = utf8_to_utf16(other.Caption().empty() ? other.Name() : other.Caption());
          // Must come before the push, while the size is still the index this item will get. If
          // buttons 1 and 3 form a group and 3 is checked, Selected becomes 1; with several
          // checked, the last wins.
          if (other.Checked()) group->Selected = static_cast<int>(group->Items.size());
          group->Items.push_back(std::move(item));
          // The mark goes to the store, so the outer loop sees it through shapes and skips this
          // button later. It stays set until FinishFields.
          other.SetItemAdded(true);
        }
        field = std::move(group);
        break;
      }
      case 4:
      case 5: {
        std::vector<std::u16string> entries;
        const int items = ItemCount(shapes.ListCount(), "Form Field");
        for (int j = 0; j < items; ++j) entries.push_back(utf8_to_utf16(shapes.Item(j)));
        if (shapes.ShapeType() == 4) {
          auto list = Placed<TtwPDFFormListBox>(l, t, r, b);
          list->MultiSelect = shapes.MultiSelect();
          list->Items = std::move(entries);
          field = std::move(list);
        } else {
          auto combo = Placed<TtwPDFFormComboBox>(l, t, r, b);
          // Must come before the move below, which takes the contents out of entries.
          combo->Selected = entries.empty() ? -1 : 0;
          combo->Items = std::move(entries);
          field = std::move(combo);
        }
        break;
      }
      default:
        // Labels (6) are part of the printed page already; others are unknown.
        continue;
    }
    field->Name = utf8_to_utf16(shapes.Name());
    field->Font = FieldFont(shapes.Font());
    field->BackgroundColor = Colour(shapes.BGColor());
    if (shapes.ShapeType() != 3) field->BorderColor = Colour(shapes.BorderColor());
    engine.AddFormField(std::move(field));
  }
}

// Clears the marks AddFormFields left in the store. Without this a later run over the same store
// would take the option buttons as placed and leave them out.
void TtwAddinPageObjects::FinishFields() const {
  profiles::TtwInlineShapes shapes = FShapes;
  const int count = ItemCount(shapes.Count(), "Form Field");
  for (int i = 1; i <= count; ++i) {
    shapes.SetItemIndex(i);
    if (shapes.ItemAdded()) shapes.SetItemAdded(false);
  }
}

// Both paths must exist, as a failure to resolve either gives false. With the folder /tmp/job, the
// path /tmp/job/../x resolves to /tmp/x, whose relative form ../x is refused. The folder itself
// gives "." and fails the regular-file test.
bool IsJobFile(const std::filesystem::path& file, const std::filesystem::path& job_folder) {
  std::error_code ec;
  if (file.empty() || job_folder.empty()) return false;
  const auto real = std::filesystem::canonical(file, ec);
  if (ec) return false;
  const auto folder = std::filesystem::canonical(job_folder, ec);
  if (ec) return false;
  const auto rel = real.lexically_relative(folder);
  if (rel.empty() || rel.native().rfind("..", 0) == 0 || rel.is_absolute()) return false;
  struct stat st {};
  if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return st.st_uid == ::geteuid();
}

void TtwAddinPageObjects::AddOutlookFiles(TtwExPDFEngine& engine,
                                          const std::filesystem::path& job_folder) const {
  profiles::TtwOutlook outlook = FOutlook;
  if (!outlook.Attach()) return;
  const int count = ItemCount(outlook.FileCount(), "Outlook");
  double x = 0;
  for (int i = 1; i <= count; ++i) {
    outlook.SetItemIndex(i);
    const std::filesystem::path file = outlook.FileName();
    if (!IsJobFile(file, job_folder)) {
      log::warning("Outlook attachment " + file.string() +
                       " is not a file of this job's folder; not attached",
                   ErrorKind::damaged);
      continue;
    }
    auto clip = Placed<TtwPDFFileAttachmentAnnot>(x, 0, x + 16, 16);
    clip->FileName = file;
    clip->Icon = 2;
    clip->Title = utf8_to_utf16(file.filename().string());
    // Icons are 16 wide with a gap of 4, and the place moves on only when the engine took the
    // annotation. If the second of three files is left out, the others stand at 0 and 20.
    if (engine.AddAnnotation(std::move(clip))) x += 20;
  }
}

// Deletes first and empties the list last, because the deletion needs the stored names and count.
// An Error becomes a warning here, as it must not leave a noexcept function.
void CleanUpOutlookFiles(const profiles::TtwOutlook& outlook_in,
                         const std::filesystem::path& job_folder, bool from_addin) noexcept {
  try {
    profiles::TtwOutlook outlook = outlook_in;
    if (from_addin) {
      const int count = ItemCount(outlook.FileCount(), "Outlook");
      for (int i = 1; i <= count; ++i) {
        outlook.SetItemIndex(i);
        const std::filesystem::path file = outlook.FileName();
        std::error_code ec;
        // A listed path that fails the check stays on disk. A failed removal is reported in ec,
        // which is ignored, so the loop goes on to the next file.
        if (IsJobFile(file, job_folder)) std::filesystem::remove(file, ec);
      }
    }
    // Tests the raw count, not the capped one, so that a negative or oversized count is reset too;
    // 0 causes no write.
    if (outlook.FileCount() != 0) outlook.SetFileCount(0);
  } catch (const Error& e) {
    log::warning(std::string("the Outlook file list could not be cleared: ") + e.what(), e.kind());
  }
}

}  // namespace qp::frontend
