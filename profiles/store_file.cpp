/*
 * Reads, replaces and sets aside whole files so that the target name leads to the old content or
 * the complete new content. A write goes to a temporary file, is flushed and closed, is then
 * renamed or linked into place, and last the folder is flushed. Failed system calls become
 * EStoreError with the system's error text. Reading and writing do not take the lock themselves,
 * so a caller that reads, changes and writes back must hold a StoreLock across all three steps.
 */
#include "profiles/store_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "profiles/store_codec.hpp"

namespace qp::profiles {

namespace fs = std::filesystem;

namespace {

std::function<void(const fs::path&)>& after_temp_hook() {
  static std::function<void(const fs::path&)> hook;
  return hook;
}

// The error number is a parameter because cleanup such as close can overwrite errno before the
// message is built.
[[noreturn]] void fail(const std::string& what, const fs::path& p, int err) {
  throw EStoreError(what + " " + p.string() + ": " + std::strerror(err), ErrorKind::unavailable);
}

// Closes a descriptor and removes the temporary file unless released.
class TempFile {
 public:
  explicit TempFile(const fs::path& target) {
    // mkostemp fills in the X characters in place, hence the writable, null-terminated buffer. The
    // file sits beside the target because rename and link do not work across file systems.
    std::string tmpl = target.string() + ".tmp.XXXXXX";
    name_.assign(tmpl.begin(), tmpl.end());
    name_.push_back('\0');
    fd_ = ::mkostemp(name_.data(), O_CLOEXEC);  // mode 0600
    if (fd_ < 0) fail("Cannot create a temporary file for", target, errno);
  }
  ~TempFile() {
    close();
    if (!released_) ::unlink(name_.data());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  const char* name() const { return name_.data(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    // Makes the destructor's second close a no-op after an explicit one.
    fd_ = -1;
  }
  // Called once rename has used up the temporary name, so that the destructor does not unlink it.
  void release() { released_ = true; }

 private:
  std::vector<char> name_;
  int fd_ = -1;
  bool released_ = false;
};

void write_all(int fd, const std::string& bytes, const fs::path& target) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop goes on from done.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Cannot write", target, errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

// Flushes the folder entry made by the rename or link. Failures are ignored because the new file
// is already in place by then.
void sync_folder(const fs::path& folder) {
  int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace

StoreLock::StoreLock(const fs::path& store) {
  fs::path lock = store;
  // The lock has its own file because a rename puts a new inode under the store's name, and a lock
  // on the old one would not stop the next opener.
  lock += ".lock";
  fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) fail("Cannot open the lock file", lock, errno);
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      // The destructor does not run when a constructor throws, so the descriptor is closed here,
      // after errno is saved.
      int err = errno;
      ::close(fd_);
      fd_ = -1;
      fail("Cannot lock", lock, err);
    }
  }
}

StoreLock::~StoreLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

bool write_store_file(const fs::path& path, const std::string& bytes, WriteMode mode) {
  TempFile temp(path);
  write_all(temp.fd(), bytes, path);
  // Flushing before the rename keeps a crash from leaving the final name on content that had not
  // reached the disk.
  if (::fsync(temp.fd()) != 0) fail("Cannot flush", path, errno);
  temp.close();
  if (after_temp_hook()) after_temp_hook()(fs::path(temp.name()));
  if (mode == WriteMode::CreateOnly) {
    // link fails when the name exists, so test and creation are one step. The temporary name is
    // not released and goes away with temp.
    if (::link(temp.name(), path.c_str()) != 0) {
      if (errno == EEXIST) return false;
      fail("Cannot create", path, errno);
    }
  } else {
    if (::rename(temp.name(), path.c_str()) != 0) fail("Cannot replace", path, errno);
    temp.release();
  }
  sync_folder(path.parent_path());
  return true;
}

std::optional<std::string> read_store_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    fail("Cannot open", path, errno);
  }
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      fail("Cannot read", path, err);
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    if (bytes.size() > kMaxStoreText) {
      ::close(fd);
      throw EStoreError("The store file " + path.string() + " is too large.", ErrorKind::limit);
    }
  }
  ::close(fd);
  return bytes;
}

fs::path keep_damaged_file(const fs::path& path) {
  for (int i = 1; i < 1000; ++i) {
    fs::path aside = path;
    aside += i == 1 ? std::string(".damaged") : ".damaged." + std::to_string(i);
    // link does not overwrite an earlier kept copy; a taken name moves on to the next, up to
    // ".damaged.999".
    if (::link(path.c_str(), aside.c_str()) == 0) {
      ::unlink(path.c_str());
      return aside;
    }
    if (errno != EEXIST) fail("Cannot keep the damaged file", path, errno);
  }
  throw EStoreError("Cannot keep the damaged file " + path.string() + ": too many kept copies.",
                    ErrorKind::limit);
}

void set_after_temp_written_hook(std::function<void(const fs::path&)> hook) {
  after_temp_hook() = std::move(hook);
}

}  // namespace qp::profiles
