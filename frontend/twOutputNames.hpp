#pragma once
// Names of the files a document writes when its output already exists.
//
// A document may write several files (one per page, pictures beside an
// SVG); "add a trailing number" must keep every file of an earlier job, so
// a base name is chosen for which none of the files the job will write
// exists yet: "Report", else "Report-1", "Report-2", … The names chosen are
// reserved at once (empty files made exclusively), so that two jobs started
// together never pick the same one; a job that does not write them removes
// the placeholders again.
#include <filesystem>
#include <functional>
#include <vector>

namespace qp::frontend {

// The files a job writes under a base name (a path without extension).
using TtwOutputNames = std::function<std::vector<std::filesystem::path>(const std::filesystem::path& base)>;

// Most numbered candidates tried before giving up.
inline constexpr int kMaxOutputNumber = 9999;

// Placeholders for names a job is going to write; removed on destruction
// unless kept. Only empty regular files are ever removed.
class TtwNameReservation {
 public:
  TtwNameReservation() = default;
  ~TtwNameReservation();
  TtwNameReservation(const TtwNameReservation&) = delete;
  TtwNameReservation& operator=(const TtwNameReservation&) = delete;

  // Makes every name exclusively, or none: false when one exists already
  // (those made are removed again). Other failures throw TtwException.
  bool Reserve(const std::vector<std::filesystem::path>& names);
  // The files were written: the placeholders stay (they have been replaced).
  void Keep() { names_.clear(); }
  void Release() noexcept;
  const std::vector<std::filesystem::path>& Names() const { return names_; }

 private:
  std::vector<std::filesystem::path> names_;
};

// The base to write under: `base` itself when none of names(base) exists,
// otherwise the first "base-n" (n from 1) for which none exists; the names
// are reserved in `reservation`. Throws TtwException (unavailable) when
// every candidate up to kMaxOutputNumber is taken: the job fails rather
// than overwrite.
std::filesystem::path twReserveOutputBase(const std::filesystem::path& base, const TtwOutputNames& names,
                                          TtwNameReservation& reservation);

// The per-page names of engines that write one file per page: base + page
// number + extension, for pages 1..count.
std::vector<std::filesystem::path> twPageFileNames(const std::filesystem::path& base, int count,
                                                   const std::string& extension);

}  // namespace qp::frontend
