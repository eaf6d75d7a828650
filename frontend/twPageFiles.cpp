/*
 * Stores a print job's numbered pages as files in a folder of unique name, and clears them away
 * again. The constructor makes the folder, Save writes one page into it, and DeleteAll, which the
 * destructor also runs, removes the contents and then the folder. They share the path in FFolder,
 * which is emptied only after a removal without failures, so a later DeleteAll tries again for
 * whatever stayed behind.
 */
#include "frontend/twPageFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/error.hpp"
#include "platform/system/folders.hpp"

namespace qp::frontend {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, int err) {
  throw platform::PlatformError(what + " " + path.string() + ": " + std::strerror(err));
}

}  // namespace

TtwPageFiles::TtwPageFiles(const fs::path& parent) {
  if (!platform::ensure_private_dir(parent)) fail("Cannot create the folder", parent, errno);
  std::string pattern = (parent / "job-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  // mkdtemp replaces the X's in place, so it needs a writable, null-terminated buffer.
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) fail("Cannot create a job folder in", parent, errno);
  FFolder = fs::path(buf.data());  // mkdtemp makes it 0700
}

TtwPageFiles::~TtwPageFiles() { DeleteAll(); }

fs::path TtwPageFiles::PagePath(std::int32_t n) const {
  fs::path p = Base();
  p += std::to_string(n) + ".gmf";
  return p;
}

void TtwPageFiles::Save(std::int32_t n, std::span<const std::uint8_t> bytes) {
  const fs::path path = PagePath(n);
  // O_EXCL makes a second Save of the same page fail with EEXIST instead of overwriting the first.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) fail("Cannot create the page file", path, errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // A write that returns 0 sets no errno, so ENOSPC is reported; errno is copied before close
      // and unlink can change it.
      const int err = w < 0 ? errno : ENOSPC;
      ::close(fd);
      ::unlink(path.c_str());
      fail("Cannot write the page file", path, err);
    }
    done += static_cast<std::size_t>(w);
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(path.c_str());
    fail("Cannot write the page file", path, err);
  }
}

int TtwPageFiles::DeleteAll() noexcept {
  if (FFolder.empty()) return 0;
  int failures = 0;
  std::error_code ec;
  std::vector<fs::path> entries;
  // The paths are collected first, so that nothing is removed from the folder while the iterator
  // is still walking it.
  for (fs::directory_iterator it(FFolder, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(it->path());
  for (const auto& e : entries) {
    std::error_code rc;
    fs::remove_all(e, rc);
    if (rc) ++failures;
  }
  std::error_code dc;
  if (fs::exists(FFolder, dc)) {
    fs::remove(FFolder, dc);
    if (dc) ++failures;
  }
  if (failures == 0) FFolder.clear();
  return failures;
}

}  // namespace qp::frontend
