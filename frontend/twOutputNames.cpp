/*
 * Claims output names by creating empty files and settles on the first base name whose whole set
 * of files could be claimed. twReserveOutputBase tries the plain base and then numbered ones, and
 * TtwNameReservation makes each set completely or not at all. The caller must call Keep once its
 * files are written; otherwise the destructor removes the placeholders that are still empty.
 */
#include "frontend/twOutputNames.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/twExceptions.hpp"

namespace qp::frontend {

TtwNameReservation::~TtwNameReservation() { Release(); }

bool TtwNameReservation::Reserve(const std::vector<std::filesystem::path>& names) {
  std::vector<std::filesystem::path> made;
  for (const auto& name : names) {
    // O_EXCL makes the test and the creation one step, so of two jobs only one can get a name.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      const int error = errno;
      // Undoes this call's files only; names_ from earlier successful calls is untouched.
      for (const auto& m : made) ::unlink(m.c_str());
      if (error == EEXIST) return false;
      throw TtwException("Cannot create " + name.string() + ": " + std::strerror(error), ErrorKind::unavailable);
    }
    ::close(fd);
    made.push_back(name);
  }
  names_.insert(names_.end(), made.begin(), made.end());
  return true;
}

void TtwNameReservation::Release() noexcept {
  for (const auto& name : names_) {
    struct stat st {};
    // A file that has content by now was written by someone and stays; lstat does not follow
    // links, so a link stays too.
    if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) ::unlink(name.c_str());
  }
  names_.clear();
}

std::filesystem::path twReserveOutputBase(const std::filesystem::path& base, const TtwOutputNames& names,
                                          TtwNameReservation& reservation) {
  if (reservation.Reserve(names(base))) return base;
  for (int n = 1; n <= kMaxOutputNumber; ++n) {
    std::filesystem::path candidate = base;
    // += extends the file name itself, where /= would add a path component.
    candidate += "-" + std::to_string(n);
    if (reservation.Reserve(names(candidate))) return candidate;
  }
  throw TtwException("No free file name for " + base.string() + ": the names up to " + base.string() + "-" +
                         std::to_string(kMaxOutputNumber) + " are all taken",
                     ErrorKind::unavailable);
}

std::vector<std::filesystem::path> twPageFileNames(const std::filesystem::path& base, int count,
                                                   const std::string& extension) {
  std::vector<std::filesystem::path> out;
  for (int page = 1; page <= count; ++page) {
    std::filesystem::path p = base;
    // For base "Report", count 2 and ".png" this gives "Report1.png" and "Report2.png"; a count of
    // 0 gives an empty list.
    p += std::to_string(page) + extension;
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace qp::frontend
