// The PDF job's pages: poppler interprets each page; this output device
// turns what it draws into the driver's calls, kept in order for the page
// and sent once the page is played, so the areas drawn as pictures can be
// cut from one rendering of the page.
#include "printer/pdf_pages.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.hpp"
#include "platform/log/logger.hpp"
#include "printer/pdf_clip.hpp"
#include "printer/pdf_strokes.hpp"

#include <poppler/Error.h>
#include <poppler/GfxFont.h>
#include <poppler/GfxState.h>
#include <poppler/GlobalParams.h>
#include <poppler/OutputDev.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/SplashOutputDev.h>
#include <poppler/Stream.h>
#include <poppler/goo/GooString.h>
#include <poppler/splash/SplashBitmap.h>

#if defined(__SANITIZE_ADDRESS__)
// poppler's lookup of fonts a PDF does not embed (for the fallback areas'
// picture) loads fontconfig's default configuration, kept for the life of
// the process; fontconfig holds parts of it through offsets, which the
// leak checker cannot follow. fontconfig is built without frame pointers,
// so the fast unwinder sees no caller beyond it: the library is named.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace qp::printer {

namespace fs = std::filesystem;
using decomposer::kNoPen;
using decomposer::sixteenth;
using decomposer::append_figure;
using decomposer::polygon_lists;
using decomposer::PolygonLists;

namespace {

// Strokes at least this wide (device pixels) are sent as filled outlines.
constexpr double kWideStroke = 2.0;
// The resolution pictures of fallback areas are drawn at, at most.
constexpr double kMaxFallbackDpi = 300;
// Pictures larger than this are drawn as fallback areas instead.
constexpr long long kMaxImagePixels = 64LL * 1024 * 1024;

// poppler's messages for the page being played; one warning per page.
struct PopplerMessages {
  // Guards the two fields below. They are shared by the whole process, because poppler's callback
  // gets no pointer to the document it speaks of; the constructor and play_page therefore clear
  // them before they start.
  std::mutex lock;
  std::size_t count = 0;
  std::string first;
};
PopplerMessages& messages() {
  static PopplerMessages m;
  return m;
}

void on_poppler_error(ErrorCategory, Goffset, const char* msg) {
  auto& m = messages();
  std::lock_guard g(m.lock);
  // The first message is kept because later ones often follow from it; the rest are just counted.
  // A null message still counts but leaves `first` empty.
  if (m.count++ == 0 && msg) m.first = msg;
}

void init_poppler() {
  static std::once_flag once;
  // The callback is a process-wide setting of poppler, so it is installed once, however many
  // documents are opened. A GlobalParams that already exists is kept.
  std::call_once(once, [] {
    if (!globalParams) globalParams = std::make_unique<GlobalParams>();
    globalParams->setErrQuiet(false);
    setErrorCallback(on_poppler_error);
  });
}

// Packs the colour as a Windows COLORREF, red in the lowest byte: red 255, green 128, blue 0 gives
// 0x0080FF.
std::uint32_t colorref(const GfxRGB& rgb) {
  const std::uint32_t r = colToByte(rgb.r), g = colToByte(rgb.g), b = colToByte(rgb.b);
  return r | (g << 8) | (b << 16);
}

// Rounds to the nearest integer, halves away from zero (2.5 becomes 3, -2.5 becomes -3). The clamp
// to a thousand million keeps the cast within 32 bits, and NaN or infinity, which a broken matrix
// can produce, becomes 0.
std::int32_t whole(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int32_t>(std::lround(std::clamp(v, -1e9, 1e9)));
}

// The face name a PDF font asks for: its base name without the subset tag
// and the style after '-' or ','.
std::u16string face_of(const GfxFont& font) {
  // "ABCDEF+Arial-BoldMT" becomes "Arial-BoldMT" here and "Arial" after the cut below; the style
  // is not lost, as drawChar looks for it in the full name through name_has.
  std::string name = font.getNameWithoutSubsetTag();
  if (name.empty() && font.getFamily()) name = font.getFamily()->toStr();
  const auto cut = name.find_first_of("-,");
  // A separator at the very start is left alone, since cutting there would leave no name.
  if (cut != std::string::npos && cut > 0) name.resize(cut);
  std::u16string out;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Characters outside printable ASCII are dropped; when that leaves nothing, Arial stands in,
    // so the face is never empty.
    if (u >= 0x20 && u < 0x7F) out.push_back(static_cast<char16_t>(u));
  }
  if (out.empty()) out = u"Arial";
  return out;
}

// Just the font's name is put in lower case, so `word` has to be given in lower case to match.
bool name_has(const GfxFont& font, const char* word) {
  std::string n = font.getNameWithoutSubsetTag();
  std::string w = word;
  std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return n.find(w) != std::string::npos;
}

// Code points past 0xFFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, which gives
// 0xD83D and 0xDE00. Lone surrogates and values past 0x10FFFF add nothing, so the text stays valid
// UTF-16.
void append_utf16(std::u16string& out, Unicode u) {
  if (u >= 0x10000 && u <= 0x10FFFF) {
    u -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (u >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (u & 0x3FF)));
  } else if (u < 0xD800 || (u >= 0xE000 && u < 0x10000)) {
    out.push_back(static_cast<char16_t>(u));
  }
}

// A run of characters on one baseline in one font.
struct TextRun {
  std::u16string face;
  std::int32_t height = 0;
  char bold = ' ', italic = ' ';
  std::int32_t angle = 0;
  std::uint32_t color = 0;
  Pt origin;            // baseline start, device pixels
  // Taken from the angle in whole degrees, not from the exact matrix, so that distances are
  // measured along the baseline the sink is told to use.
  Pt along{1, 0};       // unit vector along the baseline
  double down_x = 0, down_y = 1;  // unit vector down the cell
  double em = 0;
  std::u16string text;
  // Runs parallel to `text`, one entry per UTF-16 unit, so both halves of a surrogate pair have
  // one.
  std::vector<double> offsets;  // distance of each unit from the origin along the baseline
  double end = 0;               // where the next character would start
  bool hidden = false;          // invisible text (render mode 3)
};

