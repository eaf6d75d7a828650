// The fuzz target of the PDF reader: any bytes opened as a PDF (with the
// empty password and with "u"), and what opens saved and opened again.
// Built as a libFuzzer target with clang (-DQP_LIBFUZZER=ON), and with
// fuzz_driver.cpp as a bounded test everywhere else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf/reader/twCustomPDFDocument.hpp"
#include "platform/log/logger.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static qp::log::NullLogger quiet;
  qp::log::ScopedLogger scope(quiet);
  if (size > (std::size_t{1} << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const char* password : {"", "u"}) {
    try {
      qp::TtwPDFDocument doc;
      doc.LoadFromMemory(bytes, password);
      const std::string saved = doc.SaveToString();
      qp::TtwPDFDocument again;
      again.LoadFromMemory(saved, password);
      if (again.PageCount() != doc.PageCount()) __builtin_trap();
      return 0;
    } catch (const qp::Error&) {  // not a PDF, damaged beyond repair, or a password needed
    }
  }
  return 0;
}
