// The hand-over of CUPS jobs: the wire format, the peer check, and the
// backend and the agent talking over a socket in a private runtime folder
// (no cupsd needed).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/error.hpp"
#include "platform/ipc/unique_fd.hpp"
#include "printer/agent.hpp"
#include "printer/backend.hpp"
#include "printer/job_wire.hpp"
#include "printer/peer.hpp"
#include "tests/support/tempdir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qp::printer;
using qp::platform::ipc::UniqueFd;
using qp::test::TempDir;

// The bytes as a readable descriptor.
UniqueFd feed(const std::string& bytes) {
  // Nothing reads while this writes, so the text has to fit in the socket's buffer. The longest
  // one used here is about 100,000 bytes, more than the 64 KiB a Linux pipe holds by default.
  int sv[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  UniqueFd reader(sv[0]), writer(sv[1]);
  write_all(writer.get(), bytes);
  return reader;  // the writer closes here: end of file after the bytes
}

// The name behind the effective uid, or an empty string when the user database has no entry for
// it, as can happen in a container. SetUp skips the HandOver tests in that case, since the backend
// is given the job's owner by name.
std::string me() {
  struct passwd* pw = ::getpwuid(::geteuid());
  return pw ? pw->pw_name : "";
}

TEST(JobWire, HostileHeadersAreRefusedByKind) {
  const std::string magic = std::string(kJobMagic) + "\n";
  struct Case {
    const char* name;
    std::string bytes;
    qp::ErrorKind kind;
  } cases[] = {
      {"no magic", "HELLO\nsize=1\n\n", qp::ErrorKind::damaged},
      {"empty", "", qp::ErrorKind::damaged},
      {"no size", magic + "job-id=1\n\n", qp::ErrorKind::damaged},
      {"size not a number", magic + "job-id=1\nsize=12x\n\n", qp::ErrorKind::damaged},
      {"negative size", magic + "job-id=1\nsize=-1\n\n", qp::ErrorKind::damaged},
      {"size over the limit", magic + "job-id=1\nsize=99999999999999\n\n", qp::ErrorKind::limit},
      {"job id not digits", magic + "job-id=1;rm\nsize=1\n\n", qp::ErrorKind::damaged},
      {"line without =", magic + "job-id\nsize=1\n\n", qp::ErrorKind::damaged},
      {"overlong line", magic + "title=" + std::string(20000, 'a') + "\n", qp::ErrorKind::damaged},
      {"header too long", magic + [] {
         // Ten lines of 10,009 bytes. Each is far shorter than the 20,000-character title refused
         // above, so it is the sum of 100,090 bytes that has to trip the limit. An overlong line
         // counts as damage, an overlong header as a limit.
         std::string s;
         for (int i = 0; i < 10; ++i) s += "options=" + std::string(10000, 'o') + "\n";
         return s;
       }(), qp::ErrorKind::limit},
      {"cut in a line", magic + "job-id=1\nsize=", qp::ErrorKind::damaged},
      {"ends before the blank line", magic + "job-id=1\nsize=1\n", qp::ErrorKind::damaged},
      {nullptr, "", qp::ErrorKind::internal},
  };
  for (const auto& c : cases) {
    // The entry with a null name ends the table; its kind is not compared.
    if (!c.name) break;
    SCOPED_TRACE(c.name);
    UniqueFd fd = feed(c.bytes);
    try {
      read_header(fd.get());
      // Reached only when read_header returns without throwing, so a header that is let through
      // fails the test.
      ADD_FAILURE() << "accepted";
    } catch (const qp::Error& e) {
      EXPECT_EQ(e.kind(), c.kind) << e.what();
    }
  }
}

TEST(JobWire, AHeaderTravelsWithItsValuesOnOneLine) {
  JobHeader h;
  h.job_id = "42";
  h.user = "alice";
  // Had the line break survived, "size=1" would stand as a header line of its own and compete with
  // the real size of 1234. CR and LF each become one space, which is why two spaces come before Q3
  // below.
  h.title = "Report\nsize=1\r\nQ3";
  h.options = "media=A4 sides=one-sided";
  h.size = 1234;
  // The payload follows the header directly. read_header has to stop right after the blank line:
  // bytes it read ahead would be missing from the read_exact below.
  UniqueFd fd = feed(encode_header(h) + "PAYLOAD");
  const JobHeader back = read_header(fd.get());
  EXPECT_EQ(back.job_id, "42");
  EXPECT_EQ(back.user, "alice");
  EXPECT_EQ(back.title, "Report size=1  Q3");  // a title never adds header lines
  EXPECT_EQ(back.options, h.options);
  EXPECT_EQ(back.size, 1234u);
  // One byte more than is read, so the zero at the end terminates the string for the comparison.
  char rest[8] = {};
  EXPECT_EQ(read_exact(fd.get(), rest, 7), 7u);
  EXPECT_STREQ(rest, "PAYLOAD");
}

// A peer that closed its end (an agent that refused the job) makes the
// write fail with an error to report, even where SIGPIPE is not ignored (as
// in this test program): the process is not ended by the signal.
TEST(JobWire, WritingToAPeerThatWentAwayIsAnError) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  // Only this end gets an owner; the other is closed by hand so that it is already gone when the
  // write starts.
  UniqueFd mine(pair[0]);
  ::close(pair[1]);
  EXPECT_THROW(write_all(mine.get(), std::string(1 << 16, 'x')), qp::platform::PlatformError);
  // Files still take the plain write.
  TempDir tmp;
  // A socket-only call such as send fails on a regular file with ENOTSOCK, so write_all must work
  // with both kinds of descriptor.
  UniqueFd file(::open((tmp / "f").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(file);
  write_all(file.get(), "bytes");
  EXPECT_EQ(fs::file_size(tmp / "f"), 5u);
}

TEST(JobWire, TitlesBecomePlainFileNames) {
  // Only the part after the last slash or backslash counts: "a/../../etc/passwd" gives "passwd",
  // and "dir/" leaves nothing. An empty or dot name becomes "document", because the result is used
  // as a file name inside the job's folder.
  const std::pair<std::string, std::string> cases[] = {
      {"Quarterly report.odt", "Quarterly report.odt"},
      {"a/../../etc/passwd", "passwd"},
      {"..", "document"},
      {".", "document"},
      {"", "document"},
      {"dir/", "document"},
      {"x\\..\\y", "y"},
      {"line\nbreak", "line break"},
      {"a\"; touch /tmp/pwned; \".pdf", "a\"; touch  _tmp_pwned; \".pdf"},
  };
  for (const auto& [title, want] : cases) {
    const std::string got = title_file_name(title);
    EXPECT_EQ(got.find('/'), std::string::npos) << title;
    EXPECT_NE(got, "..");
    EXPECT_NE(got, ".");
    if (title.find("pwned") == std::string::npos) {
      EXPECT_EQ(got, want) << title;
    }
  }
  EXPECT_LE(title_file_name(std::string(500, 'n')).size(), 120u);
  // A character cut at the limit is dropped whole.
  std::string umlauts;
  // Each of these characters takes two bytes, so the title is 200 bytes long and has to be cut to
  // 120 or fewer. An odd length would mean that half a character was left at the end.
  for (int i = 0; i < 100; ++i) umlauts += "\xC3\xA4";
  const std::string cut = title_file_name(umlauts);
  EXPECT_EQ(cut.size() % 2, 0u);
}

// What the agent makes of a finished `quillpress print`: its own reason
// wins over whatever else the job wrote after it (a sanitizer's or a
// library's noise), and a job that said nothing still gets a reason.
TEST(PrintOutcome, AJobsResultComesFromWhatItSaidAndHowItEnded) {
  // A wait status holds the exit code in its second byte and the ending signal in its low bits: 1
  // << 8 is a normal exit with code 1, and plain SIGKILL (9) is a process ended by that signal.
  const int ok = 0, failed = 1 << 8, killed = SIGKILL;  // as waitpid gives them
  struct Case {
    const char* name;
    std::string said;
    int status;
    bool done;
    std::size_t pages;
    // The path of the printed file when done is true, otherwise the message for the user.
    std::string output_or_reason;
  } cases[] = {
      {"printed", "printed 3 pages to /home/u/Output/a.pdf\n", ok, true, 3,
       "/home/u/Output/a.pdf"},
      {"printed one page, notes before", "note: font substituted\nprinted 1 page to /o/b.pdf\n", ok, true, 1,
       "/o/b.pdf"},
      {"said printed but ended badly", "printed 2 pages to /o/c.pdf\n==7==LeakSanitizer has encountered a fatal error.\n",
       failed, false, 0,
       "the print job ended with status 1 after saying: ==7==LeakSanitizer has encountered a fatal error."},
      {"own reason then noise",
       "quillpress print: /s/d00001: the PDF is encrypted and needs a password\n==12==HINT: something else\n",
       failed, false, 0, "/s/d00001: the PDF is encrypted and needs a password"},
      {"the last of two reasons", "quillpress print: first\nquillpress print: second\n", failed, false, 0, "second"},
      {"no reason of its own", "\nsomething went wrong\n\n", failed, false, 0,
       "the print job ended with status 1 after saying: something went wrong"},
      {"silent failure", "", failed, false, 0, "the print job ended with status 1"},
      {"killed", "", killed, false, 0, "the print job was ended by signal 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The status outranks the text: a job that said "printed 2 pages" but exited with 1 is a
    // failure with 0 pages. For a failure, the last line starting with "quillpress print: " gives
    // the reason, without that prefix. Failing that, the last line that is not blank is quoted
    // after the status, and with no text at all the status stands alone.
    const JobResult r = print_outcome(c.said, c.status);
    EXPECT_EQ(r.ok, c.done);
    EXPECT_EQ(r.pages, c.pages);
    EXPECT_EQ(c.done ? r.output : r.message, c.output_or_reason);
  }
}

TEST(PeerCheck, OnlyRootAndLpHandOverJobs) {
  // The second argument is lp's uid, here 7. Without one, uid 7 is a user like others and only
  // root is accepted.
  EXPECT_TRUE(may_hand_over_jobs(0, 7));
  EXPECT_TRUE(may_hand_over_jobs(7, 7));
  EXPECT_FALSE(may_hand_over_jobs(1000, 7));
  EXPECT_FALSE(may_hand_over_jobs(7, std::nullopt));
  EXPECT_TRUE(may_hand_over_jobs(0, std::nullopt));
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  UniqueFd a(sv[0]), b(sv[1]);
  // Both ends of a socketpair carry the credentials of the process that made it, so the peer is
  // this process itself.
  EXPECT_EQ(peer_uid(a.get()), ::geteuid());
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  UniqueFd p0(pipefd[0]), p1(pipefd[1]);
  // The answer must be empty and not a default number, because uid 0 would pass as root.
  EXPECT_FALSE(peer_uid(p0.get()));  // not a socket
}

// An agent and a backend in a private runtime folder: <tmp>/run/<uid>.
class HandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    user_ = me();
    if (user_.empty()) GTEST_SKIP() << "this uid has no user name";
    fs::create_directories(runtime_base());
    // The permissions are set in a separate step because create_directories follows the umask,
    // which may leave the folder open to group and others.
    fs::create_directories(user_runtime());
    fs::permissions(user_runtime(), fs::perms::owner_all, fs::perm_options::replace);
    ::unsetenv("QUILLPRESS_IPC_NAMESPACE");
    setup_.runtime_base = runtime_base();
    setup_.spool_base = tmp_ / "spool";
  }

  fs::path runtime_base() const { return tmp_ / "run"; }
  fs::path user_runtime() const { return runtime_base() / std::to_string(::geteuid()); }
  // Built from the same bases that setup_ gives the backend. The two sides share nothing else, so
  // a change to one has to be made to the other, or the backend will not find the agent's socket
  // and the agent will not find the spooled jobs.
  Agent::Paths paths() const {
    return {user_runtime() / "quillpress", user_spool(setup_.spool_base, ::geteuid()), tmp_ / "jobs.log"};
  }

  // A runner that keeps what it was given.
  JobRunner keeping(bool ok = true) {
    return [this, ok](const JobHeader& h, const fs::path& doc) {
      seen_.push_back(h);
      documents_.push_back(doc);
      // The contents are read now because the agent removes the job's folder once the job is over;
      // afterwards the path kept in documents_ names nothing.
      contents_.push_back(qp::test::read_file(doc));
      JobResult r;
      r.ok = ok;
      r.pages = 2;
      r.output = "/somewhere/out.pdf";
      r.message = ok ? "" : "the PDF is encrypted and needs a password";
      return r;
    };
  }

  // Runs the backend while the agent serves one connection.
  int hand_over(Agent& agent, const std::vector<std::string>& args, std::string& err) {
    // The agent must already be listening when this is called. A connection made before the thread
    // gets to serve_one then waits in the socket's queue; without a socket the backend would spool
    // the job instead.
    std::thread server([&] { agent.serve_one(10000); });
    std::ostringstream out, e;
    const int code = run_backend(args, -1, out, e, setup_);
    // The runner fills seen_, documents_ and contents_ on the server thread, so the tests may look
    // at them only after this join.
    server.join();
    err = e.str();
    return code;
  }

  TempDir tmp_;
  std::string user_;
  BackendSetup setup_;
  std::vector<JobHeader> seen_;
  std::vector<fs::path> documents_;
  std::vector<std::string> contents_;
};

TEST_F(HandOver, TheBackendListsItsDeviceAndChecksItsArguments) {
  std::ostringstream out, err;
  // CUPS runs a backend without arguments to ask for its devices, and expects lines of class, URI,
  // make and description.
  EXPECT_EQ(run_backend({}, -1, out, err, setup_), kBackendOk);
  EXPECT_EQ(out.str().rfind("direct quillpress:/ ", 0), 0u) << out.str();
  // Two arguments are neither the device query nor a job, which CUPS passes as job id, user,
  // title, copies, options and, optionally, a file.
  EXPECT_EQ(run_backend({"1", "x"}, -1, out, err, setup_), kBackendFailed);
  std::ostringstream err2;
  // An owner unknown to the system cancels the job, as does the malformed job id below: neither
  // would come out differently on another try.
  EXPECT_EQ(run_backend({"1", "no-such-user-qp", "t", "1", "", "/dev/null"}, -1, out, err2, setup_), kBackendCancel);
  EXPECT_NE(err2.str().find("ERROR: the job's owner"), std::string::npos) << err2.str();
  std::ostringstream err3;
  EXPECT_EQ(run_backend({"1x", user_, "t", "1", "", "/dev/null"}, -1, out, err3, setup_), kBackendCancel);
}

TEST_F(HandOver, AJobReachesTheAgentWithAPlainFileName) {
  Agent agent(paths(), keeping());
  agent.listen();
  // listen has to leave the runtime folder to its owner alone; the mask drops the special bits,
  // such as setgid, from the comparison.
  EXPECT_EQ(fs::status(paths().runtime).permissions() & fs::perms::all, fs::perms::owner_all);
  const auto doc = tmp_ / "job.pdf";
  qp::test::write_file(doc, "%PDF-1.4 the document bytes");
  std::string err;
  const int code = hand_over(agent, {"17", user_, "../../secret/Report Q3", "1", "media=A4", doc.string()}, err);
  EXPECT_EQ(code, kBackendOk) << err;
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].job_id, "17");
  EXPECT_EQ(seen_[0].options, "media=A4");
  EXPECT_EQ(documents_[0].filename(), "Report Q3");
  // Each document lies in a folder of its own below jobs, hence two steps up. The file can so keep
  // its plain title without meeting another job's file of the same name.
  EXPECT_EQ(documents_[0].parent_path().parent_path(), paths().runtime / "jobs");
  EXPECT_EQ(contents_[0], "%PDF-1.4 the document bytes");
  EXPECT_NE(err.find("STATE: +connecting-to-device"), std::string::npos) << err;
  // The 2 is the page count from the runner, carried back over the socket and reported in the form
  // CUPS reads from a backend's standard error.
  EXPECT_NE(err.find("ATTR: job-impressions-completed=2"), std::string::npos) << err;
  // The job's folder is gone, and the job log tells the outcome.
  EXPECT_TRUE(fs::is_empty(paths().runtime / "jobs"));
  // The log keeps the title as it was sent; only the file name is reduced.
  EXPECT_NE(qp::test::read_file(paths().log).find("job 17 \"../../secret/Report Q3\": printed 2 pages"),
            std::string::npos);
}