// Poppler calls the overrides while it interprets the page, and they record driver calls in
// `entries` without drawing. Characters gather in run_ and become entries when flush_text runs, so
// whatever draws something else must flush first to keep the page's order. What the driver calls
// cannot express is recorded as a box in `areas`, which play_page later fills from a rendering of
// the page. The device serves one page: its font, style and box lists are not cleared by
// startPage.
class PageDevice : public OutputDev {
 public:
  // shift: where the page's top-left corner goes on the job's page, in
  // device pixels.
  PageDevice(const PageSetup& page, Pt shift) : page_(page), shift_(shift) {}

  // One entry per driver call, or a fallback area (an index into areas_).
  using Call = std::function<void(DrawingSink&)>;
  // Exactly one of the two is set. The calls run after poppler has finished the page, so they must
  // capture values and hold no pointer to a GfxState.
  struct Entry {
    Call call;
    std::optional<std::size_t> area;
  };
  std::vector<Entry> entries;
  // This list just grows while the page is played, so the indices held in the entries stay valid
  // even when endPage inserts entries.
  std::vector<Box> areas;

  // Poppler then builds a matrix with y growing downwards from the top edge, which is what the
  // boxes and the text angle below assume.
  bool upsideDown() override { return true; }
  bool useDrawChar() override { return true; }
  // Type 3 characters then reach drawChar as characters, where they are turned into a picture of
  // their box, instead of being played as drawing calls.
  bool interpretType3Chars() override { return false; }
  bool useShadedFills(int) override { return true; }
  // Poppler then plays a tiling pattern's cells itself, and their contents arrive here as ordinary
  // paths, text and images.
  bool useTilingPatternFill() override { return false; }
  bool needClipToCropBox() override { return true; }

  void startPage(int, GfxState* state, XRef*) override {
    flush_text();
    state_ = state;
    shapes_.reset();
    // Moves the matrix and the clip together, so everything recorded is already in the job page's
    // coordinates. play_page takes the shift off again when it cuts from the picture, which is
    // rendered without it.
    if (shift_.x != 0 || shift_.y != 0) state->shiftCTMAndClip(shift_.x, shift_.y);
    const std::int32_t w = page_.width, h = page_.height;
    push([w, h](DrawingSink& s) { s.set_clip_rect(0, 0, w, h); });
    // An unset sent_clip_ means that the whole-page clip just pushed is in force; sync_clip and
    // clipped read it that way.
    sent_clip_.reset();
  }
  // Invisible text under a picture drawn later on the page is drawn first
  // of all, so the picture hides it and the text stays searchable; other
  // invisible text draws nothing.
  void endPage() override {
    // The last run has nothing after it to flush it. This also has to come before hidden_ is read,
    // as that run may be an invisible one.
    flush_text();
    std::vector<Entry> first;
    for (auto& h : hidden_) {
      const bool covered = std::any_of(covers_.begin(), covers_.end(), [&](const Box& c) {
        // Two pixels of slack on each side let text that slightly overhangs its scan still count
        // as covered.
        return h.box.left >= c.left - 2 && h.box.top >= c.top - 2 && h.box.right <= c.right + 2 &&
               h.box.bottom <= c.bottom + 2;
      });
      if (!covered) continue;
      for (auto& call : h.calls) first.push_back(Entry{std::move(call), std::nullopt});
    }
    hidden_.clear();
    // Besides the case of nothing to add, this protects the insertion below, which needs a first
    // entry to go after.
    if (first.empty() || entries.empty()) return;
    // After the page's first clip, before everything else.
    entries.insert(entries.begin() + 1, std::make_move_iterator(first.begin()), std::make_move_iterator(first.end()));
  }

