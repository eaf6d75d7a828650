// Launch actions: the argument vector of an event and the detached start.
#include "delivery/twLaunchActions.hpp"

#include <sstream>

#include "platform/error.hpp"
#include "platform/system/arg_split.hpp"
#include "platform/system/shell.hpp"
#include "profiles/twProfileSettings.hpp"

namespace qp::delivery {
namespace {

// Builds and starts the program configured for a print job event. read_keys picks the profile
// values of one event into an EventKeys, which both twLaunchEnabled and twLaunchCommand read.
// twRunLaunchAction asks the first whether to act, takes the command from the second and starts it
// detached, turning errors into an outcome. twLaunchArguments needs no profile: it depends on the
// parameter bits, the custom text and the context alone.
struct EventKeys {
  bool on = false;
  std::string application, start_in, custom;
  std::int32_t params = 0, run = 1;
};

// An event outside the four cases returns the defaults, with on false, so it counts as disabled.
EventKeys read_keys(const profiles::TtwProfileSettings& s, TtwLaunchEvent event) {
  EventKeys k;
  switch (event) {
    case TtwLaunchEvent::OnStart:
      // The values are matched by position: on, application, start_in, custom, params, run. Three
      // neighbours are strings, so swapping two getters would still compile.
      k = {s.LaunchApplicationOnStart(), s.LaunchOnStartApplicationName(), s.LaunchOnStartStartIn(),
           s.LaunchOnStartCustParams(), s.LaunchOnStartParams(), s.LaunchOnStartRun()};
      break;
    case TtwLaunchEvent::OnPrintPage:
      k = {s.LaunchApplicationOnPrintPage(), s.LaunchOnPrintPageApplicationName(),
           s.LaunchOnPrintPageStartIn(), s.LaunchOnPrintPageCustParams(),
           s.LaunchOnPrintPageParams(), s.LaunchOnPrintPageRun()};
      break;
    case TtwLaunchEvent::OnRenderPage:
      k = {s.LaunchApplicationOnRenderPage(), s.LaunchOnRenderPageApplicationName(),
           s.LaunchOnRenderPageStartIn(), s.LaunchOnRenderPageCustParams(),
           s.LaunchOnRenderPageParams(), s.LaunchOnRenderPageRun()};
      break;
    case TtwLaunchEvent::OnEnd:
      k = {s.LaunchApplicationOnEnd(), s.LaunchOnEndApplicationName(), s.LaunchOnEndStartIn(),
           s.LaunchOnEndCustParams(), s.LaunchOnEndParams(), s.LaunchOnEndRun()};
      break;
  }
  return k;
}

// True for empty text too, since no other character is found.
bool blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

const char* twLaunchEventName(TtwLaunchEvent event) {
  switch (event) {
    case TtwLaunchEvent::OnStart: return "OnStart";
    case TtwLaunchEvent::OnPrintPage: return "OnPrintPage";
    case TtwLaunchEvent::OnRenderPage: return "OnRenderPage";
    case TtwLaunchEvent::OnEnd: return "OnEnd";
  }
  return "";
}

std::string twFormatName(int format) {
  // The position is the format number: 0 is PDF and 8 is WMF, while 9 or -1 gives an empty name.
  static constexpr const char* kNames[] = {"PDF", "TIFF", "PNG", "SVG", "JPEG",
                                           "BMP", "GIF",  "EMF", "WMF"};
  if (format < 0 || format >= static_cast<int>(std::size(kNames))) return {};
  return kNames[format];
}

// The order is fixed: path, format, page number or page count, then the custom words. With params
// 15, format 0, page 3 of 12 and no custom text, OnPrintPage gives the path, "PDF", "3" and OnEnd
// gives the path, "PDF", "12".
std::vector<std::string> twLaunchArguments(std::int32_t params, const std::string& custom,
                                           TtwLaunchEvent event, const TtwLaunchContext& context) {
  std::vector<std::string> args;
  // Each standard parameter is one argument of its own, whatever it holds.
  if (params & lpOutputPath) args.push_back(context.OutputPath.string());
  // A format out of range still adds an empty argument, so the positions of the later ones do not
  // shift.
  if (params & lpFormatName) args.push_back(twFormatName(context.Format));
  const bool page_event =
      event == TtwLaunchEvent::OnPrintPage || event == TtwLaunchEvent::OnRenderPage;
  // A page bit set for an event that has no such number is ignored, not passed as 0.
  if ((params & lpPageNumber) && page_event) args.push_back(std::to_string(context.PageNumber));
  if ((params & lpPageCount) && event == TtwLaunchEvent::OnEnd)
    args.push_back(std::to_string(context.PageCount));
  if (!blank(custom)) {
    for (auto& word : platform::split_arguments(custom)) args.push_back(std::move(word));
  }
  return args;
}

bool twLaunchEnabled(const profiles::TtwProfileSettings& settings, TtwLaunchEvent event) {
  // The general switch must be on as well; when it is off, the event's own values are not read.
  return settings.LaunchApplication() && read_keys(settings, event).on;
}

TtwLaunchCommand twLaunchCommand(const profiles::TtwProfileSettings& settings,
                                 TtwLaunchEvent event, const TtwLaunchContext& context) {
  const EventKeys k = read_keys(settings, event);
  TtwLaunchCommand command;
  command.Application = k.application;
  command.Arguments = twLaunchArguments(k.params, k.custom, event, context);
  command.StartIn = k.start_in;
  command.Show = k.run;
  return command;
}

TtwLaunchOutcome twRunLaunchAction(const profiles::TtwProfileSettings& settings,
                                   TtwLaunchEvent event, const TtwLaunchContext& context) noexcept {
  try {
    if (!twLaunchEnabled(settings, event)) return TtwLaunchOutcome::disabled;
    const TtwLaunchCommand command = twLaunchCommand(settings, event, context);
    // An enabled event without a program counts as failed, not as disabled.
    if (blank(command.Application)) return TtwLaunchOutcome::failed;
    std::error_code ec;
    std::filesystem::path start_in = command.StartIn;
    // A start folder that does not exist is dropped and the program starts in the current folder.
    // The error code keeps is_directory from throwing.
    if (!start_in.empty() && !std::filesystem::is_directory(start_in, ec)) start_in.clear();
    platform::LaunchResult result;
    // A name that find_program knows is run directly with the start folder. Anything else goes to
    // shell_open, which gets the same arguments but no folder.
    if (platform::find_program(command.Application)) {
      result = platform::run_detached(command.Application, command.Arguments, start_in);
    } else {
      std::ostringstream notes;  // launch failures are silent
      result = platform::shell_open(command.Application, command.Arguments, notes);
    }
    return result.ok() ? TtwLaunchOutcome::started : TtwLaunchOutcome::failed;
  } catch (const Error&) {
    return TtwLaunchOutcome::failed;
  }
}

bool twOpenDocument(const std::filesystem::path& file) noexcept {
  try {
    return platform::open_document(file.string()).ok();
  } catch (const Error&) {
    return false;
  }
}

}  // namespace qp::delivery
