// The document structure: header, catalog, pages and their content
// streams, page tree, resources, fonts, information, cross-reference table
// and trailer.
#include <ctime>

#include "pdf/twCustomPDFEngine.hpp"

namespace qp {

namespace {

// Whether the text holds more than blanks and control characters.
bool HasContent(const std::u16string& s) {
  // One character above U+0020 is enough; an empty string has no content, while a no-break space
  // counts as content.
  for (const char16_t c : s)
    if (c > u' ') return true;
  return false;
}

}  // namespace

// Runs at both ends of a document, so one that was broken off leaves nothing behind for the next.
// Numbers 1 to 5 are fixed, hence the counter starts at 5. Clearing out_ only drops the pointer;
// the stream belongs to the base engine or the caller.
void TtwCustomPDFEngine::ResetWriterState() {
  out_ = nullptr;
  written_ = 0;
  next_object_ = 5;
  offsets_.clear();
  page_list_.clear();
  page_info_ = nullptr;
  pages_written_ = 0;
  catalog_written_ = false;
  fonts_.clear();
  unshown_.clear();
  image_table_.clear();
  pattern_table_.clear();
  content_.clear();
  page_objects_.clear();
  page_object_offsets_.clear();
  annotations_.clear();
  content_object_ = content_length_object_ = 0;
  path_.clear();
  drawing_mode_ = 2;
  first_point_ = true;
  figure_closed_ = clip_active_ = path_clip_active_ = false;
  crypt_.reset();
  encrypt_object_ = 0;
  outline_root_ = 0;
  background_object_ = -1;
  background_w_ = background_h_ = background_x_ = background_y_ = 0;
}

// ---- begin document --------------------------------------------------------------------

void TtwCustomPDFEngine::DoBeginDoc() {
  TtwCustomPlainsheetEngine::DoBeginDoc();
  // Must come before the output is chosen, as it clears out_.
  ResetWriterState();
  if (Preferences().OutputToUserStream) {
    if (!UserStream) throw EFileCreateError();
    out_ = UserStream;
  } else {
    // The extension is appended, not substituted: "report.v2" with "pdf" or ".pdf" becomes
    // "report.v2.pdf". An empty extension adds nothing.
    std::filesystem::path name = FileName();
    if (!FileExtension.empty() && FileExtension.front() != '.') name += ".";
    name += FileExtension;
    out_ = &CreateOutputFile(name);
  }
  if (Deterministic)
    creation_date_ = std::string(kPDFDeterministicDate);
  else
    creation_date_ = PDFDate(Clock ? Clock() : static_cast<std::int64_t>(std::time(nullptr)));
  CreateEncryption();
  // The four bytes above 127 in the comment line mark the file as binary for programs that would
  // otherwise treat it as text.
  WriteRaw("%PDF-1.4\r\n%\xE2\xE3\xCF\xD3\r\n");
}

// ---- catalog and pages -------------------------------------------------------------------

void TtwCustomPDFEngine::WriteCatalog(std::string& body) {
  // Assigns the body instead of adding to it, so an override that calls this must add its own
  // entries afterwards. The page tree can be referred to before it exists because its number is
  // fixed.
  body = "/Type/Catalog/Pages " + Ref(2);
}

void TtwCustomPDFEngine::WriteCatalogObject() {
  std::string body;
  WriteCatalog(body);
  // The CR LF is what makes WriteObject put << >> around the body; the bodies of the length object
  // and the procedure set have none and stay bare.
  WriteObject(1, body + "\r\n");
  catalog_written_ = true;
}

void TtwCustomPDFEngine::DoBeginPage() {
  TtwCustomPlainsheetEngine::DoBeginPage();
  const int n = CurrentPage();
  const TtwPageItem* page = GetPage(n);
  BeginPageObjects(n, page ? page->Page : Page());
}

// Also called by DoEndDoc for a document without pages, so it must not rely on the base engine
// having begun a page. Path and clip state is reset because it refers to the content stream of a
// single page.
void TtwCustomPDFEngine::BeginPageObjects(int page_number, const TtwPageSettings& settings) {
  drawing_mode_ = 2;
  clip_active_ = path_clip_active_ = figure_closed_ = false;
  first_point_ = true;
  path_.clear();
  if (!catalog_written_) WriteCatalogObject();

  page_objects_.clear();
  page_object_offsets_.clear();
  // This "q" is closed by the "Q" that FinishPage adds. ReplaceClipLevel closes and reopens the
  // same level, so its matrix must stay identical to this one.
  content_ = "q " + F(double(kScreenPPI) / InputXRes) + " 0 0 " +
             F(double(kScreenPPI) / InputYRes) + " 0 0 cm\r\n";

  TtwPageInfo info;
  info.ObjectNumber = AllocateObject();
  info.Width = settings.WidthPx() * PointFactor();
  info.Height = settings.HeightPx() * PointFactor();
  const auto index = static_cast<std::size_t>(page_number > 0 ? page_number - 1 : 0);
  // Page 3 goes to index 2; a slot skipped on the way stays empty and WritePageTree passes over
  // it. The pointer is taken after the resize, since growing the vector can move its elements.
  if (page_list_.size() <= index) page_list_.resize(index + 1);
  page_list_[index] = info;
  page_info_ = &*page_list_[index];

  content_object_ = AllocateObject();
  content_length_object_ = AllocateObject();
  annotations_.clear();
  // Comes last because it needs page_info_ and the prologue, and because whatever is drawn later
  // has to lie on top of it.
  DrawPageBackground();
}

void TtwCustomPDFEngine::WritePageDictionary(std::string& body) {
  body = "/Type/Page/Parent " + Ref(2) + "/MediaBox [0 0 " + F(page_info_->Width) + " " +
         F(page_info_->Height) + "]/Resources " + Ref(5) + "/Contents " + Ref(content_object_);
  // Each entry starts with a blank, so " 12 0 R 13 0 R" becomes "[12 0 R 13 0 R]"; a page without
  // annotations gets no /Annots at all.
  std::string annots = annotations_;
  while (!annots.empty() && annots.front() == ' ') annots.erase(annots.begin());
  if (!annots.empty()) body += "/Annots [" + annots + "]";
}

void TtwCustomPDFEngine::DoEndPage() {
  FinishPage();
  TtwCustomPlainsheetEngine::DoEndPage();
}

void TtwCustomPDFEngine::FinishPage() {
  if (!page_info_) return;
  std::string body;
  WritePageDictionary(body);
  WriteObject(page_info_->ObjectNumber, body + "\r\n");

  // The length is a reference because the dictionary is written before the data is compressed and
  // encrypted; the number itself follows in an object of its own. The content object is left open
  // here and ended by hand after the stream.
  std::string dict = "/Length " + Ref(content_length_object_);
  if (Compression.Enabled) dict += "/Filter /FlateDecode";
  WriteObject(content_object_, dict + "\r\n", false);
  content_ += "\r\nQ\r\n";
  // Compression has to come before encryption: encrypted bytes hardly shrink, and a reader
  // decrypts before it applies the filter. The size written below is that of the final bytes.
  TtwExtMemStream data(CompressBytes(content_));
  EncryptStream(data, content_object_);
  WriteRaw("stream\r\n");
  WriteRaw(std::string_view(reinterpret_cast<const char*>(data.Memory()),
                            static_cast<std::size_t>(data.Size())));
  WriteRaw("\r\nendstream\r\nendobj\r\n");
  WriteObject(content_length_object_, std::to_string(data.Size()));

  // Buffer offsets become file offsets: with 5000 bytes written, an object at 120 in the buffer is
  // recorded at 5120. Nothing may be written between taking this base and writing the buffer.
  const std::int64_t base = OutputSize();
  for (const auto& [offset, object] : page_object_offsets_) {
    if (object >= static_cast<int>(offsets_.size())) offsets_.resize(object + 1, -1);
    offsets_[object] = base + static_cast<std::int64_t>(offset);
  }
  WriteRaw(page_objects_);
  page_objects_.clear();
  page_object_offsets_.clear();
  content_.clear();
  annotations_.clear();
  page_info_ = nullptr;
  ++pages_written_;
}

// ---- end document ----------------------------------------------------------------------

void TtwCustomPDFEngine::DoEndDoc() {
  TtwCustomPlainsheetEngine::DoEndDoc();
  // Without an output, as when DoBeginDoc threw for a missing user stream, there is nothing to
  // finish.
  if (!out_) return;
  // A PDF needs at least one page: a document that rendered none gets one
  // empty page of the engine's page size.
  if (pages_written_ == 0) {
    BeginPageObjects(1, Page());
    FinishPage();
  }
  WritePageTree();
  // The background pattern must be registered before WriteResources lists the patterns, and only
  // if the picture was written. WriteResources in turn gives the fonts their numbers before
  // WriteFonts writes them, and the cross-reference table needs all offsets, so it comes last.
  if (background_object_ >= 0) pattern_table_.emplace_back("PI", AllocateObject());
  WriteResources();
  std::string procset = "[/PDF";
  if (ItemsToRender & irText) procset += " /Text";
  if (ItemsToRender & irImage) procset += " /ImageC";
  WriteObject(4, procset + "]");
  WritePatterns();
  WriteFonts();
  WriteEncryptDictionary();
  WriteInfo();
  WriteXrefAndTrailer();
  ResetWriterState();
}

void TtwCustomPDFEngine::WritePageTree() {
  std::string kids;
  int count = 0;
  for (const auto& info : page_list_) {
    if (!info) continue;
    // The counter also places the separators: there is no blank before the first page, one before
    // each later page.
    if (count++) kids += ' ';
    kids += Ref(info->ObjectNumber);
  }
  WriteObject(2, "/Type/Pages/Count " + std::to_string(count) + "/Kids [" + kids + "]\r\n");
}

void TtwCustomPDFEngine::WriteResources() {
  std::string body;
  if (!pattern_table_.empty()) {
    body += "/ColorSpace <</CSP [/Pattern /DeviceRGB]>>\r\n/Pattern <<";
    for (const auto& [name, object] : pattern_table_) body += "/" + name + " " + Ref(object);
    body += ">>\r\n";
  }
  std::string fonts;
  const auto allocate = [this] { return AllocateObject(); };
  for (auto& font : fonts_) {
    for (const auto variant : {TtwPDFFontVariant::fvSimple, TtwPDFFontVariant::fvComposite}) {
      if (!font->IsUsed(variant)) continue;
      // A composite variant that is not available is skipped before it gets a number, so no number
      // is left without an object.
      if (variant == TtwPDFFontVariant::fvComposite && !font->CompositeAvailable()) continue;
      fonts += "/" + font->ResourceName(variant) + " " +
               Ref(font->ObjectNumber(variant, allocate)) + " ";
    }
  }
  if (!fonts.empty()) body += "/Font <<" + fonts + ">>\r\n";
  body += "/ProcSet " + Ref(4);
  body += "/XObject <<" + XObjectResourceEntries();
  if (background_object_ >= 0) body += " /Img0 " + Ref(background_object_);
  body += " >>\r\n";
  WriteObject(5, body);
}

void TtwCustomPDFEngine::WriteFonts() {
  TtwPDFFontWriteContext context;
  context.AllocateObject = [this] { return AllocateObject(); };
  if (crypt_)
    context.EncryptString = [this](std::string_view text, int object) {
      return EncryptString(text, object);
    };
  context.Encoding = FontEncodingName(FontEncoding);
  for (auto& font : fonts_) {
    for (auto& object : font->WriteObjects(context)) {
      const std::string_view data(reinterpret_cast<const char*>(object.StreamData.data()),
                                  object.StreamData.size());
      if (object.IsStream)
        WriteStreamObject(object.Number, object.Body, data);
      else
        WriteObject(object.Number, object.Body);
    }
  }
}

void TtwCustomPDFEngine::WriteInfo() {
  // Strings are encrypted for object 3, the one that holds them. The hex form lets encrypted bytes
  // of any value stand in the file without escapes.
  const std::string date = HexString(EncryptString(creation_date_, 3));
  std::string body = "/CreationDate " + date + "/ModDate " + date + "/Producer " +
                     HexString(EncryptString(kPDFProducer, 3));
  const std::pair<const char*, const std::u16string*> entries[] = {
      {"/Author ", &DocInfo.Author},   {"/Keywords ", &DocInfo.Keywords},
      {"/Creator ", &DocInfo.Creator}, {"/Title ", &DocInfo.Title},
      {"/Subject ", &DocInfo.Subject}};
  for (const auto& [key, value] : entries)
    if (HasContent(*value)) body += key + InfoString(*value, 3);
  WriteObject(3, body + "\r\n");
}

void TtwCustomPDFEngine::WriteTrailerEntries(std::string& text) {
  // /Size counts entry 0 as well: with 12 as the highest number it is 13, the same count as in the
  // cross-reference header.
  text = "/Root " + Ref(1) + "/Info " + Ref(3) + "/Size " + std::to_string(next_object_ + 1);
  const std::string id = HexString(std::string_view(reinterpret_cast<const char*>(file_id_.data()),
                                                    file_id_.size()));
  text += "/ID [" + id + id + "]";
  if (crypt_ && encrypt_object_) text += "/Encrypt " + Ref(encrypt_object_);
}

void TtwCustomPDFEngine::WriteXrefAndTrailer() {
  // Taken before the table is written, since startxref must point at the word "xref".
  const std::int64_t start = OutputSize();
  std::string xref = "xref\r\n0 " + std::to_string(next_object_ + 1) + "\r\n";
  char line[32];
  // Entry 0 heads the list of free entries. Entries have a fixed length of 20 bytes, line end
  // included, because readers compute their position from the object number.
  std::snprintf(line, sizeof line, "%.10d %.5d %s\r\n", 0, 65535, "f");
  xref += line;
  for (int n = 1; n <= next_object_; ++n) {
    const std::int64_t offset = n < static_cast<int>(offsets_.size()) ? offsets_[n] : -1;
    // Every number handed out is written; a gap would only come from a
    // writer fault, and is then listed as a free entry.
    if (offset < 0)
      std::snprintf(line, sizeof line, "%.10d %.5d %s\r\n", 0, 0, "f");
    else
      std::snprintf(line, sizeof line, "%.10lld %.5d %s\r\n", static_cast<long long>(offset), 0,
                    "n");
    xref += line;
  }
  WriteRaw(xref);
  std::string entries;
  WriteTrailerEntries(entries);
  WriteRaw("trailer\r\n<<\r\n" + entries + "\r\n>>\r\nstartxref\r\n" + std::to_string(start) +
           "\r\n%%EOF");
}

}  // namespace qp
