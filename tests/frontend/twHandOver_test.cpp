// The hand-over across processes: writers started together each get a job
// with their own output.
#include <sys/wait.h>
#include <unistd.h>

#include "frontend/twHandOver.hpp"
#include "tests/frontend/twDriverIntf_support.hpp"

namespace qp::frontend::test {
namespace {

class TwHandOver : public JobTest {};

// One writer as `quillpress print --output` does it: take the lock, publish,
// begin the document (which consumes the hand-over), give the lock up.
int writer(const fs::path& root, const fs::path& folder, const std::string& name,
           const fs::path& report) {
  try {
    TtwHandOverLock lock(root);
    TtwShellRequest r;
    r.OutputFolder = folder.string();
    r.OutputFileName = name;
    lock.PublishShell(r);
    std::ostringstream sink;
    TtwDriverIntfSetup setup;
    setup.DataRoot = root;
    setup.Dialogs = std::make_shared<TtwNonInteractiveDialogs>(sink);
    TtwDriverIntf job(setup);
    job.SetDeviceSettings("PORTRAIT", "Option1", "A4");
    if (job.BeginDocument(u"doc") != 1) return 2;
    if (!lock.Consumed()) return 3;
    lock.Release();
    qp::test::write_file(report, job.OutputPath());
    return 0;
  } catch (...) {
    return 4;
  }
}

TEST_F(TwHandOver, WritersStartedTogetherEachGetTheirOwnOutput) {
  constexpr int kWriters = 4;
  // The store exists before the writers race.
  { profiles::TtwProfileManager m(root); }
  std::vector<pid_t> children;
  for (int i = 0; i < kWriters; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const std::string name = "job" + std::to_string(i) + ".pdf";
      ::_exit(writer(root, out, name, tmp / ("report" + std::to_string(i))));
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  for (int i = 0; i < kWriters; ++i) {
    EXPECT_EQ(fs::path(qp::test::read_file(tmp / ("report" + std::to_string(i)))),
              out / ("job" + std::to_string(i) + ".pdf"));
  }
  profiles::TtwProfileManager after(root);
  EXPECT_FALSE(after.twPS());
}

TEST_F(TwHandOver, AStoreWithoutHandOverIsLeftAsItIs) {
  { profiles::TtwProfileManager m(root); }
  const fs::path store = twProfileStorePath(root);
  const std::string before = qp::test::read_file(store);
  const TtwHandOver h = twConsumeHandOver(store);
  EXPECT_FALSE(h.FromShell || h.FromAddin || h.FromDesignerPath);
  EXPECT_EQ(qp::test::read_file(store), before);
  EXPECT_FALSE(twConsumeHandOver(tmp / "no-store.twf").FromShell);
  qp::test::write_file(store, "not a store");
  EXPECT_FALSE(twConsumeHandOver(store).FromShell);
  EXPECT_EQ(qp::test::read_file(store), "not a store");
}

// A job refused before it read the store leaves its hand-over behind; the
// writer withdraws it, so the next ordinary job does not write to that output.
TEST_F(TwHandOver, AnUnconsumedHandOverIsWithdrawn) {
  const fs::path store = twProfileStorePath(root);
  {
    TtwHandOverLock lock(root);
    TtwShellRequest r;
    r.OutputFolder = (tmp / "chosen").string();
    r.OutputFileName = "taken.pdf";
    lock.PublishShell(r);
    EXPECT_FALSE(lock.Consumed());
    EXPECT_TRUE(lock.Withdraw());
    EXPECT_TRUE(lock.Consumed());
  }
  const TtwHandOver h = twConsumeHandOver(store);
  EXPECT_FALSE(h.FromShell);
  // A damaged store counts as consumed and withdrawing it changes nothing.
  TtwHandOverLock lock(root);
  qp::test::write_file(store, "not a store");
  EXPECT_TRUE(lock.Consumed());
  EXPECT_FALSE(lock.Withdraw());
  EXPECT_EQ(qp::test::read_file(store), "not a store");
}

}  // namespace
}  // namespace qp::frontend::test
