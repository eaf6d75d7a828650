// quillpress pdf info FILE and quillpress merge IN… OUT.pdf: reading and
// joining existing PDF files.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "pdf/reader/twCustomPDFDocument.hpp"
#include "pdf/twPDFCryptErrors.hpp"

namespace qp::cli {

namespace {

constexpr const char* kInfoUsage =
    "Usage: quillpress pdf info FILE [--password P]\n"
    "\n"
    "Prints what a PDF file is: its version, page count, encryption and\n"
    "permissions, one \"Key: value\" line each:\n"
    "\n"
    "  File, Version (of the header; Catalog version when the catalog's\n"
    "  /Version is higher), Pages, Encrypted (no, or the cipher with its V and R),\n"
    "  Opened with (owner or user password), P (the permission bits),\n"
    "  Permissions (what a reader without the owner password may do),\n"
    "  Repaired (yes when the file's cross-reference data was damaged).\n"
    "\n"
    "  --password P       the user or owner password of an encrypted file\n"
    "                     (also QUILLPRESS_PDF_PASSWORD)\n"
    "\n"
    "Exit status: 0 read, 1 the file cannot be read (damaged, not a PDF, wrong\n"
    "password, unsupported encryption), 2 bad usage.\n";

constexpr const char* kMergeUsage =
    "Usage: quillpress merge [OPTIONS] IN.pdf... OUT.pdf\n"
    "\n"
    "Joins the pages of PDF files into one new file. The first input is the\n"
    "base: its catalog (page labels, names, metadata, viewer preferences,\n"
    "tagging, layers) is kept, and the result has the highest PDF version of\n"
    "the inputs. Every input's outline is kept, each under a top-level entry\n"
    "named after its file. OUT.pdf is written completely beside its final\n"
    "name and then renamed, so an existing OUT.pdf is replaced only by a\n"
    "finished file; OUT.pdf may be one of the inputs.\n"
    "\n"
    "  --insert-at N      put the pages of the second and further inputs after\n"
    "                     page N of the first (0: before its first page);\n"
    "                     default: after its last page\n"
    "  --pages RANGES     the pages taken from the second and further inputs,\n"
    "                     e.g. 1-3,5,8- (default all)\n"
    "  --password P       password of an encrypted input; give it once for all\n"
    "                     inputs or once per input, in order\n"
    "  --flat-outlines    add the inputs' outline entries at the top level\n"
    "                     instead of under an entry per file\n"
    "  --encryption keep|none\n"
    "                     keep: the result is encrypted like the first input\n"
    "                     (same passwords and permissions; the default);\n"
    "                     none: the result is not encrypted (needs the owner\n"
    "                     password of an encrypted first input)\n"
    "  -h, --help         this text\n"
    "\n"
    "An input that cannot be read stops the merge with an error naming it; no\n"
    "output is written then. An input whose permissions forbid assembly is\n"
    "refused unless its owner password is given.\n"
    "\n"
    "Exit status: 0 merged, 1 an input could not be read or the output not\n"
    "written, 2 bad usage.\n";

// Turns the permission bits of P into a comma-separated list, or "none" when no listed bit is set.
// For P = -44, which is 0xFFFFFFD4 unsigned, bits 4 and 16 are set and 8 and 32 are clear: with R
// 2 the result is "print,copy", with R 3 or higher "fill-forms,accessibility,assemble,print-high"
// follow.
std::string PermissionText(std::uint32_t P, int R) {
  struct Bit { std::uint32_t mask; const char* name; bool rev3; };
  static constexpr Bit kBits[] = {{4, "print", false}, {8, "modify", false}, {16, "copy", false},
                                  {32, "annotate", false}, {256, "fill-forms", true},
                                  {512, "accessibility", true}, {1024, "assemble", true},
                                  {2048, "print-high", true}};
  std::string out;
  for (const auto& b : kBits) {
    // Entries marked rev3 count only from R 3 on. Below that they are left out even when their
    // bits are set, so high bits filled with ones don't show up as rights.
    if (b.rev3 && R < 3) continue;
    if (P & b.mask) out += (out.empty() ? "" : ",") + std::string(b.name);
  }
  return out.empty() ? "none" : out;
}

// Parses all arguments before opening the file, then loads it once and prints the facts from the
// loaded document. A load error returns before anything goes to standard output.
int RunInfo(const std::vector<std::string>& args) {
  std::string file, password;
  // Read before the options, so that --password replaces the value from the environment.
  if (const char* env = std::getenv("QUILLPRESS_PDF_PASSWORD")) password = env;
  if (args.empty() || args[0] != "info") {
    std::cerr << "quillpress pdf: expected 'info'\n(see quillpress pdf --help)\n";
    return kExitUsage;
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--password") {
      // The value is taken without a look at its first character, so a password may begin with
      // "-".
      if (++i >= args.size()) {
        std::cerr << "quillpress pdf: --password needs a value\n";
        return kExitUsage;
      }
      password = args[i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      std::cerr << "quillpress pdf: unknown option " << args[i] << "\n(see quillpress pdf --help)\n";
      return kExitUsage;
    } else if (file.empty()) {
      file = args[i];
    } else {
      std::cerr << "quillpress pdf: only one file\n";
      return kExitUsage;
    }
  }
  if (file.empty()) {
    std::cerr << "quillpress pdf: no file given\n(see quillpress pdf --help)\n";
    return kExitUsage;
  }
  TtwPDFDocument doc;
  std::vector<std::string> warnings;
  // Must be set before LoadFromFile to catch what is raised while loading. The warnings are
  // collected rather than printed, so they appear after a successful load; a failed one prints
  // just its error.
  doc.OnWarning = [&](const std::string& w) { warnings.push_back(w); };
  try {
    doc.LoadFromFile(file, password);
  } catch (const Error& e) {
    std::cerr << "quillpress pdf: " << file << ": " << e.what() << "\n";
    return kExitFailure;
  }
  for (const auto& w : warnings) std::cerr << "quillpress pdf: warning: " << file << ": " << w << "\n";
  std::cout << "File: " << file << "\nVersion: " << doc.HeaderVersion() << "\n";
  if (doc.PDFVersion() != doc.HeaderVersion()) std::cout << "Catalog version: " << doc.PDFVersion() << "\n";
  std::cout << "Pages: " << doc.PageCount() << "\n";
  // Security() gives a null pointer for a file without encryption, and the other branch then
  // reports all permissions as granted.
  if (const auto* s = doc.Security()) {
    std::cout << "Encrypted: " << s->Describe() << " (V " << s->V() << ", R " << s->R() << ")\n"
              << "Opened with: " << (s->OwnerAuthenticated() ? "owner password" : "user password") << "\n"
              << "P: " << s->P() << "\n"
              << "Permissions: " << PermissionText(static_cast<std::uint32_t>(s->P()), s->R()) << "\n";
  } else {
    std::cout << "Encrypted: no\nPermissions: all\n";
  }
  std::cout << "Repaired: " << (doc.Repaired() ? "yes" : "no") << "\n";
  return kExitOk;
}

// Loads the first input as the base, inserts the pages and outlines of the others into it in
// memory, and writes once at the end. An error in the arguments or in an input therefore returns
// before SaveToFile is reached.
int RunMerge(const std::vector<std::string>& args) {
  std::vector<std::string> files, passwords;
  std::string pages, encryption = "keep";
  // -1 stands for no --insert-at. It can't be 0, which means before the first page, and the option
  // itself refuses negative numbers.
  int insertAt = -1;
  bool flat = false;
  // Steps i forward to the option's value, so the loop doesn't see that argument again. The
  // message uses args[i] before the step and so names the option.
  auto value = [&](std::size_t& i, std::string& out) {
    if (i + 1 >= args.size()) {
      std::cerr << "quillpress merge: " << args[i] << " needs a value\n(see quillpress merge --help)\n";
      return false;
    }
    out = args[++i];
    return true;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v;
    if (a == "--insert-at") {
      if (!value(i, v)) return kExitUsage;
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      // The empty test is needed because strtol leaves *end at the terminator for "" too, while
      // "12x" stops at the x. The upper limit keeps n within int, and a number too large for long
      // is clamped by strtol to a value above the limit.
      if (v.empty() || *end || n < 0 || n > 1000000000) {
        std::cerr << "quillpress merge: --insert-at needs a page number, not '" << v << "'\n";
        return kExitUsage;
      }
      insertAt = static_cast<int>(n);
    } else if (a == "--pages") {
      if (!value(i, pages)) return kExitUsage;
    } else if (a == "--password") {
      if (!value(i, v)) return kExitUsage;
      passwords.push_back(v);
    } else if (a == "--flat-outlines") {
      flat = true;
    } else if (a == "--encryption") {
      if (!value(i, encryption)) return kExitUsage;
      if (encryption != "keep" && encryption != "none") {
        std::cerr << "quillpress merge: --encryption is keep or none, not '" << encryption << "'\n";
        return kExitUsage;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      std::cerr << "quillpress merge: unknown option " << a << "\n(see quillpress merge --help)\n";
      return kExitUsage;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() < 2) {
    std::cerr << "quillpress merge: give at least one input and the output\n(see quillpress merge --help)\n";
    return kExitUsage;
  }
  // The last name is the output whatever the count: a.pdf b.pdf reads a.pdf and writes b.pdf. Once
  // it is popped, files holds inputs only, which the password count and the loop rely on.
  const std::filesystem::path out = files.back();
  files.pop_back();
  if (out.extension() != ".pdf" && out.extension() != ".PDF") {
    std::cerr << "quillpress merge: the output must be a .pdf file (the last argument), not " << out.string() << "\n";
    return kExitUsage;
  }
  if (passwords.size() > 1 && passwords.size() != files.size()) {
    std::cerr << "quillpress merge: give --password once, or once per input (" << files.size() << ")\n";
    return kExitUsage;
  }
  // The count check above makes passwords[i] valid: with three inputs, zero, one or three
  // passwords get this far.
  auto passwordOf = [&](std::size_t i) {
    return passwords.empty() ? std::string() : passwords.size() == 1 ? passwords[0] : passwords[i];
  };
  TtwPDFDocument base;
  std::string current = files[0];
  // current is captured by reference, so a warning names the file in work at that moment. It has
  // to be updated before each load and before the save; the catch blocks use it too.
  base.OnWarning = [&](const std::string& w) {
    std::cerr << "quillpress merge: warning: " << current << ": " << w << "\n";
  };
  try {
    base.LoadFromFile(files[0], passwordOf(0));
    if (encryption == "none") {
      if (base.Security() && !base.Security()->OwnerAuthenticated()) {
        std::cerr << "quillpress merge: " << files[0]
                  << ": removing the encryption needs the owner password\n";
        return kExitFailure;
      }
      base.SetSaveEncryption(TtwPDFSaveEncryption::None);
    }
    // Possible only now that the base is loaded. N equal to the page count is allowed and means
    // after the last page. With a single input nothing is inserted, so the option isn't checked.
    if (files.size() > 1 && insertAt > base.PageCount()) {
      std::cerr << "quillpress merge: --insert-at " << insertAt << " is beyond the " << base.PageCount()
                << " pages of " << files[0] << "\n";
      return kExitUsage;
    }
    // The first input's own outline goes under its own entry too.
    const bool titled = !flat && files.size() > 1;
    if (titled) base.SetOwnOutlineTitle(std::filesystem::path(files[0]).stem().string());
    int position = insertAt < 0 ? base.PageCount() : insertAt;
    // Holds the source documents until after SaveToFile; a pointer local to the loop would destroy
    // each one at the end of its pass.
    std::vector<std::unique_ptr<TtwPDFDocument>> others;
    for (std::size_t i = 1; i < files.size(); ++i) {
      current = files[i];
      auto doc = std::make_unique<TtwPDFDocument>();
      doc->OnWarning = base.OnWarning;
      doc->LoadFromFile(files[i], passwordOf(i));
      const int before = base.PageCount();
      base.InsertPages(*doc, position, pages);
      // Moves past the pages just added, measured by the growth of the base since --pages may pick
      // only some. With --insert-at 4 and inputs adding 3 and 2 pages, they go in at 4 and 7,
      // which keeps the inputs in command-line order.
      position += base.PageCount() - before;
      base.AddOutlines(*doc, titled ? std::filesystem::path(files[i]).stem().string() : std::string());
      others.push_back(std::move(doc));
    }
    current = out.string();
    base.SaveToFile(out);
  } catch (const EPDFException& e) {
    std::cerr << "quillpress merge: " << current << ": " << e.what() << "\n";
    // Both conditions must hold for the usage status: the kind is unavailable and the object is an
    // EInvalidPageError. Other PDF errors return failure. The pointer form of dynamic_cast yields
    // null instead of throwing.
    return e.kind() == ErrorKind::unavailable && dynamic_cast<const EInvalidPageError*>(&e) ? kExitUsage
                                                                                             : kExitFailure;
  } catch (const Error& e) {
    std::cerr << "quillpress merge: " << current << ": " << e.what() << "\n";
    return kExitFailure;
  }
  std::cout << "merged " << files.size() << " file" << (files.size() == 1 ? "" : "s") << ", " << base.PageCount()
            << " pages, into " << out.string() << "\n";
  return kExitOk;
}

const CommandRegistration kPdf{{"pdf", "facts about a PDF file: pages, version, encryption", kInfoUsage, RunInfo}};
const CommandRegistration kMerge{{"merge", "join the pages of PDF files into one", kMergeUsage, RunMerge}};

}  // namespace

}  // namespace qp::cli
