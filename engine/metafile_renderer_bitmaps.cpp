// The pixel renderer: pictures and raster operations. A picture is decoded
// by the core's DIB decoder, cut to its source rectangle and placed on the
// parallelogram its destination makes on the page; SRCCOPY draws it
// straight, every other operation combines picture, brush and page pixel by
// pixel through the ROP3 truth table.
#include <algorithm>
#include <cmath>

#include "engine/metafile_renderer_sink.hpp"
#include "engine/metafile_rop.hpp"

namespace qp::mfp {

namespace emf = platform::emf;

namespace {

constexpr std::uint32_t kBlackOnWhite = 1, kWhiteOnBlack = 2, kHalftone = 4;

// A picture shrunk to w × h as GDI's BLACKONWHITE (AND of the pixels that
// fall together: black wins) or WHITEONBLACK (OR: white wins) stretch modes
// do. Pixels left out (alpha 0) take no part.
MfpBitmap shrink_combining(const MfpBitmap& pic, std::int32_t w, std::int32_t h, bool and_mode) {
  MfpBitmap out;
  out.width = w;
  out.height = h;
  out.source_bits = pic.source_bits;
  out.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  for (std::int32_t y = 0; y < h; ++y) {
    const std::int64_t y0 = std::int64_t(y) * pic.height / h, y1 = std::int64_t(y + 1) * pic.height / h;
    for (std::int32_t x = 0; x < w; ++x) {
      const std::int64_t x0 = std::int64_t(x) * pic.width / w, x1 = std::int64_t(x + 1) * pic.width / w;
      bool any = false;
      std::uint32_t c = and_mode ? 0xFFFFFF : 0;
      for (std::int64_t sy = y0; sy < std::max(y1, y0 + 1); ++sy)
        for (std::int64_t sx = x0; sx < std::max(x1, x0 + 1); ++sx) {
          const std::uint32_t px = pic.at(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy));
          if ((px >> 24) < 0x80) continue;
          any = true;
          c = and_mode ? (c & px) : (c | px);
        }
      if (any) out.at(x, y) = 0xFF000000 | (c & 0xFFFFFF);
    }
  }
  return out;
}

// The picture with premultiplied alpha for the surface; with `keep_alpha`
// the pixels are taken as premultiplied already (ALPHABLEND's), otherwise
// a pixel is drawn or left out whole.
graphics::Image image_of(const MfpBitmap& b, bool keep_alpha) {
  graphics::Image img{b.width, b.height, {}};
  img.pixels.reserve(b.pixels.size());
  for (std::uint32_t px : b.pixels) {
    const std::uint32_t a = px >> 24;
    if (keep_alpha) {
      auto c = [&](int shift) { return std::min(a, (px >> shift) & 0xFF) << shift; };
      img.pixels.push_back((a << 24) | c(16) | c(8) | c(0));
    } else {
      img.pixels.push_back(a >= 0x80 ? (0xFF000000 | (px & 0xFFFFFF)) : 0);
    }
  }
  return img;
}

// The part (x, y, cx, cy) of a picture; a negative extent takes the part on
// the other side of x (or y) and mirrors it.
std::optional<MfpBitmap> source_part(const MfpBitmap& pic, std::int64_t x, std::int64_t y, std::int64_t cx,
                                     std::int64_t cy) {
  const bool mx = cx < 0, my = cy < 0;
  if (mx) { x += cx; cx = -cx; }
  if (my) { y += cy; cy = -cy; }
  if (cx <= 0 || cy <= 0 || cx > INT32_MAX || cy > INT32_MAX || x < INT32_MIN || x > INT32_MAX ||
      y < INT32_MIN || y > INT32_MAX)
    return std::nullopt;
  MfpBitmap part = crop(pic, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                        static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy));
  if (part.empty()) return std::nullopt;
  if (mx || my) return resize(part, mx ? -part.width : part.width, my ? -part.height : part.height);
  return part;
}

}  // namespace

RendererSink::Corners RendererSink::corners(MetafilePlayer& player, double x, double y, double cx,
                                            double cy) const {
  return {player.to_page(x, y), player.to_page(x + cx, y), player.to_page(x, y + cy)};
}

