#pragma once
// The hand-over between a program that asks for a conversion (the context
// menu, the add-in, `quillpress print --output`) and the job that performs it:
// the flags "twPD", "twPP", "twPS" of "General Settings" and the section
// "Shell Settings" of the profile store.
//
// Consuming: a job reads the flags and the shell values it needs and clears
// the flags in one step under the store's lock, so a second job that starts
// right after can never take the same hand-over.
//
// Publishing: a writer holds TtwHandOverLock (an exclusive lock on
// "HandOver.lock" in the profiles folder) from before it writes the hand-over
// until the job has consumed it. Two writers started together thus take
// turns, and each job receives its own writer's values. The job itself never
// takes this lock, so a writer may run the job in its own process.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace qp::frontend {

// What a job takes over, read in one step.
struct TtwHandOver {
  bool FromDesignerPath = false;  // "twPD"
  bool FromAddin = false;         // "twPP"
  bool FromShell = false;         // "twPS"
  // "Shell Settings"
  bool WithProfile = false;
  std::string SelectedProfile;
  bool WithDesigner = false;
  std::string OutputFolder;
  std::string OutputFileName;
  std::int32_t ShellFileExistsOpt = 0;
  std::int32_t ShellFileExistsOptPage = 1;
  // "General Settings" (designer path)
  std::int32_t FileExistsOpt = 0;
  std::int32_t FileExistsOptPage = 1;
};

// The profile store of a data root: root / "Profiles" / "Profiles.twf".
std::filesystem::path twProfileStorePath(const std::filesystem::path& root);

// Reads the hand-over and, when any flag was set, clears the flags (and
// "WithDesigner", "WithAddin", "WithProfile" of "Shell Settings" and
// "FileExistsOpt" of "General Settings") on disk, all under the store's lock.
// A store that does not exist or is damaged hands nothing over. Throws
// EStoreError when the store cannot be read or written.
TtwHandOver twConsumeHandOver(const std::filesystem::path& store);

// What a writer publishes for a shell conversion.
struct TtwShellRequest {
  std::string OutputFolder;
  std::string OutputFileName;
  bool WithDesigner = false;
  bool WithProfile = false;
  std::string SelectedProfile;
  std::int32_t FileExistsOpt = 0;
  std::int32_t FileExistsOptPage = 1;
};

// Exclusive right to publish a hand-over, held until destroyed.
class TtwHandOverLock {
 public:
  // Waits for the lock on root / "Profiles" / "HandOver.lock". Throws
  // std::runtime_error when the lock file cannot be made.
  explicit TtwHandOverLock(const std::filesystem::path& root);
  ~TtwHandOverLock();
  TtwHandOverLock(const TtwHandOverLock&) = delete;
  TtwHandOverLock& operator=(const TtwHandOverLock&) = delete;

  // Writes the request into "Shell Settings" and sets "twPS" to 1, under the
  // store's lock (the store is created when missing). Throws EStoreError.
  void PublishShell(const TtwShellRequest& request);
  // Whether the published hand-over has been consumed ("twPS" is 0 again).
  bool Consumed() const;
  // Polls Consumed() until it is true or the time is up.
  bool WaitUntilConsumed(std::chrono::milliseconds timeout) const;
  // Takes back a hand-over that no job has consumed (its job was refused
  // before it read the store), so that no later job takes it instead.
  // Never throws; returns whether the store is free of it afterwards.
  bool Withdraw() noexcept;
  // Gives the lock up early.
  void Release() noexcept;

 private:
  std::filesystem::path FStore;
  int FFd = -1;
};

}  // namespace qp::frontend
