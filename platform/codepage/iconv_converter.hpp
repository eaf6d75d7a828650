#pragma once
// A character-set converter over iconv: one descriptor, owned, used under a
// lock so that any thread may call it. Converters are cached per character
// set and direction for the life of the process.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace qp::platform::codepage {

class IconvConverter {
 public:
  // Called for input that cannot be converted (invalid, unmappable or cut
  // short) at the start of `rest`: appends a replacement, already in the target
  // encoding, to `out` and returns how many input bytes to skip (at least 1).
  using Fallback = std::function<std::size_t(std::string_view rest, std::string& out)>;

  // Opens the converter; throws PlatformError when iconv does not know the pair.
  IconvConverter(const std::string& to, const std::string& from);
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;

  // Converts all of `in`, starting from the initial shift state.
  std::string convert(std::string_view in, const Fallback& on_invalid) const;

 private:
  struct Closer {
    void operator()(void* cd) const;
  };
  mutable std::mutex mutex_;
  std::unique_ptr<void, Closer> cd_;
};

// True when iconv can open a converter between the two character sets.
bool iconv_knows(const std::string& to, const std::string& from);

// The process-wide converter for the pair, opened on first use.
// Throws PlatformError when iconv does not know the pair.
const IconvConverter& cached_converter(const std::string& to, const std::string& from);

}  // namespace qp::platform::codepage
