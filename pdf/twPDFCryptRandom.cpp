/*
 * Supplies random bytes through callables that fill a span, either from the kernel or from MD5
 * over a seed and a running counter, and turns 16 such bytes into a password.
 */
#include "pdf/twPDFCryptRandom.hpp"

#include <sys/random.h>

#include <cerrno>
#include <memory>

#include "pdf/twHexDigits.hpp"
#include "pdf/twMD5.hpp"
#include "pdf/twPDFCryptErrors.hpp"

namespace qp {

TtwRandomBytes SystemRandomBytes() {
  return [](std::span<std::uint8_t> out) {
    std::size_t done = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from done.
    while (done < out.size()) {
      const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw EPDFCryptError("The system's random source failed", ErrorKind::unavailable);
      }
      done += static_cast<std::size_t>(n);
    }
  };
}

TtwRandomBytes SeededRandomBytes(std::string seed) {
  // Shared ownership lets copies of the returned function advance one counter, so they continue a
  // single stream instead of repeating it.
  auto counter = std::make_shared<std::uint64_t>(0);
  return [seed = std::move(seed), counter](std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
      TtwMD5 md5;
      md5.Update(seed);
      std::uint8_t block[8];
      for (int i = 0; i < 8; ++i) block[i] = static_cast<std::uint8_t>(*counter >> (8 * i));
      md5.Update(std::span<const std::uint8_t>(block, 8));
      ++*counter;
      const TtwMD5Digest d = md5.Final();
      for (std::size_t i = 0; i < d.size() && done < out.size(); ++i) out[done++] = d[i];
    }
  };
}

std::string GeneratePassword(const TtwRandomBytes& random) {
  std::uint8_t bytes[16];
  random(bytes);
  std::string out;
  for (const std::uint8_t b : bytes) AppendHexByte(out, b);
  return out;
}

}  // namespace qp
