// quillpress profiles: the command-line face of the profile store.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "platform/error.hpp"
#include "profiles/twProfileExceptions.hpp"
#include "profiles/twProfileManager.hpp"
#include "profiles/twProfileSettings.hpp"

namespace qp::cli {

namespace {

using qp::profiles::TtwProfileManager;

// Has the same length for every password, so the output of show doesn't tell how long one is.
constexpr const char* kMask = "********";

const char* const kUsage =
    "Usage: quillpress profiles ACTION [ARGS]\n\n"
    "Reads and changes the settings profiles in the profile store\n"
    "(Profiles/Profiles.twf under the data root; $QUILLPRESS_DATA_DIR moves the root).\n\n"
    "Actions:\n"
    "  list                          the profile names, one a line, in store order\n"
    "  show NAME                     every key of the profile as KEY=VALUE (passwords masked)\n"
    "  get NAME KEY                  the value of one key (passwords are never printed)\n"
    "  set NAME KEY VALUE            stores one value; Booleans take 0/1/true/false,\n"
    "                                numbers are written with '.'\n"
    "  create NAME [--from TEMPLATE] a new profile, a copy of \"[PDF - Best Quality]\"\n"
    "                                or of TEMPLATE\n"
    "  delete NAME                   removes a profile (built-in profiles stay)\n"
    "  export NAME                   the profile as plain INI text on standard output:\n"
    "                                a line \"[NAME]\", then KEY=VALUE lines; password keys\n"
    "                                are left out\n"
    "  import [FILE|-] [--as NAME] [--overwrite]\n"
    "                                reads such INI text from FILE, or from standard input\n"
    "                                when FILE is \"-\" or missing, and stores it as the\n"
    "                                profile named in its header (or NAME); an existing\n"
    "                                profile is changed only with --overwrite\n\n"
    "A NAME may leave out the brackets of the built-in profiles (\"PDF - Text Only\").\n"
    "Errors print the reason and exit with 1 (2 for a wrong command line).\n";

int usage_error(const std::string& why) {
  std::cerr << "quillpress profiles: " << why
            << "\nRun 'quillpress profiles --help' for the actions.\n";
  return kExitUsage;
}

// A carriage return inside a message would send the terminal back to the start of the line and
// overwrite text, so each becomes a line feed.
int failure(const std::string& why) {
  std::string text = why;
  std::replace(text.begin(), text.end(), '\r', '\n');
  std::cerr << "quillpress profiles: " << text << "\n";
  return kExitFailure;
}

// Called right after each TtwProfileManager is built, so no action reads or changes a store that
// failed to load. The exception carries the store's own reason.
void require_store(TtwProfileManager& m) {
  if (!m.ProfileStoreLoaded())
    throw platform::PlatformError("The profile store cannot be read: " + m.ProfileStoreError());
}

// The stored name of a profile, or EProfileNotFound.
std::string profile_section(TtwProfileManager& m, const std::string& name) {
  // An empty result means the name is unknown. create and import call ResolveProfileName
  // themselves, since for them that isn't an error.
  std::string section = m.ResolveProfileName(name);
  if (section.empty()) throw qp::profiles::EProfileNotFound();
  return section;
}

// Returns the values as ReadString gives them, password keys included, in the order of
// ReadSectionKeys. The caller has to mask or drop the secret ones before printing.
std::vector<std::pair<std::string, std::string>> profile_values(TtwProfileManager& m,
                                                                 const std::string& section) {
  std::vector<std::pair<std::string, std::string>> values;
  auto* store = m.ProfileStore();
  for (const auto& key : store->ReadSectionKeys(section))
    values.emplace_back(key, store->ReadString(section, key, ""));
  return values;
}

// Parses the whole text into name and values before it changes the store, so a malformed line in
// the middle leaves the profiles as they were. The caller has already checked that the store is
// loaded.
int do_import(TtwProfileManager& m, const std::vector<std::string>& args) {
  std::string file = "-";
  std::string as;
  bool overwrite = false;
  bool have_file = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--overwrite") {
      overwrite = true;
    } else if (args[i] == "--as") {
      if (++i >= args.size()) return usage_error("--as needs a profile name");
      as = args[i];
    } else if (!have_file) {
      file = args[i];
      have_file = true;
    } else {
      return usage_error("import takes one file");
    }
  }
  std::string text;
  if (file == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) return failure("cannot read " + file);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::istringstream lines(text);
  std::string line;
  std::string name;
  std::vector<std::pair<std::string, std::string>> values;
  // Counts blank and comment lines too, so the error message gives the line as an editor shows it.
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // getline leaves the CR of CRLF text in place; it would hide the closing bracket of the header
    // and end up in the values.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    // Only one header is taken, and only before the first value; a second bracketed line without
    // "=" fails below. Just the outer brackets go: the header "[[PDF - Best Quality]]" gives "[PDF
    // - Best Quality]", so built-in names keep their own.
    if (line.front() == '[' && line.back() == ']' && name.empty() && values.empty()) {
      name = line.substr(1, line.size() - 2);
      continue;
    }
    auto eq = line.find('=');
    if (eq == std::string::npos || eq == 0)
      return failure("line " + std::to_string(number) + " is neither \"[NAME]\" nor KEY=VALUE");
    // Splits at the first "=", so "Title=a=b" gives the key Title and the value a=b, and "Title="
    // an empty value. Nothing is trimmed.
    values.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  if (!as.empty()) name = as;
  if (name.empty()) return failure("the text names no profile: it needs a \"[NAME]\" line or --as");
  std::string section = m.ResolveProfileName(name);
  if (section.empty()) {
    section = m.CreateProfile(name)->Section();
  } else if (!overwrite) {
    throw qp::profiles::EProfileAlreadyExists();
  }
  auto settings = m.GetProfileSettings(section);
  // Writes only the keys in the text; on overwrite the profile's other keys aren't written here,
  // among them the passwords that export leaves out. SaveChanges runs after the last write, so an
  // exception on the way skips it.
  for (const auto& [key, value] : values) settings->WriteValue(key, value);
  m.SaveChanges();
  return kExitOk;
}