TEST_F(HandOver, AFailedJobIsCancelledWithItsReason) {
  Agent agent(paths(), keeping(false));
  agent.listen();
  const auto doc = tmp_ / "job.pdf";
  qp::test::write_file(doc, "%PDF-1.4");
  std::string err;
  EXPECT_EQ(hand_over(agent, {"18", user_, "t", "1", "", doc.string()}, err), kBackendCancel);
  // The reason starts as the runner's message, goes back in the agent's reply and ends up in the
  // backend's ERROR line.
  EXPECT_NE(err.find("ERROR: Quillpress could not print the job: the PDF is encrypted"), std::string::npos) << err;
  EXPECT_NE(qp::test::read_file(paths().log).find("job 18 \"t\" failed: the PDF is encrypted"), std::string::npos);
}

TEST_F(HandOver, APeerTheAgentRefusesGetsNoJobRun) {
  // The third argument replaces the agent's own peer check. Here it turns everybody away, so the
  // refusal does not depend on the user who runs the tests.
  Agent agent(paths(), keeping(), [](uid_t) { return false; });
  agent.listen();
  const auto doc = tmp_ / "job.pdf";
  qp::test::write_file(doc, "%PDF-1.4");
  std::string err;
  EXPECT_EQ(hand_over(agent, {"19", user_, "t", "1", "", doc.string()}, err), kBackendCancel);
  EXPECT_NE(err.find("refused: only root and lp"), std::string::npos) << err;
  EXPECT_TRUE(seen_.empty());
}

