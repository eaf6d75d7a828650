#pragma once
// Receiving the user's broadcast messages (see broadcast.hpp).
//
// A Listener binds its own datagram socket "<pid>-<random>.sock" in the
// "listeners" folder of the runtime folder when it is made, so every message
// posted after construction reaches it, and removes the socket when it goes
// away. Datagrams from another user (by the kernel's credentials), malformed
// ones and messages outside the chosen names are dropped unread.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ipc/message.hpp"
#include "platform/ipc/unique_fd.hpp"

namespace qp::platform::ipc {

class Listener {
 public:
  // Listens for every message when names is empty, otherwise only for those
  // names (compared without regard to ASCII letter case). The first form
  // uses runtime_dir(). Throws IpcError when the socket cannot be made.
  explicit Listener(std::vector<std::string> names = {});
  Listener(std::vector<std::string> names, std::filesystem::path runtime);
  ~Listener();
  Listener(Listener&& other) noexcept;
  Listener& operator=(Listener&& other) noexcept;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // The next accepted message, or nothing when timeout passes first or a
  // signal interrupts the wait. A zero timeout only takes what is queued.
  std::optional<Message> wait(std::chrono::milliseconds timeout);

  // For callers that poll several descriptors: readable when a datagram waits.
  int fd() const { return fd_.get(); }
  const std::filesystem::path& socket_path() const { return path_; }
  // Datagrams dropped so far: foreign sender, malformed, or unwanted name.
  std::size_t rejected() const { return rejected_; }

  // Only for tests: the uid whose datagrams are accepted (normally geteuid()).
  void set_accepted_uid_for_testing(uid_t uid) { uid_ = uid; }

 private:
  void unbind();
  bool wanted(const Message& m) const;

  std::vector<std::string> names_;
  std::filesystem::path path_;
  UniqueFd fd_;
  uid_t uid_;
  std::size_t rejected_ = 0;
};

}  // namespace qp::platform::ipc
