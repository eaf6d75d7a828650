// TtwExPDFEngine: annotations (notes, links, file attachments) and their
// actions.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "pdf/twExPDFEngine.hpp"
#include "platform/codepage/unicode.hpp"
#include "platform/log/logger.hpp"

namespace qp {
namespace {

// The largest file embedded as an attachment.
constexpr std::uintmax_t kMaxAttachmentBytes = 256u * 1024 * 1024;

// An index past the end picks the last name, so a bad icon or style number still gives a valid PDF
// name. With the four clip icons, index 9 gives "Tag".
template <std::size_t N>
const char* Pick(const char* const (&names)[N], std::size_t index) {
  return names[std::min(index, N - 1)];
}

// Whether the path names a regular file that can be read and is not too
// large to embed; says why not through the logger.
bool AttachableFile(const std::filesystem::path& path) {
  // The error_code overloads report failure through ec instead of throwing, so an unreachable path
  // ends in a false return and not in an exception.
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
    log::warning("attachment " + path.string() + " is not a readable file; left out",
                 ErrorKind::damaged);
    return false;
  }
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxAttachmentBytes) {
    log::warning("attachment " + path.string() + " is larger than 256 MB; left out",
                 ErrorKind::limit);
    return false;
  }
  // Opening the file tests that it can be read. Its bytes are only loaded in ReadWholeFile, when
  // the annotations are written, so the file has to stay in place until then.
  return std::ifstream(path, std::ios::binary).good();
}

// False means the content must not be used, even though bytes may already be filled. The size is
// tested again here because the file can have grown since AttachableFile measured it.
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad() && bytes.size() <= kMaxAttachmentBytes;
}

// The file name as an ASCII-safe file specification string (other bytes
// become "_").
std::string AsciiFileName(const std::u16string& name) {
  std::string s;
  for (const char16_t c : name) s += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '_';
  return s;
}

// Stricter than TextStringBytes: tab, CR and LF count as not ASCII here. An empty text passes.
bool IsAscii(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x20 && c < 0x7F; });
}

}  // namespace

// The annotation is owned by value, so every false return also destroys it. Nothing is written
// yet; the object only joins annots_ with its page number, and WriteAnnotations turns it into PDF
// later.
bool TtwExPDFEngine::AddAnnotation(std::unique_ptr<TtwPDFAnnot> annotation) {
  if (!annotation || !Active() || !out_) return false;
  auto& a = *annotation;
  // Rewrites the four coordinates in place from the caller's measurement unit to engine units. It
  // must run once per annotation and while its page is current, since the conversion depends on
  // that page.
  if (!PlaceRectangle(a.Left, a.Top, a.Right, a.Bottom)) {
    log::note("an annotation outside the page's content area is left out");
    return false;
  }
  if (a.Kind() == TtwAnnotKind::anFileAttachment &&
      !AttachableFile(static_cast<const TtwPDFFileAttachmentAnnot&>(a).FileName))
    return false;
  a.PageNumber = CurrentPage();
  // Object number 0 marks an annotation that has no PDF object yet; WriteAnnotations skips entries
  // that still have it.
  annots_.push_back({0, std::move(annotation)});
  return true;
}

