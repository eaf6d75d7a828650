#pragma once
// Special folders and the machine's display settings, as the rest of the
// system expects them from the operating system.
#include <filesystem>

namespace qp::platform {

// The common application-data folder: $QUILLPRESS_DATA_DIR when set, otherwise
// the user's data folder ($XDG_DATA_HOME, or ~/.local/share).
std::filesystem::path common_app_data_dir();

// common_app_data_dir() / "Tarnwell" / "Quillpress": the root under which the
// system keeps its profiles ("Profiles"), working folder ("Output") and
// other files.
std::filesystem::path quillpress_data_root();

// The user's documents folder ($XDG_DOCUMENTS_DIR, the user-dirs file, or ~/Documents).
std::filesystem::path documents_dir();

// The temporary folder ($TMPDIR, or /tmp).
std::filesystem::path temp_dir();

// The screen's pixels per inch: $QUILLPRESS_SCREEN_DPI when set to a positive
// whole number, otherwise 96.
int screen_pixels_per_inch();

// Creates the folder and its missing parents with owner-only access (0700)
// for the folders it creates. Returns false when it could not.
bool ensure_private_dir(const std::filesystem::path& dir);

}  // namespace qp::platform
