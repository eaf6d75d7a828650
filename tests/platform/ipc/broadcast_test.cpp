/*
 * Checks how messages travel from a poster to the listeners of the same user. A post is sent as a
 * datagram to the sockets in the listeners folder, and its result counts deliveries, drops and
 * dead sockets removed; a Listener hands out what passes its checks through wait. The tests cover
 * the encoding, the sender check, the folders and then delivery within and between processes. A
 * listener must exist before the post, so tests with children wait for their "ready" line first.
 */
#include "platform/ipc/broadcast.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ipc/credentials.hpp"
#include "platform/ipc/ipc_error.hpp"
#include "platform/ipc/listener.hpp"
#include "platform/ipc/message_registry.hpp"
#include "platform/ipc/names.hpp"
#include "platform/ipc/runtime_dir.hpp"
#include "tests/platform/ipc/ipc_fixture.hpp"

namespace qp::platform::ipc {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Child;

class BroadcastTest : public test::IpcTest {
 protected:
  // Each comparison adds 0 or 1, so other files in the folder do not count.
  std::size_t socket_count() {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(listeners_dir(runtime()))) n += e.path().extension() == ".sock";
    return n;
  }
};

// The text comes last after a space, so a message without text ends in a blank, which the expected
// strings below include.
std::string describe(const Message& m) {
  return m.name + " " + std::to_string(m.id) + " " + std::to_string(m.wparam) + " " + std::to_string(m.lparam) +
         " " + m.text;
}

// A child that listens, says "ready", and reports each message it gets.
std::unique_ptr<Child> listening_child(int count, std::vector<std::string> names = {}) {
  // count and names are captured by value, as the body runs in another process.
  return std::make_unique<Child>([count, names](int out) {
    Listener l(names);
    // Written after the Listener is built: once the parent has read it, a post will find the
    // socket.
    test::write_line(out, "ready");
    for (int i = 0; i < count; ++i) {
      // The time limit keeps a lost message from hanging the test; the parent then reads "timeout"
      // and its comparison fails.
      auto m = l.wait(5s);
      test::write_line(out, m ? describe(*m) : "timeout");
    }
  });
}

TEST(MessageCodec, RoundTripAndMalformedDatagrams) {
  Message m;
  m.name = "QUILLPRESS_PRINTPAGE";
  m.id = 0xC123;
  // All bits set and a negative lparam show that the full width and the sign survive.
  m.wparam = 0xFFFFFFFFFFFFFFFFull;
  m.lparam = -5;
  m.text = std::string(400, 'p');
  const std::string d = encode_message(m);
  auto back = decode_message(d);
  ASSERT_TRUE(back);
  EXPECT_EQ(describe(*back), describe(m));

  // Cuts, one byte too many, another leading mark and an empty name are all refused: the datagram
  // must be exactly as long as its contents say.
  const std::string bad[] = {
      "",
      d.substr(0, 29),
      d.substr(0, d.size() - 1),
      d + "x",
      "QPM2" + d.substr(4),
      d.substr(0, 24) + std::string("\0\0", 2) + d.substr(26),  // empty name
  };
  for (const auto& b : bad) EXPECT_FALSE(decode_message(b)) << b.size();

  Message no_name;
  EXPECT_THROW(encode_message(no_name), std::invalid_argument);
  Message long_text = m;
  long_text.text.assign(kMaxMessageText + 1, 't');
  EXPECT_THROW(encode_message(long_text), std::invalid_argument);
}

TEST(Credentials, OnlyOwnUserAccepted) {
  struct ucred mine {::getpid(), ::geteuid(), ::getegid()};
  struct ucred other = mine;
  // Only the user id differs from the accepted one, so it alone decides. Missing credentials count
  // as foreign.
  other.uid = mine.uid + 1;
  EXPECT_TRUE(accept_sender(&mine, ::geteuid()));
  EXPECT_FALSE(accept_sender(&other, ::geteuid()));
  EXPECT_FALSE(accept_sender(nullptr, ::geteuid()));
}

