/*
 * Judges by the environment alone and contacts no display, so a true result does not prove that
 * one answers.
 */
#include "platform/system/session.hpp"

#include <cstdlib>

namespace qp::platform {

namespace {

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

bool has_graphical_session() { return is_set("DISPLAY") || is_set("WAYLAND_DISPLAY"); }

}  // namespace qp::platform
