#pragma once
// Test helpers: a hand-built PDF file of numbered objects, and running the
// independent tools (qpdf, poppler) on it.
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qp::test {

// Objects are numbered from 1 in the order they are added.
class MiniPdf {
 public:
  int Add(std::string body) {
    objects_.push_back(std::move(body));
    return static_cast<int>(objects_.size());
  }
  // A stream object: extra dictionary entries, then /Length.
  int AddStream(const std::string& entries, const std::string& data) {
    return Add("<<" + entries + "/Length " + std::to_string(data.size()) + ">>\nstream\n" + data +
               "\nendstream");
  }
  void SetBody(int number, std::string body) { objects_.at(static_cast<std::size_t>(number - 1)) = std::move(body); }
  // Written after /Root and /Size in the trailer.
  std::string TrailerExtra;

  // Object 1 must be the catalog.
  std::string Bytes() const {
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + objects_[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t off : offsets) {
      char line[32];
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
      out += line;
    }
    out += "trailer\n<</Root 1 0 R/Size " + std::to_string(objects_.size() + 1) + TrailerExtra +
           ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
  }

 private:
  std::vector<std::string> objects_;
};

struct ToolResult {
  int exit_code = -1;
  std::string output;  // standard output (and error when merged)
};

// Runs a shell command and collects its standard output.
inline ToolResult RunTool(const std::string& command) {
  ToolResult r;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0) r.output.append(buf, n);
  const int status = pclose(pipe.release());
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline bool HaveTool(const std::string& name) {
  return RunTool("command -v " + name + " >/dev/null 2>&1").exit_code == 0;
}

}  // namespace qp::test

#define QP_REQUIRE_TOOL(name) \
  do {                        \
    if (!::qp::test::HaveTool(name)) GTEST_SKIP() << name << " is not installed"; \
  } while (0)