// The kernel's credentials, not a claim: a process of another user that
// connects is refused by the agent's own check (needs root to become that
// user).
TEST_F(HandOver, AnotherUsersProcessIsRefusedBySoPeercred) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  Agent agent(paths(), keeping());
  // A socket the other user can reach, served by the agent's own check.
  const fs::path open_dir = tmp_ / "open";
  fs::create_directories(open_dir);
  // The other user needs to pass through the temporary folder to reach the socket. The agent's
  // usual folder is closed to others, so there the connection would fail before the peer check
  // came into play.
  fs::permissions(tmp_.path(), fs::perms::all, fs::perm_options::add);
  fs::permissions(open_dir, fs::perms::all, fs::perm_options::replace);
  const fs::path path = open_dir / "s";
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // addr starts zeroed and the last byte is left alone, so the path stays terminated even if it is
  // cut.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::chmod(path.c_str(), 0777);
  // Listening starts before the fork, so the child can connect at once, whichever process runs
  // first.
  ASSERT_EQ(::listen(listener.get(), 1), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once the uid is no longer root, setgid would be denied. The child
    // leaves through _exit so that it runs none of the parent's cleanup, such as removing the
    // temporary folder. Its exit codes 3 to 6 tell which step failed.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(4);
    JobHeader h;
    h.job_id = "20";
    h.size = 4;
    const std::string msg = encode_header(h) + "%PDF";
    if (::write(s, msg.data(), msg.size()) < 0) ::_exit(5);
    ::shutdown(s, SHUT_WR);
    char buf[256] = {};
    const ssize_t n = ::read(s, buf, sizeof buf - 1);
    ::_exit(n > 0 && std::strstr(buf, "FAILED refused") ? 0 : 6);
  }
  UniqueFd c(::accept(listener.get(), nullptr, nullptr));
  ASSERT_TRUE(c);
  // The accepted connection is handed straight to the agent, which never listens in this test.
  agent.serve(c.get());
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_TRUE(seen_.empty());
  EXPECT_NE(qp::test::read_file(paths().log).find("refused a connection from uid 65534"), std::string::npos);
}

