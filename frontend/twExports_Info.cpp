// The entry points of the driver's user interface: profile and format lists,
// output folder, version, the settings dialog and profile deletion.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/twDriverIntf_Internal.hpp"
#include "frontend/twExportsState.hpp"
#include "include/quillpress/driver.h"
#include "platform/codepage/codepage.hpp"
#include "platform/codepage/unicode.hpp"
#include "platform/system/folders.hpp"
#include "profiles/twKeyCatalogue.hpp"
#include "profiles/twProfileManager.hpp"

namespace fs = std::filesystem;
using namespace qp::frontend::exports;

namespace {

// The list rule of the driver's interface: each item followed by "*", then a
// backslash and a zero digit.
std::string star_list(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += item + "*";
  // The end mark is two visible characters, not a null byte: the items "A" and "B" give A*B*\0,
  // and an empty list gives \0 alone.
  return out + "\\0";
}

// Each text stays valid until the next call of its entry point.
std::string g_profile_list;
std::string g_format_list;
std::u16string g_output_folder;

std::u16string folder_text(const fs::path& p, bool trailing_separator) {
  std::string s = p.string();
  // Adds the separator only where it is missing: "/tmp" becomes "/tmp/", "/tmp/" stays as it is,
  // and an empty path becomes "/".
  if (trailing_separator && (s.empty() || s.back() != '/')) s += '/';
  return qp::platform::codepage::utf8_to_utf16(s);
}

}  // namespace

extern "C" {

const char* qp_profile_list(void) {
  contained("profile list", [] {
    std::vector<std::string> names;
    qp::profiles::TtwProfileManager manager;
    // Without a store the names stay empty, and the caller still gets a well-formed list that
    // holds just the end mark.
    if (auto* store = manager.ProfileStore()) {
      for (auto& section : store->ReadSectionNames()) {
        // These two sections share the store with the profiles but hold settings, so they must not
        // show up as profile names.
        if (section == qp::profiles::kGeneralSettings || section == qp::profiles::kShellSettings)
          continue;
        // Section names are handled as UTF-8, but this interface returns plain char text, so each
        // is converted to the system's ANSI code page.
        names.push_back(qp::platform::codepage::from_utf8(
            section, qp::platform::codepage::system_ansi_code_page()));
      }
    }
    // Assigned last, so a failure further up leaves the list of the previous call in place.
    g_profile_list = star_list(names);
  });
  return g_profile_list.c_str();
}

const char* qp_format_list(void) {
  // Spelled out in the form star_list produces; the doubled backslash is needed, since a real null
  // byte would cut the end mark off.
  g_format_list = "PDF*TIFF*PNG*SVG*JPEG*BMP*GIF*EMF*WMF*\\0";
  return g_format_list.c_str();
}

const qp_wchar* qp_output_folder(void) {
  contained("output folder", [] {
    std::error_code ec;
    fs::path installed;
    {
      qp::profiles::TtwProfileManager manager;
      installed = manager.InstallationPath();
    }
    const fs::path output = installed / "Output";
    // The test for an empty path matters: empty / "Output" is the relative path "Output", which
    // would be looked up in the current directory. With ec, a failed lookup counts as no directory
    // instead of throwing.
    if (!installed.empty() && fs::is_directory(output, ec) && ::access(output.c_str(), W_OK) == 0) {
      g_output_folder = folder_text(output, false);
    } else {
      // The fallback ends in a separator, the "Output" folder above does not; callers that append
      // a file name meet both forms.
      g_output_folder = folder_text(qp::platform::temp_dir(), true);
    }
  });
  return g_output_folder.c_str();
}

const char* qp_version(void) { return "Professional*1.2"; }

void qp_show_profile_settings(void) {
  contained("profile settings", [] {
    auto& c = state().Controller;
    if (!c) return;
    std::string name;
    {
      // The inner block destroys the manager before ShowProfileSettings runs, so it is not held
      // during that call.
      qp::profiles::TtwProfileManager manager;
      name = manager.ProfileName();
    }
    const std::u16string wide = qp::platform::codepage::utf8_to_utf16(name);
    c->ShowProfileSettings(wide.c_str());
  });
}

void qp_delete_profile(const qp_wchar* profile_name) {
  contained("delete profile", [&] {
    auto& c = state().Controller;
    if (!c) return;
    const std::u16string name = qp::frontend::twWideText(profile_name);
    c->DeleteProfile(name.c_str());
  });
}

}  // extern "C"
