// Output path rules of the controller.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "frontend/twDriverIntf_Internal.hpp"
#include "platform/error.hpp"
#include "platform/ipc/broadcast.hpp"

namespace qp::frontend {

namespace fs = std::filesystem;

// Helpers that check and shape output locations, plus a message post that swallows qp::Error so a
// job does not depend on listeners. A folder is judged by really creating a file in it, an
// extension comes from the format number, and an outside name is cut to its last component. The
// functions keep no state between calls.
void twPostJobMessage(std::string_view name, std::uint64_t wparam, std::int64_t lparam) noexcept {
  try {
    platform::ipc::post_message(name, wparam, lparam);
  } catch (const qp::Error&) {
    // Nobody listening, or no runtime folder: the job goes on.
  }
}

bool twFolderWritable(const fs::path& folder) {
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return false;
  std::string pattern = (folder / ".quillpress-probe-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  // mkstemp needs a terminated, writable buffer: it replaces the X's in place, and unlink then
  // uses the finished name.
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());  // O_CREAT | O_EXCL with a fresh name
  // Any failure counts as not writable, even a lack of file descriptors.
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(buf.data());
  return true;
}

const char* twExtensionOf(int format) {
  // The position is the format number; twWithExtension relies on 1 and 4 being TIFF and JPEG.
  static constexpr const char* kExt[] = {".pdf", ".tif", ".png", ".svg", ".jpg",
                                         ".bmp", ".gif", ".emf", ".wmf"};
  return format >= 0 && format < 9 ? kExt[format] : kExt[0];
}

namespace {

bool ends_with_nocase(const std::string& s, std::string_view suffix) {
  // Without this check the subtraction below would step before the start of a short string.
  if (s.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

}  // namespace

std::string twWithExtension(const std::string& path, int format) {
  const std::string ext = twExtensionOf(format);
  if (ends_with_nocase(path, ext)) return path;
  if (format == 1 && ends_with_nocase(path, ".tiff")) return path;
  if (format == 4 && ends_with_nocase(path, ".jpeg")) return path;
  // Another extension is kept: "scan.tiff" with format 2 becomes "scan.tiff.png".
  return path + ext;
}

std::string twPlainFileName(const std::string& name) {
  std::string n = name;
  // Both separators count: names may come from Windows-made stores.
  std::size_t cut = n.find_last_of("/\\");
  // "jobs\a.pdf" gives "a.pdf", and "jobs/" gives an empty name.
  if (cut != std::string::npos) n = n.substr(cut + 1);
  if (n == "." || n == "..") return {};
  n.erase(std::remove(n.begin(), n.end(), '\0'), n.end());
  return n;
}

}  // namespace qp::frontend
