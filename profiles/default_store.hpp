#pragma once
// The built-in default profile store ("ProProfileData"), made at build time
// from the key catalogue.
#include <string_view>

namespace qp::profiles {

// The decompressed text: lines ended by CR LF.
std::string_view default_profile_store_text();
// The store in its on-disk form (one zlib stream of that text).
std::string_view default_profile_store();

}  // namespace qp::profiles
