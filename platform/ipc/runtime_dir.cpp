/*
 * Works out the per-user folder for IPC and checks that it is private before handing out its path.
 * runtime_dir takes the namespace, picks a base folder from the environment and passes the result
 * through ensure_private_dir; listeners_dir does the same for a subfolder of the path it is given.
 * Nothing is cached, so a later call reads the environment and checks the folder again.
 */
#include "platform/ipc/runtime_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/ipc/ipc_error.hpp"

namespace qp::platform::ipc {

namespace fs = std::filesystem;

bool valid_ipc_namespace(std::string_view ns) {
  // The two dot names would pass the character test, so they are refused by value; "" passes
  // because the loop never runs.
  bool ok = ns.size() <= 64 && ns != "." && ns != "..";
  for (char c : ns) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '_' || c == '-' || c == '.';
    ok = ok && allowed;
  }
  return ok;
}

std::string ipc_namespace() {
  const char* env = std::getenv("QUILLPRESS_IPC_NAMESPACE");
  if (env == nullptr || *env == '\0') return {};
  std::string ns(env);
  if (!valid_ipc_namespace(ns))
    throw IpcError("QUILLPRESS_IPC_NAMESPACE may hold only letters, digits, '_', '-' and '.' (64 at most)",
                   ErrorKind::damaged);
  return ns;
}

void ensure_private_dir(const fs::path& dir) {
  // Creating first and inspecting afterwards lets two processes start at once: the loser gets
  // EEXIST and goes on to the same checks.
  if (::mkdir(dir.c_str(), 0700) == 0) {
    // The umask may have taken bits away; make the mode exactly 0700.
    if (::chmod(dir.c_str(), 0700) != 0) throw_errno("cannot set the mode of " + dir.string(), errno);
  } else if (errno != EEXIST) {
    throw_errno("cannot create " + dir.string(), errno);
  }
  struct stat st {};
  // lstat does not follow a link; stat would describe the target, and the link test below could
  // never fire.
  if (::lstat(dir.c_str(), &st) != 0) throw_errno("cannot inspect " + dir.string(), errno);
  if (S_ISLNK(st.st_mode)) throw IpcError(dir.string() + " is a symbolic link; refusing to use it");
  if (!S_ISDIR(st.st_mode)) throw IpcError(dir.string() + " is not a folder");
  if (st.st_uid != ::geteuid()) throw IpcError(dir.string() + " belongs to another user; refusing to use it");
  // An old folder is refused, not repaired: 0750 & 077 leaves 050 and throws.
  if ((st.st_mode & 077) != 0) throw IpcError(dir.string() + " is open to other users (mode must be 0700)");
}

fs::path runtime_dir() {
  const std::string ns = ipc_namespace();
  const std::string suffix = ns.empty() ? std::string() : "-" + ns;
  fs::path dir;
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  // With ec a failed lookup counts as "no folder" and leads to /tmp instead of throwing.
  if (xdg != nullptr && *xdg == '/' && fs::is_directory(xdg, ec)) {
    dir = fs::path(xdg) / ("quillpress" + suffix);
  } else {
    // /tmp is shared by all users, hence the uid: user 1000 with namespace "t1" gets
    // /tmp/quillpress-1000-t1.
    dir = fs::path("/tmp") / ("quillpress-" + std::to_string(::geteuid()) + suffix);
  }
  ensure_private_dir(dir);
  return dir;
}

fs::path listeners_dir(const fs::path& runtime) {
  fs::path dir = runtime / "listeners";
  ensure_private_dir(dir);
  return dir;
}

}  // namespace qp::platform::ipc