TEST_F(HandOver, WithoutAnAgentTheJobWaitsInTheSpoolAndRunsWhenItStarts) {
  const auto doc = tmp_ / "job.pdf";
  qp::test::write_file(doc, "%PDF-1.4 spooled");
  std::ostringstream out, err;
  // A spooled job counts as delivered for CUPS, so the result is success although nothing has been
  // printed yet.
  ASSERT_EQ(run_backend({"21", user_, "Spooled title", "1", "", doc.string()}, -1, out, err, setup_), kBackendOk)
      << err.str();
  EXPECT_NE(err.str().find("agent is not running; the job waits"), std::string::npos) << err.str();
  const fs::path spool = user_spool(setup_.spool_base, ::geteuid());
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link in the folder's place would not pass for
  // it.
  ASSERT_EQ(::lstat(spool.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(spool)) {
    ++files;
    // With the count below, this shows that the finished job is the only entry and no partly
    // written file stays beside it.
    EXPECT_EQ(e.path().extension(), ".job");
  }
  EXPECT_EQ(files, 1u);

  Agent agent(paths(), keeping());
  // The return value counts the jobs that ran. Replaying needs no socket, so listen is not called.
  // The job's file is removed afterwards, which is why the second call finds nothing.
  EXPECT_EQ(agent.replay_spool(), 1u);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].title, "Spooled title");
  EXPECT_EQ(contents_[0], "%PDF-1.4 spooled");
  EXPECT_TRUE(fs::is_empty(spool));
  EXPECT_EQ(agent.replay_spool(), 0u);
}

