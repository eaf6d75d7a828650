// quillpress inspect FILE: lists the records of an EMF, WMF or EMF spool file.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "cli/inspect_items.hpp"
#include "platform/metafile/listing.hpp"

namespace qp::cli {

namespace {

constexpr const char* kUsage =
    "Usage: quillpress inspect FILE\n"
    "       quillpress inspect --items FILE.emf\n"
    "\n"
    "With --items, the metafile is played through a fresh document engine and\n"
    "the items of its page are printed, one line each: the item's class, its\n"
    "position and size (x= y= w= h=, screen pixels), then font, colours, pen,\n"
    "brush and the text as quoted UTF-8, as the item has them.\n"
    "\n"
    "Lists the records of an enhanced metafile (EMF), a Windows metafile (WMF,\n"
    "placeable or not) or an EMF spool file, one line per record, in file order:\n"
    "\n"
    "  OFFSET NAME size=SIZE FIELDS\n"
    "\n"
    "  OFFSET  byte offset of the record in the file, decimal, right-aligned in 8 columns\n"
    "  NAME    the record type (EMR_HEADER, META_LINETO, …)\n"
    "  SIZE    the record's size in bytes\n"
    "  FIELDS  the main fields as key=value pairs separated by spaces; points are\n"
    "          (x,y) lists, rectangles left,top,right,bottom, colours #rrggbb, text is\n"
    "          quoted UTF-8 with \\\" \\\\ and \\xNN escapes.\n"
    "          EMR_HEADER: bounds frame device mm bytes records handles [description]\n"
    "          text records: bounds ref count options [rect] text (or glyphs) [dx|dxdy]\n"
    "          drawing records: bounds count points (polygons also polys counts)\n"
    "          object records: handle and the object's attributes (style width color,\n"
    "          face height weight …)\n"
    "\n"
    "When the file is damaged, the records before the damage are listed, then the\n"
    "error (with the byte offset and record) goes to standard error.\n"
    "\n"
    "Exit status: 0 listed completely, 1 damaged or unreadable file, 2 bad usage.\n";

// Short offsets are filled with leading spaces: 108 becomes five spaces and "108". An offset of
// eight or more digits comes back whole, so the column widens instead of losing digits. The size
// test must come before the subtraction, which is unsigned and would wrap for longer strings.
std::string pad_offset(std::uint64_t off) {
  std::string s = std::to_string(off);
  return s.size() < 8 ? std::string(8 - s.size(), ' ') + s : s;
}

// Settles the command line first, then reads the whole file into memory and hands it to
// list_records, which returns the records together with an optional error. A damaged file thus
// still prints what was listed before the status turns to failure.
int run_inspect(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  bool items = false;
  for (const auto& a : args) {
    if (a == "--items") {
      items = true;
      continue;
    }
    // A lone "-" is one character long and so counts as a file name, as an empty argument does.
    if (a.size() > 1 && a[0] == '-') {
      std::cerr << "quillpress inspect: unknown option '" << a << "'\n\n" << kUsage;
      return kExitUsage;
    }
    files.push_back(a);
  }
  if (files.size() != 1) {
    std::cerr << "quillpress inspect: expected exactly one FILE\n\n" << kUsage;
    return kExitUsage;
  }
  const std::filesystem::path path = files[0];
  std::error_code ec;
  // The error_code overload doesn't throw. For a missing file it gives false, and the open below
  // reports the reason. A directory is caught here because opening one as a stream can succeed on
  // Linux and fail only when read.
  if (std::filesystem::is_directory(path, ec)) {
    std::cerr << "quillpress inspect: cannot read " << path.string() << ": it is a directory\n";
    return kExitFailure;
  }
  if (items) return inspect_items(path, std::cout);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "quillpress inspect: cannot read " << path.string() << ": " << std::strerror(errno) << "\n";
    return kExitFailure;
  }
  // istreambuf_iterator copies raw bytes, including the whitespace that formatted extraction would
  // skip. The extra parentheses keep this from being parsed as a function declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::cerr << "quillpress inspect: cannot read " << path.string() << ": read error\n";
    return kExitFailure;
  }
  const auto listing = platform::metafile::list_records(bytes);
  for (const auto& r : listing.records) {
    std::cout << pad_offset(r.offset) << ' ' << r.name << " size=" << r.size;
    if (!r.fields.empty()) std::cout << ' ' << r.fields;
    std::cout << '\n';
  }
  // Flushed before the error is written, so the records come first when both streams go to the
  // same terminal.
  std::cout.flush();
  if (listing.error) {
    std::cerr << "quillpress inspect: " << path.string() << ": " << *listing.error << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

const CommandRegistration kRegistration{
    Command{"inspect", "list the records of an EMF, WMF or EMF spool file", kUsage, run_inspect}};

}  // namespace

}  // namespace qp::cli
