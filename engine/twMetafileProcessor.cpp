#include "engine/twMetafileProcessor.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/twCstDocEng.hpp"
#include "engine/twMfpCmap.hpp"
#include "platform/metafile/emf_reader.hpp"

namespace qp {
namespace emf = platform::emf;
using mfp::MfpPoint;

TtwMetafileProcessor::TtwMetafileProcessor(TtwCustomDocumentEngine& engine) : engine_(engine) {
  // Fixed at creation: changing ItemsToRender during a play has no effect.
  text_on_ = engine.HasCapability(capText) && (engine.ItemsToRender & irText);
  images_on_ = engine.HasCapability(capImages) && (engine.ItemsToRender & irImage);
  shapes_on_ = engine.HasCapability(capShapes) && (engine.ItemsToRender & irShape);
}

TtwMetafileProcessor::~TtwMetafileProcessor() = default;

bool TtwMetafileProcessor::Play(std::span<const std::uint8_t> bytes, double y, double x) {
  offset_x_ = x;
  offset_y_ = y;
  error_.clear();
  auto header = emf::read_header(bytes);
  if (!header) {
    error_ = "not an enhanced metafile";
    return false;
  }
  device_ = mfp::MfpDevice{static_cast<double>(header->device.x), static_cast<double>(header->device.y),
                           static_cast<double>(header->millimeters.x),
                           static_cast<double>(header->millimeters.y)};
  scale_x_ = DeviceScaleX > 0 ? DeviceScaleX
                              : double(kScreenPPI) / (engine_.InputXRes > 0 ? engine_.InputXRes : kScreenPPI);
  scale_y_ = DeviceScaleY > 0 ? DeviceScaleY
                              : double(kScreenPPI) / (engine_.InputYRes > 0 ? engine_.InputYRes : kScreenPPI);
  dc_ = mfp::MfpDcState{};
  dc_.transform = mfp::MfpTransform(device_, scale_x_, scale_y_);
  saved_ = {};
  objects_ = {};
  text_advance_ = 0;
  pending_rule_ = 0;
  last_text_ = nullptr;

  emf::Enumerator records(bytes);
  bool ended = false;
  while (auto entry = records.next()) {
    ++records_;
    std::uint32_t type = emf::record_type(entry->record);
    try {
      Handle(entry->record, type);
    } catch (const std::exception&) {
      // A record the processor cannot use (a picture too large, a font that
      // cannot be made) is skipped; the play goes on.
      Skip(type);
    }
    if (type == emf::EMR_EOF) ended = true;
  }
  FlushImage();
  if (!ended) {
    // Damage: close what the metafile left open so the page stays balanced.
    if (dc_.clip) SetClip(std::nullopt);
  }
  if (records.error()) {
    error_ = records.error()->message;
    return false;
  }
  return true;
}

void TtwMetafileProcessor::Handle(const Record& r, std::uint32_t type) {
  if (pending_rule_ > 0) --pending_rule_;
  switch (type) {
    case emf::EMR_HEADER:
      return;
    case emf::EMR_EOF: {
      FlushImage();
      if (dc_.clip) SetClip(std::nullopt);
      auto eof = std::make_unique<TtwEOFItem>();
      eof->Value = 1;
      AddItem(std::move(eof));
      return;
    }
    case emf::EMR_GDICOMMENT: {
      const auto& data = std::get<emf::CommentRecord>(r).data;
      comment_tag_.clear();
      for (auto c : data) {
        if (!std::isalnum(c) || comment_tag_.size() >= 64) break;
        comment_tag_.push_back(static_cast<char>(c));
      }
      return;
    }
    default:
      break;
  }
  if (HandleState(r, type) || HandleShape(r, type) || HandleClip(r, type) || HandleText(r, type) ||
      HandleBitmap(r, type))
    return;
  Skip(type);
}

MfpPoint TtwMetafileProcessor::Page(double x, double y) const {
  MfpPoint p = dc_.transform.to_page(x, y);
  return {p.x + offset_x_, p.y + offset_y_};
}

MfpPoint TtwMetafileProcessor::DevicePage(double x, double y) const {
  return {x * scale_x_ + offset_x_, y * scale_y_ + offset_y_};
}

TtwPoint TtwMetafileProcessor::Pt(double x, double y) const {
  MfpPoint p = Page(x, y);
  return {p.x, p.y};
}

TPen TtwMetafileProcessor::CurrentPen() const {
  TPen p = dc_.pen.pen;
  if (dc_.pen.cosmetic) {
    p.Width = 1;
  } else {
    double w = dc_.transform.length(dc_.pen.width);
    p.Width = std::isfinite(w) ? static_cast<std::int32_t>(std::lround(std::clamp(w, 1.0, 1e6))) : 1;
  }
  return p;
}

void TtwMetafileProcessor::AddItem(std::unique_ptr<TtwDocumentItem> item) {
  FlushImage();
  engine_.CurrentItems().push_back(std::move(item));
}

void TtwMetafileProcessor::AddText(std::unique_ptr<TtwTextItem> item) {
  FlushImage();
  last_text_ = item.get();
  auto& list = engine_.TextSorting ? engine_.CurrentTextList() : engine_.CurrentItems();
  list.push_back(std::move(item));
}

}  // namespace qp
