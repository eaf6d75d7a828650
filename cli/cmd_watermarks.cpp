// quillpress watermarks: the command-line face of the watermark profiles
// ("WatermarkProfiles.xml" beside the profile store).
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "cli/command.hpp"
#include "cli/watermark_options.hpp"
#include "platform/error.hpp"
#include "profiles/comma_text.hpp"
#include "profiles/twIniFile.hpp"
#include "profiles/twProfileExceptions.hpp"
#include "profiles/twWatermarkFile.hpp"
#include "profiles/twWatermarkManager.hpp"

namespace qp::cli {

namespace {

using profiles::TtwWatermarkImageItem;
using profiles::TtwWatermarkItem;
using profiles::TtwWatermarkTextItem;

// The default font and fill described here are set by hand in parse_items, so a change there must
// be repeated in this text.
const char* const kUsage =
    "Usage: quillpress watermarks ACTION [ARGS]\n\n"
    "Reads and changes the watermark profiles (Profiles/WatermarkProfiles.xml under the\n"
    "data root; $QUILLPRESS_DATA_DIR moves the root). A missing file starts with the\n"
    "built-in profiles. 'quillpress print' and 'quillpress convert' stamp pages with\n"
    "one of them (--watermark NAME).\n\n"
    "Actions:\n"
    "  list                     the watermark profile names, one a line, in file order\n"
    "  show NAME                the profile's items, one a line\n"
    "  create NAME ITEM... [--overwrite]\n"
    "                           a new profile (or, with --overwrite, a replaced one)\n"
    "                           of the items given:\n"
    "      --text TEXT          a text item; then, for it:\n"
    "        --font FONT        font text: face,size,charset,colour,bold,italic,\n"
    "                           underline,strike-out (default Arial,72,1,10066329,...)\n"
    "        --fill-style N     0 solid .. 7 diagonal cross (default 1, clear)\n"
    "        --fill-color N     fill colour behind the letters (Windows colour value)\n"
    "      --image FILE         a picture item (PNG, JPEG or BMP); then, for it:\n"
    "        --width W --height H   its box in pixels (default 200 x 100)\n"
    "        --keep-aspect      shrink the box to the picture's shape\n"
    "        --cover-page       stretch it over the whole page\n"
    "      and for either:\n"
    "        --angle DEGREES    turned counter-clockwise\n"
    "        --horiz left|centre|right   --vert top|centre|bottom   (default centre)\n"
    "        --x X --y Y        offsets in pixels\n"
    "  delete NAME              removes a profile\n"
    "  export NAME              the profile as a watermark profiles file on standard output\n"
    "  import [FILE|-] [--overwrite]\n"
    "                           adds the profiles of such a file (standard input for \"-\"\n"
    "                           or no FILE); an existing profile is replaced only with\n"
    "                           --overwrite\n\n"
    "Errors print the reason and exit with 1 (2 for a wrong command line).\n";

// For a wrong command line, exit code 2; failure() below is for work that could not be done, exit
// code 1.
int usage_error(const std::string& why) {
  std::cerr << "quillpress watermarks: " << why << "\nRun 'quillpress watermarks --help' for the actions.\n";
  return kExitUsage;
}

int failure(const std::string& why) {
  std::cerr << "quillpress watermarks: " << why << "\n";
  return kExitFailure;
}

// stod stops at the first character it can't use, so "12px" is caught by comparing used with the
// length. It also reads "inf" and "nan", which isfinite refuses. out may have been overwritten
// even when the result is false.
bool number(const std::string& text, double& out) {
  try {
    std::size_t used = 0;
    out = std::stod(text, &used);
    return used == text.size() && std::isfinite(out);
  } catch (const std::exception&) {  // std::stod's invalid_argument and out_of_range
    return false;
  }
}

// Goes through double, which holds every 32-bit integer exactly. "1e3" is therefore accepted as
// 1000, while "2.5" differs from its floor and is refused. The range is tested before the cast
// because converting a double that doesn't fit is undefined.
bool integer(const std::string& text, std::int32_t& out) {
  double v = 0;
  if (!number(text, v) || v != std::floor(v) || v < -2147483648.0 || v > 2147483647.0) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

// The words become 0, 1 and 2 along the axis; anything else must be a whole number, which is
// stored unchanged. A word of the other axis, such as "left" for --vert, reaches integer() and
// fails.
bool position(const std::string& text, bool horizontal, std::int32_t& out) {
  if (text == (horizontal ? "left" : "top")) out = 0;
  else if (text == "centre" || text == "center") out = 1;
  else if (text == (horizontal ? "right" : "bottom")) out = 2;
  else return integer(text, out);
  return true;
}

// The items of a create command line; an error text, or empty.
std::string parse_items(const std::vector<std::string>& args, std::size_t from, std::vector<TtwWatermarkItem>& items,
                        bool& overwrite) {
  // Order matters: --text and --image start an item, and the options after them change the last
  // item started.
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--overwrite" || a == "--keep-aspect" || a == "--cover-page") {
      if (a == "--overwrite") {
        // Applies to the whole command, so unlike the other two flags it needs no item before it.
        overwrite = true;
        continue;
      }
      // Null both when there is no item yet and when the last one is a text, so one message serves
      // both cases.
      auto* image = items.empty() ? nullptr : std::get_if<TtwWatermarkImageItem>(&items.back());
      if (!image) return a + " belongs to an --image item";
      (a == "--keep-aspect" ? image->aspect_ratio : image->cover_page) = true;
      continue;
    }
    if (i + 1 >= args.size()) return "option " + a + " needs a value";
    // Takes the next argument whatever it looks like, so a text may itself begin with dashes.
    const std::string& v = args[++i];
    if (a == "--text") {
      TtwWatermarkTextItem t;
      t.text = v;
      // In the order of the --font text: face, size, charset, colour, then the four style flags.
      // The colour 10066329 is 0x999999, equal parts of red, green and blue, so a grey.
      t.font = {"Arial", 72, 1, 10066329, false, false, false, false};
      t.fill_style = 1;
      t.horiz_pos = t.vert_pos = 1;
      items.emplace_back(std::move(t));
      continue;
    }
    if (a == "--image") {
      TtwWatermarkImageItem p;
      std::error_code ec;
      // The error_code form turns a failed lookup into false instead of an exception.
      if (!std::filesystem::is_regular_file(v, ec)) return "the picture " + v + " does not exist";
      // Stored as an absolute path, because a later command that reads the profile may run in
      // another folder. In /work, "pics/../logo.png" is stored as /work/logo.png.
      p.image = std::filesystem::absolute(v).lexically_normal().string();
      p.width = 200;
      p.height = 100;
      p.horiz_pos = p.vert_pos = 1;
      items.emplace_back(std::move(p));
      continue;
    }
    if (items.empty()) return a + " needs an --text or --image item before it";
    auto& item = items.back();
    // At most one of the two is set. The branches below that test only t rely on p being set
    // whenever t is null.
    auto* t = std::get_if<TtwWatermarkTextItem>(&item);
    auto* p = std::get_if<TtwWatermarkImageItem>(&item);
    const auto set_int = [&](std::int32_t& field) { return integer(v, field); };
    const auto set_real = [&](double& field) { return number(v, field); };
    bool ok = true;
    // Options for either kind of item come first. Those for one kind also test its pointer, so
    // --width after a text item ends up as an unknown option.
    if (a == "--angle") ok = set_int(t ? t->angle : p->angle);
    else if (a == "--x") ok = set_real(t ? t->x : p->x);
    else if (a == "--y") ok = set_real(t ? t->y : p->y);
    else if (a == "--horiz") ok = position(v, true, t ? t->horiz_pos : p->horiz_pos);
    else if (a == "--vert") ok = position(v, false, t ? t->vert_pos : p->vert_pos);
    else if (t && a == "--font") t->font = profiles::from_font_text(v, t->font);
    else if (t && a == "--fill-style") ok = set_int(t->fill_style) && t->fill_style >= 0 && t->fill_style <= 7;
    else if (t && a == "--fill-color") ok = set_int(t->fill_color);
    else if (p && a == "--width") ok = set_real(p->width) && p->width > 0;
    else if (p && a == "--height") ok = set_real(p->height) && p->height > 0;
    else return "unknown option " + a + (t || p ? " for this item" : "");
    if (!ok) return "option " + a + " takes a number, not '" + v + "'";
  }
  // Also reached by "create NAME --overwrite" with no item.
  if (items.empty()) return "create needs at least one --text or --image item";
  return {};
}

// Numbers are shown as stored, so a position given as "centre" prints as 1.
void show(const profiles::TtwWatermarkManager& m, const std::string& name) {
  for (const auto& item : m.GetTemplates(name)) {
    if (const auto* t = std::get_if<TtwWatermarkTextItem>(&item)) {
      std::cout << "text \"" << t->text << "\" angle " << t->angle << " position " << t->horiz_pos << ","
                << t->vert_pos << " offset " << profiles::store_float_text(t->x) << ","
                << profiles::store_float_text(t->y) << " font \"" << profiles::to_font_text(t->font)
                << "\" fill " << t->fill_style << "," << t->fill_color << "\n";
    } else {
      // std::get throws if the item is neither kind, so a new kind of item needs its own branch
      // here.
      const auto& p = std::get<TtwWatermarkImageItem>(item);
      std::cout << "image \"" << p.image << "\" angle " << p.angle << " position " << p.horiz_pos << ","
                << p.vert_pos << " offset " << profiles::store_float_text(p.x) << ","
                << profiles::store_float_text(p.y) << " box " << profiles::store_float_text(p.width)
                << "x" << profiles::store_float_text(p.height) << (p.aspect_ratio ? " keep-aspect" : "")
                << (p.cover_page ? " cover-page" : "") << "\n";
    }
  }
}

int run_watermarks(const std::vector<std::string>& args) {
  if (args.empty()) return usage_error("an action is needed");
  const std::string& action = args[0];
  // The action itself is in args, hence the extra one: "show NAME" has two arguments and satisfies
  // need(1).
  auto need = [&](std::size_t count) { return args.size() == count + 1; };
  try {
    // Opened before the action is looked at, so a file that can't be loaded is reported first,
    // even for an unknown action.
    profiles::TtwWatermarkFile file(watermark_file());
    if (action == "list") {
      if (!need(0)) return usage_error("list takes no arguments");
      for (const auto& name : file.Names()) std::cout << name << "\n";
      return kExitOk;
    }
    if (action == "show") {
      if (!need(1)) return usage_error("show takes one watermark profile name");
      // Tested before Save, so a wrong name writes nothing. The exception is turned into a message
      // and exit code 1 below.
      if (!file.Has(args[1])) throw profiles::EProfileNotFound();
      file.Save();  // a missing file gets the built-in profiles, which the reader needs
      // The manager is given the path, not the file object, so the save has to come first.
      show(profiles::TtwWatermarkManager(watermark_file()), args[1]);
      return kExitOk;
    }
    if (action == "export") {
      if (!need(1)) return usage_error("export takes one watermark profile name");
      std::cout << file.Export(args[1]);
      return kExitOk;
    }
    if (action == "delete") {
      if (!need(1)) return usage_error("delete takes one watermark profile name");
      // Delete reports an unknown name by returning false; throwing here skips the save.
      if (!file.Delete(args[1])) throw profiles::EProfileNotFound();
      file.Save();
      return kExitOk;
    }
    if (action == "create") {
      // rfind with position 0 is a test for a prefix. It catches a forgotten name, as in "create
      // --text Draft", which would otherwise make a profile called "--text".
      if (args.size() < 2 || args[1].rfind("--", 0) == 0) return usage_error("create takes a name and items");
      if (args[1] == "None") return failure("\"None\" means no watermark; it cannot name a watermark profile");
      std::vector<TtwWatermarkItem> items;
      bool overwrite = false;
      // All items are parsed before Put is called, so an error in the last option leaves the
      // profiles as they were.
      if (const std::string error = parse_items(args, 2, items, overwrite); !error.empty()) return usage_error(error);
      file.Put(args[1], items, overwrite);
      file.Save();
      return kExitOk;
    }
    if (action == "import") {
      std::string source = "-";
      bool overwrite = false, have = false;
      for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--overwrite") overwrite = true;
        else if (!have) source = args[i], have = true;
        else return usage_error("import takes one file");
      }
      std::string text;
      if (source == "-") {
        // Reads to the end of the input, because Import takes the complete text in one piece.
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
      } else {
        std::ifstream in(source, std::ios::binary);
        if (!in) return failure("cannot read " + source);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      for (const auto& name : file.Import(text, overwrite)) std::cout << "imported " << name << "\n";
      file.Save();
      return kExitOk;
    }
  } catch (const Error& e) {
    return failure(e.what());
  }
  // Each known action returns inside the try block, so only an unknown one gets here.
  return usage_error("unknown action '" + action + "'");
}

const CommandRegistration kRegistration{
    Command{"watermarks", "list, show, create, delete, export and import watermark profiles", kUsage,
            run_watermarks}};

}  // namespace

}  // namespace qp::cli
