// The rendering pass: pages with their bands, the dispatch of items to the
// render operations, text lists and the page border.
#include <algorithm>

#include "engine/twCustomDocumentEngine.hpp"

namespace qp {

// Keeps only the first error of the pass; a non-empty render_error_ is the mark that one has been
// stored.
void TtwCustomDocumentEngine::RecordRenderError(const Error& error) {
  if (!render_error_.empty()) return;
  render_error_ = error.what();
  // An error with an empty message would otherwise look like no error at all and be overwritten by
  // the next one.
  if (render_error_.empty()) render_error_ = "unknown error";
  render_error_kind_ = error.kind();
}

// EFileCreateError is caught ahead of Error so that it travels on and stops the whole pass, while
// other errors are only recorded. band_ is put back on both paths, because RenderPage may stop in
// the middle of a band.
void TtwCustomDocumentEngine::RenderPageGuarded(int n) {
  // A failure in the page's own hooks skips the rest of the page; the
  // document goes on and is reported as failed at its end.
  const int saved_band = band_;
  try {
    RenderPage(n);
  } catch (const EFileCreateError&) {
    band_ = saved_band;
    throw;
  } catch (const Error& e) {
    RecordRenderError(e);
  }
  band_ = saved_band;
}

void TtwCustomDocumentEngine::RenderBand(int band, bool sort) {
  // The page acts as its own band and is looked up by current_page_, so that must be set first. A
  // band that does not exist returns here with band_ unchanged.
  TtwBandItem* b = band == bdPage ? static_cast<TtwBandItem*>(GetPage(current_page_)) : GetBand(band);
  if (!b) return;
  band_ = band;
  if (sort) SortTextItems(b->TextList);
  RenderItems(b->Items);
  // The text list is drawn after the items, so its text lies on top of them.
  RenderTextList(b->TextList);
}

// Draws one page in a fixed order: border, header, back band, page content, footer, front band,
// each painting over those before it. A page that is not selected returns before any event fires
// or any state changes.
void TtwCustomDocumentEngine::RenderPage(int n) {
  if (!PageSelected(n)) return;
  const int saved_page = current_page_;
  current_page_ = n;
  auto fire = [this](const TtwNotifyEvent& e) {
    if (e) e(*this);
  };
  band_ = bdPage;
  fire(OnBeforeBeginPage);
  DoBeginPage();
  fire(OnAfterBeginPage);
  DrawPageBorder();
  // The first-page-only capabilities act from page 2 on: with capHeaderFirstPageOnly, page 1 still
  // gets its header and page 2 does not.
  const bool later = n > 1;
  if (!(later && HasCapability(capHeaderFirstPageOnly))) RenderBand(bdHeader, false);
  if (!(later && HasCapability(capBackFirstPageOnly))) RenderBand(bdBack, true);
  RenderBand(bdPage, true);
  if (!(later && HasCapability(capFooterFirstPageOnly))) RenderBand(bdFooter, false);
  if (!(later && HasCapability(capFrontFirstPageOnly))) RenderBand(bdFront, true);
  // RenderBand leaves band_ at the last band it drew, so it is set back for the end-of-page events
  // and DoEndPage.
  band_ = bdPage;
  fire(OnBeforeEndPage);
  DoEndPage();
  fire(OnAfterEndPage);
  current_page_ = saved_page;
}

// Releases the page but keeps its slot in pages_, so the numbers of the other pages do not shift.
// The image entries stay as well and keep their indexes; only their contents are dropped.
void TtwCustomDocumentEngine::FreePage(int n) {
  auto* page = GetPage(n);
  if (!page) return;
  for (auto& entry : images_) {
    entry.Stream = nullptr;  // callers' streams are never ours
    if (!Preferences().UseImagesAsResources) entry.Graphic.reset();
  }
  // These pointers refer into the page about to be destroyed and must be cleared before the reset
  // below, or they would dangle.
  if (current_page_item_ == page) {
    current_page_item_ = nullptr;
    if (current_ == page) current_ = nullptr;
  }
  pages_[n - 1].reset();
}

void TtwCustomDocumentEngine::RenderItems(const TtwItemList& items) {
  for (const auto& owned : items) {
    TtwDocumentItem* item = owned.get();
    if (!item) continue;
    try {
      // The first matching type wins, so a class derived from another one in this chain has to be
      // tested before its base.
      if (auto* box = dynamic_cast<TtwTextBoxItem*>(item)) {
        RenderTextBox(*box);
      } else if (auto* text = dynamic_cast<TtwTextItem*>(item)) {
        RenderText(*text);
      } else if (auto* stream = dynamic_cast<TtwImageStream*>(item)) {
        RenderImageStream(*stream);
      } else if (auto* image = dynamic_cast<TtwImageItem*>(item)) {
        RenderImage(*image);
      } else if (auto* shape = dynamic_cast<TtwShapeItem*>(item)) {
        const auto& p = shape->Points;
        const auto n = p.size();
        const TBrush* brush = shape->Brush.get();
        switch (shape->Kind) {
          case skLine:
            // The point counts guard the indexing below: a shape with fewer points than its kind
            // needs is skipped without an error.
            if (n >= 2) RenderLine(shape->Pen, p[0].X, p[0].Y, p[1].X, p[1].Y);
            break;
          case skRectangle:
            if (n >= 2) RenderRectangle(shape->Pen, brush, p[0].X, p[0].Y, p[1].X, p[1].Y);
            break;
          case skRoundRect:
            if (n >= 3)
              RenderRoundRect(shape->Pen, brush, p[0].X, p[0].Y, p[1].X, p[1].Y, p[2].X, p[2].Y);
            break;
          case skEllipse:
            if (n >= 2) RenderEllipse(shape->Pen, brush, p[0].X, p[0].Y, p[1].X, p[1].Y);
            break;
          case skPolygon:
          case skPolyline:
            if (n >= 1)
              RenderPolygon(p, static_cast<int>(n), shape->Kind == skPolygon, shape->Pen, brush);
            break;
          case skArc:
            if (n >= 4)
              RenderArc(shape->Pen, p[0].X, p[0].Y, p[1].X, p[1].Y, p[2].X, p[2].Y, p[3].X, p[3].Y);
            break;
          case skChord:
            if (n >= 4)
              RenderChord(shape->Pen, brush, p[0].X, p[0].Y, p[1].X, p[1].Y, p[2].X, p[2].Y,
                          p[3].X, p[3].Y);
            break;
          case skPie:
            if (n >= 4)
              RenderPie(shape->Pen, brush, p[0].X, p[0].Y, p[1].X, p[1].Y, p[2].X, p[2].Y,
                        p[3].X, p[3].Y);
            break;
          case skPolyBezier:
            if (n >= 1) RenderPolyBezier(p, static_cast<int>(n), shape->Pen);
            break;
          default:
            break;
        }
      } else if (auto* poly = dynamic_cast<TtwPolyShapeItem*>(item)) {
        // The first shape's kind decides for the whole group. An empty group, a null first shape
        // or any other kind draws nothing.
        if (!poly->Shapes.empty() && poly->Shapes.front() &&
            (poly->Shapes.front()->Kind == skPolygon || poly->Shapes.front()->Kind == skPolyline))
          RenderPolyShape(*poly, poly->Shapes.front()->Kind == skPolygon);
      } else if (auto* table = dynamic_cast<TtwTableItem*>(item)) {
        RenderTable(*table);
      } else if (auto* para = dynamic_cast<TtwParagraphItem*>(item)) {
        RenderParagraph(*para);
      } else if (auto* clip = dynamic_cast<TtwClipItem*>(item)) {
        RenderClip(*clip);
      } else if (auto* path = dynamic_cast<TtwPathItem*>(item)) {
        RenderPath(*path);
      } else if (auto* pp = dynamic_cast<TtwPolyPolygonItem*>(item)) {
        RenderPolyPolygon(*pp);
      } else if (auto* eof = dynamic_cast<TtwEOFItem*>(item)) {
        RenderEndOfMetafile(*eof);
      } else if (auto* pd = dynamic_cast<TtwPolyDrawItem*>(item)) {
        RenderPolyDraw(*pd);
      } else {
        RenderOtherItem(*item);
      }
    } catch (const EFileCreateError&) {
      throw;
    } catch (const Error& e) {
      // Skip the item; the document is reported as failed at its end.
      RecordRenderError(e);
    }
  }
}

// Only the first line of the item is used. Text from a metafile is returned as it stands, so
// anything in it that looks like a variable is kept literally.
std::u16string TtwCustomDocumentEngine::PrepareItemText(TtwTextItem& item) {
  if (item.Lines.Count() == 0) return {};
  const std::u16string& line = item.Lines.Get(0);
  if (item.FromMetafile) return line;
  std::u16string text = SubstituteVariables(line, true);
  // Advances belong to the characters of the original line and no longer fit once the length
  // changes. On page 12, "<%Pg#%>" shrinks from 7 characters to 2, so they are dropped.
  if (text.size() != line.size()) item.Advances.clear();
  return text;
}

// The base version draws nothing, but preparing the text still runs the variable substitution,
// including the caller's event, and may clear the item's Advances.
void TtwCustomDocumentEngine::RenderText(TtwTextItem& item) { (void)PrepareItemText(item); }

// Entries that are not text are passed over. Errors are caught per entry, so one failing text does
// not keep the following ones from being drawn.
void TtwCustomDocumentEngine::RenderTextList(TtwItemList& list) {
  for (auto& owned : list) {
    auto* text = dynamic_cast<TtwTextItem*>(owned.get());
    if (!text) continue;
    try {
      RenderText(*text);
    } catch (const EFileCreateError&) {
      throw;
    } catch (const Error& e) {
      RecordRenderError(e);
    }
  }
}

void TtwCustomDocumentEngine::SortTextItems(TtwItemList& list) {
  // A tolerance of zero or less turns sorting off and leaves the texts in the order they were
  // added.
  if (RowTolerance <= 0) return;
  auto y_of = [](const std::unique_ptr<TtwDocumentItem>& p) {
    auto* t = dynamic_cast<TtwTextItem*>(p.get());
    // Null entries and items of other types count as lying at 0, 0.
    return t ? t->Y : 0.0;
  };
  auto x_of = [](const std::unique_ptr<TtwDocumentItem>& p) {
    auto* t = dynamic_cast<TtwTextItem*>(p.get());
    return t ? t->X : 0.0;
  };
  // Rows by ascending y, and within a row of equal y by ascending x; equal
  // keys keep their order.
  std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
    const double ya = y_of(a), yb = y_of(b);
    // Texts at (x 50, y 10), (x 20, y 10) and (x 90, y 5) come out as y 5, then x 20, then x 50.
    // The y values are compared exactly because comparing them within a tolerance would break the
    // strict weak ordering that std::stable_sort needs.
    return ya < yb || (ya == yb && x_of(a) < x_of(b));
  });
}

void TtwCustomDocumentEngine::DrawPageBorder() {
  auto* page = GetPage(current_page_);
  // RenderPage calls this before any band is drawn, so page content paints over the border.
  if (!PageBorder.Any() || !page) return;
  const auto& p = page->Page;
  TPen pen;
  pen.Color = PageBorder.Color;
  pen.Width = PageBorder.Width;
  pen.Style = PageBorder.Style;
  const double l = p.LeftMarginPx(), t = p.TopMarginPx();
  // The right and bottom margins are measured from the far edges: a page 800 wide with a right
  // margin of 50 puts the right line at 750.
  const double r = p.WidthPx() - p.RightMarginPx(), b = p.HeightPx() - p.BottomMarginPx();
  if (PageBorder.DrawLeft) RenderLine(pen, l, t, l, b);
  if (PageBorder.DrawRight) RenderLine(pen, r, t, r, b);
  if (PageBorder.DrawTop) RenderLine(pen, l, t, r, t);
  if (PageBorder.DrawBottom) RenderLine(pen, l, b, r, b);
}

}  // namespace qp
