// Pages of EMF, EMF spool and Windows metafile input, and their play into
// a document engine.
#include "engine/twMetafilePages.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/twCustomDocumentEngine.hpp"
#include "engine/twMetafileProcessor.hpp"
#include "engine/twTypes.hpp"
#include "platform/metafile/emf_reader.hpp"
#include "platform/metafile/file_kind.hpp"
#include "platform/metafile/spool_reader.hpp"

namespace qp {

namespace {

namespace emf = platform::emf;

// An inch is 2540 of these units, so at 96 pixels per inch an A4 width of 21000 becomes about
// 793.7 pixels.
constexpr double kPxPerMm100 = kScreenPPI / 2540.0;  // page pixels per 0.01 mm

// Limits the upper end only; the caller has already raised the side to at least 1. The page is
// cut, and the drawing keeps its scale.
double Clamp(double side, const char* name, std::string& warning) {
  if (side <= kMaxPageSidePx) return side;
  warning = std::string("page ") + name + " beyond 200 inches, cut to 200 inches";
  return kMaxPageSidePx;
}

// True when the drawing's bounds have the frame's size but lie outside it,
// so that a page cut from the frame would show almost nothing of them.
bool FrameMisplaced(const emf::RectL& frame, const emf::RectL& bounds, const TtwMetafilePage& page) {
  const double bl = bounds.left * page.DeviceScaleX, bt = bounds.top * page.DeviceScaleY;
  // Bounds include their last pixel, hence the 1 added: 0 to 99 covers 100 device pixels.
  const double br = (bounds.right + 1.0) * page.DeviceScaleX, bb = (bounds.bottom + 1.0) * page.DeviceScaleY;
  if (!(br > bl && bb > bt)) return false;
  const double fl = frame.left * kPxPerMm100, ft = frame.top * kPxPerMm100;
  const double fr = fl + page.WidthPx, fb = ft + page.HeightPx;
  const double iw = std::min(fr, br) - std::max(fl, bl), ih = std::min(fb, bb) - std::max(ft, bt);
  // Both overlaps must be positive before they are multiplied, since two negative gaps would give
  // a positive area.
  const double inside = (iw > 0 && ih > 0) ? iw * ih : 0;
  const double same_w = std::abs((br - bl) - page.WidthPx), same_h = std::abs((bb - bt) - page.HeightPx);
  // Misplaced means less than half of the drawing lies inside the frame while both sides match
  // within 5 percent plus 2 pixels. For a frame 800 wide at 0 the width may differ by 42, so a
  // drawing from 1000 to 1800 with a matching height qualifies.
  return inside < 0.5 * (br - bl) * (bb - bt) && same_w <= 0.05 * page.WidthPx + 2 &&
         same_h <= 0.05 * page.HeightPx + 2;
}

}  // namespace

// Works from the header alone and plays no records. The page is reset once the header has been
// read, and it receives the bytes only on success, so after a failure its contents are not to be
// used.
bool MakeMetafilePage(std::vector<std::uint8_t> bytes, TtwMetafilePage& page, std::string& error,
                      std::string& warning) {
  const auto header = emf::read_header(bytes);
  if (!header) {
    error = "not an enhanced metafile (the header is unreadable)";
    return false;
  }
  page = TtwMetafilePage{};
  // Page pixels per device pixel, from the reference device's size.
  const auto& dev = header->device;
  const auto& mm = header->millimeters;
  // Without a usable device size both scales stay 1, and nothing is divided by zero.
  if (dev.x > 0 && dev.y > 0 && mm.x > 0 && mm.y > 0) {
    // A device 4800 pixels and 203.2 mm wide gives 768 page pixels over 4800, a scale of 0.16, the
    // same as 96 / 600.
    page.DeviceScaleX = mm.x * 100.0 * kPxPerMm100 / dev.x;
    page.DeviceScaleY = mm.y * 100.0 * kPxPerMm100 / dev.y;
  }
  const auto& f = header->frame;
  const auto& b = header->bounds;
  // Converted to double before subtracting, as the difference of two extreme 32-bit coordinates
  // would overflow.
  const double fw = double(f.right) - f.left, fh = double(f.bottom) - f.top;
  if (fw > 0 && fh > 0) {
    page.WidthPx = fw * kPxPerMm100;
    page.HeightPx = fh * kPxPerMm100;
    page.OriginXPx = f.left * kPxPerMm100;
    page.OriginYPx = f.top * kPxPerMm100;
    // Only the origin moves; the size stays that of the frame.
    if (FrameMisplaced(f, b, page)) {
      // Some programs write the frame at 0,0 while drawing elsewhere: the
      // page then shows the drawing, at the frame's size.
      page.OriginXPx = b.left * page.DeviceScaleX;
      page.OriginYPx = b.top * page.DeviceScaleY;
    }
  } else {
    // No frame: the bounds of what was drawn, in device pixels (inclusive).
    const double bw = double(b.right) - b.left + 1, bh = double(b.bottom) - b.top + 1;
    // Because of the inclusive 1, bounds of 0,0,-1,-1 give 0 and a single pixel gives 1; both
    // count as empty.
    if (!(bw > 1 && bh > 1)) {
      error = "the picture frame and the bounds are empty";
      return false;
    }
    page.WidthPx = bw * page.DeviceScaleX;
    page.HeightPx = bh * page.DeviceScaleY;
    page.OriginXPx = b.left * page.DeviceScaleX;
    page.OriginYPx = b.top * page.DeviceScaleY;
    warning = "the picture frame is empty; the page takes the size of the drawing";
  }
  // Has to come before Clamp, where a NaN would fail the comparison and come out as a page of the
  // largest size.
  if (!std::isfinite(page.WidthPx) || !std::isfinite(page.HeightPx)) {
    error = "the picture frame is not a number";
    return false;
  }
  page.WidthPx = Clamp(std::max(page.WidthPx, 1.0), "width", warning);
  page.HeightPx = Clamp(std::max(page.HeightPx, 1.0), "height", warning);
  page.Emf = std::move(bytes);
  return true;
}

// Looks at the content to tell the kind, then fills Pages through MakeMetafilePage. A spool file
// may lose single pages and still succeed; for the other kinds one failure is the Error of the
// whole file.
TtwMetafilePages ReadMetafilePages(std::span<const std::uint8_t> bytes, const TtwWmfConverter& wmf_to_emf) {
  TtwMetafilePages out;
  // Used for spool pages: a page that cannot be used becomes a warning, and reading goes on with
  // the next.
  auto add = [&out](std::vector<std::uint8_t> emf_bytes, const std::string& where) {
    TtwMetafilePage page;
    std::string error, warning;
    if (MakeMetafilePage(std::move(emf_bytes), page, error, warning)) {
      out.Pages.push_back(std::move(page));
      if (!warning.empty()) out.Warnings.push_back(where + warning);
      return true;
    }
    out.Warnings.push_back(where + error);
    return false;
  };

  const platform::metafile::FileKind kind = platform::metafile::sniff_file_kind(bytes);
  if (kind == platform::metafile::FileKind::EmfSpool) {
    out.Kind = TtwMetafileKind::mkSpool;
    auto spool = platform::spool::read_spool(bytes);
    // Numbers follow the position in the spool file, so they stay right when an earlier page was
    // dropped.
    for (std::size_t i = 0; i < spool.pages.size(); ++i)
      add(std::move(spool.pages[i].emf), "page " + std::to_string(i + 1) + ": ");
    // Damage is an error only when no page survived; otherwise it joins the warnings.
    if (spool.error) {
      if (out.Pages.empty()) out.Error = *spool.error;
      else out.Warnings.push_back(*spool.error);
    } else if (out.Pages.empty()) {
      // If the spool had pages and none was kept, each failed add left a warning, so back() has an
      // entry to return.
      out.Error = spool.pages.empty() ? "the spool file holds no page" : out.Warnings.back();
    }
    return out;
  }
  if (kind == platform::metafile::FileKind::Emf) {
    out.Kind = TtwMetafileKind::mkEMF;
    TtwMetafilePage page;
    std::string error, warning;
    if (MakeMetafilePage(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), page, error, warning)) {
      out.Pages.push_back(std::move(page));
      if (!warning.empty()) out.Warnings.push_back(warning);
    } else {
      out.Error = error;
    }
    return out;
  }
  if (platform::metafile::is_wmf(kind)) {
    out.Kind = TtwMetafileKind::mkWMF;
    // An empty std::function would throw when called, so this is tested first.
    if (!wmf_to_emf) {
      out.Error = "Windows metafiles are not supported yet";
      return out;
    }
    try {
      std::vector<std::uint8_t> converted = wmf_to_emf(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
      std::string error, warning;
      TtwMetafilePage page;
      if (MakeMetafilePage(std::move(converted), page, error, warning)) {
        out.Pages.push_back(std::move(page));
        if (!warning.empty()) out.Warnings.push_back(warning);
      } else {
        out.Error = error;
      }
    } catch (const Error& e) {
      out.Error = e.what();
    }
    return out;
  }
  out.Error = bytes.empty() ? "the file is empty" : "not an EMF, WMF or EMF spool file";
  return out;
}

// Size and margins are set before the page is begun, so that the new page starts with them.
void StartMetafilePage(TtwCustomDocumentEngine& engine, const TtwMetafilePage& page) {
  TtwPageSettings& settings = engine.Page();
  settings.SetOrientation(TPrinterOrientation::poPortrait);
  settings.SetPaperSize(TtwPaperSize::Custom);
  const double factor = settings.UnitFactor();
  // The factor is pixels per unit of the settings: 768 pixels with a factor of 96 set a width of
  // 8.
  settings.SetWidth(page.WidthPx / factor);
  settings.SetHeight(page.HeightPx / factor);
  // Margins, header and footer go to 0, as the metafile page already covers the full sheet.
  for (auto set : {&TtwPageSettings::SetLeftMargin, &TtwPageSettings::SetRightMargin,
                   &TtwPageSettings::SetTopMargin, &TtwPageSettings::SetBottomMargin,
                   &TtwPageSettings::SetHeaderHeight, &TtwPageSettings::SetFooterHeight})
    (settings.*set)(0);
  if (engine.Active()) engine.NewPage();
  else engine.BeginDoc();
}

bool PlayMetafilePage(TtwCustomDocumentEngine& engine, const TtwMetafilePage& page, std::string& error) {
  if (!engine.Active()) {
    error = "no document is open";
    return false;
  }
  // A new processor for each page, so no state carries over from the page before.
  TtwMetafileProcessor processor(engine);
  processor.CurrentPositionMode = true;
  processor.DeviceScaleX = page.DeviceScaleX;
  processor.DeviceScaleY = page.DeviceScaleY;
  // Play takes y before x. The origin is negated: with a frame corner at 40 pixels the offset is
  // -40, and a point at 40 lands on 0.
  if (processor.Play(page.Emf, -page.OriginYPx, -page.OriginXPx)) return true;
  error = processor.Error();
  return false;
}

}  // namespace qp
