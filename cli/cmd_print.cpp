// quillpress print: prints metafiles, PDF files and pictures through the
// conversion library, playing the printer driver's part.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "cli/print_job.hpp"
#include "cli/watermark_options.hpp"
#include "platform/error.hpp"

namespace qp::cli {

namespace {

// Returns the exit code so that a caller can report and leave in one statement.
int usage_error(const std::string& why) {
  std::cerr << "quillpress print: " << why << "\nRun 'quillpress print --help' for the options.\n";
  return kExitUsage;
}

int run_print(const std::vector<std::string>& all_args) {
  print::PrintOptions o;
  // A working copy, because the watermark options are handled ahead of the main loop, which has no
  // branch for them and would call them unknown.
  std::vector<std::string> args = all_args;
  WatermarkOptions watermark;
  if (const std::string error = take_watermark_options(args, watermark); !error.empty()) return usage_error(error);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the word after the option and moves i onto it, so the loop's own step passes over it.
    // For "--paper A4 x.emf", i goes from 0 to 1 here and the loop continues at 2 with x.emf. The
    // word is taken even if it starts with a dash: "--paper --open" asks for a form called
    // "--open". It returns false when the option is the last word.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--profile") {
      if (!value(o.profile) || o.profile.empty()) return usage_error("--profile needs a name");
    } else if (a == "--paper") {
      // The value goes through v so that o.paper stays unset unless a non-empty name was given.
      if (!value(v) || v.empty()) return usage_error("--paper needs a form name");
      o.paper = v;
    } else if (a == "--resolution") {
      if (!value(o.resolution) || o.resolution.empty()) return usage_error("--resolution needs OptionN");
    } else if (a == "--output") {
      // Whether o.output is set matters later: it is what conflicts with --profile.
      if (!value(v) || v.empty()) return usage_error("--output needs a file");
      o.output = v;
    } else if (a == "--landscape") {
      o.landscape = true;
    } else if (a == "--preview") {
      o.preview = true;
    } else if (a == "--open") {
      o.open = true;
    } else if (a == "--settings") {
      o.settings = true;
    } else if (a == "--no-ui") {
      o.no_ui = true;
    } else if (a == "--") {
      // The inner loop shares i with the outer one and runs it to the end, so every remaining word
      // becomes an input, dashes or not. The agent relies on this for its document paths.
      for (++i; i < args.size(); ++i) o.inputs.emplace_back(args[i]);
    } else if (!a.empty() && a[0] == '-') {
      // A lone "-" also lands here, so it does not stand for standard input. An empty word has no
      // first character to test and falls through to the inputs.
      return usage_error("unknown option " + a);
    } else {
      o.inputs.emplace_back(a);
    }
  }
  // Checked after the whole line is parsed, since options may come before, between or after the
  // files.
  if (o.inputs.empty()) return usage_error("no input files");
  // A job with a chosen profile is an ordinary print of that profile, whose
  // save options decide the output; the two cannot travel together.
  if (o.output && !o.profile.empty())
    return usage_error("--profile and --output cannot be combined (the profile's save options choose the output)");
  // The job's profile carries the watermark for this job only.
  std::unique_ptr<ProfileWatermark> stamp;
  // Built before the job starts, as the job has to find the watermark in its profile. A failure
  // here ends the command before anything is printed.
  try {
    stamp = std::make_unique<ProfileWatermark>(watermark, o.profile);
  } catch (const Error& e) {
    std::cerr << "quillpress print: " << e.what() << "\n";
    return kExitFailure;
  }
  const auto outcome = print::run_print_job(o);
  // Released as soon as the job is over, whether it succeeded or not, and before the result is
  // reported. It must not go earlier, because the profile has to keep the stamp while
  // run_print_job works.
  stamp.reset();
  // Only success is announced here, as in "printed 1 page" or "printed 3 pages". When the agent
  // started this process, the line goes down its pipe and is handed to print_outcome with the exit
  // status.
  if (outcome.exit_code == 0) {
    std::cout << "printed " << outcome.pages << (outcome.pages == 1 ? " page" : " pages");
    if (!outcome.output_path.empty()) std::cout << " to " << outcome.output_path;
    std::cout << "\n";
  }
  // The job's own code is passed on unchanged, so it has to keep to the exit statuses listed in
  // the help text.
  return outcome.exit_code;
}

// Constructed during static initialisation, before main runs. Nothing else refers to this object,
// so the file must be linked in directly; a linker may leave it out of a static archive and the
// subcommand would be missing. The usage text repeats the options by hand, so a new branch in
// run_print needs a line here too.
const CommandRegistration registration{Command{
    "print",
    "print metafiles, PDF files and pictures through the conversion library, as the printer driver "
    "does",
    "Usage: quillpress print [OPTIONS] FILE...\n"
    "\n"
    "Prints the EMF, WMF, EMF spool, PDF and picture files (PNG, JPEG, BMP,\n"
    "TIFF, GIF) as one job through libQuillpressUtils.so, calling the library's\n"
    "entry points in the driver's order: one page per metafile, PDF page,\n"
    "picture or TIFF page (a GIF's first frame). A picture's resolution (96 dpi\n"
    "when the file gives none) gives its size, which chooses the paper when it\n"
    "comes first; PDF pages and pictures fill the paper as far as their shape\n"
    "allows, centred. Transparent parts are white. Files are known\n"
    "by their contents, not their names; a file that cannot be read whole is\n"
    "refused before anything is written. The document name is the first file's\n"
    "name. Without --output the job follows the profile's save options.\n"
    "\n"
    "Options:\n"
    "  --profile NAME      the settings profile of the job; its save options choose\n"
    "                      the output (not with --output)\n"
    "  --paper NAME        paper form (Letter, A4, Legal, ...; default: the first page's size)\n"
    "  --landscape         landscape orientation\n"
    "  --resolution OPT    Option1 (300 dpi, default) to Option7 (4800 dpi)\n"
    "  --preview           job option: show the preview\n"
    "  --open              job option: open the document when written\n"
    "  --settings          job option: show the settings dialog\n"
    "  --output PATH       write the output to PATH (handed over as the shell's\n"
    "                      conversion does)\n"
    "  --no-ui             no dialogs (also without DISPLAY and WAYLAND_DISPLAY)\n"
    "  --watermark NAME    stamp the pages with the watermark profile NAME (the job's\n"
    "                      profile gets it for this job; its own settings come back after)\n"
    "  --watermark-pages P all (default), even, odd, first, last, or a list: 1,3-5, 2-\n"
    "  --watermark-over    the stamp over the page content (default: under it)\n"
    "  -h, --help          show this text\n"
    "\n"
    "Exit status: 0 printed, 1 the job failed or was refused, 2 wrong command line.\n"
    "The library is found through $QUILLPRESS_LIBRARY, beside this program or in its\n"
    "parent folder.\n",
    run_print}};

}  // namespace

}  // namespace qp::cli