TEST_F(BroadcastTest, FoldersArePrivate) {
  for (const fs::path& p : {runtime(), listeners_dir(runtime())}) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a folder would fail the check below.
    ASSERT_EQ(::lstat(p.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
  }
}

TEST_F(BroadcastTest, FallsBackToTmpWithoutRuntimeFolder) {
  const fs::path expected = fs::path("/tmp") / ("quillpress-" + std::to_string(::geteuid()) + "-" + ns());
  // Unset, empty, relative and nonexistent values all lead to the same folder. The first pass
  // creates it; the later ones show that an existing private folder is accepted.
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/dir", "/no/such/folder"}) {
    if (value == nullptr) {
      ::unsetenv("XDG_RUNTIME_DIR");
    } else {
      ::setenv("XDG_RUNTIME_DIR", value, 1);
    }
    EXPECT_EQ(runtime_dir(), expected) << (value ? value : "unset");
    struct stat st {};
    ASSERT_EQ(::lstat(expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  // This folder lies directly in /tmp, so the test removes it itself.
  fs::remove_all(expected);
}

TEST_F(BroadcastTest, UnsafeFoldersRefused) {
  const fs::path dir = fs::path(std::getenv("XDG_RUNTIME_DIR")) / ("quillpress-" + ns());
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  // mkdir's mode is narrowed by the umask; chmod makes sure the group and other bits are really
  // set.
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  EXPECT_THROW(runtime_dir(), IpcError);
  // Each case puts something else at the same path, so the previous one has to go first. For the
  // link below, remove deletes the link and not /tmp.
  fs::remove(dir);
  fs::create_directory_symlink("/tmp", dir);
  EXPECT_THROW(runtime_dir(), IpcError);
  EXPECT_THROW(post_message("QUILLPRESS_START", 0, 0), IpcError);
  fs::remove(dir);
  test::write_file(dir, "not a folder");
  EXPECT_THROW(runtime_dir(), IpcError);
}

TEST_F(BroadcastTest, BadNamespaceRefused) {
  ::setenv("QUILLPRESS_IPC_NAMESPACE", "../escape", 1);
  // The namespace becomes part of a folder name, where a slash and ".." would lead to another
  // place.
  EXPECT_THROW(runtime_dir(), IpcError);
}

TEST_F(BroadcastTest, PostingWithoutListenersSucceeds) {
  const PostResult r = post_message("QUILLPRESS_START", 0, 0);
  EXPECT_EQ(r.delivered, 0);
  EXPECT_EQ(r.dropped, 0);
}

TEST_F(BroadcastTest, InProcessDeliveryKeepsEveryField) {
  Listener l;
  const fs::path sock = l.socket_path();
  EXPECT_TRUE(fs::exists(sock));
  const std::string path(400, 'x');
  EXPECT_EQ(post_message("QUILLPRESS_BEGINDOC", 0xC001, -7, path).delivered, 1);
  auto m = l.wait(2s);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->name, "QUILLPRESS_BEGINDOC");
  EXPECT_EQ(m->id, register_window_message("QUILLPRESS_BEGINDOC"));
  EXPECT_EQ(m->wparam, 0xC001u);
  EXPECT_EQ(m->lparam, -7);
  EXPECT_EQ(m->text, path);
  EXPECT_EQ(m->sender_pid, ::getpid());
  EXPECT_EQ(m->sender_uid, ::geteuid());
  // A wait of 0 ms returns at once, so this shows that one post queued exactly one message.
  EXPECT_FALSE(l.wait(0ms));  // nothing more queued
}

TEST_F(BroadcastTest, CrossesToAnotherProcess) {
  auto child = listening_child(1);
  ASSERT_EQ(child->read_line(), "ready");
  EXPECT_EQ(post_message(kMsgEndDoc, 0, 12).delivered, 1);
  EXPECT_EQ(child->read_line(),
            std::string(kMsgEndDoc) + " " + std::to_string(register_window_message(kMsgEndDoc)) + " 0 12 ");
  EXPECT_EQ(child->wait_exit(), 0);
  EXPECT_EQ(socket_count(), 0u);  // the listener removed its socket
}

TEST_F(BroadcastTest, EveryListenerReceives) {
  std::vector<std::unique_ptr<Child>> children;
  for (int i = 0; i < 3; ++i) children.push_back(listening_child(2));
  for (auto& c : children) ASSERT_EQ(c->read_line(), "ready");
  Listener here;
  // Three children and the listener in this process make four. Both posts go out before anything
  // is read here, so they also show that messages queue and keep their order.
  EXPECT_EQ(post_message(kMsgPrintPage, 1, 3).delivered, 4);
  EXPECT_EQ(post_message(kMsgPrintPage, 2, 3).delivered, 4);
  const std::string id = std::to_string(register_window_message(kMsgPrintPage));
  for (auto& c : children) {
    EXPECT_EQ(c->read_line(), "QUILLPRESS_PRINTPAGE " + id + " 1 3 ");
    EXPECT_EQ(c->read_line(), "QUILLPRESS_PRINTPAGE " + id + " 2 3 ");
    EXPECT_EQ(c->wait_exit(), 0);
  }
  EXPECT_EQ(here.wait(1s).value().wparam, 1u);
  EXPECT_EQ(here.wait(1s).value().wparam, 2u);
}

TEST_F(BroadcastTest, DeadListenerSocketIsRemoved) {
  Child dead([](int out) {
    auto l = std::make_unique<Listener>();
    test::write_line(out, l->socket_path().string());
    // _Exit runs no destructors, so the socket file stays behind with nobody reading it.
    std::_Exit(0);  // dies without unbinding
  });
  const auto stale = dead.read_line();
  ASSERT_TRUE(stale);
  EXPECT_EQ(dead.wait_exit(), 0);
  ASSERT_TRUE(fs::exists(*stale));

  Listener alive;
  const PostResult r = post_message(kMsgAbort, 0, 0);
  EXPECT_EQ(r.delivered, 1);
  // The dead socket is counted apart from deliveries, and the post that finds it deletes the file.
  EXPECT_EQ(r.stale_removed, 1);
  EXPECT_FALSE(fs::exists(*stale));
  EXPECT_EQ(alive.wait(1s).value().name, kMsgAbort);
}

TEST_F(BroadcastTest, SlowListenerNeverBlocksTheSender) {
  Listener slow;
  Broadcaster b;
  // With no patience, a post to a full queue gives up at once and counts as dropped.
  b.patience = 0ms;
  Message m;
  m.name = std::string(kMsgProcessPage);
  int delivered = 0;
  int dropped = 0;
  for (int i = 0; i < 200; ++i) {
    m.wparam = static_cast<std::uint64_t>(i);
    const PostResult r = b.post(m);
    delivered += r.delivered;
    dropped += r.dropped;
  }
  // There is one listener, so each post is either delivered or dropped.
  EXPECT_EQ(delivered + dropped, 200);
  EXPECT_GT(dropped, 0);
  // What was queued arrives in order, and the listener recovers.
  int got = 0;
  while (auto msg = slow.wait(0ms)) EXPECT_EQ(msg->wparam, static_cast<std::uint64_t>(got++));
  EXPECT_EQ(got, delivered);
  m.wparam = 999;
  EXPECT_EQ(b.post(m).delivered, 1);
  EXPECT_EQ(slow.wait(1s).value().wparam, 999u);
}

TEST_F(BroadcastTest, ListenerFiltersByName) {
  // The lower-case name still matches kMsgEndDoc, so the filter ignores case.
  Listener only_end({"quillpress_enddoc", std::string(kMsgAbort)});
  post_message(kMsgStart, 0, 0);
  post_message(kMsgEndDoc, 0, 4);
  post_message(kMsgPrintPage, 1, 4);
  post_message(kMsgAbort, 0, 0);
  EXPECT_EQ(only_end.wait(1s).value().name, kMsgEndDoc);
  EXPECT_EQ(only_end.wait(1s).value().name, kMsgAbort);
  EXPECT_FALSE(only_end.wait(50ms));
  // The start and print page messages were passed over while waiting, and each was counted.
  EXPECT_EQ(only_end.rejected(), 2u);
}

TEST_F(BroadcastTest, ForeignAndMalformedDatagramsDropped) {
  Listener l;
  // A datagram that is not a message.
  {
    const int s = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr is zeroed and the copy stops one byte short, so the path always ends in a NUL.
    std::strncpy(addr.sun_path, l.socket_path().c_str(), sizeof addr.sun_path - 1);
    const char junk[] = "junk";
    EXPECT_EQ(::sendto(s, junk, 4, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 4);
    ::close(s);
  }
  post_message(kMsgStop, 0, 0);
  // One wait skips the junk and returns the next good message; the junk shows up only in the
  // count.
  EXPECT_EQ(l.wait(1s).value().name, kMsgStop);
  EXPECT_EQ(l.rejected(), 1u);

  // As seen by a listener of another user, our messages are foreign.
  l.set_accepted_uid_for_testing(::geteuid() + 1);
  post_message(kMsgStop, 0, 0);
  EXPECT_FALSE(l.wait(100ms));
  EXPECT_EQ(l.rejected(), 2u);
}

TEST_F(BroadcastTest, ListenerUnbindsOnDestructionAndSurvivesMoves) {
  fs::path path;
  {
    Listener a;
    path = a.socket_path();
    // The socket passes to b under the same path, and a is left without a path or messages. b is
    // destroyed before a, and afterwards the file must be gone.
    Listener b = std::move(a);
    EXPECT_EQ(b.socket_path(), path);
    EXPECT_TRUE(a.socket_path().empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_FALSE(a.wait(0ms));             // NOLINT(bugprone-use-after-move)
    post_message(kMsgStart, 0, 0);
    EXPECT_TRUE(b.wait(1s));
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(socket_count(), 0u);
}

}  // namespace
}  // namespace qp::platform::ipc
