#pragma once
// Whether the process runs inside a graphical desktop session.

namespace qp::platform {

// True when $DISPLAY or $WAYLAND_DISPLAY is set to a non-empty value.
bool has_graphical_session();

}  // namespace qp::platform
