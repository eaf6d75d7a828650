#pragma once
// Pages and bands: each holds its item list, its text list and its current
// vertical write position. Bands (header, footer, back, front) belong to the
// whole document; pages add their own page settings.
#include "engine/twItems.hpp"
#include "engine/twPageSettings.hpp"

namespace qp {

class TtwCustomDocumentEngine;

// Band numbers.
enum TtwBand : int { bdPage = 0, bdHeader = 1, bdFooter = 2, bdBack = 3, bdFront = 4 };

class TtwBandItem {
 public:
  TtwBandItem() = default;
  virtual ~TtwBandItem() = default;
  TtwBandItem(const TtwBandItem&) = delete;
  TtwBandItem& operator=(const TtwBandItem&) = delete;

  TtwItemList Items;
  TtwItemList TextList;  // text items kept for sorting (text sorting on)
  double WriteY = 0, WriteX = 0;  // current write position
};

class TtwPageItem : public TtwBandItem {
 public:
  TtwPageItem(TtwCustomDocumentEngine* engine, const TtwPageSettings& page)
      : Engine(engine), Page(page) {}
  TtwCustomDocumentEngine* Engine;  // the owning engine
  TtwPageSettings Page;             // copy taken when the page was created
};

}  // namespace qp