  // Text.
  void drawChar(GfxState* state, double x, double y, double dx, double dy, double, double, CharCode code, int,
                const Unicode* u, int uLen) override {
    // Inside a group or mask drawn as a picture, the picture already shows this text.
    if (fallback_depth_ > 0) return;
    // Render modes 4 to 7 are modes 0 to 3 that also add to the clip, so the low two bits tell how
    // the text is painted: 7 is invisible like 3, and 5 is stroked like 1.
    const int render = state->getRender() & 3;
    // Invisible text (a scan's recognised words) is kept when a picture
    // covers it: see endPage.
    const bool hidden = render == 3;
    const std::shared_ptr<GfxFont> font = state->getFont();
    if (!font) return;
    if (font->getType() == fontType3) {
      // Type 3 glyphs are drawn procedures: a picture of the glyph's box.
      fallback_box(glyph_box(state, x, y, dx, dy));
      return;
    }
    // The text's directions in device space.
    const double* tm = state->getTextMat();
    const double* ctm = state->getCTM();
    const double fs = state->getFontSize();
    const double hs = state->getHorizScaling();
    // The text matrix and the page matrix are multiplied without their translations, giving one em
    // along the baseline (ax, ay) and one em up the character (ux, uy) in device pixels.
    // Horizontal scaling affects just the first. A 12 point font at 600 dpi with a plain text
    // matrix has an em of 12 * 600 / 72 = 100 pixels.
    const double ax = (tm[0] * ctm[0] + tm[1] * ctm[2]) * fs * hs, ay = (tm[0] * ctm[1] + tm[1] * ctm[3]) * fs * hs;
    const double ux = (tm[2] * ctm[0] + tm[3] * ctm[2]) * fs, uy = (tm[2] * ctm[1] + tm[3] * ctm[3]) * fs;
    const double em = std::hypot(ux, uy);
    const double alen = std::hypot(ax, ay);
    // Text under half a pixel high is not worth sending. The negated comparisons also catch NaN,
    // which would pass a plain "em < 0.5".
    if (!(em >= 0.5) || !(alen > 0) || !std::isfinite(em) || em > 1e6) return;

    std::u16string chars;
    for (int i = 0; i < uLen; ++i) append_utf16(chars, u[i]);
    if (chars.empty()) {
      // Without a Unicode mapping, the character code itself is used when it is printable ASCII;
      // other codes give no text to send.
      if (code >= 0x20 && code < 0x7F) chars.push_back(static_cast<char16_t>(code));
      else return;
    }
    double px, py;
    state->transform(x - state->getRise() * 0, y, &px, &py);
    double ddx, ddy;
    // The advance is a distance, so it is transformed without the translation that applies to the
    // point above.
    state->transformDelta(dx, dy, &ddx, &ddy);

    TextRun want;
    want.face = face_of(*font);
    want.em = em;
    want.height = std::max<std::int32_t>(1, whole(em));
    want.bold = (font->isBold() || font->getWeight() >= GfxFont::W600 || name_has(*font, "bold")) ? 'b' : ' ';
    want.italic = (font->isItalic() || name_has(*font, "italic") || name_has(*font, "oblique")) ? 'i' : ' ';
    want.along = {ax / alen, ay / alen};
    // The y is negated because device y grows downwards while the angle counts anticlockwise. Text
    // that reads up the page has the direction (0, -1) and gets 90 degrees.
    double angle = std::atan2(-want.along.y, want.along.x) * 180 / std::numbers::pi;
    want.angle = whole(angle);
    // Brings the rounded angle from -180..180 into 0..359.
    if (want.angle < 0) want.angle += 360;
    const double rad = want.angle * std::numbers::pi / 180;
    // The directions are worked out again from the rounded angle. At 90 degrees the baseline runs
    // along (0, -1) and down the cell is (1, 0), to the right on the page.
    want.along = {std::cos(rad), -std::sin(rad)};
    want.down_x = std::sin(rad);
    want.down_y = std::cos(rad);
    GfxRGB rgb;
    if (render == 1) state->getStrokeRGB(&rgb);
    else state->getFillRGB(&rgb);
    want.color = colorref(rgb);
    want.hidden = hidden;

    // The same run goes on when the character sits where the last one ended.
    if (run_) {
      const TextRun& r = *run_;
      // The character's start is split into a distance along the run's baseline (`on`) and a
      // distance across it (`off`), so the same test works at any angle.
      const double ox = px - r.origin.x, oy = py - r.origin.y;
      const double on = ox * r.along.x + oy * r.along.y;
      const double off = ox * r.down_x + oy * r.down_y;
      const bool same = r.face == want.face && r.height == want.height && r.bold == want.bold &&
                        r.italic == want.italic && r.angle == want.angle && r.color == want.color &&
                        r.hidden == want.hidden;
      // With an em of 100 pixels, the character may sit up to 25 pixels off the baseline and start
      // from 30 pixels before the run's end to 200 after it. Wide gaps do no harm inside a run,
      // since the positions are sent unit by unit. The size limit keeps a single call bounded.
      if (!same || std::abs(off) > 0.25 * r.em || on < r.end - 0.3 * r.em || on > r.end + 2.0 * r.em ||
          run_->text.size() > 4000)
        flush_text();
    }
    if (!run_) {
      run_ = std::move(want);
      run_->origin = {px, py};
      run_->end = 0;
    }
    // Measured afresh because the flush above may have put a new run in place; its first character
    // is then at distance 0.
    const double ox = px - run_->origin.x, oy = py - run_->origin.y;
    const double on = ox * run_->along.x + oy * run_->along.y;
    const double advance = ddx * run_->along.x + ddy * run_->along.y;
    for (std::size_t k = 0; k < chars.size(); ++k) {
      run_->text.push_back(chars[k]);
      // A glyph that stands for several units, such as an "ffi" ligature, shares its advance
      // evenly: with 30 pixels the letters go at 0, 10 and 20 from its start.
      run_->offsets.push_back(on + advance * static_cast<double>(k) / static_cast<double>(chars.size()));
    }
    run_->end = on + advance;
  }

  // A run may span several strings and text objects, because PDF writers often split a line into
  // many; drawChar decides by position whether it goes on.
  void endString(GfxState*) override {}
  void endTextObject(GfxState*) override {}

  // Paths.
  void stroke(GfxState* state) override { draw_path(state, Paint::stroke); }
  void fill(GfxState* state) override { draw_path(state, Paint::fill); }
  void eoFill(GfxState* state) override { draw_path(state, Paint::eofill); }

  // The clip: the driver carries one rectangle, the bounds of the clip;
  // the shapes within it are kept to tell how what is drawn lies.
  void saveState(GfxState*) override { shapes_.save(); }
  void restoreState(GfxState*) override { shapes_.restore(); }
  void clip(GfxState* state) override { shapes_.add(figures(state), false); }
  void eoClip(GfxState* state) override { shapes_.add(figures(state), true); }
  // The outline is filled with the nonzero rule, as its overlapping pieces would otherwise cancel
  // out.
  void clipToStrokePath(GfxState* state) override { shapes_.add(outliner_.outline(*state, figures(state)), false); }

  // Shadings: pictures of the area they paint.
  bool functionShadedFill(GfxState* state, GfxFunctionShading*) override { return shaded(state); }
  bool axialShadedFill(GfxState* state, GfxAxialShading*, double, double) override { return shaded(state); }
  bool axialShadedSupportExtend(GfxState*, GfxAxialShading*) override { return true; }
  bool radialShadedFill(GfxState* state, GfxRadialShading*, double, double) override { return shaded(state); }
  bool radialShadedSupportExtend(GfxState*, GfxRadialShading*) override { return true; }
  bool gouraudTriangleShadedFill(GfxState* state, GfxGouraudTriangleShading*) override { return shaded(state); }
  bool patchMeshShadedFill(GfxState* state, GfxPatchMeshShading*) override { return shaded(state); }

