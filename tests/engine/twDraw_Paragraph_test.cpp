// Paragraphs: wrapping into the open paragraph, continuation on new pages,
// write position, and the base rendering.
#include <gtest/gtest.h>

#include "engine/twMeasure.hpp"
#include "engine/twTextLayout.hpp"
#include "tests/engine/recording_engine.hpp"

namespace qp::test {
namespace {

// Rendering a paragraph is logged first and then laid out by the base class, which calls
// RenderText once for each line. That override only collects x and text, so single lines do not
// appear in the log.
class ParaEngine : public RecordingEngine {
 public:
  std::vector<std::pair<double, std::u16string>> rendered;  // x, text
 protected:
  void RenderParagraph(TtwParagraphItem& item) override {
    RecordingEngine::RenderParagraph(item);
    TtwCustomDocumentEngine::RenderParagraph(item);
  }
  void RenderText(TtwTextItem& item) override { rendered.emplace_back(item.X, item.Lines[0]); }
};

class ParagraphOps : public ::testing::Test {
 protected:
  // The printable height runs from 20 to 180, and the left indent is later measured against the
  // width of 300. The fixed-pitch font lets one character width stand for all. Finished pages are
  // kept until EndDoc so that the tests can inspect them.
  void SetUp() override {
    e.SetMeasurementUnit(TtwUnitType::muPixels);
    e.Page().SetPaperSize(TtwPaperSize::Custom);
    e.Page().SetWidth(300);
    e.Page().SetHeight(200);
    e.Page().SetTopMargin(20);
    e.Page().SetBottomMargin(20);
    e.Font.Name = "Liberation Mono";
    e.Font.Height = -20;
    e.Preferences().ProcessAfterEachPage = false;
    e.BeginDoc();
    lh = LineHeight(e.Font);
    cw = MeasureTextWidth(u"a", e.Font);
  }
  // The pointers belong to the page's item list and are valid only as long as those items exist.
  std::vector<TtwParagraphItem*> Paras(int page) {
    std::vector<TtwParagraphItem*> out;
    for (auto& item : e.GetPage(page)->Items) {
      if (auto* p = dynamic_cast<TtwParagraphItem*>(item.get())) out.push_back(p);
    }
    return out;
  }
  ParaEngine e;
  double lh = 0, cw = 0;
};

TEST_F(ParagraphOps, WrapsAndMovesTheWritePosition) {
  // The half pixel of slack keeps rounding from pushing the tenth character out. "aaaa bbbb" has
  // nine characters and fits, the third word does not.
  e.TextFormatting.LeftIndent = 300 - 10 * cw - 0.5;  // ten characters per line
  e.TextFormatting.SpaceBefore = 5;
  e.BeginPara();
  const double left = e.ParagraphText(u"aaaa bbbb cccc");
  e.EndPara();
  auto paras = Paras(1);
  ASSERT_EQ(paras.size(), 1u);
  EXPECT_EQ(paras[0]->Lines.Count(), 2);
  // Top margin 20 plus 5 of space before. ParagraphText returns the height still free below the
  // text, measured from the bottom edge at 180.
  EXPECT_DOUBLE_EQ(paras[0]->Y, 25);
  EXPECT_DOUBLE_EQ(paras[0]->Height, 2 * lh);
  EXPECT_DOUBLE_EQ(left, 180 - (25 + 2 * lh));
  e.BeginPara();  // the next paragraph starts below the first
  e.ParagraphText(u"x");
  e.EndPara();
  paras = Paras(1);
  ASSERT_EQ(paras.size(), 2u);
  // The space before is applied again, on top of the position the first paragraph left.
  EXPECT_DOUBLE_EQ(paras[1]->Y, 25 + 2 * lh + 5);
}

TEST_F(ParagraphOps, LinesBeyondThePageContinueOnNewPages) {
  // Only whole lines count. Two full pages plus one line need three pages with a single line on
  // the last, and the final line break adds no empty line.
  const int perPage = static_cast<int>(160 / lh);
  std::u16string text;
  for (int i = 0; i < 2 * perPage + 1; ++i) text += u"line\n";
  e.BeginPara();
  e.ParagraphText(text);
  EXPECT_EQ(e.PageCount(), 1);  // pages come with EndPara
  e.EndPara();
  ASSERT_EQ(e.PageCount(), 3);
  int total = 0;
  for (int p = 1; p <= 3; ++p) {
    const auto paras = Paras(p);
    ASSERT_EQ(paras.size(), 1u) << p;
    EXPECT_DOUBLE_EQ(paras[0]->Y, 20);
    // The small tolerance covers rounding in the sum of line heights.
    EXPECT_LE(paras[0]->Y + paras[0]->Height, 180 + 1e-9);
    total += paras[0]->Lines.Count();
  }
  EXPECT_EQ(total, 2 * perPage + 1);
  EXPECT_EQ(Paras(3)[0]->Lines.Count(), 1);
}

TEST_F(ParagraphOps, WithoutOpenParagraphNothingHappens) {
  EXPECT_EQ(e.ParagraphText(u"lost"), 0);
  // Closing a paragraph that was never opened must not add an empty item.
  e.EndPara();
  EXPECT_TRUE(Paras(1).empty());
}

TEST_F(ParagraphOps, RenderingAlignsEachLine) {
  // Alignment 0 is left, 1 right and 2 centred. The trailing space of "abcd " is dropped before
  // measuring, so the offsets use four characters, not five.
  struct Case { std::uint8_t align; double x0; };
  const double w = 300;
  for (Case c : {Case{0, 0}, Case{1, w - 4 * cw}, Case{2, (w - 4 * cw) / 2}}) {
    e.rendered.clear();
    TtwParagraphItem item;
    item.Width = w;
    item.Font = e.Font;
    item.Formatting.Alignment = c.align;
    item.Lines.Add(u"abcd ");
    // RenderItems takes a list that owns its items, so the local item is copied into a list built
    // in place.
    e.RenderItems([&] {
      TtwItemList list;
      list.push_back(std::make_unique<TtwParagraphItem>(item));
      return list;
    }());
    ASSERT_EQ(e.rendered.size(), 1u);
    EXPECT_DOUBLE_EQ(e.rendered[0].first, c.x0) << int(c.align);
    EXPECT_EQ(e.rendered[0].second, u"abcd");
  }
}

}  // namespace
}  // namespace qp::test
