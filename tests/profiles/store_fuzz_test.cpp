// Bounded random and mutated inputs through the store decoder and parser:
// every input either decodes or raises EStoreError, and the parsed store
// answers every operation without crashing.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "profiles/default_store.hpp"
#include "profiles/twIniFile.hpp"

namespace qp::profiles {
namespace {

// Runs reads, a copy, a write and deletes against one section of the store, or against the name
// "X" if it has none. The deletes also run when the copy has thrown, so deleting a section that is
// not there must be harmless. The closing round trip checks only that nothing throws.
void exercise(TtwIniFile& ini, std::mt19937& rng) {
  auto names = ini.ReadSectionNames();
  std::string pick = names.empty() ? "X" : names[rng() % names.size()];
  ini.ReadString(pick, "PDFText", "d");
  ini.ReadInteger(pick, "Print", 1);
  ini.ReadFloat(pick, "TIFFHorizontal", 1.0);
  ini.ReadSectionKeys(pick);
  try {
    ini.CopySection(pick, "Fuzz Copy");
    ini.WriteString(pick, "Fuzz", "1");
  } catch (const EStoreError&) {
    // a damaged name that the format cannot write back
  }
  ini.DeleteSection(pick);
  ini.DeleteSection("Fuzz Copy");
  (void)decompress_store_text(compress_store_text(ini.Text()));
}

// The fixed seed makes a failing run repeatable. EStoreError is an accepted outcome here, while
// any other exception fails the test.
TEST(StoreFuzz, MutatedCompressedStores) {
  std::mt19937 rng(20240611u);
  const std::string seed(default_profile_store());
  for (int i = 0; i < 1500; ++i) {
    std::string bytes = seed;
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      std::size_t at = rng() % bytes.size();
      switch (rng() % 3) {
        case 0: bytes[at] = static_cast<char>(rng()); break;
        // Keeps at least one byte: with at = 0 the size becomes 1. The next edit can therefore
        // take rng() % bytes.size() without dividing by zero.
        case 1: bytes.resize(at + 1); break;
        default: bytes.insert(at, 1, static_cast<char>(rng())); break;
      }
    }
    try {
      TtwIniFile ini;
      ini.SetText(decompress_store_text(bytes));
      exercise(ini, rng);
    } catch (const EStoreError&) {
    }
  }
}

// No EStoreError is caught around SetText, so the parser has to accept any text, however broken.
TEST(StoreFuzz, MutatedStoreTexts) {
  std::mt19937 rng(7u);
  const std::string alphabet = "[]\\=\r\n0123456789 aZ";
  const std::string seed(default_profile_store_text());
  for (int i = 0; i < 1500; ++i) {
    // The start lies below the seed's size, so the slice holds 1 to 2000 characters. The edits
    // replace characters in place and never change its length.
    std::string text = seed.substr(rng() % seed.size(), 2000);
    int edits = 1 + static_cast<int>(rng() % 20);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      std::size_t at = rng() % text.size();
      // About half the edits draw from the alphabet of brackets, backslash, equals sign, line ends
      // and digits, which hits the store's syntax far more often than random bytes would.
      text[at] = (rng() % 2) ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng());
    }
    TtwIniFile ini;
    ini.SetText(text);
    exercise(ini, rng);
  }
}

}  // namespace
}  // namespace qp::profiles
