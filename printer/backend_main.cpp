// The CUPS backend program, installed as <cups>/backend/quillpress (mode
// 0700, so cupsd runs it as root and it may reach the users' agents).
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "printer/backend.hpp"

int main(int argc, char** argv) {
  // A write to an agent that went away is an error to report, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return qp::printer::run_backend(args, STDIN_FILENO, std::cout, std::cerr,
                                  qp::printer::backend_setup_from_environment());
}
