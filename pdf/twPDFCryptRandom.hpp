#pragma once
// Random bytes for file identifiers and generated passwords: the system's
// secure source, or a seeded, repeatable source for the deterministic mode
// of tests and golden files.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace qp {

// Fills the span with random bytes.
using TtwRandomBytes = std::function<void(std::span<std::uint8_t>)>;

// getrandom(2); raises EPDFCryptError when the system source fails.
TtwRandomBytes SystemRandomBytes();
// A repeatable stream derived from the seed (MD5 in counter mode). Only for
// deterministic output: it is not secret.
TtwRandomBytes SeededRandomBytes(std::string seed);

// 128 random bits as 32 upper-case hex digits: a password that every
// viewer can type and that fills the 32 bytes the handler uses.
std::string GeneratePassword(const TtwRandomBytes& random);

}  // namespace qp
