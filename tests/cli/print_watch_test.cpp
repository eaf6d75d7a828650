// The messages of a print job as another process sees them: `quillpress
// watch` runs beside `quillpress print`.
#include <gtest/gtest.h>

#include "tests/cli/print_support.hpp"

namespace {

using namespace qp::test;

// Index of the first line at or after `from` that starts with `prefix`, or -1.
long find_from(const std::vector<std::string>& lines, std::size_t from, const std::string& prefix) {
  // A `from` at or past the end skips the loop and gives -1, so a search after the last line is
  // allowed.
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
  return -1;
}

TEST_F(PrintTest, AnotherProcessSeesTheJobsMessagesInOrder) {
  const auto a = write_page(tmp_ / "a.emf", text_page(u"One"));
  const auto b = write_page(tmp_ / "b.emf", text_page(u"Two"));
  const auto out = tmp_ / "watched.pdf";
  const auto qp = q(quillpress());
  // The fixture points XDG_RUNTIME_DIR at tmp_, so the watcher's socket appears here. The shell
  // looks up to 200 times, 0.05 s apart, about 10 s in all, before it prints anyway.
  const auto listeners = tmp_ / "quillpress" / "listeners";
  // The watcher runs until it is interrupted after the print has ended.
  const std::string cmd =
      qp + " watch --timeout 60 >" + q(tmp_ / "watch.txt") + " 2>&1 & W=$!; " +
      "for i in $(seq 200); do [ -n \"$(ls " + q(listeners) + " 2>/dev/null)\" ] && break; sleep 0.05; done; " +
      qp + " print --no-ui --output " + q(out) + " " + q(a) + " " + q(b) + " >" + q(tmp_ / "print.txt") +
      " 2>&1; P=$?; sleep 0.5; kill -INT $W; wait $W; exit $P";
  // The status is that of the print, kept in P; the watcher's own status is dropped.
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(tmp_ / "print.txt");

  const auto lines = lines_of(read_file(tmp_ / "watch.txt"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "QUILLPRESS_START 0 0") << "loading the library";
  EXPECT_EQ(lines.back(), "QUILLPRESS_STOP 0 0") << "unloading the library";
  EXPECT_EQ(find_from(lines, 0, "QUILLPRESS_ABORT"), -1);

  // The expected sequence, each step after the one before.
  const std::string path = out.string();
  const std::vector<std::string> steps = {
      "QUILLPRESS_BEGINDOC ",
      "QUILLPRESS_AFTERBEGINDOC 0 0",
      "QUILLPRESS_PROCESSPAGE 0 0",
      "QUILLPRESS_AFTERPROCESSPAGE 0 1",
      "QUILLPRESS_PROCESSPAGE 0 1",
      "QUILLPRESS_AFTERPROCESSPAGE 0 2",
      "QUILLPRESS_PRINTPAGE 1 2",
      "QUILLPRESS_PRINTPAGE 2 2",
      "QUILLPRESS_BEFOREENDDOC 0 2",
      "QUILLPRESS_ENDDOC 0 2",
  };
  std::size_t at = 0;
  for (const auto& step : steps) {
    const long i = find_from(lines, at, step);
    ASSERT_GE(i, 0) << "missing after line " << at << ": " << step << "\n" << read_file(tmp_ / "watch.txt");
    at = static_cast<std::size_t>(i) + 1;
  }
  // The loop has already found this line, so the index cannot be -1 here.
  const auto begin = lines[static_cast<std::size_t>(find_from(lines, 0, "QUILLPRESS_BEGINDOC "))];
  EXPECT_NE(begin.find("atom=\"" + path + "\""), std::string::npos) << begin;
  EXPECT_NE(begin.find("text=\"" + path + "\""), std::string::npos) << begin;
  EXPECT_EQ(pdf_pages(out), 2);
}

}  // namespace
