// Stand-ins for the platform's folder functions, used only while the platform
// library does not define them yet (weak: the real definitions win).
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/system/folders.hpp"

namespace qp::platform {

namespace fs = std::filesystem;

__attribute__((weak)) fs::path common_app_data_dir() {
  const char* d = std::getenv("QUILLPRESS_DATA_DIR");
  return d ? fs::path(d) : fs::temp_directory_path();
}

__attribute__((weak)) fs::path quillpress_data_root() {
  return common_app_data_dir() / "Tarnwell" / "Quillpress";
}

__attribute__((weak)) fs::path documents_dir() {
  const char* h = std::getenv("HOME");
  return fs::path(h ? h : "/tmp") / "Documents";
}

__attribute__((weak)) bool ensure_private_dir(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  if (dir.has_parent_path() && dir.parent_path() != dir) ensure_private_dir(dir.parent_path());
  return ::mkdir(dir.c_str(), 0700) == 0 || fs::is_directory(dir, ec);
}

}  // namespace qp::platform
