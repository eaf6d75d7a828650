// Picture formats: pages per second for an A4 page of text and shapes at
// 96, 300 and 600 dots per inch (PNG and TIFF), and the peak memory of a
// multi-page TIFF job at 600 dots per inch. The pages are written to a
// stream that only counts bytes.
//
// The peak is the process's resident high-water mark after the job
// (getrusage), so run the job benchmarks one per process:
//   quillpress_bench --benchmark_filter='BM_TIFFJobPeak/100/'
// On the development machine (2 shared cores): about 45, 5.7 and 1.5 pages
// per second of processor time at 96, 300 and 600 dots per inch for PNG and
// TIFF alike; the 600-dpi TIFF job peaks at 82 MB resident with 10 pages and
// with 100 pages (127 MB of file), the 64 MB pixel budget plus the program.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "engines/twPNGEngine.hpp"
#include "engines/twTIFFEngine.hpp"
#include "platform/metafile/canvas.hpp"

namespace {

namespace emf = qp::platform::emf;

// Takes the bytes and keeps only their count.
class CountingStream : public qp::TtwStream {
 public:
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::size_t Write(const void*, std::size_t count) override {
    position_ += static_cast<std::int64_t>(count);
    size_ = std::max(size_, position_);
    return count;
  }
  std::int64_t Seek(std::int64_t offset, qp::TtwSeekOrigin origin) override {
    position_ = origin == qp::TtwSeekOrigin::soBeginning ? offset
                : origin == qp::TtwSeekOrigin::soCurrent ? position_ + offset
                                                          : size_ + offset;
    return position_;
  }
  std::int64_t Position() const override { return position_; }
  std::int64_t Size() const override { return size_; }

 private:
  std::int64_t position_ = 0, size_ = 0;
};

// An A4 page at 96 dots per inch: 40 lines of text, boxes and circles.
const qp::TMetafile& A4Page() {
  static const qp::TMetafile page = [] {
    emf::CanvasSetup setup;
    setup.frame = emf::RectL{0, 0, 21000, 29700};
    emf::MetafileCanvas c(setup);
    emf::LogFontW font;
    font.height = -16;
    font.face_name = u"Liberation Serif";
    const auto f = c.create_font(font);
    c.select_object(f);
    c.set_bk_mode(emf::TRANSPARENT);
    for (int line = 0; line < 40; ++line)
      c.ext_text_out({60, 80 + line * 24}, 0, std::nullopt,
                     u"The quick brown fox jumps over the lazy dog, line " + std::u16string(1, u'0' + line % 10));
    const auto brush = c.create_brush({emf::BS_SOLID, 0x3060C0, 0});
    c.select_object(brush);
    for (int i = 0; i < 12; ++i) {
      c.rectangle({60 + i * 55, 1050, 100 + i * 55, 1090});
      c.ellipse({60 + i * 55, 1000, 100 + i * 55, 1040});
    }
    return qp::TMetafile(c.finish(), 794, 1123);
  }();
  return page;
}

template <class Engine>
void RunJob(Engine& engine, int pages, double dpi, qp::TtwStream& out) {
  engine.ScaleX = engine.ScaleY = dpi / qp::kScreenPPI;
  engine.SetMeasurementUnit(qp::TtwUnitType::muPixels);
  engine.Preferences().ShowSetupDialog = false;
  engine.Preferences().OpenAfterCreate = false;
  engine.Preferences().ProcessAfterEachPage = true;
  engine.Preferences().OutputToUserStream = true;
  engine.UserStream = &out;
  const auto& page = A4Page();
  for (int n = 0; n < pages; ++n) {
    auto& p = engine.Page();
    p.SetPaperSize(qp::TtwPaperSize::Custom);
    p.SetWidth(page.Width());
    p.SetHeight(page.Height());
    if (n == 0)
      engine.BeginDoc();
    else
      engine.NewPage();
    engine.DrawImageAt(page, 0, 0);
  }
  engine.EndDoc();
}

template <class Engine>
void BM_PicturePages(benchmark::State& state) {
  const double dpi = static_cast<double>(state.range(0));
  std::int64_t pages = 0, bytes = 0;
  for (auto _ : state) {
    CountingStream out;
    Engine engine;
    RunJob(engine, 1, dpi, out);
    if (engine.Status() != qp::stDocumentFinished) {
      state.SkipWithError(engine.RenderErrorMessage().c_str());
      return;
    }
    ++pages;
    bytes = out.Size();
  }
  state.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
  state.counters["bytes_per_page"] = static_cast<double>(bytes);
}
BENCHMARK_TEMPLATE(BM_PicturePages, qp::TtwPNGEngine)->Arg(96)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_PicturePages, qp::TtwTIFFEngine)->Arg(96)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

// A multi-page TIFF job of n A4 pages at 600 dots per inch.
void BM_TIFFJobPeak(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  std::int64_t bytes = 0;
  for (auto _ : state) {
    CountingStream out;
    qp::TtwTIFFEngine engine;
    RunJob(engine, pages, 600, out);
    if (engine.Status() != qp::stDocumentFinished) {
      state.SkipWithError(engine.RenderErrorMessage().c_str());
      return;
    }
    bytes = out.Size();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["file_MB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_TIFFJobPeak)->Arg(10)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
