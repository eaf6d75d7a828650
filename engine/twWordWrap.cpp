/*
 * Breaks a text into lines that fit a width and returns the width of the widest one. Unless noWrap
 * is set, WrapText scans for break characters and feeds each word to a LineBuilder, which holds
 * the line being built and moves it to the caller's list when the next word does not fit or a line
 * break comes. Finish has to be the last call, because the final line exists only in the builder
 * until then.
 */
#include "engine/twWordWrap.hpp"

#include <algorithm>
#include <string>

#include "engine/twMeasure.hpp"
#include "platform/codepage/unicode.hpp"

namespace qp {

namespace {

class LineBuilder {
 public:
  LineBuilder(TWideStrings& lines, const TtwTextMeasure& measure, double first, double width)
      : lines_(lines), measure_(measure), room_(first), width_(width) {}

  // A word without spaces, and whether a space follows it.
  void AddWord(std::u16string_view word, bool space) {
    const double w = word.empty() ? 0 : measure_(word);
    // With 10 px a character and a width of 50, "ab " takes 30 and "cdef" would make it 70, so
    // "ab" is closed and "cdef" starts the next line.
    if (!line_.empty() && lineWidth_ + w > room_) Close(true);
    if (w > room_ && w > width_ && !word.empty()) {
      Split(word);
    } else {
      line_ += word;
      lineWidth_ += w;
    }
    if (space) {
      line_ += u' ';
      lineWidth_ += measure_(u" ");
    }
  }

  void Close(bool wrapped) {
    if (wrapped) {
      while (!line_.empty() && line_.back() == u' ') line_.pop_back();
    }
    // The line is measured whole, since lineWidth_ is a sum of parts and can differ from it, for
    // instance through kerning.
    widest_ = std::max(widest_, line_.empty() ? 0.0 : measure_(line_));
    lines_.Add(std::move(line_));
    line_.clear();
    lineWidth_ = 0;
    room_ = width_;
  }

  double Finish() {
    if (!line_.empty()) Close(false);
    if (lines_.Count() > 0 && lines_[lines_.Count() - 1].empty()) lines_.Delete(lines_.Count() - 1);
    return widest_;
  }

 private:
  // Cuts a word wider than the whole width into pieces that fit.
  void Split(std::u16string_view word) {
    std::size_t i = 0;
    while (i < word.size()) {
      const std::size_t n = platform::codepage::utf16_char_at(word, i).units;
      const double w = measure_(word.substr(i, n));
      // An empty line takes its character even if that is too wide; otherwise the loop would close
      // empty lines.
      if (!line_.empty() && lineWidth_ + w > room_) Close(true);
      line_ += word.substr(i, n);
      lineWidth_ += w;
      i += n;
    }
  }

  TWideStrings& lines_;
  const TtwTextMeasure& measure_;
  std::u16string line_;
  double lineWidth_ = 0;
  double room_;
  double width_;
  double widest_ = 0;
};

}  // namespace

double WrapText(std::u16string_view text, TWideStrings& lines, const TtwTextMeasure& measure,
                bool noWrap, double firstLineWidth, double width, double penWidth) {
  lines.Clear();
  if (noWrap) {
    lines.Add(std::u16string(text));
    return measure(std::u16string(text) + u" ") + 2 * penWidth;
  }
  const bool fit = width > 0;
  // With 1e300 as the room, the width tests do not trigger and only CR and LF close a line.
  LineBuilder builder(lines, measure, fit ? firstLineWidth : 1e300, fit ? width : 1e300);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // The extra pass at i == text.size() acts as a closing NUL, so the last word is added too.
    const char16_t c = i < text.size() ? text[i] : u'\0';
    if (i < text.size() && c != u'\0' && c != u' ' && c != u'\r' && c != u'\n') continue;
    const std::u16string_view word = text.substr(start, i - start);
    if (!word.empty() || c == u' ') builder.AddWord(word, c == u' ');
    if (c == u'\r' || c == u'\n') {
      builder.Close(false);
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    }
    start = i + 1;
  }
  return builder.Finish();
}

double WrapText(std::u16string_view text, TWideStrings& lines, const TFont& font, bool noWrap,
                double firstLineWidth, double width, double penWidth) {
  const TtwTextMeasure measure = [&font](std::u16string_view s) { return MeasureTextWidth(s, font); };
  return WrapText(text, lines, measure, noWrap, firstLineWidth, width, penWidth);
}

}  // namespace qp
