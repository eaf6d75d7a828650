#pragma once
// Posting a message to every listening process of the user, the stand-in for
// PostMessage to all top-level windows.
//
// Each listener binds a datagram socket in the private "listeners" folder of
// the runtime folder (see runtime_dir.hpp and listener.hpp). A post sends one
// datagram to each of them without ever waiting on a reader:
// - a socket nobody is bound to any more (its process died) is removed;
// - a listener whose queue is full gets up to `patience` in total per post
//   to make room; one that was still full at its last post gets no wait at
//   all; the message is then dropped for that listener alone;
// - with no listeners the post does nothing and succeeds.
// Only the user's own processes can reach the folder, and listeners check the
// kernel's sender credentials as well.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "platform/ipc/message.hpp"

namespace qp::platform::ipc {

struct PostResult {
  int delivered = 0;      // listeners that got the message
  int dropped = 0;        // listeners whose queue stayed full
  int stale_removed = 0;  // sockets of dead listeners removed
};

class Broadcaster {
 public:
  // Posts into runtime; with an empty path, into runtime_dir() of the moment.
  explicit Broadcaster(std::filesystem::path runtime = {});

  // Sends m as it is (name, id, parameters, text). Throws IpcError when the
  // runtime folder is unusable and std::invalid_argument for a bad message.
  PostResult post(const Message& m);

  std::chrono::milliseconds patience{20};

 private:
  std::filesystem::path runtime_;
  std::mutex mutex_;
  std::set<std::string> congested_;
};

// Registers name (see message_registry.hpp), then posts it with the
// parameters and optional text through one broadcaster shared by the process.
PostResult post_message(std::string_view name, std::uint64_t wparam, std::int64_t lparam,
                        std::string_view text = {});

}  // namespace qp::platform::ipc