// Returns the complete /A entry, or an empty string when the action has no usable target, so the
// caller can append the result either way and the annotation survives without its action. The
// object number is that of the annotation holding the action, because its strings are encrypted
// for that object.
std::string TtwExPDFEngine::ActionText(const TtwAnnotAction& action, int object) {
  static constexpr const char* kFits[] = {"/XYZ", "/Fit", "/FitH", "/FitV", "/FitR"};
  // A plain name goes out as a simple string. Any other name needs a dictionary with two
  // spellings: "é.pdf" becomes "_.pdf" under /F for old viewers, and the true name in UTF-16 under
  // /UF.
  const auto file_spec = [&](const std::u16string& name) {
    if (IsAscii(name)) return "/F " + Literal(name, object);
    return "/F <</Type /Filespec/F " + LiteralBytes(AsciiFileName(name), object) + "/UF " +
           LiteralBytes(UTF16BE(name), object) + ">>";
  };
  std::string p;
  switch (action.Kind()) {
    case TtwAnnotActionKind::akGoTo: {
      const auto& a = static_cast<const TtwAnnotGoToAction&>(action);
      // Page numbers count from 1. A target only resolves once its page has an object, so links to
      // later pages work only if this runs after those pages are written.
      const int target = a.PageNumber > 0 ? PageObject(a.PageNumber) : 0;
      if (!target) {
        log::warning("a link to page " + std::to_string(a.PageNumber) +
                     ", which the document does not have, is left without its action");
        return {};
      }
      // The target page's height is used, not that of the page with the link, because pages may
      // differ in size. PDF measures y upwards from the bottom: on a page 842 points high, a top
      // edge 100 points down becomes 742.
      const double s = PointFactor(), h = PageHeight(a.PageNumber);
      const double l = ConvertX(a.Left) * s, r = ConvertX(a.Right) * s;
      const double t = h - ConvertY(a.Top) * s, b = h - ConvertY(a.Bottom) * s;
      const std::size_t fit = std::min<std::size_t>(a.FitType, 4);
      p = "/S /GoTo/D [" + Ref(target) + " " + kFits[fit] + " ";
      // Each fit takes its own operands in a fixed order: /XYZ left, top, zoom; /Fit none; /FitH
      // top; /FitV left; /FitR left, bottom, right, top.
      switch (fit) {
        case 0: p += F(l) + " " + F(t) + " " + std::to_string(a.Zoom); break;
        case 2: p += F(t) + " "; break;
        case 3: p += F(l) + " "; break;
        case 4: p += F(l) + " " + F(b) + " " + F(r) + " " + F(t) + " "; break;
        default: break;
      }
      p += " ]";
      break;
    }
    case TtwAnnotActionKind::akURI: {
      const auto& a = static_cast<const TtwAnnotLinkAction&>(action);
      if (a.URI.empty()) return {};
      p = "/S /URI/URI " + LiteralBytes(a.URI, object);
      break;
    }
    case TtwAnnotActionKind::akNamed: {
      static constexpr const char* kNames[] = {" /NextPage", " /PrevPage", " /FirstPage",
                                               " /LastPage"};
      p = std::string("/S /Named/N ") + Pick(kNames, static_cast<const TtwAnnotNamedAction&>(action).Name);
      break;
    }
    case TtwAnnotActionKind::akGoToR: {
      const auto& a = static_cast<const TtwAnnotGoToRAction&>(action);
      if (a.FileName.empty()) return {};
      // Only /XYZ and /Fit are offered for another document, as the size of its pages is not known
      // here. Any higher fit type becomes /Fit.
      const std::size_t fit = std::min<std::size_t>(a.FitType, 1);
      // A page in another file is given by an index from 0, not by an object reference: page 3 is
      // written as 2, and both 0 and 1 give the first page. The three nulls after /XYZ leave
      // position and zoom as the viewer has them.
      p = "/S /GoToR" + file_spec(a.FileName) + "/D [" + std::to_string(std::max(0, a.PageNumber - 1)) +
          " " + kFits[fit] + (fit == 0 ? " null null null" : "") + "]/NewWindow " +
          (a.NewWindow ? "true" : "false");
      break;
    }
    case TtwAnnotActionKind::akLaunch: {
      const auto& a = static_cast<const TtwAnnotLaunchAction&>(action);
      if (a.FileName.empty()) return {};
      p = "/S /Launch" + file_spec(a.FileName) + "/NewWindow " + (a.NewWindow ? "true" : "false");
      break;
    }
    case TtwAnnotActionKind::akJavaScript: {
      const auto& a = static_cast<const TtwAnnotJavaScriptAction&>(action);
      if (a.Script.empty()) return {};
      p = "/S /JavaScript/JS " + Literal(a.Script, object);
      break;
    }
  }
  return "/A << /Type /Action" + p + " >> ";
}

