/*
 * Tries the environment, the password database and the temporary folder in turn, accepting only
 * absolute paths, so the result is absolute too.
 */
#include "platform/system/home.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace qp::platform {

namespace fs = std::filesystem;

fs::path home_dir() {
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return fs::path(home);

  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf() returns -1 when it knows no limit. A user without an entry gives a zero return with
  // a null `result`.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
      result->pw_dir && result->pw_dir[0] == '/') {
    return fs::path(result->pw_dir);
  }
  const char* tmp = std::getenv("TMPDIR");
  return fs::path(tmp && *tmp == '/' ? tmp : "/tmp");
}

}  // namespace qp::platform
