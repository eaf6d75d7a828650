#pragma once
// The watermark options of quillpress convert and print: --watermark NAME,
// --watermark-pages PAGES, --watermark-over.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/twWatermarkStamp.hpp"

namespace qp::cli {

struct WatermarkOptions {
  std::string name;           // a watermark profile; empty: no watermark
  std::string pages = "all";  // all, even, odd, first, last or a page list ("1,3-5", "2-")
  bool over = false;          // over the content instead of under it
};

// Help lines of the three options.
extern const char* const kWatermarkOptionsHelp;

// Takes the watermark options out of args; the error text, or empty.
std::string take_watermark_options(std::vector<std::string>& args, WatermarkOptions& o);

// The watermark profiles file of the data root.
std::filesystem::path watermark_file();

// The stamper of the options, from the data root's watermark profiles;
// raises an Error naming the known profiles when there is no such profile.
std::unique_ptr<frontend::TtwWatermarkStamper> make_watermark_stamper(const WatermarkOptions& o);

// For a print job: the profile the job will use gets the watermark keys of
// the options, and its earlier values back when this is destroyed (after
// the job, whose manager writes the store back at its end).
class ProfileWatermark {
 public:
  // profile: the job's profile name, or empty for the store's current one.
  ProfileWatermark(const WatermarkOptions& o, const std::string& profile);
  ~ProfileWatermark();
  ProfileWatermark(const ProfileWatermark&) = delete;
  ProfileWatermark& operator=(const ProfileWatermark&) = delete;

 private:
  std::string section_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

}  // namespace qp::cli
