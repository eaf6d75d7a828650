/*
 * Creates, opens, maps and removes named POSIX shared memory, and gives range-checked access to
 * the mapped bytes. Both ways of opening build the object name, get a descriptor, check the owner
 * and map the block; the SharedMemory object then owns the mapping and unmaps it when destroyed or
 * assigned over. Removing the name is a separate step that no destructor takes, so a block
 * outlasts the processes that used it until unlink is called.
 */
#include "platform/ipc/shared_memory.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/ipc/ipc_error.hpp"
#include "platform/ipc/runtime_dir.hpp"
#include "platform/ipc/unique_fd.hpp"

namespace qp::platform::ipc {

namespace {

// Refuses a block of another user and closes one of ours to others.
void check_owner(int fd, const std::string& name, struct stat& st) {
  // st is filled for the callers too, which go on to read st_size from it.
  if (::fstat(fd, &st) != 0) throw_errno("cannot inspect shared memory " + name, errno);
  if (st.st_uid != ::geteuid()) throw IpcError("shared memory " + name + " belongs to another user");
  if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)
    throw_errno("cannot make shared memory " + name + " private", errno);
}

std::byte* map(int fd, std::size_t size, const std::string& name) {
  // MAP_SHARED makes writes visible to the other processes. The mapping does not need the
  // descriptor once it exists, so callers keep only the pointer and size.
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) throw_errno("cannot map shared memory " + name, errno);
  return static_cast<std::byte*>(p);
}

}  // namespace

std::string SharedMemory::object_name(std::string_view name, std::optional<std::string> ns) {
  // An argument holding "" still counts as given: it means no namespace, and the environment is
  // not read.
  const std::string space = ns ? *ns : ipc_namespace();
  if (!valid_ipc_namespace(space)) throw std::invalid_argument("bad shared-memory namespace '" + space + "'");
  // A NUL would cut the name short at c_str(), so two different names could reach the same object.
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    throw std::invalid_argument("bad shared-memory name '" + std::string(name) + "'");
  std::string out = "/";
  if (!space.empty()) out += space + ".";
  out += name;
  out += "." + std::to_string(::geteuid());
  if (out.size() > 255) throw std::invalid_argument("shared-memory name too long");
  return out;
}

SharedMemory SharedMemory::create_or_open(std::string_view name, std::size_t size, std::optional<std::string> ns) {
  const std::string obj = object_name(name, std::move(ns));
  // mmap refuses a length of zero; testing before shm_open avoids leaving an empty object behind.
  if (size == 0) throw IpcError("shared memory " + obj + " needs a size", ErrorKind::internal);
  bool created = true;
  // O_EXCL tells making from finding: of several processes racing here one creates the block, and
  // the others get EEXIST and open it with created = false.
  UniqueFd fd(::shm_open(obj.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd && errno == EEXIST) {
    created = false;
    fd.reset(::shm_open(obj.c_str(), O_RDWR | O_CLOEXEC, 0600));
  }
  if (!fd) throw_errno("cannot open shared memory " + obj, errno);
  struct stat st {};
  check_owner(fd.get(), obj, st);
  // The block only grows, and the added bytes read as zero. Asking for 4096 bytes of an 8192-byte
  // block leaves it at 8192 and maps the first 4096.
  if (static_cast<std::uint64_t>(st.st_size) < size && ::ftruncate(fd.get(), static_cast<off_t>(size)) != 0)
    throw_errno("cannot size shared memory " + obj, errno);
  return SharedMemory(map(fd.get(), size, obj), size, created);
}

std::optional<SharedMemory> SharedMemory::open_existing(std::string_view name, std::optional<std::string> ns) {
  const std::string obj = object_name(name, std::move(ns));
  UniqueFd fd(::shm_open(obj.c_str(), O_RDWR | O_CLOEXEC, 0));
  if (!fd) {
    // A missing block is an ordinary answer here, unlike every other failure.
    if (errno == ENOENT) return std::nullopt;
    throw_errno("cannot open shared memory " + obj, errno);
  }
  struct stat st {};
  check_owner(fd.get(), obj, st);
  // A new block has size 0 until create_or_open has sized it, so opening it in that moment also
  // ends here.
  if (st.st_size <= 0) throw IpcError("shared memory " + obj + " is empty", ErrorKind::damaged);
  const auto size = static_cast<std::size_t>(st.st_size);
  return SharedMemory(map(fd.get(), size, obj), size, false);
}

bool SharedMemory::unlink(std::string_view name, std::optional<std::string> ns) {
  return ::shm_unlink(object_name(name, std::move(ns)).c_str()) == 0;
}

SharedMemory::~SharedMemory() { release(); }

// The source is left with a null pointer and size 0, so its destructor unmaps nothing.
SharedMemory::SharedMemory(SharedMemory&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)), created_(o.created_) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& o) noexcept {
  // Without this test a self-move would unmap the block and leave the object empty.
  if (this != &o) {
    release();
    data_ = std::exchange(o.data_, nullptr);
    size_ = std::exchange(o.size_, 0);
    created_ = o.created_;
  }
  return *this;
}

// Clearing both fields makes a second call harmless; munmap needs the same size that was mapped.
void SharedMemory::release() {
  if (data_ != nullptr) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

bool SharedMemory::write(std::size_t offset, std::span<const std::byte> data) {
  // Subtracting after the first test avoids offset + data.size(), which could wrap around. In a
  // block of 100 bytes, offset 90 takes 10 bytes but not 11.
  if (offset > size_ || data.size() > size_ - offset) return false;
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!data.empty()) std::memcpy(data_ + offset, data.data(), data.size());
  return true;
}

bool SharedMemory::write(std::size_t offset, std::string_view data) {
  return write(offset, std::as_bytes(std::span<const char>(data.data(), data.size())));
}

std::optional<std::string> SharedMemory::read(std::size_t offset, std::size_t length) const {
  if (offset > size_ || length > size_ - offset) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(data_) + offset, length);
}

std::optional<std::string> SharedMemory::read_cstring(std::size_t offset, std::size_t max_length) const {
  // An offset equal to size_ is refused because there is no byte to look at, whereas read accepts
  // it with length 0.
  if (offset >= size_) return std::nullopt;
  const char* p = reinterpret_cast<const char*>(data_) + offset;
  // No NUL is required: in a block of 100 bytes, offset 90 with max_length 64 scans at most 10
  // bytes and returns them all if none is NUL.
  const std::size_t limit = std::min(max_length, size_ - offset);
  std::size_t n = 0;
  while (n < limit && p[n] != '\0') ++n;
  return std::string(p, n);
}

}  // namespace qp::platform::ipc
