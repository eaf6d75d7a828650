/*
 * Turns the page rule, anchors and sizes of a watermark into page choices and pixel positions; it
 * draws nothing and keeps no state beyond the parsed page list. A custom list is parsed once, in
 * the constructor, into spans that Contains tests later. Placement turns the box about its
 * top-left corner, takes the extent of the turned corners and sets the box against the page edges
 * by that extent. Text and image boxes follow separate branches with their own edge and offset
 * rules, and both end in the same corner, centre and covering rectangle.
 */
#include "frontend/twWatermarkGeometry.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

namespace qp::frontend {

namespace {

// An open range keeps this as its last page, so the plain comparison in Contains holds for every
// int page.
constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::max();

// Items of a page list: commas and blanks separate, double quotes group;
// empty items are left out.
std::vector<std::string> SplitPageList(std::string_view text) {
  std::vector<std::string> items;
  std::string item;
  bool quoted = false;
  for (char ch : text) {
    // The quotes are dropped from the item, and an unclosed one groups to the end of the text. A
    // quoted "1 2" comes out as one item with a blank in it, which the page list then rejects.
    if (ch == '"') {
      quoted = !quoted;
    } else if (!quoted && (ch == ',' || ch == ' ' || ch == '\t')) {
      if (!item.empty()) items.push_back(std::move(item));
      // The move leaves the string in an unspecified state, so it has to be cleared before the
      // next item is collected.
      item.clear();
    } else {
      item += ch;
    }
  }
  if (!item.empty()) items.push_back(std::move(item));
  return items;
}

// A page number of digits only; false when empty or beyond any job.
bool PageNumber(std::string_view digits, std::int64_t& out) {
  // At most 999999999 gets through, so the conversion cannot overflow and its result needs no
  // check. Leading zeros count towards the nine digits. The caller makes sure that the text holds
  // nothing but digits.
  if (digits.empty() || digits.size() > 9) return false;
  out = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), out);
  return true;
}

bool Finite(double v) { return std::isfinite(v); }

}  // namespace

TtwWatermarkPageList::TtwWatermarkPageList(std::string_view text, std::vector<std::string>* warnings) {
  auto warn = [&](const std::string& item, const char* why) {
    if (warnings) warnings->push_back("watermark page list item \"" + item + "\" skipped: " + why);
  };
  for (const std::string& item : SplitPageList(text)) {
    if (item.empty()) continue;
    // Past this test an item holds digits and hyphens only, which PageNumber relies on.
    if (item.find_first_not_of("0123456789-") != std::string::npos) {
      warn(item, "not a page or page range");
      continue;
    }
    const std::size_t hyphen = item.find('-');
    const std::string_view head = std::string_view(item).substr(0, hyphen);
    std::int64_t first = 0, last = 0;
    // "-5" has an empty head and fails here; without a hyphen the head is the whole item.
    if (!PageNumber(head, first)) {
      warn(item, head.empty() ? "no first page" : "page number too large");
      continue;
    }
    if (hyphen == std::string::npos) {
      last = first;
    } else {
      std::string_view tail = std::string_view(item).substr(hyphen + 1);
      const std::size_t more = tail.find('-');
      if (more != std::string_view::npos) {
        warn(item, "more than one hyphen");
        continue;
      }
      if (tail.empty()) {
        last = kNoEnd;  // "3-": every page from 3 on
      } else if (!PageNumber(tail, last)) {
        last = kNoEnd;  // beyond any job: to the end
      }
    }
    // "0-3" becomes pages 1 to 3, while "0" and "0-0" name no page and are skipped.
    if (first < 1) {
      if (last < 1) {
        warn(item, "pages are numbered from 1");
        continue;
      }
      first = 1;
    }
    if (last < first) {
      warn(item, "the range ends before it begins");
      continue;
    }
    spans_.push_back({first, last});
  }
}

// Both ends of a span count, and overlapping or repeated spans do no harm. An empty list contains
// no page.
bool TtwWatermarkPageList::Contains(int page) const {
  return std::any_of(spans_.begin(), spans_.end(),
                     [page](const Span& s) { return page >= s.first && page <= s.last; });
}

bool twWatermarkPageSelected(std::int32_t range, const TtwWatermarkPageList& custom, int page,
                             int page_count) {
  if (page < 1) return false;
  switch (range) {
    case wprAll: return true;
    case wprEven: return page % 2 == 0;
    case wprOdd: return page % 2 == 1;
    case wprFirst: return page == 1;
    case wprLast: return page == page_count;
    case wprCustom: return custom.Contains(page);
    default: return false;
  }
}

int twNormalizeWatermarkAngle(std::int64_t degrees) {
  // The remainder is taken in 64 bits, so the cast fits for any input. It keeps the sign of the
  // input: -725 gives -5, then 355.
  const int a = static_cast<int>(degrees % 360);
  return a < 0 ? a + 360 : a;
}

TtwStampAnchor twTextAnchor(std::int32_t pos) {
  if (pos == 1) return TtwStampAnchor::Centre;
  if (pos == 2) return TtwStampAnchor::End;
  return TtwStampAnchor::Start;
}

TtwStampAnchor twImageAnchor(std::int32_t pos) {
  if (pos == 1 || pos > 3) return TtwStampAnchor::Centre;
  if (pos == 2) return TtwStampAnchor::End;
  return TtwStampAnchor::Start;
}