  // Transparency groups that change what is below them (opacity, blending,
  // a soft mask) are pictures; plain groups play as their contents.
  bool checkTransparencyGroup(GfxState*, bool) override { return true; }
  void beginTransparencyGroup(GfxState* state, const double* bbox, GfxColorSpace*, bool, bool knockout,
                              bool forSoftMask) override {
    // A group is plain when playing its contents straight onto the page gives the same result:
    // full opacity, normal blending, no knockout and no soft mask in force.
    const bool plain = !forSoftMask && !knockout && state->getFillOpacity() >= 1.0 &&
                       state->getBlendMode() == gfxBlendNormal && soft_mask_depth_ == 0;
    group_plain_.push_back(plain);
    if (!plain) {
      // The picture is recorded when the outermost such group begins, which gives it the group's
      // place in the drawing order. A group that just defines a soft mask paints nothing itself
      // and gets none.
      if (fallback_depth_ == 0 && !forSoftMask) fallback_box(user_box(state, bbox));
      ++fallback_depth_;
    }
  }
  void endTransparencyGroup(GfxState*) override {
    if (group_plain_.empty()) return;
    // The flag pushed at the beginning tells whether this group raised the depth, so begin and end
    // stay balanced when plain and other groups are nested.
    if (!group_plain_.back()) --fallback_depth_;
    group_plain_.pop_back();
  }
  // Nothing is left to paint: the contents were either played directly or recorded as a picture
  // when the group began.
  void paintTransparencyGroup(GfxState*, const double*) override {}
  void setSoftMask(GfxState* state, const double*, bool, Function*, GfxColor*) override {
    // What the mask covers from now on is drawn with the page's picture.
    if (fallback_depth_ == 0) fallback_box(clip_box(state));
    ++soft_mask_depth_;
    ++fallback_depth_;
  }
  void clearSoftMask(GfxState*) override {
    if (soft_mask_depth_ > 0) {
      --soft_mask_depth_;
      --fallback_depth_;
    }
  }

  // Images.
  void drawImageMask(GfxState* state, Object*, Stream*, int, int, bool, bool, bool) override {
    // The 24-bit bitmaps drawImage sends carry no mask, so stencils and the two kinds of masked
    // image below are shown through a picture of their box.
    fallback_box(image_box(state));
  }
  void drawMaskedImage(GfxState* state, Object*, Stream*, int, int, GfxImageColorMap*, bool, Stream*, int, int,
                       bool, bool) override {
    fallback_box(image_box(state));
  }
  void drawSoftMaskedImage(GfxState* state, Object*, Stream*, int, int, GfxImageColorMap*, bool, Stream*, int, int,
                           GfxImageColorMap*, bool) override {
    fallback_box(image_box(state));
  }
  void drawImage(GfxState* state, Object*, Stream* str, int width, int height, GfxImageColorMap* colorMap, bool,
                 const int* maskColors, bool) override;

  bool needs_picture() const { return !areas.empty(); }
  std::size_t fallback_count() const { return areas.size(); }

 private:
  enum class Paint { stroke, fill, eofill };

  void push(Call c) { entries.push_back(Entry{std::move(c), std::nullopt}); }

  // Whether the clip last sent cuts into the page. It looks at sent_clip_, not at poppler's state,
  // so sync_clip has to run first.
  bool clipped() const {
    if (!sent_clip_) return false;
    const auto& c = *sent_clip_;
    return c[0] > 0 || c[1] > 0 || c[2] < page_.width || c[3] < page_.height;
  }

  Box clip_box(GfxState* state) const {
    Box b;
    state->getClipBBox(&b.left, &b.top, &b.right, &b.bottom);
    b.left = std::max(b.left, 0.0);
    b.top = std::max(b.top, 0.0);
    b.right = std::min(b.right, static_cast<double>(page_.width));
    b.bottom = std::min(b.bottom, static_cast<double>(page_.height));
    return b;
  }

  // The sink keeps its clip from call to call, so a new one is sent just when it differs. Edges
  // are rounded outwards, 10.4 to 20.2 becoming 10 to 21, so that partly covered pixels are not
  // lost.
  void sync_clip(GfxState* state) {
    const Box b = clip_box(state);
    std::array<std::int32_t, 4> want{whole(std::floor(b.left)), whole(std::floor(b.top)), whole(std::ceil(b.right)),
                                     whole(std::ceil(b.bottom))};
    if (sent_clip_ && *sent_clip_ == want) return;
    // startPage has already sent the whole-page clip.
    if (!sent_clip_ && want == std::array<std::int32_t, 4>{0, 0, page_.width, page_.height}) return;
    sent_clip_ = want;
    push([want](DrawingSink& s) { s.set_clip_rect(want[0], want[1], want[2], want[3]); });
  }

  // Transforms all four corners, since under a rotation any of them may be the outermost one; two
  // opposite corners would give too small a box.
  Box user_box(GfxState* state, const double* bbox) const {
    Box out{1e300, 1e300, -1e300, -1e300};
    const double xs[2] = {bbox[0], bbox[2]}, ys[2] = {bbox[1], bbox[3]};
    for (double x : xs)
      for (double y : ys) {
        double dx, dy;
        state->transform(x, y, &dx, &dy);
        out.left = std::min(out.left, dx);
        out.top = std::min(out.top, dy);
        out.right = std::max(out.right, dx);
        out.bottom = std::max(out.bottom, dy);
      }
    return out;
  }
  Box image_box(GfxState* state) const {
    // PDF draws an image into the unit square of user space, so its matrix alone places it.
    static const double unit[4] = {0, 0, 1, 1};
    return user_box(state, unit);
  }
  Box glyph_box(GfxState* state, double x, double y, double dx, double dy) const {
    const double* tm = state->getTextMat();
    const double fs = state->getFontSize();
    // The box needs room around the advance, because a glyph may reach beyond it. With a height of
    // 10, a character at (0, 0) that advances by 5 gets a box from -2 to 7 across and from -3 to
    // 11 up.
    const double h = fs * std::hypot(tm[2], tm[3]);
    const double bbox[4] = {std::min(x, x + dx) - 0.2 * h, std::min(y, y + dy) - 0.3 * h,
                            std::max(x, x + dx) + 0.2 * h, std::max(y, y + dy) + 1.1 * h};
    return user_box(state, bbox);
  }

