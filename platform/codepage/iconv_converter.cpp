/*
 * Wraps iconv so that a conversion carries on past input it cannot convert. Each pass converts
 * until iconv stops, flushes what it holds, lets the callback supply a replacement, skips the bad
 * input and starts again from the initial state. Cached converters are created once per pair and
 * shared.
 */
#include "platform/codepage/iconv_converter.hpp"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <utility>

#include "platform/error.hpp"

namespace qp::platform::codepage {

namespace {

iconv_t open_descriptor(const std::string& to, const std::string& from) {
  return iconv_open(to.c_str(), from.c_str());
}

bool is_open_failure(iconv_t cd) { return cd == reinterpret_cast<iconv_t>(-1); }

}  // namespace

void IconvConverter::Closer::operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }

IconvConverter::IconvConverter(const std::string& to, const std::string& from) {
  iconv_t cd = open_descriptor(to, from);
  if (is_open_failure(cd)) {
    throw PlatformError("no character set conversion from " + from + " to " + to);
  }
  cd_.reset(cd);
}

std::string IconvConverter::convert(std::string_view in, const Fallback& on_invalid) const {
  std::lock_guard lock(mutex_);
  auto* cd = static_cast<iconv_t>(cd_.get());
  iconv(cd, nullptr, nullptr, nullptr, nullptr);

  std::string out(in.size() * 4 + 16, '\0');
  std::size_t used = 0;
  // Runs iconv until the input is used up or fails; a null input flushes the
  // converter's state. Returns 0 or the failing errno.
  auto run = [&](char** inp, std::size_t* inleft) -> int {
    for (;;) {
      char* outp = out.data() + used;
      std::size_t outleft = out.size() - used;
      const std::size_t r = iconv(cd, inp, inleft, &outp, &outleft);
      const int err = errno;
      used = static_cast<std::size_t>(outp - out.data());
      if (r != static_cast<std::size_t>(-1)) return 0;
      // iconv has moved the input pointer past what it converted, so after growing the buffer the
      // loop carries on from there.
      if (err == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      return err == 0 ? EILSEQ : err;
    }
  };

  char* inp = const_cast<char*>(in.data());  // iconv's interface is not const-correct
  std::size_t inleft = in.size();
  while (inleft > 0) {
    if (run(&inp, &inleft) == 0) break;
    // Whatever the converter still holds came before the bad input.
    run(nullptr, nullptr);
    // Trimmed to the bytes really written, so the callback appends right behind them.
    out.resize(used);
    std::size_t skip = on_invalid(std::string_view(inp, inleft), out);
    // At least one byte is dropped so the loop ends, and never more than remain.
    if (skip < 1) skip = 1;
    if (skip > inleft) skip = inleft;
    inp += skip;
    inleft -= skip;
    used = out.size();
    out.resize(used + inleft * 4 + 16);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Writes any closing shift sequence a stateful encoding still owes.
  run(nullptr, nullptr);
  out.resize(used);
  return out;
}

bool iconv_knows(const std::string& to, const std::string& from) {
  iconv_t cd = open_descriptor(to, from);
  if (is_open_failure(cd)) return false;
  iconv_close(cd);
  return true;
}

const IconvConverter& cached_converter(const std::string& to, const std::string& from) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, std::string>, std::unique_ptr<IconvConverter>> cache;
  std::lock_guard lock(mutex);
  // If opening throws, the slot stays empty and the next call tries again. The unique_ptr keeps
  // the converter in place as the map grows.
  auto& slot = cache[{to, from}];
  if (!slot) slot = std::make_unique<IconvConverter>(to, from);
  return *slot;
}

}  // namespace qp::platform::codepage