void RendererSink::blit(const MfpDcState& dc, const MfpBitmap& picture, const Corners& at, std::uint32_t rop) {
  if (picture.empty()) return;
  const std::uint8_t index = rop3_index(rop);
  if (index == 0xAA) return;  // the page as it is
  const bool smooth = dc.stretch_mode == kHalftone;
  // Upright pictures shrunk in the modes that keep black or white lines.
  std::optional<MfpBitmap> shrunk;
  const bool upright = at.x_end.y == at.origin.y && at.y_end.x == at.origin.x;
  const double dw = std::fabs(at.x_end.x - at.origin.x), dh = std::fabs(at.y_end.y - at.origin.y);
  if ((dc.stretch_mode == kBlackOnWhite || dc.stretch_mode == kWhiteOnBlack) && upright && dw >= 0.5 &&
      dh >= 0.5 && (dw < picture.width || dh < picture.height))
    shrunk = shrink_combining(picture, static_cast<std::int32_t>(std::min<double>(picture.width, std::lround(dw))),
                              static_cast<std::int32_t>(std::min<double>(picture.height, std::lround(dh))),
                              dc.stretch_mode == kBlackOnWhite);
  const graphics::Image image = image_of(shrunk ? *shrunk : picture, false);
  const graphics::Point o{at.origin.x, at.origin.y}, xe{at.x_end.x, at.x_end.y}, ye{at.y_end.x, at.y_end.y};
  if (index == 0xCC) {  // SRCCOPY
    surface_.draw_image(image, o, xe, ye, smooth);
    return;
  }
  // Pixels the picture leaves out (an RLE gap, a mask's other half) keep the page.
  surface_.begin_mix();
  surface_.draw_image(image, o, xe, ye, smooth);
  surface_.end_mix([&](int x, int y, std::uint32_t drawn, std::uint32_t below) {
    return rop3(rop, pattern_at(dc, x, y), drawn, below);
  });
}

void RendererSink::pattern_blit(const MfpDcState& dc, const Corners& at, std::uint32_t rop) {
  const std::uint8_t index = rop3_index(rop);
  if (index == 0xAA) return;
  const graphics::Figure place{{{at.origin.x, at.origin.y},
                                {at.x_end.x, at.x_end.y},
                                {at.x_end.x + at.y_end.x - at.origin.x, at.x_end.y + at.y_end.y - at.origin.y},
                                {at.y_end.x, at.y_end.y}},
                               true};
  surface_.begin_mix();
  surface_.fill({place}, graphics::FillRule::winding, graphics::Paint{});
  surface_.end_mix([&](int x, int y, std::uint32_t, std::uint32_t below) {
    return rop3(rop, pattern_at(dc, x, y), 0, below);
  });
}

