/*
 * Turns watermark options into either a stamper for converted pages or temporary settings in a
 * print profile. take_watermark_options has to run first, as it fills the WatermarkOptions the
 * other two start from. make_watermark_stamper then reads the watermark profiles file, while
 * ProfileWatermark writes the options into the profile store and puts the earlier values back in
 * its destructor. Both check the name with require_profile and translate the pages with page_rule,
 * so they treat names and page lists alike. An empty name turns both into no-ops.
 */
#include "cli/watermark_options.hpp"

#include <algorithm>


#include "platform/error.hpp"
#include "platform/log/logger.hpp"
#include "platform/system/folders.hpp"
#include "profiles/twProfileManager.hpp"
#include "profiles/twProfileSettings.hpp"
#include "profiles/twWatermarkFile.hpp"
#include "profiles/twWatermarkManager.hpp"

namespace qp::cli {

namespace {

// The destructor of ProfileWatermark restores just these keys, so a further setting changed by its
// constructor needs its key here too.
constexpr const char* kKeys[] = {"WatermarkEnabled", "WatermarkProfile", "wtmkPageRange",
                                 "wtmkSelectPageRange", "wtmkOverlay"};

// "wtmkPageRange" and "wtmkSelectPageRange" of a --watermark-pages value.
std::pair<std::int32_t, std::string> page_rule(const std::string& pages) {
  // The index in this table is the range number handed on, so the order matters: "odd" gives {2,
  // ""}, while "1,3-5" matches no name and gives {wprCustom, "1,3-5"}. The list itself is not
  // checked here.
  static const char* const names[] = {"all", "even", "odd", "first", "last"};
  for (std::int32_t i = 0; i < 5; ++i)
    if (pages == names[i]) return {i, ""};
  return {frontend::wprCustom, pages};
}

std::string known_names(const profiles::TtwWatermarkManager& m) {
  std::string list;
  for (const auto& n : m.GetProfileNames()) list += (list.empty() ? "" : ", ") + ("\"" + n + "\"");
  return list.empty() ? "none" : list;
}

// Raises an Error for an unknown name and for a known profile without items, so callers can use
// GetTemplates(name) afterwards and count on a stamp with content.
void require_profile(const profiles::TtwWatermarkManager& m, const std::string& name) {
  const auto names = m.GetProfileNames();
  if (std::find(names.begin(), names.end(), name) == names.end())
    throw Error(ErrorKind::unavailable, "there is no watermark profile \"" + name + "\" (known: " + known_names(m) + ")");
  if (m.GetTemplates(name).empty())
    throw Error(ErrorKind::unavailable, "the watermark profile \"" + name + "\" has no items");
}

}  // namespace

const char* const kWatermarkOptionsHelp =
    "Watermark (the profiles of 'quillpress watermarks'):\n"
    "  --watermark NAME       stamp every page with the watermark profile NAME\n"
    "  --watermark-pages P    the pages stamped: all (default), even, odd, first, last,\n"
    "                         or a list such as 1,3-5 or 2- (from page 2 on); list items\n"
    "                         that name no page are skipped with a warning\n"
    "  --watermark-over       draw the stamp over the page content (default: under it)\n";

// Arguments that are not watermark options collect in rest, which replaces args on success alone.
// After an error args is unchanged, but o may already hold some of the values.
std::string take_watermark_options(std::vector<std::string>& args, WatermarkOptions& o) {
  std::vector<std::string> rest;
  bool pages_given = false, over_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      // The "--" itself is passed on along with all that follows it, so whoever parses args next
      // still sees where the options end.
      rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    if (a == "--watermark" || a == "--watermark-pages") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return "option " + a + " needs a value";
      (a == "--watermark" ? o.name : o.pages) = args[++i];
      pages_given = pages_given || a == "--watermark-pages";
    } else if (a.rfind("--watermark=", 0) == 0) {
      // 12 and 18 are the lengths of the two prefixes including the equals sign. An empty value
      // passes here: for the name it means no watermark, for the pages it is refused after the
      // loop.
      o.name = a.substr(12);
    } else if (a.rfind("--watermark-pages=", 0) == 0) {
      o.pages = a.substr(18);
      pages_given = true;
    } else if (a == "--watermark-over") {
      o.over = over_given = true;
    } else {
      rest.push_back(a);
    }
  }
  // Checked after the loop so that --watermark may come after the options that depend on it.
  if (o.name.empty() && (pages_given || over_given))
    return "--watermark-pages and --watermark-over need --watermark NAME";
  if (pages_given && o.pages.empty()) return "--watermark-pages needs a value";
  args = std::move(rest);
  return {};
}

std::filesystem::path watermark_file() {
  const auto folder = platform::quillpress_data_root() / "Profiles";
  if (!platform::ensure_private_dir(folder)) throw platform::PlatformError("cannot create " + folder.string());
  return profiles::twWatermarkFilePath(folder);
}

std::unique_ptr<frontend::TtwWatermarkStamper> make_watermark_stamper(const WatermarkOptions& o) {
  if (o.name.empty()) return nullptr;
  const profiles::TtwWatermarkManager m(watermark_file());
  require_profile(m, o.name);
  const auto [range, list] = page_rule(o.pages);
  return std::make_unique<frontend::TtwWatermarkStamper>(m.GetTemplates(o.name), range, list, o.over);
}

// With no watermark name section_ stays empty, which tells the destructor that there is nothing to
// restore.
ProfileWatermark::ProfileWatermark(const WatermarkOptions& o, const std::string& profile) {
  if (o.name.empty()) return;
  profiles::TtwProfileManager m;
  if (!m.ProfileStoreLoaded())
    throw platform::PlatformError("the profile store cannot be used: " + m.ProfileStoreError());
  require_profile(m.WatermarkManager(), o.name);
  const std::string name = profile.empty() ? m.ProfileName() : profile;
  auto settings = m.GetProfileSettings(name);
  section_ = settings->Section();
  // The old values must be read before the setters below run, or the destructor would write the
  // job's own values back.
  for (const char* key : kKeys) saved_.emplace_back(key, settings->ReadValue(key));
  const auto [range, list] = page_rule(o.pages);
  settings->SetWatermarkEnabled(true);
  settings->SetWatermarkProfile(o.name);
  settings->SetwtmkPageRange(range);
  settings->SetwtmkSelectPageRange(list);
  settings->SetwtmkOverlay(o.over);
  m.SaveChanges();
}

ProfileWatermark::~ProfileWatermark() {
  if (section_.empty()) return;
  try {
    // A new manager loads the store as it stands now, so changes the job saved in other keys are
    // kept. An Error becomes a warning, because an exception leaving a destructor would end the
    // program.
    profiles::TtwProfileManager m;
    // Straight into the store: the earlier watermark profile may be one
    // that no longer exists, or "None".
    auto* store = m.ProfileStore();
    if (!store) throw platform::PlatformError("the profile store cannot be used: " + m.ProfileStoreError());
    for (const auto& [key, value] : saved_) store->WriteString(section_, key, value);
    m.SaveChanges();
  } catch (const Error& e) {
    log::warning("the watermark settings of profile \"" + section_ + "\" could not be put back: " + e.what(),
                 e.kind());
  }
}

}  // namespace qp::cli
