// Bilingual boxes: the language picks the text, the English text is logged, and a worker's
// box is shown on the window thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/message_box.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/front_end.h"
#include "setup/startup/message_boxes.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"
#include "tests/support/temp_dir.h"

namespace vlm {
namespace {

// Checks which text a bilingual box shows, what it logs and on which thread a box appears. One
// test uses a scripted handler that answers from a queue and records the boxes; the other uses a
// front end called through the dispatcher. SetUp puts the handler and a log without header into
// process-wide state. TearDown must undo this along with the language, since the handler points
// into the fixture, which is destroyed after each test.
class MessageBoxesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetMessageBoxHandler(&boxes_);
    auto log = std::make_unique<TLogFile>();
    log->SetFileName(dir_ / "vlminst.log");
    log->WriteHeader = false;
    vlm::Run().LogFile = std::move(log);
  }
  void TearDown() override {
    vlm::Run().LogFile.reset();
    vlm::Run().Language = 0;
    platform::SetMessageBoxHandler(nullptr);
  }
  testing::TempDir dir_;
  platform::ScriptedMessageBox boxes_;
};

TEST_F(MessageBoxesTest, LanguagePicksTheTextAndTheLogGetsEnglish) {
  struct Case {
    uint8_t language;
    int queued;
    const char* shown;  // nullptr: no box
    int result;
  } cases[] = {
      {0, platform::kIdNo, "Прервать?", platform::kIdNo},
      {1, platform::kIdYes, "Abort?", platform::kIdYes},
      {2, platform::kIdNo, nullptr, platform::kIdOk},
  };
  for (const auto& c : cases) {
    vlm::Run().Language = c.language;
    // Language 2 shows no box and returns kIdOk, so its queued kIdNo stays unused; as the last
    // case it cannot pass that answer to another.
    boxes_.QueueAnswer(c.queued);
    int result = BilingualMessageBox("Прервать?", "Abort?", "",
                                     platform::kMbYesNo | platform::kMbTaskModal);
    EXPECT_EQ(result, c.result) << int(c.language);
    const auto& history = boxes_.shown();
    if (c.shown) {
      ASSERT_FALSE(history.empty());
      EXPECT_EQ(history.back().text, c.shown);
      EXPECT_EQ(history.back().flags, platform::kMbYesNo | platform::kMbTaskModal);
    }
  }
  EXPECT_EQ(boxes_.shown().size(), 2u);
  std::string log = testing::ReadFileBytes(dir_ / "vlminst.log");
  size_t lines = 0;
  // Three matches for two boxes: the English text is logged even when the Russian one or none is
  // shown.
  for (size_t p = 0; (p = log.find("]: Abort?\r\n", p)) != std::string::npos; ++p) ++lines;
  EXPECT_EQ(lines, 3u) << log;
}

TEST_F(MessageBoxesTest, AWorkersBoxIsShownOnTheWindowThread) {
  struct RecordingFrontEnd : FrontEnd {
    std::thread::id shown_on;
    int MessageBox(const std::string&, const std::string&, const std::string&,
                   uint32_t) override {
      shown_on = std::this_thread::get_id();
      return platform::kIdYes;
    }
  };
  auto front = std::make_shared<RecordingFrontEnd>();
  SetFrontEnd(front);
  // Binding comes before the worker starts, so its box has a window thread to go to.
  Dispatcher::Instance().BindToCurrentThread();
  std::atomic<bool> done{false};
  int result = 0;
  std::thread worker([&] {
    result = ShowPlainMessageBox("EFOpenError: x", "", platform::kMbIconError);
    done = true;
  });
  Dispatcher::Instance().WaitServing([&] { return done.load(); });
  worker.join();
  // The test's own shared pointer keeps the front end alive, so shown_on can still be read below.
  SetFrontEnd(nullptr);
  EXPECT_EQ(result, platform::kIdYes);
  EXPECT_EQ(front->shown_on, std::this_thread::get_id());
}

}  // namespace
}  // namespace vlm