bool RendererSink::bitmap(MetafilePlayer& player, const emf::Record& record, std::uint32_t type) {
  const MfpDcState& dc = player.dc();
  switch (type) {
    case emf::EMR_BITBLT: case emf::EMR_STRETCHBLT: case emf::EMR_ALPHABLEND: case emf::EMR_TRANSPARENTBLT: {
      const auto& b = std::get<emf::BltRecord>(record);
      const Corners at = corners(player, b.x_dest, b.y_dest, b.cx_dest, b.cy_dest);
      if (b.src.empty()) {
        if (type == emf::EMR_BITBLT || type == emf::EMR_STRETCHBLT) pattern_blit(dc, at, b.rop);
        return true;
      }
      const std::int64_t cxs = type == emf::EMR_BITBLT ? b.cx_dest : b.cx_src;
      const std::int64_t cys = type == emf::EMR_BITBLT ? b.cy_dest : b.cy_src;
      if (type == emf::EMR_ALPHABLEND) {
        // BLENDFUNCTION: the constant alpha in the third byte, AC_SRC_ALPHA in the fourth.
        const bool per_pixel = ((b.rop >> 24) & 1) != 0;
        const double constant = ((b.rop >> 16) & 0xFF) / 255.0;
        auto pic = decode_dib(b.src.info, b.src.bits, std::nullopt, per_pixel);
        if (!pic) throw DamagedInput("the picture of an alpha blend cannot be decoded");
        auto part = source_part(*pic, b.x_src, b.y_src, cxs, cys);
        if (!part) return true;
        surface_.draw_image(image_of(*part, per_pixel), {at.origin.x, at.origin.y}, {at.x_end.x, at.x_end.y},
                            {at.y_end.x, at.y_end.y}, dc.stretch_mode == kHalftone, constant);
        return true;
      }
      auto pic = decode_dib(b.src.info, b.src.bits);
      if (!pic) throw DamagedInput("the picture of a blit cannot be decoded");
      auto part = source_part(*pic, b.x_src, b.y_src, cxs, cys);
      if (!part) return true;
      std::uint32_t rop = b.rop;
      if (type == emf::EMR_TRANSPARENTBLT) {
        // The colour to leave out is a COLORREF; the picture's pixels are 0xAARRGGBB.
        const std::uint32_t key = surface_rgb(b.rop & 0xFFFFFF);
        for (auto& px : part->pixels)
          if ((px & 0xFFFFFF) == key) px &= 0x00FFFFFF;
        rop = kSrcCopy;
      }
      blit(dc, *part, at, rop);
      return true;
    }
    case emf::EMR_MASKBLT: {
      const auto& m = std::get<emf::MaskBltRecord>(record);
      const Corners at = corners(player, m.x_dest, m.y_dest, m.cx_dest, m.cy_dest);
      // MAKEROP4: the foreground operation where the mask is 1, the background one where it is 0.
      const std::uint32_t fore = m.rop & 0x00FFFFFF, back = (m.rop >> 8) & 0x00FF0000;
      std::optional<MfpBitmap> src;
      if (!m.src.empty()) {
        auto pic = decode_dib(m.src.info, m.src.bits);
        if (!pic) throw DamagedInput("the picture of a masked blit cannot be decoded");
        src = source_part(*pic, m.x_src, m.y_src, m.cx_dest, m.cy_dest);
      } else {
        src = make_bitmap(std::abs(m.cx_dest), std::abs(m.cy_dest), 0xFF000000);
      }
      if (!src) return true;
      if (m.mask.empty()) {
        blit(dc, *src, at, fore);
        return true;
      }
      auto mask_pic = decode_dib(m.mask.info, m.mask.bits);
      if (!mask_pic) throw DamagedInput("the mask of a masked blit cannot be decoded");
      const MfpBitmap mask = crop(*mask_pic, m.x_mask, m.y_mask, src->width, src->height);
      MfpBitmap fg = *src, bg = *src;
      for (std::int32_t y = 0; y < src->height; ++y)
        for (std::int32_t x = 0; x < src->width; ++x) {
          const bool set = x < mask.width && y < mask.height && (mask.at(x, y) & 0xFFFFFF) != 0;
          (set ? bg : fg).at(x, y) &= 0x00FFFFFF;
        }
      blit(dc, fg, at, fore);
      blit(dc, bg, at, back);
      return true;
    }
    case emf::EMR_PLGBLT: {
      // The picture onto the parallelogram of three points; where a mask is
      // given, only the pixels its 1 bits mark.
      const auto& p = std::get<emf::PlgBltRecord>(record);
      if (p.src.empty()) return true;
      const Corners at{player.to_page(p.dest[0].x, p.dest[0].y), player.to_page(p.dest[1].x, p.dest[1].y),
                       player.to_page(p.dest[2].x, p.dest[2].y)};
      auto pic = decode_dib(p.src.info, p.src.bits);
      if (!pic) throw DamagedInput("the picture of EMR_PLGBLT cannot be decoded");
      auto part = source_part(*pic, p.x_src, p.y_src, p.cx_src, p.cy_src);
      if (!part) return true;
      if (!p.mask.empty()) {
        auto mask_pic = decode_dib(p.mask.info, p.mask.bits);
        if (!mask_pic) throw DamagedInput("the mask of EMR_PLGBLT cannot be decoded");
        const MfpBitmap mask = crop(*mask_pic, p.x_mask, p.y_mask, part->width, part->height);
        for (std::int32_t y = 0; y < part->height; ++y)
          for (std::int32_t x = 0; x < part->width; ++x)
            if (x >= mask.width || y >= mask.height || (mask.at(x, y) & 0xFFFFFF) == 0) part->at(x, y) &= 0x00FFFFFF;
      }
      blit(dc, *part, at, kSrcCopy);
      return true;
    }
    case emf::EMR_STRETCHDIBITS: {
      const auto& s = std::get<emf::StretchDibitsRecord>(record);
      const Corners at = corners(player, s.x_dest, s.y_dest, s.cx_dest, s.cy_dest);
      if (s.dib.empty()) {
        pattern_blit(dc, at, s.rop);
        return true;
      }
      auto pic = decode_dib(s.dib.info, s.dib.bits);
      if (!pic) throw DamagedInput("the picture of EMR_STRETCHDIBITS cannot be decoded");
      emf::DibHeader h;
      std::int64_t ys = s.y_src;
      // The source rectangle of a bottom-up picture counts from its bottom row.
      if (emf::parse_dib_header(s.dib, h) && h.height > 0) ys = std::int64_t(h.height) - s.y_src - s.cy_src;
      auto part = source_part(*pic, s.x_src, ys, s.cx_src, s.cy_src);
      if (!part) return true;
      blit(dc, *part, at, s.rop);
      return true;
    }
    case emf::EMR_SETDIBITSTODEVICE: {
      const auto& r = std::get<emf::SetDibitsRecord>(record);
      emf::DibHeader h;
      if (!emf::parse_dib_header(r.dib, h) || h.height == 0 || h.height == INT32_MIN) return true;
      if (r.scans == 0 || r.scans > 0x7FFFFFFF) return true;
      auto band = decode_dib(r.dib.info, r.dib.bits, r.scans);
      if (!band) throw DamagedInput("the scan lines of EMR_SETDIBITSTODEVICE cannot be decoded");
      // The band's first row counted from the top of the whole picture.
      const std::int64_t full = std::llabs(static_cast<long long>(h.height));
      const bool top_down = h.height < 0;
      const std::int64_t first = top_down ? std::int64_t(r.start_scan) : full - std::int64_t(r.start_scan) - band->height;
      // The source rectangle; y_src counts from the bottom of a bottom-up picture.
      const std::int64_t src_top = top_down ? r.y_src : full - std::int64_t(r.y_src) - r.cy_src;
      const std::int64_t from = std::max<std::int64_t>(first, src_top);
      const std::int64_t to = std::min<std::int64_t>(first + band->height, src_top + r.cy_src);
      if (to <= from || r.cx_src <= 0) return true;
      auto part = source_part(*band, r.x_src, from - first, r.cx_src, to - from);
      if (!part) return true;
      const double top = r.y_dest + double(from - src_top);
      blit(dc, *part, corners(player, r.x_dest, top, part->width, part->height), kSrcCopy);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace qp::mfp
