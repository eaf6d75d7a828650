#pragma once
// The per-user folder that holds the listener sockets and the name tables.
//
// Location: $XDG_RUNTIME_DIR/quillpress when XDG_RUNTIME_DIR names an existing
// absolute folder, otherwise /tmp/quillpress-<uid>. A namespace from
// $QUILLPRESS_IPC_NAMESPACE is appended as "-<namespace>" so tests and parallel
// setups never meet a real job. The folder is created with mode 0700 and,
// whether new or old, must be a real folder (not a symbolic link) owned by the
// effective user with no group or other access; otherwise IpcError is thrown,
// since another user could then read or forge our messages.
#include <filesystem>
#include <string>
#include <string_view>

namespace qp::platform::ipc {

// $QUILLPRESS_IPC_NAMESPACE, or "" when unset or empty. Only letters, digits,
// '_', '-' and '.' (at most 64 characters) are accepted; anything else throws
// IpcError.
std::string ipc_namespace();

// True when ns is a usable namespace by the rule above ("" included).
bool valid_ipc_namespace(std::string_view ns);

// The folder described above, created when missing and verified.
std::filesystem::path runtime_dir();

// Creates dir (one level) with mode 0700 when missing and verifies it as
// described above. Throws IpcError when it is unsafe or cannot be made.
void ensure_private_dir(const std::filesystem::path& dir);

// runtime / "listeners": one socket per listening process, verified private.
std::filesystem::path listeners_dir(const std::filesystem::path& runtime);

}  // namespace qp::platform::ipc
