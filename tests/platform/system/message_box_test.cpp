/*
 * Checks the message box service: what the non-interactive box answers and where it writes its
 * text, how a numeric style becomes a request, and how the process-wide current box is replaced.
 * show_message_box passes its request to whichever box set_message_box installed last. That box is
 * shared state, so the tests that replace it finish by setting null, which brings the
 * non-interactive one back.
 */
#include "platform/system/message_box.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/recording_logger.hpp"

namespace qpp = qp::platform;

namespace {

TEST(MessageBox, NonInteractiveAnswersTheDefaultButton) {
  using B = qpp::MessageButtons;
  const struct {
    B buttons;
    int default_button;
    // An index outside the button set falls back to the first button: yes_no with 5 or -1 answers
    // yes, and ok with 2 answers ok.
    int expected;
  } cases[] = {
      {B::ok, 0, qpp::kIdOk},          {B::ok, 2, qpp::kIdOk},
      {B::ok_cancel, 0, qpp::kIdOk},   {B::ok_cancel, 1, qpp::kIdCancel},
      {B::yes_no, 0, qpp::kIdYes},     {B::yes_no, 1, qpp::kIdNo},
      {B::yes_no_cancel, 2, qpp::kIdCancel}, {B::retry_cancel, 0, qpp::kIdRetry},
      {B::retry_cancel, 1, qpp::kIdCancel},  {B::abort_retry_ignore, 0, qpp::kIdAbort},
      {B::abort_retry_ignore, 1, qpp::kIdRetry}, {B::abort_retry_ignore, 2, qpp::kIdIgnore},
      {B::yes_no, 5, qpp::kIdYes},     {B::yes_no, -1, qpp::kIdYes},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    qpp::NonInteractiveMessageBox box(out);
    qpp::MessageBoxRequest request;
    request.text = "File could not be created!";
    request.buttons = c.buttons;
    request.default_button = c.default_button;
    EXPECT_EQ(box.show(request), c.expected);
    // The request's caption was never set, so the text before the colon is its default value.
    EXPECT_EQ(out.str(), "Tarnwell Quillpress: File could not be created!\n");
  }
}

// Without a stream the box tells its text to the logger, at the level of
// its icon.
TEST(MessageBox, NonInteractiveTellsTheLoggerByDefault) {
  using L = qp::log::Level;
  const struct {
    qpp::MessageIcon icon;
    L level;
  } cases[] = {
      {qpp::MessageIcon::error, L::error},       {qpp::MessageIcon::warning, L::warning},
      {qpp::MessageIcon::information, L::note},  {qpp::MessageIcon::question, L::note},
      {qpp::MessageIcon::none, L::note},
  };
  for (const auto& c : cases) {
    // The box is not handed this logger, so the logger has to exist before show is called. A new
    // one for each case keeps the message count at 1.
    qp::test::RecordingLogger log;
    qpp::NonInteractiveMessageBox box;
    qpp::MessageBoxRequest request;
    request.text = "Replace the file?";
    request.icon = c.icon;
    request.buttons = qpp::MessageButtons::yes_no;
    request.default_button = 1;
    EXPECT_EQ(box.show(request), qpp::kIdNo);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, "Tarnwell Quillpress: Replace the file?");
    EXPECT_EQ(log.messages[0].level, c.level);
  }
}

TEST(MessageBox, ResultCodesAreTheWindowsOnes) {
  EXPECT_EQ(qpp::kIdOk, 1);
  EXPECT_EQ(qpp::kIdCancel, 2);
  EXPECT_EQ(qpp::kIdAbort, 3);
  EXPECT_EQ(qpp::kIdRetry, 4);
  EXPECT_EQ(qpp::kIdIgnore, 5);
  EXPECT_EQ(qpp::kIdYes, 6);
  EXPECT_EQ(qpp::kIdNo, 7);
}

