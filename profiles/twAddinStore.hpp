/*
 * Gives typed access to named sections of one ini store, one class per section or kind of item. A
 * reader holds a store pointer, a section name and a current item index, and keeps no values, so
 * with a store each accessor call reads from it again. To walk a list, a caller reads the count,
 * then sets the index for each item before calling the item accessors, which append that index to
 * their keys. Option classes use fixed keys and ignore the index. The settings class at the end
 * bundles four readers over the same store pointer.
 */
#pragma once
// Readers of the add-in store "PlugIn.twf": the document structure that the
// Office add-in and the context menu hand to the conversion (headings, links,
// comments, document properties, form fields, controls, Outlook files) and
// the add-in's option sections. Item keys carry the item index after the key
// name. Without a store every reader gives its defaults and writes are dropped.
#include <cstdint>
#include <memory>
#include <string>

#include "profiles/twIniFile.hpp"

namespace qp::profiles {

// Base of the section readers. The store is borrowed, so it must outlive each reader made on it.
// Copies of a reader share the store, but each has its own item index.
class TtwAddinReader {
 public:
  // A null store is allowed; it is tested on each access, not here.
  TtwAddinReader(TtwIniFile* store, std::string section);
  virtual ~TtwAddinReader() = default;
  std::int32_t ItemIndex() const { return FIndex; }
  // Moves all item accessors of this object to another item at once. The index is not checked
  // against the stored count, so staying in range is up to the caller.
  void SetItemIndex(std::int32_t index) { FIndex = index; }
  // Tells a missing store from one whose values happen to equal the defaults, which the accessors
  // alone cannot show.
  bool HasStore() const { return FStore != nullptr; }

 protected:
  // The index follows the key in decimal with no separator: "Heading Name" at index 2 becomes
  // "Heading Name2".
  std::string item(const std::string& key) const { return key + std::to_string(FIndex); }
  std::string str(const std::string& key, const std::string& def) const;
  std::int32_t integer(const std::string& key, std::int32_t def) const;
  bool boolean(const std::string& key, bool def) const;
  double real(const std::string& key, double def) const;
  // Const because it changes the store and not the reader, which lets the setters of the derived
  // classes be const too.
  void put(const std::string& key, const std::string& value) const;

