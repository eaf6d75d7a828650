/*
 * Splices encoded records into an empty metafile, runs the bytes through a TtwMetafileProcessor
 * and lets a test inspect the items and images that result. MfpPlay opens its engine's document in
 * the constructor, so play has a page to draw on at once. The engine lives across calls to play,
 * while skipped and error describe the latest call only.
 */
#pragma once
// Playing small metafiles through the metafile processor into a fresh
// engine's page, for the processor's tests.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "engine/twCustomDocumentEngine.hpp"
#include "engine/twMetafileProcessor.hpp"
#include "platform/metafile/canvas.hpp"

namespace qp::test {

// The metafile with the records inserted before its EMR_EOF (header counts updated).
inline std::vector<std::uint8_t> with_records(std::vector<std::uint8_t> emf,
                                              const std::vector<platform::emf::Record>& records) {
  std::vector<std::uint8_t> extra;
  for (const auto& r : records) platform::emf::append_record(extra, r);
  std::uint32_t eof_size = 0;
  // The last four bytes repeat the size of the closing record, so stepping back by that size finds
  // its start. The input must therefore be a complete metafile.
  std::memcpy(&eof_size, emf.data() + emf.size() - 4, 4);  // nSizeLast of EMR_EOF
  emf.insert(emf.end() - eof_size, extra.begin(), extra.end());
  // The byte total is read after the insertion, so it already includes the new records.
  std::uint32_t bytes = static_cast<std::uint32_t>(emf.size()), count = 0;
  std::memcpy(&count, emf.data() + 52, 4);
  count += static_cast<std::uint32_t>(records.size());
  std::memcpy(emf.data() + 48, &bytes, 4);
  std::memcpy(emf.data() + 52, &count, 4);
  return emf;
}

inline std::vector<std::uint8_t> metafile(const std::vector<platform::emf::Record>& records) {
  platform::emf::MetafileCanvas c;
  return with_records(c.finish(), records);
}

class MfpPlay {
 public:
  MfpPlay() {
    engine.Preferences().ShowSetupDialog = false;
    engine.Preferences().OpenAfterCreate = false;
    engine.BeginDoc();
  }

  // Takes x before y, while Play wants y first. The results are copied out because the processor
  // ends with this call.
  bool play(const std::vector<std::uint8_t>& emf, double x = 0, double y = 0) {
    TtwMetafileProcessor p(engine);
    bool ok = p.Play(emf, y, x);
    skipped = p.SkippedRecords();
    error = p.Error();
    return ok;
  }

  TtwItemList& items() { return engine.CurrentItems(); }

  // The pointers are borrowed from the page's item list and must not outlive those items.
  template <class T>
  std::vector<T*> all() {
    std::vector<T*> out;
    for (auto& i : engine.CurrentItems())
      if (auto* t = dynamic_cast<T*>(i.get())) out.push_back(t);
    return out;
  }

  // Gives null when the stored image is not a TBitmap.
  const TBitmap* bitmap(const TtwImageItem& item) {
    return dynamic_cast<const TBitmap*>(engine.GetImage(item.ImageIndex));
  }

  TtwCustomDocumentEngine engine;
  std::map<std::uint32_t, std::size_t> skipped;
  std::string error;
};

}  // namespace qp::test
