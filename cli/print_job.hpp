#pragma once
// One print job played through the conversion library as the printer driver
// would: create, device settings, job options, begin and start document,
// each page with its drawing calls, end document, destroy.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "decomposer/page_decomposer.hpp"

namespace qp::cli::print {

using decomposer::FrameInches;
using decomposer::PageSetup;
using decomposer::PlayResult;
using decomposer::emf_frame_inches;
using decomposer::play_emf_page;

struct PrintOptions {
  std::vector<std::filesystem::path> inputs;
  std::string profile;
  std::optional<std::string> paper;  // a form name; else taken from the first page
  bool landscape = false;            // else taken from the first page when no paper is given
  std::string resolution = "Option1";
  bool preview = false, open = false, settings = false;
  std::optional<std::filesystem::path> output;
  bool no_ui = false;
};

// Paper size in inches of a form name, compared exactly; nothing for unknown names.
std::optional<FrameInches> paper_inches(const std::string& name);
// The form whose size matches the frame (either way round) within a tenth
// of an inch, else "Letter".
std::string paper_for_frame(const FrameInches& frame);

// True when the file exists and was written at `since` or later (within
// the second that file times may be rounded to).
bool written_since(const std::filesystem::path& file, std::filesystem::file_time_type since);

struct JobOutcome {
  int exit_code = 0;
  std::string output_path;  // as the library announced it
  std::size_t pages = 0;
};

// Runs the job; failures are told on standard error and give a non-zero
// exit code.
JobOutcome run_print_job(const PrintOptions& options);

}  // namespace qp::cli::print