  // A picture of the area (within the clip and the page) at this point.
  void fallback_box(Box b) {
    // Text gathered so far was drawn before this area and has to be recorded before it.
    flush_text();
    if (!state_) return;
    const Box c = clip_box(state_);
    b.left = std::max(b.left, c.left);
    b.top = std::max(b.top, c.top);
    b.right = std::min(b.right, c.right);
    b.bottom = std::min(b.bottom, c.bottom);
    // A box with nothing left on the page is dropped here. This also takes in the inverted box
    // that path_box gives for a path without points.
    if (b.empty()) return;
    // Within the picture just before it (which shows the page as drawn in
    // the end): nothing to add.
    if (!entries.empty() && entries.back().area) {
      const Box& last = areas[*entries.back().area];
      if (b.left >= last.left && b.top >= last.top && b.right <= last.right && b.bottom <= last.bottom) return;
    }
    sync_clip(state_);
    // The box goes into `areas` for play_page to cut and into covers_ for endPage's test of
    // invisible text. The entry's index relies on the box having been added first.
    areas.push_back(b);
    covers_.push_back(b);
    entries.push_back(Entry{{}, areas.size() - 1});
  }

  // A shading paints the current clip, so that is the area to picture. Returning true tells
  // poppler the shading is dealt with; on false it would break it up into many small fills.
  bool shaded(GfxState* state) {
    if (fallback_depth_ == 0) fallback_box(clip_box(state));
    return true;
  }

  void flush_text() {
    if (!run_) return;
    TextRun r = std::move(*run_);
    // run_ is cleared before anything is pushed, so the run cannot be sent twice and the next
    // character starts a new one.
    run_.reset();
    if (r.text.empty()) return;
    // text_out is given the top of the character cell, while PDF places text by its baseline, so
    // the start moves up the cell by the ascent. Unrotated text keeps its x, and its y becomes the
    // baseline less the ascent.
    const double down = decomposer::kTypicalAscent * r.em;
    const double x = r.origin.x - down * r.down_x;
    const double y = r.origin.y - down * r.down_y;
    const std::int32_t x0 = whole(x);
    std::vector<std::int32_t> positions;
    positions.reserve(r.offsets.size());
    // Positions are the start's x plus the distance along the baseline, at any angle. Rounding the
    // sum keeps errors from adding up: with x at 5, offsets 0, 10.4 and 20.8 give 5, 15 and 26.
    for (double o : r.offsets) positions.push_back(whole(x + o));
    if (r.hidden) {
      // Its own font calls: it moves to the start of the page.
      const double len = r.offsets.empty() ? r.em : r.end;
      const double h = r.em * 1.2;
      // The four corners of the turned text cell, of which the upright box is taken for comparison
      // with the pictures in endPage.
      const Pt corners[4] = {{x, y},
                             {x + r.along.x * len, y + r.along.y * len},
                             {x + r.down_x * h, y + r.down_y * h},
                             {x + r.along.x * len + r.down_x * h, y + r.along.y * len + r.down_y * h}};
      HiddenRun run;
      run.box = {1e300, 1e300, -1e300, -1e300};
      for (const auto& p : corners) {
        run.box.left = std::min(run.box.left, p.x);
        run.box.top = std::min(run.box.top, p.y);
        run.box.right = std::max(run.box.right, p.x);
        run.box.bottom = std::max(run.box.bottom, p.y);
      }
      run.calls.push_back([face = r.face, height = r.height](DrawingSink& s) {
        s.set_font(face, 1 /* DEFAULT_CHARSET */, 0, 0xFFFFFF, height);
      });
      run.calls.push_back([b = r.bold, i = r.italic, a = r.angle](DrawingSink& s) { s.set_font_style(b, i, ' ', a); });
      run.calls.push_back([x0, y0 = whole(y), text = std::move(r.text), positions = std::move(positions)](DrawingSink& s) {
        s.text_out(x0, y0, text, positions, false);
      });
      hidden_.push_back(std::move(run));
      // Returning here leaves font_ and style_ as they were. They describe the visible runs alone,
      // and as hidden runs go ahead of these, the first visible run still sends its own font and
      // style.
      return;
    }
    // Font and style are sent just when they differ from those of the last visible run; colour
    // belongs to the font here, so a change of colour sends the font again.
    if (font_ != std::make_tuple(r.face, r.color, r.height))
      push([face = r.face, color = r.color, height = r.height](DrawingSink& s) {
        s.set_font(face, 1 /* DEFAULT_CHARSET */, color, 0xFFFFFF, height);
      });
    if (style_ != std::make_tuple(r.bold, r.italic, r.angle))
      push([b = r.bold, i = r.italic, a = r.angle](DrawingSink& s) { s.set_font_style(b, i, ' ', a); });
    font_ = std::make_tuple(r.face, r.color, r.height);
    style_ = std::make_tuple(r.bold, r.italic, r.angle);
    if (state_) sync_clip(state_);
    push([x0, y0 = whole(y), text = std::move(r.text), positions = std::move(positions)](DrawingSink& s) {
      s.text_out(x0, y0, text, positions, false);
    });
  }

