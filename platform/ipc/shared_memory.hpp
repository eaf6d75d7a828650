#pragma once
// A named block of memory shared by the user's processes (POSIX shm_open and
// mmap), the stand-in for a named file mapping.
//
// Object names: the block "QUILLPRESS_MAPFILE" of user 1000 is the POSIX
// object "/QUILLPRESS_MAPFILE.1000", or "/<ns>.QUILLPRESS_MAPFILE.1000" with a
// namespace (the constructor's argument, else $QUILLPRESS_IPC_NAMESPACE). The
// uid keeps users apart, since all users share one shm folder. A block is
// created with mode 0600; a block of the same name that belongs to another
// user is refused (IpcError), and one of ours open to others is set back to 0600.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qp::platform::ipc {

class SharedMemory {
 public:
  // Opens the block, creating it (zero-filled) when missing; maps size bytes
  // (a smaller existing block is enlarged). Throws IpcError when it cannot.
  static SharedMemory create_or_open(std::string_view name, std::size_t size,
                                     std::optional<std::string> ns = std::nullopt);

  // Opens a block that someone else created, mapping all of it; nothing when
  // there is no such block. Throws IpcError for any other failure (foreign
  // owner, empty block).
  static std::optional<SharedMemory> open_existing(std::string_view name,
                                                   std::optional<std::string> ns = std::nullopt);

  // Removes the name (the memory lives on while mapped). False when absent.
  static bool unlink(std::string_view name, std::optional<std::string> ns = std::nullopt);

  // The POSIX object name described above. Throws std::invalid_argument for a
  // name that is empty, holds '/', or is too long, or a bad namespace.
  static std::string object_name(std::string_view name, std::optional<std::string> ns = std::nullopt);

  ~SharedMemory();
  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  std::size_t size() const { return size_; }
  // True when create_or_open made the block rather than finding it.
  bool created() const { return created_; }
  std::span<std::byte> bytes() { return {data_, size_}; }
  std::span<const std::byte> bytes() const { return {data_, size_}; }

  // Copies bytes in at offset; false (and nothing written) when they would
  // not fit entirely.
  bool write(std::size_t offset, std::span<const std::byte> data);
  bool write(std::size_t offset, std::string_view data);
  // Copies length bytes from offset; nothing when out of range.
  std::optional<std::string> read(std::size_t offset, std::size_t length) const;
  // The NUL-terminated text starting at offset, at most max_length bytes
  // (stops at the end of the block); nothing when offset is out of range.
  std::optional<std::string> read_cstring(std::size_t offset, std::size_t max_length) const;

 private:
  SharedMemory(std::byte* data, std::size_t size, bool created) : data_(data), size_(size), created_(created) {}
  void release();

  std::byte* data_ = nullptr;
  std::size_t size_ = 0;
  bool created_ = false;
};

}  // namespace qp::platform::ipc
