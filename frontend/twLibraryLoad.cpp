// Loading and unloading of libQuillpressUtils.so.
//
// Loading makes the entry points' module state, which registers the messages,
// announces "QUILLPRESS_START" and opens the shared block; its static
// destructor, at unload or process exit, releases the block and announces
// "QUILLPRESS_STOP" (see twExportsState.hpp). Making the state here, at load,
// also puts its destruction after that of every helper it used while being
// made.
//
// Nothing refers to this file, so programs that link the static modules
// (tests, the command-line program) never pull it in: only the shared library,
// which takes every module whole, runs it.
#include "frontend/twExportsState.hpp"

namespace {

__attribute__((constructor)) void quillpress_library_load() noexcept {
  qp::frontend::exports::contained("load", [] { qp::frontend::exports::state(); });
}

}  // namespace
