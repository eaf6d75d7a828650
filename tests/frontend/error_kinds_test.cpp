// Every family of the project's errors is a qp::Error of the right kind, and
// keeps its message.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/twEngineErrors.hpp"
#include "engine/twExceptions.hpp"
#include "engine/twNumbers.hpp"
#include "pdf/twAscii85Filter.hpp"
#include "pdf/twFiltersBase.hpp"
#include "pdf/twPDFCryptErrors.hpp"
#include "pdf/twPDFFontProgram.hpp"
#include "platform/codepage/codepage.hpp"
#include "platform/error.hpp"
#include "platform/fonts/font_error.hpp"
#include "platform/ipc/ipc_error.hpp"
#include "platform/metafile/emf_records.hpp"
#include "platform/metafile/wmf_types.hpp"
#include "platform/system/arg_split.hpp"
#include "platform/system/registry_values.hpp"
#include "profiles/store_codec.hpp"
#include "profiles/twProfileExceptions.hpp"

namespace qp {
namespace {

using K = ErrorKind;

// A row pairs a call that must throw with the kind and text expected of the exception. The same
// struct serves rows that throw a class directly and rows that call a function of the project;
// family is just the label printed when a check fails.
struct Case {
  const char* family;
  std::function<void()> raise;
  K kind;
  std::string message;  // empty: not checked here (tested with its family)
};

// Runs one row. Catching by const Error& is itself a check: a class that stops deriving from
// qp::Error passes this handler, escapes the function and fails the whole test, and the rows after
// it do not run. A wrong kind or text is recorded as a non-fatal failure, so the table goes on.
void expect_case(const Case& c) {
  try {
    c.raise();
    // Reached when raise returned normally. ADD_FAILURE does not throw, so the handler below is
    // not entered and the next row still runs.
    ADD_FAILURE() << c.family << ": nothing raised";
  } catch (const Error& e) {
    // The kind is an enum, so its readable name is added to the failure text.
    EXPECT_EQ(e.kind(), c.kind) << c.family << ": " << error_kind_name(e.kind());
    if (!c.message.empty()) {
      // Both sides are strings here, so the texts are compared, not the addresses of two char
      // arrays.
      EXPECT_EQ(std::string(e.what()), c.message) << c.family;
    }
  }
}

// Each class is built directly in a lambda, so a row fixes what its constructor does: the default
// kind and any text put around the argument. EReadError("2 bytes") must give "Stream read error: 2
// bytes", whereas EFOpenError("Cannot open") keeps its text as passed. The rows for TtwException
// and EWriteError with a second argument show that it replaces the default kind, as K::limit does
// for unavailable. The table is kept by hand, so a new error class is covered once a row is added.
TEST(ErrorKinds, EachClassCarriesItsKind) {
  const std::vector<Case> cases = {
      // engine support classes
      {"TtwException", [] { throw TtwException("x"); }, K::internal, "x"},
      {"TtwException(kind)", [] { throw TtwException("y", K::unavailable); }, K::unavailable, "y"},
      {"EInvalidID", [] { throw EInvalidID(-3); }, K::internal, "Invalid unique ID (-3)"},
      {"EInvalidStream", [] { throw EInvalidStream(); }, K::internal, "Invalid stream operation"},
      {"EReadError", [] { throw EReadError("2 bytes"); }, K::damaged, "Stream read error: 2 bytes"},
      {"EWriteError", [] { throw EWriteError(); }, K::unavailable, "Stream write error"},
      {"EWriteError(limit)", [] { throw EWriteError("full", K::limit); }, K::limit,
       "Stream write error: full"},
      {"EFOpenError", [] { throw EFOpenError("Cannot open"); }, K::unavailable, "Cannot open"},
      {"EListError", [] { throw EListError(7); }, K::internal, "List index out of bounds (7)"},
      {"EConvertError", [] { throw EConvertError("'x'"); }, K::damaged, "'x'"},
      // engine
      {"EFileCreateError", [] { throw EFileCreateError(); }, K::unavailable,
       "File could not be created!\r\n\r\nPossible cause: It could be in use by some other "
       "application"},
      {"EInvalidPageNumber", [] { throw EInvalidPageNumber(); }, K::internal, "Invalid Page Number"},
      {"EUnsupportedGraphics", [] { throw EUnsupportedGraphics(); }, K::unsupported,
       "Unknown Graphics format"},
      {"EInvalidEngineState", [] { throw EInvalidEngineState(); }, K::internal,
       "Not a valid Engine State identifier"},
      {"ERenderError", [] { throw ERenderError("bad record", K::damaged); }, K::damaged,
       "Rendering failed: bad record"},
      // pdf
      {"EFilterError", [] { throw EFilterError("EndOfData marker is wrong"); }, K::damaged,
       "EndOfData marker is wrong"},
      {"EPDFFontError", [] { throw EPDFFontError("no glyf"); }, K::damaged, "no glyf"},
      {"EPDFCryptError", [] { throw EPDFCryptError("Invalid FileId."); }, K::damaged,
       "Invalid FileId."},
      {"EEncryptionSettingsLocked", [] { throw EEncryptionSettingsLocked(); }, K::unavailable,
       "User cannot change encryption settings"},
      {"EUnsupportedEncryption", [] { throw EUnsupportedEncryption("AESV2"); }, K::unsupported,
       "AESV2"},
      // profiles
      {"EProfileNotFound", [] { throw profiles::EProfileNotFound(); }, K::unavailable,
       "A profile with the specified name does not exist."},
      {"EProfileCantDelete", [] { throw profiles::EProfileCantDelete(); }, K::unavailable, ""},
      {"EInvalidProfileName", [] { throw profiles::EInvalidProfileName(); }, K::damaged, ""},
      {"EProfileAlreadyExists", [] { throw profiles::EProfileAlreadyExists(); }, K::unavailable,
       "The profile by specified name already exists."},
      {"EInvalidSetting", [] { throw profiles::EInvalidSetting("Unknown profile key: X"); },
       K::damaged, "Unknown profile key: X"},
      {"EStoreError", [] { throw profiles::EStoreError("The store file is empty."); }, K::damaged,
       "The store file is empty."},
      // platform
      {"PlatformError", [] { throw platform::PlatformError("gone"); }, K::unavailable, "gone"},
      {"RecordError", [] { throw platform::emf::RecordError("count"); }, K::damaged, "count"},
      {"WmfError", [] { throw platform::wmf::WmfError("odd"); }, K::damaged, "odd"},
      {"FontError", [] { throw platform::fonts::FontError("none"); }, K::unavailable, "none"},
      {"UnsupportedCodePage", [] { throw platform::codepage::UnsupportedCodePage(1234); },
       K::unsupported, "unsupported code page 1234"},
      {"ArgumentSyntaxError", [] { throw platform::ArgumentSyntaxError("quote"); }, K::damaged,
       "quote"},
      {"RegistryError", [] { throw platform::RegistryError("cannot write"); }, K::unavailable,
       "cannot write"},
      {"IpcError", [] { throw platform::ipc::IpcError("no socket"); }, K::unavailable,
       "no socket"},
  };
  for (const auto& c : cases) expect_case(c);
}

// Here the errors come from the functions that raise them, so the rows check that bad input leads
// to the right kind. The store row passes kMaxStoreText + 1 characters, one more than the limit,
// and must give K::limit, not K::damaged. The ASCII85 row fails for the missing end marker, since
// a, b and c are valid digits of that encoding.
TEST(ErrorKinds, RaisersSayWhatWentWrong) {
  const std::vector<Case> cases = {
      {"damaged store", [] { profiles::decompress_store_text("not zlib"); }, K::damaged, ""},
      {"empty store", [] { profiles::decompress_store_text(""); }, K::damaged,
       "The store file is empty."},
      {"store over the limit",
       [] { profiles::compress_store_text(std::string(profiles::kMaxStoreText + 1, 'a')); },
       K::limit, "The store text is too large to save."},
      {"not a number", [] { twStrToFloat("abc"); }, K::damaged, ""},
      {"ASCII85 without its end", [] { TtwAscii85Filter().DecodeString("abc"); }, K::damaged,
       "EndOfData marker is wrong"},
      {"unbalanced quote", [] { platform::split_arguments("\"open"); }, K::damaged, ""},
  };
  for (const auto& c : cases) expect_case(c);
}

// These names are printed by expect_case and fixed here word for word. EXPECT_EQ uses the == of
// the returned type, so the function has to return a string type that compares by content; a plain
// const char* would be compared by address.
TEST(ErrorKinds, NamesOfTheKinds) {
  EXPECT_EQ(error_kind_name(K::damaged), "damaged input");
  EXPECT_EQ(error_kind_name(K::unsupported), "unsupported input");
  EXPECT_EQ(error_kind_name(K::limit), "over a limit");
  EXPECT_EQ(error_kind_name(K::unavailable), "unavailable");
  EXPECT_EQ(error_kind_name(K::internal), "internal error");
}

}  // namespace
}  // namespace qp