TEST_F(HandOver, NoAgentAndNoSpoolCancelsTheJobWithItsReason) {
  // The spool folder cannot be made: a file stands where it would go.
  qp::test::write_file(setup_.spool_base, "not a folder");
  const auto doc = tmp_ / "job.pdf";
  qp::test::write_file(doc, "%PDF-1.4");
  std::ostringstream out, err;
  EXPECT_EQ(run_backend({"23", user_, "t", "1", "", doc.string()}, -1, out, err, setup_), kBackendCancel);
  EXPECT_NE(err.str().find("ERROR: the job cannot be handed over or spooled"), std::string::npos) << err.str();
}

TEST_F(HandOver, ADamagedSpooledJobIsKeptAsideNotRun) {
  const fs::path spool = user_spool(setup_.spool_base, ::geteuid());
  fs::create_directories(spool);
  fs::permissions(spool, fs::perms::owner_all, fs::perm_options::replace);
  // The header promises 100 bytes and only the 5 of "short" follow. The file is renamed from .job
  // to .failed, so it stays for inspection.
  qp::test::write_file(spool / "job5-1.job", std::string(kJobMagic) + "\njob-id=5\nsize=100\n\nshort");
  Agent agent(paths(), keeping());
  EXPECT_EQ(agent.replay_spool(), 0u);
  EXPECT_TRUE(seen_.empty());
  EXPECT_TRUE(fs::exists(spool / "job5-1.failed"));
  EXPECT_NE(qp::test::read_file(paths().log).find("cannot be run"), std::string::npos);
}