 private:
  TtwIniFile* FStore;
  std::string FSection;
  // Items are numbered from 1 by default: before SetItemIndex is called, item accessors refer to
  // item 1.
  std::int32_t FIndex = 1;
};

// "Headings"
class TtwAddinPDFBookmark : public TtwAddinReader {
 public:
  explicit TtwAddinPDFBookmark(TtwIniFile* store) : TtwAddinReader(store, "Headings") {}
  // The count has its own key without an index. It is a stored number, not a tally of the items
  // present, so code that adds or removes items has to update it through SetCount.
  std::int32_t Count() const { return integer("Headings Count", 0); }
  // Numbers are written as decimal text, since put takes strings: SetCount(3) writes "3".
  void SetCount(std::int32_t n) const { put("Headings Count", std::to_string(n)); }
  std::string HeadingName() const { return str(item("Heading Name"), ""); }
  // Pages default to 1, while the style and position default to 0.
  std::int32_t HeadingPage() const { return integer(item("Heading Page"), 1); }
  std::int32_t HeadingStyle() const { return integer(item("Heading Style"), 0); }
  // Writes to the current item, so the index must be set first: at index 4, a style of 2 is
  // written as "2" under "Heading Style4".
  void SetHeadingStyle(std::int32_t v) const { put(item("Heading Style"), std::to_string(v)); }
  std::int32_t HeadingVertPos() const { return integer(item("Heading Vert Pos"), 0); }
};

// "Hyperlink"
class TtwAddinPDFHyperlink : public TtwAddinReader {
 public:
  explicit TtwAddinPDFHyperlink(TtwIniFile* store) : TtwAddinReader(store, "Hyperlink") {}
  std::int32_t Count() const { return integer("Hyperlink Count", 0); }
  void SetCount(std::int32_t n) const { put("Hyperlink Count", std::to_string(n)); }
  std::int32_t PageNumber() const { return integer(item("Hyperlink Page Number"), 1); }
  // The edges are read as whole numbers, one key each, and nothing here checks that left lies
  // before right or top before bottom.
  std::int32_t LeftPos() const { return integer(item("Hyperlink Left Pos"), 0); }
  std::int32_t TopPos() const { return integer(item("Hyperlink Top Pos"), 0); }
  std::int32_t RightPos() const { return integer(item("Hyperlink Right Pos"), 0); }
  std::int32_t BottomPos() const { return integer(item("Hyperlink Bottom Pos"), 0); }
  // Returned as stored, without a range check, so callers need a branch for values they do not
  // know.
  std::int32_t LinkType() const { return integer(item("Hyperlink Type"), 0); }
  // An empty result can mean a missing key or a stored empty text. Neither this nor Filename looks
  // at LinkType.
  std::string URI() const { return str(item("Hyperlink URI"), ""); }
  std::string Filename() const { return str(item("Hyperlink Filename"), ""); }
  // The target has keys of its own beside those of the link's area: at index 2 this reads
  // "Hyperlink DestPage Number2", while PageNumber reads "Hyperlink Page Number2".
  std::int32_t DestPageNumber() const { return integer(item("Hyperlink DestPage Number"), 1); }
  std::int32_t DestLeftPos() const { return integer(item("Hyperlink DestLeft Pos"), 0); }
  std::int32_t DestTopPos() const { return integer(item("Hyperlink DestTop Pos"), 0); }
  std::int32_t DestRightPos() const { return integer(item("Hyperlink DestRight Pos"), 0); }
  std::int32_t DestBottomPos() const { return integer(item("Hyperlink DestBottom Pos"), 0); }
  // This and the next two values belong to the single link and carry its index, as in "Document
  // Link Border Width1". TtwWordSettings reads the same key names without an index, in its own
  // section.
  std::int32_t BorderWidth() const { return integer(item("Document Link Border Width"), 0); }
  std::int32_t Color() const { return integer(item("Document Link Color"), 16777215); }
  std::int32_t HighLightMode() const { return integer(item("Document annot High Light Mode"), 0); }
};

// "Document Comment"
class TtwAddinPDFNotes : public TtwAddinReader {
 public:
  explicit TtwAddinPDFNotes(TtwIniFile* store) : TtwAddinReader(store, "Document Comment") {}
  std::int32_t Count() const { return integer("Document Comment Count", 0); }
  void SetCount(std::int32_t n) const { put("Document Comment Count", std::to_string(n)); }
  std::int32_t Page() const { return integer(item("Document Comment Page"), 1); }
  // This key is written without spaces, unlike its neighbours; it has to match the stored spelling
  // or the text is not found.
  std::string Text() const { return str(item("DocumentCommentText"), ""); }
  // Reported only: Position and the four edges are read in the same way whatever this flag says,
  // so the choice between them is the caller's.
  bool PredefinedPositions() const {
    return boolean(item("Document Comment PredefinedPositions"), false);
  }
  std::int32_t Position() const { return integer(item("Document Comment Position"), 0); }
  std::int32_t LeftPos() const { return integer(item("Document Comment Left Pos"), 0); }
  std::int32_t TopPos() const { return integer(item("Document Comment Top Pos"), 0); }
  std::int32_t RightPos() const { return integer(item("Document Comment Right Pos"), 0); }
  std::int32_t BottomPos() const { return integer(item("Document Comment Bottom Pos"), 0); }
  // The key begins with "Document Note", not "Document Comment" as the other keys of this section
  // do.
  bool NoteOpen() const { return boolean(item("Document Note Open"), false); }
  std::int32_t Color() const { return integer(item("Document Comment color"), 16777215); }
};

// "Document Properties"
class TtwDocumentProperties : public TtwAddinReader {
 public:
  explicit TtwDocumentProperties(TtwIniFile* store)
      : TtwAddinReader(store, "Document Properties") {}
  // The keys of this class carry no index, so SetItemIndex has no effect on it. The flag does not
  // hold back the texts below, which are returned whether it is set or not.
  bool ExportDocProperty() const { return boolean("Export DocProperty", false); }
  std::string Author() const { return str("Doc Author", ""); }
  std::string Creator() const { return str("Doc Creator", ""); }
  std::string Keywords() const { return str("Doc Keywords", ""); }
  std::string Subject() const { return str("Doc Subject", ""); }
  std::string Title() const { return str("Doc Title", ""); }
};

// The key of list entry j of item i: key + i + "_" + j. The separator keeps
// item 1 entry 12 apart from item 11 entry 2.
std::string list_entry_key(const std::string& key, std::int32_t i, std::int32_t j);

// Form fields of "Form Field".
class TtwFormFields : public TtwAddinReader {
 public:
  // Shares its section with TtwInlineShapes. The two kinds of item stay apart through their key
  // names, which begin with "FormField" here and "Inline" there, so a new key must keep its
  // prefix.
  explicit TtwFormFields(TtwIniFile* store) : TtwAddinReader(store, "Form Field") {}
  std::int32_t Count() const { return integer("FormField Count", 0); }
  void SetCount(std::int32_t n) const { put("FormField Count", std::to_string(n)); }
  std::int32_t FieldType() const { return integer(item("FormField Type"), 0); }
  std::string Name() const { return str(item("FormField Name"), ""); }
  std::int32_t Page() const { return integer(item("FormField Page"), 1); }
  // Edges of form fields are read as floating point, unlike the whole-number edges of links and
  // comments.
  double Left() const { return real(item("FormField Left"), 0); }
  double Top() const { return real(item("FormField Top"), 0); }
  double Right() const { return real(item("FormField Right"), 0); }
  double Bottom() const { return real(item("FormField Bottom"), 0); }
  std::string FontName() const { return str(item("FormField FontName"), ""); }
  bool Checked() const { return boolean(item("FormField Checked"), false); }
  std::string DefaultText() const { return str(item("FormField Default Text"), ""); }
  // The current text or chosen entry, when the add-in recorded one.
  std::string Result() const { return str(item("FormField Result"), ""); }
  // Maximum text length; a stored 0 or less ("no limit") gives -1.
  std::int32_t MaxLen() const;
  // The number of list entries of the current field, stored apart from the entries themselves.
  // Item does not check its argument against it.
  std::int32_t ItemCount() const { return integer(item("FormField ItemCount"), 0); }
  std::string Item(std::int32_t j) const;
  // Writes one entry and leaves the stored ItemCount as it was.
  void SetItem(std::int32_t j, const std::string& v) const;
  // This colour and the next have no index, so one value serves all fields of the section, and
  // changing the item index does not change it. TtwInlineShapes stores both colours per item.
  std::int32_t BorderColor() const { return integer("Form BorderColor", 0); }
  std::int32_t BGColor() const { return integer("Form BGColor", 12632256); }
};

// Controls of "Form Field".
class TtwInlineShapes : public TtwAddinReader {
 public:
  explicit TtwInlineShapes(TtwIniFile* store) : TtwAddinReader(store, "Form Field") {}
  // Counts the controls alone; form fields in the same section have their own count key, and the
  // two lists are numbered separately.
  std::int32_t Count() const { return integer("Inline Count", 0); }
  void SetCount(std::int32_t n) const { put("Inline Count", std::to_string(n)); }
  std::int32_t ShapeType() const { return integer(item("Inline Type"), 0); }
  std::string Name() const { return str(item("Inline Name"), ""); }
  std::string Caption() const { return str(item("Inline Caption"), ""); }
  std::string DefaultText() const { return str(item("Inline DefaultText"), ""); }
  std::string Font() const { return str(item("Inline Font"), ""); }
  // Returned as text although it is called an index, so comparing groups compares strings: "1" and
  // "01" would be different groups.
  std::string GroupIndex() const { return str(item("Inline GroupIndex"), ""); }
  std::int32_t Page() const { return integer(item("Inline Page"), 1); }
  double Left() const { return real(item("Inline Left"), 0); }
  double Top() const { return real(item("Inline Top"), 0); }
  double Right() const { return real(item("Inline Right"), 0); }
  double Bottom() const { return real(item("Inline Bottom"), 0); }
  // Read per control: at index 2 the key is "Inline BGColor2".
  std::int32_t BGColor() const { return integer(item("Inline BGColor"), 12632256); }
  std::int32_t BorderColor() const { return integer(item("Inline BorderColor"), 0); }
  bool Checked() const { return boolean(item("Inline Checked"), false); }
  bool MultiLine() const { return boolean(item("Inline MultiLine"), false); }
  bool Password() const { return boolean(item("Inline Password"), false); }
  bool Scroll() const { return boolean(item("Inline Scroll"), false); }
  bool MultiSelect() const { return boolean(item("Inline MultiSelect"), false); }
  bool ItemAdded() const { return boolean(item("Inline ItemAdded"), false); }
  // Writes the flag as "1" or "0" under the indexed key that ItemAdded reads, so it marks the
  // current control and no other.
  void SetItemAdded(bool v) const { put(item("Inline ItemAdded"), v ? "1" : "0"); }
  // A stored 0 or less ("no limit") gives -1.
  std::int32_t MaxLen() const;
  // The count key says "ListCount" while the entries are stored under "Inline Item": at index 2
  // the count is in "Inline ListCount2" and entry 3 in "Inline Item2_3".
  std::int32_t ListCount() const { return integer(item("Inline ListCount"), 0); }
  std::string Item(std::int32_t j) const;
  void SetItem(std::int32_t j, const std::string& v) const;
};

// "Outlook"
class TtwOutlook : public TtwAddinReader {
 public:
  explicit TtwOutlook(TtwIniFile* store) : TtwAddinReader(store, "Outlook") {}
  // On by default, so a missing store means attach.
  bool Attach() const { return boolean("OutlookAttach", true); }
  std::int32_t FileCount() const { return integer("OutlookFileCount", 0); }
  void SetFileCount(std::int32_t n) const { put("OutlookFileCount", std::to_string(n)); }
  // The one accessor of this class that depends on the item index: at index 3 it reads
  // "OutlookFileName3".
  std::string FileName() const { return str(item("OutlookFileName"), ""); }
};

// "WordSettings"
class TtwWordSettings : public TtwAddinReader {
 public:
  explicit TtwWordSettings(TtwIniFile* store) : TtwAddinReader(store, "WordSettings") {}
  // The defaults decide what a missing store means: bookmarks, comments, headings, links,
  // properties, footnotes and the table of contents are on, while open notes, form fields and
  // inline shapes are off.
  bool DocumentBookmarks() const { return boolean("Document Bookmarks", true); }
  bool DocumentComments() const { return boolean("Document Comments", true); }
  bool DocumentHeadings() const { return boolean("Document Headings", true); }
  bool DocumentHiddenBookmarks() const { return boolean("Document Hidden Bookmarks", true); }
  bool DocumentHyperlinks() const { return boolean("Document Hyperlinks", true); }
  bool ExportDocumentProperties() const { return boolean("Export Word DocumentProperties", true); }
  bool FootNotes() const { return boolean("Foot Notes", true); }
  bool TableOfContents() const { return boolean("Table Of Contents", true); }
  bool DocumentNoteOpen() const { return boolean("Document Note Open", false); }
  std::int32_t LinkBorderWidth() const { return integer("Document Link Border Width", 0); }
  std::int32_t HighLightMode() const { return integer("Document annot High Light Mode", 0); }
  std::int32_t LinkColor() const { return integer("Document Link Color", 16777215); }
  std::int32_t CommentColor() const { return integer("Document Comment color", 16777215); }
  // "Form Field" is a key inside "WordSettings" here, not the section of the same name that
  // TtwFormFields reads.
  bool FormField() const { return boolean("Form Field", false); }
  bool InlineShapes() const { return boolean("Inline Shapes", false); }
};

// "Ppt Settings"
class TtwPowerPointSettings : public TtwAddinReader {
 public:
  explicit TtwPowerPointSettings(TtwIniFile* store) : TtwAddinReader(store, "Ppt Settings") {}
  bool ExportDocumentProperties() const { return boolean("Export Ppt DocumentProperties", true); }
  // Links, bookmarks and document properties are on by default; the options concerning notes and
  // slide text are off.
  bool DocHyperlink() const { return boolean("Ppt Doc Hyperlink", true); }
  bool DocBookmark() const { return boolean("Ppt Doc Bookmark", true); }
  bool NotesOpen() const { return boolean("Ppt Notes Open", false); }
  bool NotesToPDFNotes() const { return boolean("Ppt PresentationNotestoPDFNotes", false); }
  bool TextToPDFBookmarks() const { return boolean("Ppt PresentationTexttoPDFBookmarks", false); }
  // This key and the next have no "Ppt" prefix and are spelled as in TtwWordSettings. The section
  // name is what keeps the two applications' values apart.
  std::int32_t LinkBorderWidth() const { return integer("Document Link Border Width", 0); }
  std::int32_t HighLightMode() const { return integer("Document annot High Light Mode", 0); }
  std::int32_t NotesPosition() const { return integer("Ppt Notes Position", 0); }
  std::int32_t LinkColor() const { return integer("Ppt Link Color", 16777215); }
  // The default differs from that of LinkColor, so the two colours are distinct even without a
  // store.
  std::int32_t NotesColor() const { return integer("Ppt Notes Color", 15780518); }
};

// "Excel Settings"
class TtwExcelSettings : public TtwAddinReader {
 public:
  explicit TtwExcelSettings(TtwIniFile* store) : TtwAddinReader(store, "Excel Settings") {}
  bool ExportDocumentProperties() const {
    return boolean("Export Excel DocumentProperties", true);
  }
  // Read independently of ActiveWorkSheet. The defaults are opposite, but nothing here stops a
  // store from setting both or neither, so the caller decides which one wins.
  bool EntireWorkBook() const { return boolean("Excel Entire WorkBook", true); }
  bool SheetName() const { return boolean("Excel Sheet Name", true); }
  bool ActiveWorkSheet() const { return boolean("Excel Active WorkSheet", false); }
};

// Bundles four option readers over one store. Each has its own section and item index, while the
// pointer is the same, so a null store gives defaults in all four.
class TtwOfficeAddinSettings {
 public:
  // The pointer is copied into each reader and not kept here; the store must outlive this object.
  explicit TtwOfficeAddinSettings(TtwIniFile* store)
      : FWord(store), FExcel(store), FPowerPoint(store), FOutlook(store) {}
  TtwWordSettings& Word() { return FWord; }
  TtwExcelSettings& Excel() { return FExcel; }
  TtwPowerPointSettings& PowerPoint() { return FPowerPoint; }
  // A reference, so an index set through it lasts: after Outlook().SetItemIndex(2),
  // Outlook().FileName() reads "OutlookFileName2". It is valid as long as this object lives.
  TtwOutlook& Outlook() { return FOutlook; }

 private:
  TtwWordSettings FWord;
  TtwExcelSettings FExcel;
  TtwPowerPointSettings FPowerPoint;
  TtwOutlook FOutlook;
};

}  // namespace qp::profiles
