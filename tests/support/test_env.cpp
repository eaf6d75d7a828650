// Compiled into every test program: points QP_BUILD_DIR and QP_SOURCE_DIR at
// this build and its sources unless the environment already says otherwise,
// so tests find the built programs and the shipped samples wherever they run.
#include <cstdlib>

namespace {
struct TestEnvironmentDefaults {
  TestEnvironmentDefaults() {
    setenv("QP_BUILD_DIR", QP_DEFAULT_BUILD_DIR, 0);
    setenv("QP_SOURCE_DIR", QP_DEFAULT_SOURCE_DIR, 0);
  }
};
const TestEnvironmentDefaults defaults;
}  // namespace