  // The path's figures in device pixels, curves flattened.
  std::vector<Figure> figures(GfxState* state) const {
    std::vector<Figure> out;
    const GfxPath* path = state->getPath();
    if (!path) return out;
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
      const GfxSubpath* sp = path->getSubpath(i);
      Figure f;
      f.closed = sp->isClosed();
      auto dev = [&](int j) {
        Pt p;
        state->transform(sp->getX(j), sp->getY(j), &p.x, &p.y);
        return p;
      };
      const int n = sp->getNumPoints();
      for (int j = 0; j < n;) {
        // A curve takes three points, two controls and the end, and starts from the point before,
        // so it needs one already in the figure. When fewer than three are left, they are taken as
        // plain corners.
        if (j > 0 && j + 2 < n && sp->getCurve(j) && !f.points.empty()) {
          append_curve(f.points, dev(j), dev(j + 1), dev(j + 2));
          j += 3;
        } else {
          f.points.push_back(dev(j));
          ++j;
        }
      }
      if (!f.points.empty()) out.push_back(std::move(f));
    }
    return out;
  }

  void draw_path(GfxState* state, Paint paint) {
    if (fallback_depth_ > 0) return;
    // Text gathered so far lies below this path and is recorded first.
    flush_text();
    const auto figs = figures(state);
    // PDF keeps separate opacities for strokes and fills. Since the driver calls used below take a
    // colour but no opacity, a see-through or blended path becomes a picture.
    const double opacity = paint == Paint::stroke ? state->getStrokeOpacity() : state->getFillOpacity();
    if (opacity < 1.0 || state->getBlendMode() != gfxBlendNormal) {
      fallback_box(path_box(state, figs, paint == Paint::stroke));
      return;
    }
    if (figs.empty()) return;
    // Under a clip shape: nothing when outside it, a picture across its edge.
    if (shapes_.any()) {
      const Box area = path_box(state, figs, paint == Paint::stroke);
      const auto cover = shapes_.cover(area);
      if (cover == ClipShapes::Cover::outside) return;
      if (cover == ClipShapes::Cover::across) {
        fallback_box(area);
        return;
      }
    }
    GfxRGB rgb;
    if (paint == Paint::stroke) state->getStrokeRGB(&rgb);
    else state->getFillRGB(&rgb);
    const std::uint32_t color = colorref(rgb);
    sync_clip(state);
    // Has to follow sync_clip, which updates the clip this looks at.
    const bool clip = clipped();

    if (paint != Paint::stroke) {
      PolygonLists lists = polygon_lists(figs, 3);
      if (lists.empty()) return;
      // One exactly axis-parallel rectangle, the usual form of table lines and backgrounds, goes
      // out as the simpler fill_rect. The tolerance is 0 here, so a slightly tilted one stays a
      // polygon.
      if (lists.counts.size() == 1) {
        if (const auto box = rectangle_of(figs.front())) {
          push([box = *box, color, clip](DrawingSink& s) {
            s.fill_rect(box.left, box.top, box.right, box.bottom, color, clip);
          });
          return;
        }
      }
      const bool alternate = paint == Paint::eofill;
      push([lists = std::move(lists), color, alternate, clip](DrawingSink& s) {
        s.fill_poly_polygon(lists.xs, lists.ys, lists.counts, color, kNoPen, alternate, clip);
      });
      return;
    }

    // Dashes as the pieces they draw, each with its caps.
    double phase = 0;
    const std::vector<double>& dash = state->getLineDash(&phase);
    // Dash lengths are in user space while the figures are in device pixels, so cutting the pieces
    // needs the way back. When the matrix gives none, the line is drawn solid.
    Linear to_user;
    const std::vector<Figure> pieces =
        dash.empty() || !device_to_user(*state, to_user) ? figs : dash_pieces(figs, dash, phase, to_user);
    // In device pixels: a 0.3 point line at 600 dpi is 2.5 wide and goes out as an outline, while
    // one of 0.2 points is about 1.7 and is sent as a line below, without a width.
    const double width = state->getTransformedLineWidth();
    if (width >= kWideStroke && std::isfinite(width)) {
      // A wide stroke: its outline (caps, joins), filled.
      PolygonLists lists = polygon_lists(outliner_.outline(*state, pieces), 3);
      if (lists.empty()) return;
      // Filled with the nonzero rule, whatever the path's own: the outline's parts overlap at
      // joins, and the alternate rule would leave holes there.
      push([lists = std::move(lists), color, clip](DrawingSink& s) {
        s.fill_poly_polygon(lists.xs, lists.ys, lists.counts, color, kNoPen, false, clip);
      });
      return;
    }
    for (const auto& f : pieces) {
      if (f.points.size() < 2) continue;
      // An open figure of two points is a single line and has a call of its own; longer or closed
      // ones go as a poly figure.
      if (!f.closed && f.points.size() == 2) {
        const Pt a = f.points[0], b = f.points[1];
        push([a, b, color, clip](DrawingSink& s) { s.draw_line(a.x, a.y, b.x, b.y, color, clip); });
        continue;
      }
      PolygonLists one;
      append_figure(one, f.points);
      // Closing a figure of two points would just draw the same line back again.
      const bool closed = f.closed && f.points.size() > 2;
      push([one = std::move(one), color, closed, clip](DrawingSink& s) {
        s.draw_poly_figure(one.xs, one.ys, one.counts, color, closed, false, clip);
      });
    }
  }

  // The figures' box, and for a stroke its width beside it.
  static Box path_box(GfxState* state, const std::vector<Figure>& figs, bool stroke) {
    Box b = bounds(figs);
    if (stroke) {
      // Half the width lies on either side of the path, and one more pixel allows for rounding: a
      // stroke 6 pixels wide adds 4 on each side.
      const double w = state->getTransformedLineWidth() / 2 + 1;
      b.left -= w;
      b.top -= w;
      b.right += w;
      b.bottom += w;
    }
    return b;
  }


  const PageSetup page_;
  const Pt shift_;
  StrokeOutliner outliner_;
  ClipShapes shapes_;
  GfxState* state_ = nullptr;
  // The clip rectangle last pushed, or none while startPage's whole-page clip holds.
  std::optional<std::array<std::int32_t, 4>> sent_clip_;
  // The run still being gathered; it is not in `entries` until flush_text moves it there.
  std::optional<TextRun> run_;
  struct HiddenRun {
    Box box;
    std::vector<Call> calls;
  };
  std::vector<HiddenRun> hidden_;
  // Holds the images sent as bitmaps as well as the fallback areas, as either can hide invisible
  // text.
  std::vector<Box> covers_;  // pictures drawn on the page
  std::optional<std::tuple<std::u16string, std::uint32_t, std::int32_t>> font_;
  std::optional<std::tuple<char, char, std::int32_t>> style_;
  // One flag per open group, innermost last.
  std::vector<bool> group_plain_;
  // Counts the open groups that are not plain and the soft masks in force. Above zero, text, paths
  // and plain images are skipped, because a recorded picture stands for them.
  int fallback_depth_ = 0;
  // The soft masks' share of fallback_depth_, kept apart so that clearSoftMask takes back no more
  // than setSoftMask added.
  int soft_mask_depth_ = 0;
};

