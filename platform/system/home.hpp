#pragma once
// The user's home folder.
#include <filesystem>

namespace qp::platform {

// $HOME when set and absolute, otherwise the home folder of the password
// database entry of the current user, otherwise the temporary folder.
std::filesystem::path home_dir();

}  // namespace qp::platform