void twTurnedPoint(double x, double y, int angle, double dx, double dy, double& px, double& py) {
  const double a = angle * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  // Counter-clockwise on a page whose y axis points down.
  px = x + dx * c + dy * s;
  // At 90 degrees the box point (10, 0) lands 10 above the corner, and (0, 5) lands 5 to its
  // right.
  py = y - dx * s + dy * c;
}

TtwStampPlacement twPlaceStamp(const TtwStampRequest& r) {
  // A size that is negative or not finite counts as 0, as does an offset that is not finite, so no
  // NaN spreads into the placement.
  const double W = Finite(r.PageWidth) ? std::max(0.0, r.PageWidth) : 0;
  const double H = Finite(r.PageHeight) ? std::max(0.0, r.PageHeight) : 0;
  const double w = Finite(r.Width) ? std::max(0.0, r.Width) : 0;
  const double h = Finite(r.Height) ? std::max(0.0, r.Height) : 0;
  const double ox = Finite(r.OffsetX) ? r.OffsetX : 0, oy = Finite(r.OffsetY) ? r.OffsetY : 0;
  const int angle = twNormalizeWatermarkAngle(r.Angle);

  // The turned box's corners relative to its top-left corner.
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  // The fourth corner is the pivot (0, 0), covered by the starting zeros; minX and minY are
  // therefore at most 0, maxX and maxY at least 0.
  for (const auto& [dx, dy] : {std::pair{w, 0.0}, std::pair{0.0, h}, std::pair{w, h}}) {
    double px = 0, py = 0;
    twTurnedPoint(0, 0, angle, dx, dy, px, py);
    minX = std::min(minX, px), maxX = std::max(maxX, px);
    minY = std::min(minY, py), maxY = std::max(maxY, py);
  }
  double cdx = 0, cdy = 0;  // the centre relative to the top-left corner
  twTurnedPoint(0, 0, angle, w / 2, h / 2, cdx, cdy);

  TtwStampPlacement p;
  const double RW = std::round(W), RH = std::round(H);
  if (r.Text) {
    double x = 0, y = 0;
    switch (r.Horiz) {
      case TtwStampAnchor::Centre: x = std::floor(RW / 2) - cdx; break;
      case TtwStampAnchor::End:
        // On a page 800 wide an upright box 100 wide gets 699, so its right edge lies at 799.
        x = RW - 1 - maxX;
        if (x < 0) x = 0;
        break;
      case TtwStampAnchor::Start:
        // Moving the corner by -minX brings the leftmost turned corner to 0.
        x = -minX;
        if (x > RW) x = RW - 1;
        break;
    }
    switch (r.Vert) {
      case TtwStampAnchor::Centre: y = std::floor(RH / 2) - cdy; break;
      case TtwStampAnchor::End:
        y = RH - 1 - maxY;
        if (y < 0) y = 0;
        break;
      case TtwStampAnchor::Start:
        y = -minY;
        if (y > RH) y = RH - 1;
        break;
    }
    // Added after the edge limits above, so an offset can still carry text off the page.
    p.X = x + ox;
    p.Y = y + oy;
    p.CentreX = p.X + cdx;
    p.CentreY = p.Y + cdy;
  } else {
    // A turned box is symmetric about its centre, so a centre half the extent away from an edge
    // makes it flush there: 200 x 100 turned by 90 degrees has hw 50 and hh 100.
    const double hw = (maxX - minX) / 2, hh = (maxY - minY) / 2;
    double cx = 0, cy = 0;
    switch (r.Horiz) {
      case TtwStampAnchor::Centre: cx = W / 2; break;
      case TtwStampAnchor::End: cx = RW - hw; break;
      case TtwStampAnchor::Start: cx = hw; break;
    }
    switch (r.Vert) {
      case TtwStampAnchor::Centre: cy = H / 2; break;
      case TtwStampAnchor::End: cy = RH - hh; break;
      case TtwStampAnchor::Start: cy = hh; break;
    }
    // The offsets move the picture along its own turned axes.
    twTurnedPoint(cx, cy, angle, ox, oy, p.CentreX, p.CentreY);
    p.X = p.CentreX - cdx;
    p.Y = p.CentreY - cdy;
  }
  p.Left = p.X + minX;
  p.Right = p.X + maxX;
  p.Top = p.Y + minY;
  p.Bottom = p.Y + maxY;
  return p;
}

TtwStampSize twWatermarkImageBox(double page_width, double page_height, double width, double height,
                                 bool keep_aspect, bool cover_page, int picture_width,
                                 int picture_height) {
  double bw = cover_page ? page_width : width, bh = cover_page ? page_height : height;
  // The empty size tells the caller that there is nothing to draw.
  if (!Finite(bw) || !Finite(bh) || bw <= 0 || bh <= 0) return {};
  if (keep_aspect) {
    const double t = picture_height > 0 && picture_width > 0
                         ? static_cast<double>(picture_width) / picture_height
                         : 1.0;
    // The longer side of the box is filled first, and the other side takes over if the result
    // sticks out. A 400 x 100 picture (t = 4) gets 200 x 50 in a 200 x 100 box, and 100 x 25 in a
    // 100 x 200 box.
    if (bh >= bw) {
      double nw = bh * t, nh = bh;
      if (nw > bw) nw = bw, nh = bw / t;
      bw = nw, bh = nh;
    } else {
      double nw = bw, nh = bw / t;
      if (nh > bh) nh = bh, nw = bh * t;
      bw = nw, bh = nh;
    }
  }
  // A very flat picture can round to 0: 1000 x 1 in a 100 x 100 box gives a height of 0.1.
  return {std::round(bw), std::round(bh)};
}

}  // namespace qp::frontend
