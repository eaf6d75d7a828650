#pragma once
// Runs the built `quillpress` program with arguments and captures what it prints.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/tempdir.hpp"

namespace qp::test {

struct CliRun {
  int code = -1;
  std::string out, err;
};

// $QP_BUILD_DIR/cli/quillpress.
std::filesystem::path quillpress();

// Runs `quillpress COMMAND ARGS…` with stdout and stderr captured in files under tmp.
CliRun run_quillpress(const TempDir& tmp, const std::string& command,
                      const std::vector<std::string>& args);

}  // namespace qp::test