// Runs the action named by args[0] with a manager of its own. An Error thrown on the way ends in
// failure() with status 1, a wrong command line in usage_error() with 2.
int run_profiles(const std::vector<std::string>& args) {
  if (args.empty()) return usage_error("an action is needed");
  const std::string& action = args[0];
  auto need = [&](std::size_t count) { return args.size() == count + 1; };
  try {
    if (action == "list") {
      if (!need(0)) return usage_error("list takes no arguments");
      TtwProfileManager m;
      require_store(m);
      for (const auto& name : m.GetProfileNames()) std::cout << name << "\n";
      return kExitOk;
    }
    if (action == "show" || action == "export") {
      if (!need(1)) return usage_error(action + " takes one profile name");
      TtwProfileManager m;
      require_store(m);
      const std::string section = profile_section(m, args[1]);
      if (action == "export") std::cout << "[" << section << "]\n";
      for (const auto& [key, value] : profile_values(m, section)) {
        bool secret = qp::profiles::is_password_key(key);
        if (secret && action == "export") continue;
        // export has skipped password keys by now, show masks them. An empty password prints as
        // empty, so one can see that none is set.
        std::cout << key << "=" << (secret && !value.empty() ? kMask : value) << "\n";
      }
      return kExitOk;
    }
    if (action == "get") {
      if (!need(2)) return usage_error("get takes a profile name and a key");
      TtwProfileManager m;
      require_store(m);
      auto settings = m.GetProfileSettings(profile_section(m, args[1]));
      // Tested after the profile lookup, so an unknown profile is reported first, and before
      // ReadValue, so the secret isn't fetched.
      if (qp::profiles::is_password_key(args[2]))
        return failure("the value of a password key is never printed");
      std::cout << settings->ReadValue(args[2]) << "\n";
      return kExitOk;
    }
    if (action == "set") {
      if (!need(3)) return usage_error("set takes a profile name, a key and a value");
      TtwProfileManager m;
      require_store(m);
      m.GetProfileSettings(profile_section(m, args[1]))->WriteValue(args[2], args[3]);
      m.SaveChanges();
      return kExitOk;
    }
    if (action == "create") {
      std::string from;
      if (args.size() == 4 && args[2] == "--from")
        from = args[3];
      else if (!need(1))
        return usage_error("create takes a profile name and optionally --from TEMPLATE");
      TtwProfileManager m;
      require_store(m);
      // A name that already exists goes to CreateProfile even with --from, so the attempt ends in
      // its error and CopyProfile gets only names that don't resolve.
      if (from.empty() || !m.ResolveProfileName(args[1]).empty())
        m.CreateProfile(args[1]);  // raises for existing and reserved names
      else
        m.CopyProfile(from, args[1], false);
      m.SaveChanges();
      return kExitOk;
    }
    if (action == "delete") {
      if (!need(1)) return usage_error("delete takes one profile name");
      TtwProfileManager m;
      require_store(m);
      m.DeleteProfile(args[1]);
      m.SaveChanges();
      return kExitOk;
    }
    if (action == "import") {
      TtwProfileManager m;
      require_store(m);
      return do_import(m, args);
    }
  } catch (const Error& e) {
    return failure(e.what());
  }
  // Reached only when no action matched, as each branch above returns.
  return usage_error("unknown action '" + action + "'");
}

const CommandRegistration kRegistration{
    Command{"profiles", "list, show, change, create, delete, export and import settings profiles",
            kUsage, run_profiles}};

}  // namespace

}  // namespace qp::cli