TEST(MessageBox, RequestFromWindowsStyle) {
  const struct {
    // The style is a sum of three fields: the lowest hex digit picks the buttons, the next the
    // icon and the third the default button, counted from 0. So 0x134 splits into 4 for yes_no,
    // 0x30 for warning and 0x100 for index 1.
    unsigned style;
    qpp::MessageButtons buttons;
    qpp::MessageIcon icon;
    int default_button;
  } cases[] = {
      {0x00, qpp::MessageButtons::ok, qpp::MessageIcon::none, 0},
      {0x10, qpp::MessageButtons::ok, qpp::MessageIcon::error, 0},
      {0x21, qpp::MessageButtons::ok_cancel, qpp::MessageIcon::question, 0},
      {0x134, qpp::MessageButtons::yes_no, qpp::MessageIcon::warning, 1},
      {0x243, qpp::MessageButtons::yes_no_cancel, qpp::MessageIcon::information, 2},
      {0x05, qpp::MessageButtons::retry_cancel, qpp::MessageIcon::none, 0},
      {0x12, qpp::MessageButtons::abort_retry_ignore, qpp::MessageIcon::error, 0},
  };
  for (const auto& c : cases) {
    const auto r = qpp::request_from_style("t", "c", c.style);
    EXPECT_EQ(r.buttons, c.buttons) << c.style;
    EXPECT_EQ(r.icon, c.icon) << c.style;
    EXPECT_EQ(r.default_button, c.default_button) << c.style;
    EXPECT_EQ(r.text, "t");
    EXPECT_EQ(r.caption, "c");
  }
}

// Stands in for a real box: it keeps a copy of the request for later checks and answers No,
// whatever buttons were asked for.
class Recording : public qpp::MessageBoxService {
 public:
  int show(const qpp::MessageBoxRequest& request) override {
    last = request;
    return qpp::kIdNo;
  }
  qpp::MessageBoxRequest last;
};

TEST(MessageBox, CurrentImplementationCanBeReplacedAndRestored) {
  // Holds only while no other box is installed, so it depends on earlier tests having restored the
  // default.
  EXPECT_NE(dynamic_cast<qpp::NonInteractiveMessageBox*>(qpp::current_message_box().get()), nullptr);
  auto recording = std::make_shared<Recording>();
  qpp::set_message_box(recording);
  // 0x24 asks for yes_no with the question icon and the first button as default. The
  // non-interactive box would answer yes here, so No proves that the replacement was called.
  EXPECT_EQ(qpp::show_message_box("Replace?", "Tarnwell Quillpress", 0x24), qpp::kIdNo);
  EXPECT_EQ(recording->last.text, "Replace?");
  EXPECT_EQ(recording->last.icon, qpp::MessageIcon::question);
  qpp::set_message_box(nullptr);
  EXPECT_NE(dynamic_cast<qpp::NonInteractiveMessageBox*>(qpp::current_message_box().get()), nullptr);
}

TEST(MessageBox, SharedBetweenThreads) {
  std::ostringstream out;
  auto box = std::make_shared<qpp::NonInteractiveMessageBox>(out);
  qpp::set_message_box(box);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 50; ++i) {
        qpp::MessageBoxRequest r;
        r.caption = "c";
        r.text = "line";
        qpp::show_message_box(r);
        // Installs the box that is already current, so replacing runs alongside lookups and shows
        // in the other threads while the output still goes to one stream.
        qpp::set_message_box(qpp::current_message_box());
      }
    });
  }
  for (auto& th : threads) th.join();
  // The box writes to the local stream, so it must stop being the current one before this test
  // returns.
  qpp::set_message_box(nullptr);
  std::istringstream lines(out.str());
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    // Text mixed from two threads would break this match. Four threads with 50 messages each give
    // the 200 lines counted below.
    EXPECT_EQ(line, "c: line");
    ++count;
  }
  EXPECT_EQ(count, 200);
}

}  // namespace
