#pragma once
// quillpress inspect --items: the items the metafile processor makes of an EMF.
#include <filesystem>
#include <iosfwd>

namespace qp::cli {

// Plays the metafile through a fresh engine and prints the items of its
// page, one line each. Returns an exit code (kExitFailure for a file that is
// not an EMF or is damaged; the items made before the damage are printed).
int inspect_items(const std::filesystem::path& path, std::ostream& out);

}  // namespace qp::cli