void PageDevice::drawImage(GfxState* state, Object*, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                           bool, const int* maskColors, bool) {
  if (fallback_depth_ > 0) return;
  flush_text();
  // Where the picture's rows and columns go on the page.
  Pt p00, p10, p01;
  // The image's first row lies at y = 1 of the unit square. These three corners tell its direction
  // on the page: a normal picture has its first row on top, so p01.y is greater than p00.y.
  state->transform(0, 1, &p00.x, &p00.y);  // first row, first column
  state->transform(1, 1, &p10.x, &p10.y);  // first row, last column
  state->transform(0, 0, &p01.x, &p01.y);  // last row, first column
  // True when rows stay level and columns stay vertical; mirrored pictures qualify, while a
  // quarter turn does not and becomes a fallback area.
  const bool upright = std::abs(p10.y - p00.y) < 0.01 && std::abs(p01.x - p00.x) < 0.01;
  // Widened before multiplying, since the product of two large sizes would overflow an int.
  const long long pixels = static_cast<long long>(width) * height;
  const auto cover = shapes_.any() ? shapes_.cover(image_box(state)) : ClipShapes::Cover::inside;
  if (cover == ClipShapes::Cover::outside) return;
  if (cover == ClipShapes::Cover::across || maskColors || !upright || width <= 0 || height <= 0 || pixels > kMaxImagePixels || !colorMap ||
      state->getFillOpacity() < 1.0 || state->getBlendMode() != gfxBlendNormal) {
    fallback_box(image_box(state));
    return;
  }
  const bool flip_x = p10.x < p00.x, flip_y = p01.y < p00.y;
  const Box target{std::min(p00.x, p10.x), std::min(p00.y, p01.y), std::max(p00.x, p10.x), std::max(p00.y, p01.y)};
  // A picture under half a pixel wide or high would not show; NaN edges end here too.
  if (!(target.right - target.left >= 0.5) || !(target.bottom - target.top >= 0.5)) return;

  // A 24-bit bottom-up picture, rows padded to 4 bytes.
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  // Starts out white, so rows missing from a truncated stream come out as paper. A row of 5 pixels
  // takes 15 bytes, padded to 16.
  std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(height), 0xFF);
  ImageStream image(str, width, colorMap->getNumPixelComps(), colorMap->getBits());
  image.reset();
  for (int row = 0; row < height; ++row) {
    unsigned char* line = image.getLine();
    if (!line) break;
    // Row `row` of the picture is drawn at this row from the top.
    const int shown = flip_y ? height - 1 - row : row;
    // The bitmap's first row is the lowest one. In a picture of 4 rows, row 0 goes to row 3 of the
    // buffer, or to row 0 when the picture is flipped.
    std::uint8_t* out = bits.data() + stride * static_cast<std::size_t>(height - 1 - shown);
    const int comps = colorMap->getNumPixelComps();
    for (int col = 0; col < width; ++col) {
      GfxRGB rgb;
      colorMap->getRGB(line + static_cast<std::size_t>(col) * comps, &rgb);
      const int at = flip_x ? width - 1 - col : col;
      // The bitmap's byte order is blue, green, red.
      out[at * 3 + 0] = colToByte(rgb.b);
      out[at * 3 + 1] = colToByte(rgb.g);
      out[at * 3 + 2] = colToByte(rgb.r);
    }
  }
  image.close();
  sync_clip(state);
  covers_.push_back(target);
  push([width, height, bits = std::move(bits), target](DrawingSink& s) {
    // The edges are rounded one by one, not as a size, so strips of a picture that share an edge
    // meet without a gap.
    s.draw_bitmap(24, width, height, bits, {}, whole(target.left), whole(target.top), whole(target.right),
                  whole(target.bottom));
  });
}

// The page drawn by poppler's own rasteriser, for the fallback areas.
struct PagePicture {
  std::unique_ptr<SplashOutputDev> device;
  // Valid as long as `device` lives, so the two are kept together.
  SplashBitmap* bitmap = nullptr;  // owned by the device
  // At 600 dpi the picture is drawn at 300, and this is 0.5.
  double to_picture = 1;           // device pixels of the job to picture pixels
};

}  // namespace

bool looks_like_pdf(std::span<const std::uint8_t> prefix) {
  // The mark may follow some leading bytes, so it is looked for anywhere in the first 1024. An
  // empty prefix is no PDF.
  const std::string_view s(reinterpret_cast<const char*>(prefix.data()), std::min<std::size_t>(prefix.size(), 1024));
  return s.find("%PDF") != std::string_view::npos;
}

struct PdfJobInput::Doc {
  std::unique_ptr<PDFDoc> pdf;
  fs::path file;
};

PdfJobInput::PdfJobInput(const fs::path& file) : doc_(std::make_unique<Doc>()) {
  // Has to come before the document is opened, or poppler's messages about it would not reach the
  // collection that the error below quotes.
  init_poppler();
  doc_->file = file;
  {
    auto& m = messages();
    std::lock_guard g(m.lock);
    m.count = 0;
    m.first.clear();
  }
  doc_->pdf = std::make_unique<PDFDoc>(std::make_unique<GooString>(file.string()));
  const std::string name = file.string();
  if (!doc_->pdf->isOk()) {
    // The kind of exception tells the caller what is wrong: a file that cannot be opened, one that
    // needs a password, or damaged content, with poppler's first message as the reason if it gave
    // one.
    switch (doc_->pdf->getErrorCode()) {
      case errOpenFile: throw platform::PlatformError(name + ": cannot be read");
      case errEncrypted: throw UnsupportedInput(name + ": the PDF is encrypted and needs a password");
      default: {
        std::string why;
        {
          auto& m = messages();
          std::lock_guard g(m.lock);
          why = m.first;
        }
        throw DamagedInput(name + ": not a readable PDF" + (why.empty() ? std::string() : " (" + why + ")"));
      }
    }
  }
  const int pages = doc_->pdf->getNumPages();
  if (pages <= 0) throw DamagedInput(name + ": the PDF has no page");
  if (static_cast<std::size_t>(pages) > kMaxPdfPages)
    throw OverLimit(name + ": " + std::to_string(pages) + " pages, more than the " + std::to_string(kMaxPdfPages) +
                    " a job takes");
}