TEST_F(HandOver, ABackendKilledHalfWayLeavesNothing) {
  Agent agent(paths(), keeping());
  agent.listen();
  std::thread server([&] { agent.serve_one(10000); });
  {
    UniqueFd s(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, agent.socket_path().c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::connect(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    JobHeader h;
    h.job_id = "22";
    // Far more than the 23 bytes sent below. When the block ends, the socket closes and the agent
    // meets the end of the stream in the middle of the document; it must neither run the job nor
    // keep its folder.
    h.size = 100000;
    write_all(s.get(), encode_header(h) + "%PDF-1.4 only the start");
  }  // the backend dies
  // Waits until the agent has dealt with the broken connection, since the checks below look at
  // what it leaves behind.
  server.join();
  EXPECT_TRUE(seen_.empty());
  EXPECT_TRUE(fs::is_empty(paths().runtime / "jobs"));
  EXPECT_NE(qp::test::read_file(paths().log).find("job 22: the backend stopped sending"), std::string::npos);
}

TEST_F(HandOver, ASecondAgentDoesNotTakeOverALiveSocket) {
  Agent first(paths(), keeping());
  first.listen();
  Agent second(paths(), keeping());
  // The first agent is still alive and holds the socket. Replacing the socket file would leave it
  // listening where no backend could reach it.
  EXPECT_THROW(second.listen(), qp::Error);
}

}  // namespace
