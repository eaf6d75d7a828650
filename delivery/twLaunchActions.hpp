#pragma once
// Launch actions: another program started at four points of a print job
// (OnStart, OnPrintPage, OnRenderPage, OnEnd), as the profile configures
// them. The program is started with an argument vector, never through a
// shell: the standard parameters (output path, format name, page number,
// page count) are arguments of their own, and the custom parameter text is
// split by the shell's quoting rules without any expansion, so a file name
// with blanks, quotes or "$(...)" stays one literal argument. Nothing is
// waited for and failures are ignored.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qp::profiles {
class TtwProfileSettings;
}

namespace qp::delivery {

enum class TtwLaunchEvent { OnStart, OnPrintPage, OnRenderPage, OnEnd };

// "OnStart", "OnPrintPage", "OnRenderPage", "OnEnd".
const char* twLaunchEventName(TtwLaunchEvent event);

// "PDF", "TIFF", "PNG", "SVG", "JPEG", "BMP", "GIF", "EMF", "WMF"; "" out of range.
std::string twFormatName(int format);

// Bits of "Launch <event> Params".
enum TtwLaunchParam : std::int32_t {
  lpOutputPath = 1,
  lpFormatName = 2,
  lpPageNumber = 4,  // OnPrintPage and OnRenderPage only
  lpPageCount = 8,   // OnEnd only
};

struct TtwLaunchContext {
  std::filesystem::path OutputPath;
  int Format = 0;
  int PageNumber = 0;
  int PageCount = 0;
};

// One configured launch.
struct TtwLaunchCommand {
  std::string Application;  // "Launch <event> ApplicationName"
  std::vector<std::string> Arguments;
  std::filesystem::path StartIn;  // empty: the current folder
  int Show = 1;                   // the window show value; informational here
};

// Whether "Launch Application" and "Launch Application On<event>" are both on.
bool twLaunchEnabled(const profiles::TtwProfileSettings& settings, TtwLaunchEvent event);

// The arguments for an event: the standard parameters selected by the bits,
// then the custom parameters split into words. Throws
// platform::ArgumentSyntaxError for custom parameters with unbalanced quotes.
std::vector<std::string> twLaunchArguments(std::int32_t params, const std::string& custom,
                                           TtwLaunchEvent event, const TtwLaunchContext& context);

// The command for an event as configured (whether enabled or not).
TtwLaunchCommand twLaunchCommand(const profiles::TtwProfileSettings& settings,
                                 TtwLaunchEvent event, const TtwLaunchContext& context);

enum class TtwLaunchOutcome { disabled, started, failed };

// Runs the launch action of the event when enabled. Never throws and never
// waits: a program that cannot be found or started, or a parameter text
// that cannot be split, gives `failed` and nothing else happens.
TtwLaunchOutcome twRunLaunchAction(const profiles::TtwProfileSettings& settings,
                                   TtwLaunchEvent event, const TtwLaunchContext& context) noexcept;

// Opens a finished file with the desktop's handler ("Open" verb). Never
// throws; false when nothing was opened.
bool twOpenDocument(const std::filesystem::path& file) noexcept;

}  // namespace qp::delivery
