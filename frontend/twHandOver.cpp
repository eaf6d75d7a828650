/*
 * Passes conversion requests from a writer to a job through flags and values in the profile store.
 * The writer takes the hand-over lock, publishes its request with "twPS" set, waits until a job
 * has cleared that flag, and can withdraw the request if none does. The job reads the values and
 * clears the flags in one go. Two locks are at work: the store's lock covers single reads and
 * updates, while the hand-over lock spans the writer's whole exchange. The job must not need the
 * second one, or a writer waiting for it would block it.
 */
#include "frontend/twHandOver.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/error.hpp"
#include "platform/system/folders.hpp"
#include "profiles/store_codec.hpp"
#include "profiles/store_file.hpp"
#include "profiles/twIniFile.hpp"

namespace qp::frontend {

namespace fs = std::filesystem;
using profiles::TtwMemIniFile;

namespace {

constexpr const char* kGeneral = "General Settings";
constexpr const char* kShell = "Shell Settings";

// The store as it is on disk; the caller holds the store's lock.
std::optional<TtwMemIniFile> read_locked(const fs::path& store) {
  // An absent result means there was nothing to read; content that cannot be decoded surfaces as
  // an exception instead, which callers handle separately.
  std::optional<std::string> bytes = profiles::read_store_file(store);
  if (!bytes) return std::nullopt;
  TtwMemIniFile ini;
  ini.SetText(profiles::decompress_store_text(*bytes));
  return ini;
}

}  // namespace

fs::path twProfileStorePath(const fs::path& root) { return root / "Profiles" / "Profiles.twf"; }

TtwHandOver twConsumeHandOver(const fs::path& store) {
  TtwHandOver h;
  // A missing store returns the defaults at once, without taking the lock.
  if (!fs::exists(store)) return h;
  profiles::StoreLock lock(store);
  std::optional<TtwMemIniFile> ini;
  try {
    ini = read_locked(store);
  } catch (const profiles::EStoreError&) {
    // A damaged store hands nothing over; the profile manager that opens it
    // next keeps it aside and makes a new one.
    return h;
  }
  if (!ini) return h;
  h.FromDesignerPath = ini->ReadBool(kGeneral, "twPD", false);
  h.FromAddin = ini->ReadBool(kGeneral, "twPP", false);
  h.FromShell = ini->ReadBool(kGeneral, "twPS", false);
  h.FileExistsOpt = ini->ReadInteger(kGeneral, "FileExistsOpt", 0);
  h.FileExistsOptPage = ini->ReadInteger(kGeneral, "FileExistsOptPage", 1);
  h.WithProfile = ini->ReadBool(kShell, "WithProfile", false);
  h.SelectedProfile = ini->ReadString(kShell, "SelectedProfile", "");
  h.WithDesigner = ini->ReadBool(kShell, "WithDesigner", false);
  h.OutputFolder = ini->ReadString(kShell, "OutputFolder", "");
  h.OutputFileName = ini->ReadString(kShell, "OutputFileName", "");
  // Both sections use the key names "FileExistsOpt" and "FileExistsOptPage", so the shell's values
  // go into fields of their own.
  h.ShellFileExistsOpt = ini->ReadInteger(kShell, "FileExistsOpt", 0);
  h.ShellFileExistsOptPage = ini->ReadInteger(kShell, "FileExistsOptPage", 1);
  // With no flag set the store is not rewritten. The values read are returned even so and may be
  // left over from an earlier request, so callers must look at the flags first.
  if (!h.FromDesignerPath && !h.FromAddin && !h.FromShell) return h;
  ini->WriteString(kGeneral, "twPD", "0");
  ini->WriteString(kGeneral, "twPP", "0");
  ini->WriteString(kGeneral, "twPS", "0");
  ini->WriteString(kGeneral, "FileExistsOpt", "0");
  // Only the switches are reset. Folder, file name and selected profile stay in the store, but
  // without "twPS" they no longer count as a request.
  if (h.FromShell) {
    ini->WriteString(kShell, "WithDesigner", "0");
    ini->WriteString(kShell, "WithAddin", "0");
    ini->WriteString(kShell, "WithProfile", "0");
  }
  // Until here the changes exist in memory only. Saving under the same lock as the read keeps a
  // second job from seeing the flags still set.
  ini->SaveToFile(store);
  return h;
}

TtwHandOverLock::TtwHandOverLock(const fs::path& root) : FStore(twProfileStorePath(root)) {
  const fs::path folder = FStore.parent_path();
  // O_CREAT makes the lock file but not its folder, so the folder has to exist first.
  platform::ensure_private_dir(folder);
  const fs::path lock = folder / "HandOver.lock";
  // O_CLOEXEC matters for the lock: a flock lasts until every copy of the descriptor is closed, so
  // a program started meanwhile would otherwise keep it. O_NOFOLLOW refuses a symbolic link in
  // place of the file.
  FFd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (FFd < 0) {
    throw platform::PlatformError("Cannot open the hand-over lock " + lock.string() + ": " +
                                  std::strerror(errno));
  }
  // Blocks until the other writer lets go; a signal that interrupts the wait only starts it again.
  while (::flock(FFd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    // Saved before close, which may change errno. The descriptor is closed by hand because the
    // destructor does not run when a constructor throws.
    const int err = errno;
    ::close(FFd);
    FFd = -1;
    throw platform::PlatformError("Cannot lock " + lock.string() + ": " + std::strerror(err));
  }
}

TtwHandOverLock::~TtwHandOverLock() { Release(); }

void TtwHandOverLock::Release() noexcept {
  if (FFd >= 0) ::close(FFd);  // closing gives the lock up
  // The -1 makes a second call harmless and tells Withdraw that the lock is gone. The lock file
  // itself stays on disk.
  FFd = -1;
}

void TtwHandOverLock::PublishShell(const TtwShellRequest& r) {
  profiles::StoreLock lock(FStore);
  TtwMemIniFile ini;
  std::optional<TtwMemIniFile> disk = read_locked(FStore);
  if (disk) {
    ini = std::move(*disk);
  } else {
    ini.SetText(profiles::decompress_store_text(profiles::initial_store_bytes(FStore)));
  }
  ini.WriteString(kShell, "OutputFolder", r.OutputFolder);
  ini.WriteString(kShell, "OutputFileName", r.OutputFileName);
  ini.WriteString(kShell, "WithDesigner", r.WithDesigner ? "1" : "0");
  ini.WriteString(kShell, "WithAddin", "0");
  ini.WriteString(kShell, "WithProfile", r.WithProfile ? "1" : "0");
  ini.WriteString(kShell, "SelectedProfile", r.SelectedProfile);
  ini.WriteString(kShell, "FileExistsOpt", std::to_string(r.FileExistsOpt));
  ini.WriteString(kShell, "FileExistsOptPage", std::to_string(r.FileExistsOptPage));
  // The flag is saved together with the values, so a job that finds it set also finds the complete
  // request.
  ini.WriteString(kGeneral, "twPS", "1");
  ini.SaveToFile(FStore);
}

bool TtwHandOverLock::Consumed() const {
  if (!fs::exists(FStore)) return true;
  profiles::StoreLock lock(FStore);
  std::optional<TtwMemIniFile> ini;
  try {
    ini = read_locked(FStore);
  } catch (const profiles::EStoreError&) {
    return true;  // a damaged store hands nothing over
  }
  return !ini || !ini->ReadBool(kGeneral, "twPS", false);
}

bool TtwHandOverLock::Withdraw() noexcept {
  try {
    // After Release the request in the store may belong to another writer, so nothing is touched.
    if (FFd < 0 || !fs::exists(FStore)) return true;
    profiles::StoreLock lock(FStore);
    std::optional<TtwMemIniFile> ini = read_locked(FStore);
    // A job has already taken the request, so there is nothing to take back.
    if (!ini || !ini->ReadBool(kGeneral, "twPS", false)) return true;
    ini->WriteString(kGeneral, "twPS", "0");
    ini->WriteString(kShell, "OutputFolder", "");
    ini->WriteString(kShell, "OutputFileName", "");
    ini->WriteString(kShell, "WithProfile", "0");
    ini->SaveToFile(FStore);
    return true;
  } catch (const qp::Error&) {
    return false;
  } catch (const fs::filesystem_error&) {
    return false;
  }
}

bool TtwHandOverLock::WaitUntilConsumed(std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Checked before the clock, so a timeout of 0 still looks once. With 50 ms the checks fall at
    // about 0, 20, 40 and 60 ms. Consumed holds the store's lock only while it reads, which lets
    // the job take it during the sleeps.
    if (Consumed()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace qp::frontend