// Defined here because destroying the unique_ptr needs the complete Doc, which this file alone
// defines.
PdfJobInput::~PdfJobInput() = default;

std::size_t PdfJobInput::page_count() const { return static_cast<std::size_t>(doc_->pdf->getNumPages()); }

FrameInches PdfJobInput::page_inches(std::size_t index) const {
  // Poppler counts pages from 1, the callers from 0.
  Page* page = doc_->pdf->getPage(static_cast<int>(index) + 1);
  // A page that cannot be read counts as US Letter, so that a layout can still be made; play_page
  // reports the error.
  if (!page) return FrameInches{8.5, 11};
  double w = page->getCropWidth() / 72.0, h = page->getCropHeight() / 72.0;
  // A page turned by 90 or 270 degrees shows its height as its width: 612 by 792 points becomes 11
  // by 8.5 inches.
  if (page->getRotate() % 180 != 0) std::swap(w, h);
  return FrameInches{w, h};
}

// Plays the page into a PageDevice, renders it a second time if some areas need a picture, then
// sends the entries to the sink in order. An unreadable page comes back as an error in the result,
// before the sink has received anything.
PlayResult PdfJobInput::play_page(std::size_t index, const PageSetup& page, DrawingSink& sink) {
  PlayResult result;
  const int number = static_cast<int>(index) + 1;
  {
    auto& m = messages();
    std::lock_guard g(m.lock);
    // Cleared so that the warning at the end speaks of this page alone.
    m.count = 0;
    m.first.clear();
  }
  Page* p = doc_->pdf->getPage(number);
  if (!p) {
    result.error = "page " + std::to_string(number) + " cannot be read";
    return result;
  }
  const decomposer::PageFit fit = decomposer::fit_on_page(page_inches(index), page);
  const double scale = fit.scale;
  const Pt shift{fit.left, fit.top};
  // The fit is applied through the resolution: a page to be shown at half size on a 600 dpi device
  // is interpreted at 300.
  const double dpi = page.dpi * scale;

  PageDevice device(page, shift);
  doc_->pdf->displayPage(&device, number, dpi, dpi, 0, false, true, true);

  // The fallback areas, cut from one picture of the whole page.
  std::optional<PagePicture> picture;
  // The second rendering costs time and memory, so it is made just for pages that recorded an
  // area.
  if (device.needs_picture()) {
    SplashColor paper;
    paper[0] = paper[1] = paper[2] = 0xFF;
    picture.emplace();
    picture->device = std::make_unique<SplashOutputDev>(splashModeRGB8, 4, false, paper);
    picture->device->startDoc(doc_->pdf.get());
    const double picture_dpi = std::min(dpi, kMaxFallbackDpi);
    picture->to_picture = picture_dpi / dpi;
    // The page box, rotation and printing flags have to match the first call, or the recorded
    // areas would be cut from the wrong place.
    doc_->pdf->displayPage(picture->device.get(), number, picture_dpi, picture_dpi, 0, false, true, true);
    picture->bitmap = picture->device->getBitmap();
  }

  for (auto& e : device.entries) {
    if (!e.area) {
      e.call(sink);
      ++result.records;
      continue;
    }
    const Box& b = device.areas[*e.area];
    SplashBitmap* bmp = picture ? picture->bitmap : nullptr;
    if (!bmp) {
      ++result.skipped;
      continue;
    }
    // The picture is of the page alone, without the shift.
    const double k = picture->to_picture;
    // The box is rounded outwards to whole picture pixels and kept within the bitmap. With a shift
    // of 10 and k = 0.5, a box from 110 to 211 takes picture columns 50 up to 101.
    const int x0 = std::clamp(static_cast<int>(std::floor((b.left - shift.x) * k)), 0, bmp->getWidth());
    const int y0 = std::clamp(static_cast<int>(std::floor((b.top - shift.y) * k)), 0, bmp->getHeight());
    const int x1 = std::clamp(static_cast<int>(std::ceil((b.right - shift.x) * k)), 0, bmp->getWidth());
    const int y1 = std::clamp(static_cast<int>(std::ceil((b.bottom - shift.y) * k)), 0, bmp->getHeight());
    if (x1 <= x0 || y1 <= y0) continue;
    const int w = x1 - x0, h = y1 - y0;
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(h), 0);
    const unsigned char* data = bmp->getDataPtr();
    const int row_size = bmp->getRowSize();
    for (int y = 0; y < h; ++y) {
      // Poppler's rows run from the top with three bytes a pixel, red first; the copy turns them
      // over and swaps red and blue, as in drawImage.
      const unsigned char* in = data + static_cast<std::ptrdiff_t>(y0 + y) * row_size + x0 * 3;
      std::uint8_t* out = bits.data() + stride * static_cast<std::size_t>(h - 1 - y);
      for (int x = 0; x < w; ++x) {
        out[x * 3 + 0] = in[x * 3 + 2];
        out[x * 3 + 1] = in[x * 3 + 1];
        out[x * 3 + 2] = in[x * 3 + 0];
      }
    }
    // The target is worked out from the rounded picture pixels, not from the area, so the picture
    // is not stretched: columns 50 to 101 go back to 110 and 212. The clip sent before this entry
    // trims the overhang.
    sink.draw_bitmap(24, w, h, bits, {}, whole(x0 / k + shift.x), whole(y0 / k + shift.y), whole(x1 / k + shift.x),
                     whole(y1 / k + shift.y));
    ++result.records;
  }

  auto& m = messages();
  std::lock_guard g(m.lock);
  // However many messages the page gave, one warning is logged, with the first message and the
  // number of the others.
  if (m.count > 0)
    log::warning(doc_->file.string() + ": page " + std::to_string(number) + ": " + m.first +
                     (m.count > 1 ? " (and " + std::to_string(m.count - 1) + " more problems)" : ""),
                 ErrorKind::damaged);
  return result;
}

}  // namespace qp::printer