// Writes one object for each annotation whose page exists. An attachment first writes its data
// stream and file specification as separate objects, then refers to them.
void TtwExPDFEngine::WriteAnnotations() {
  static constexpr const char* kNoteIcons[] = {"Comment", "Key", "Note", "Help",
                                               "NewParagraph", "Paragraph", "Insert"};
  static constexpr const char* kHighlight[] = {"/N", "/I", "/O", "/P"};
  static constexpr const char* kClipIcons[] = {"Graph", "PushPin", "Paperclip", "Tag"};
  static constexpr const char* kBorder[] = {"S", "D", "B", "I", "U"};
  for (auto& [object, annot] : annots_) {
    if (!object) continue;  // its page was never written
    auto& a = *annot;
    std::string body = "/Type /Annot/Rect [" + RectOnPage(a.PageNumber, a.Left, a.Top, a.Right,
                                                          a.Bottom) +
                       "]/P " + Ref(PageObject(a.PageNumber));
    const std::string color = "/C [" + ColorComponents(a.Color) + "]";
    const std::string date = "/M " + LiteralBytes(creation_date_, object);
    // Starts true for a text note and is also set when an attachment can't be read, so both share
    // the note branch below.
    bool as_note = a.Kind() == TtwAnnotKind::anText;
    if (a.Kind() == TtwAnnotKind::anFileAttachment) {
      const auto& f = static_cast<const TtwPDFFileAttachmentAnnot&>(a);
      std::string bytes;
      if (ReadWholeFile(f.FileName, bytes)) {
        const std::u16string name =
            platform::codepage::utf8_to_utf16(f.FileName.filename().string());
        const int file_object = AllocateObject();
        // /Size holds the length of the file itself, before whatever encoding the stream gets.
        WriteStreamObject(file_object,
                          "/Type /EmbeddedFile/Params <</Size " + std::to_string(bytes.size()) +
                              ">>\r\n",
                          bytes);
        // The file specification is its own object, so that the document's
        // list of embedded files names it too.
        const int spec_object = AllocateObject();
        // These strings are encrypted for spec_object, since they are stored in that object and
        // not in the annotation. Passing the annotation's number would make them unreadable in an
        // encrypted document.
        WriteObject(spec_object, "/Type /Filespec/F " +
                                     LiteralBytes(AsciiFileName(name), spec_object) + "/UF " +
                                     LiteralBytes(UTF16BE(name), spec_object) + "/EF <</F " +
                                     Ref(file_object) + ">>\r\n");
        embedded_files_.emplace_back(name, spec_object);
        // With no contents given, the file name serves as the annotation's text.
        body += "/Subtype /FileAttachment/Name /" + std::string(Pick(kClipIcons, f.Icon)) + color +
                "/Subj " + Literal(a.Subject, object) + "/Contents " +
                Literal(a.Contents.empty() ? name : a.Contents, object) + "/T " +
                Literal(a.Title, object) + date + "/FS " + Ref(spec_object);
      } else {
        // The file went away after it was added: the note keeps what the
        // attachment said.
        log::warning("attachment " + f.FileName.string() +
                         " could no longer be read; written as a note",
                     ErrorKind::unavailable);
        as_note = true;
      }
    }
    if (as_note) {
      // Null for an attachment that fell back to a note. It then takes icon 2, "Note", and starts
      // closed.
      const auto* note = dynamic_cast<const TtwPDFTextAnnot*>(&a);
      body += "/Subtype /Text/T " + Literal(a.Title, object) + color + "/Subj " +
              Literal(a.Subject, object) + date + "/Name /" +
              Pick(kNoteIcons, note ? note->Icon : 2) + "/Contents " +
              Literal(a.Contents, object) + "/Open " + (note && note->Open ? "true" : "false");
    } else if (a.Kind() == TtwAnnotKind::anLink) {
      const auto& l = static_cast<const TtwPDFLinkAnnot&>(a);
      body += "/Subtype /Link/H " + std::string(Pick(kHighlight, l.HighlightMode)) +
              "/Border [0 0 " + F(std::max(0.0, l.BorderWidth)) + "]" + color;
    }
    if (a.Border)
      body += "/BS << /W " + F(std::max(0.0, a.Border->Width)) + "/S /" +
              Pick(kBorder, a.Border->Style) + " >>";
    // Appended for every kind of annotation, not just links.
    if (a.Action) body += ActionText(*a.Action, object);
    WriteObject(object, body + "\r\n");
  }
}

}  // namespace qp
