#pragma once
// The names under which the conversion library announces its progress to
// other processes, and the names and layout of its shared blocks.
#include <array>
#include <cstddef>
#include <string_view>

namespace qp::platform::ipc {

// Registered message names, posted to every listening process of the user.
inline constexpr std::string_view kMsgStart = "QUILLPRESS_START";
inline constexpr std::string_view kMsgStop = "QUILLPRESS_STOP";
inline constexpr std::string_view kMsgBeginDoc = "QUILLPRESS_BEGINDOC";
inline constexpr std::string_view kMsgAfterBeginDoc = "QUILLPRESS_AFTERBEGINDOC";
inline constexpr std::string_view kMsgProcessPage = "QUILLPRESS_PROCESSPAGE";
inline constexpr std::string_view kMsgAfterProcessPage = "QUILLPRESS_AFTERPROCESSPAGE";
inline constexpr std::string_view kMsgPrintPage = "QUILLPRESS_PRINTPAGE";
inline constexpr std::string_view kMsgBeforeEndDoc = "QUILLPRESS_BEFOREENDDOC";
inline constexpr std::string_view kMsgEndDoc = "QUILLPRESS_ENDDOC";
inline constexpr std::string_view kMsgAbort = "QUILLPRESS_ABORT";

// The ten names in the order the library registers them at start-up.
inline constexpr std::array<std::string_view, 10> kMessageNames = {
    kMsgBeginDoc, kMsgAfterBeginDoc, kMsgProcessPage, kMsgAfterProcessPage, kMsgBeforeEndDoc,
    kMsgEndDoc,   kMsgPrintPage,     kMsgAbort,       kMsgStart,            kMsgStop};

// The block with the last document name and output path.
inline constexpr std::string_view kMapFileName = "QUILLPRESS_MAPFILE";
inline constexpr std::size_t kMapFileSize = 522;
inline constexpr std::size_t kMapSlotSize = 261;  // NUL-terminated, at most 260 characters
inline constexpr std::size_t kMapDocumentNameOffset = 0;
inline constexpr std::size_t kMapOutputPathOffset = 261;

// The job-status block the printer driver may create; its first byte is set
// to 1 at the end of every job.
inline constexpr std::string_view kMapStatusFileName = "QUILLPRESS_MAPSTATUSFILE";

}  // namespace qp::platform::ipc
