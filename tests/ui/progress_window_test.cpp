// The progress window's logic against a real worker's progress record: the timer's copy and
// the Cancel button's cooperative pause.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "setup/engine/engine_steps.h"
#include "setup/engine/progress_thread.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/front_end.h"
#include "setup/startup/run_state.h"
#include "setup/ui/inst_proc.h"

namespace vlm::testing {
namespace {

using namespace std::chrono_literals;

// Answers the abort question after running `during` (while the worker should be paused).
class CancelBoxes : public FrontEnd {
 public:
  int answer = 6;
  std::function<void()> during;
  int asked = 0;
  int MessageBox(const std::string&, const std::string&, const std::string&, uint32_t) override {
    ++asked;
    if (during) during();
    return answer;
  }
};

class ProgressWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    vlm::Run() = RunState();
    Dispatcher::Instance().BindToCurrentThread();
    boxes = std::make_shared<CancelBoxes>();
    SetFrontEnd(boxes);
  }
  void TearDown() override { SetFrontEnd(nullptr); }

  TWizardFields fields;
  TProgressThread worker{fields, nullptr};
  std::shared_ptr<CancelBoxes> boxes;
};

TEST_F(ProgressWindow, CaptionByModeAndLanguage) {
  vlm::Run().SystemName = "Vlm";
  vlm::Run().Language = 1;
  TfmInstProc window(worker, kModeUninstall);
  EXPECT_EQ(window.Caption, "Uninstallation of system Vlm");
  EXPECT_EQ(window.BtnCancel, "Cancel");
  EXPECT_TRUE(window.Timer1Enabled);
}

TEST_F(ProgressWindow, TimerCopiesOnlyWhileVisibleAndCapsAt100) {
  TfmInstProc window(worker, kModeInstall);
  worker.ReportProgress(140, "Copy files");
  EXPECT_FALSE(window.Timer1Timer());
  EXPECT_EQ(window.ProcessMesLabel, "");
  window.Visible = true;
  EXPECT_TRUE(window.Timer1Timer());
  EXPECT_EQ(window.ProcessMesLabel, "Copy files");
  EXPECT_EQ(window.ProgressBar, 100);
  EXPECT_FALSE(window.Timer1Timer()) << "nothing changed";
}

// A report without a text (a plug-in's closing 100 %) once left the status line empty: the
// last text stays while the bar moves, and a new text replaces it.
TEST_F(ProgressWindow, ReportWithoutTextKeepsTheLastText) {
  TfmInstProc window(worker, kModeInstall);
  window.Visible = true;
  worker.ReportProgress(30, "Settings");
  EXPECT_TRUE(window.Timer1Timer());
  worker.ReportProgress(100, "");
  EXPECT_TRUE(window.Timer1Timer()) << "the bar moved";
  EXPECT_EQ(window.ProcessMesLabel, "Settings");
  EXPECT_EQ(window.ProgressBar, 100);
  EXPECT_FALSE(window.Timer1Timer());
  worker.ReportProgress(0, "Registry");
  EXPECT_TRUE(window.Timer1Timer());
  EXPECT_EQ(window.ProcessMesLabel, "Registry");
}

// The worker reports progress in a loop. While the question is open the worker stands at its
// pause gate, holding no lock: the timer can still read its progress. A Yes is never lost:
// the first report after the question answers "stop".
TEST_F(ProgressWindow, CancelPausesAtTheGateAndTheYesStopsTheWorker) {
  std::atomic<bool> running{true};
  std::atomic<int> reports{0};
  std::promise<bool> last_result;
  std::thread worker_thread([&] {
    bool go = true;
    while (go && running.load()) {
      go = worker.ReportProgress(reports.fetch_add(1) % 100, "working");
    }
    last_result.set_value(go);
  });
  while (reports.load() < 10) std::this_thread::sleep_for(1ms);
  TfmInstProc window(worker, kModeInstall);
  window.Visible = true;
  boxes->during = [&] {
    std::this_thread::sleep_for(50ms);
    const int before = reports.load();
    std::this_thread::sleep_for(100ms);
    EXPECT_LE(reports.load() - before, 1) << "the worker went on during the question";
    EXPECT_TRUE(window.Timer1Timer() || true);  // must not hang on the progress lock
    EXPECT_EQ(window.ProcessMesLabel, "working");
  };
  EXPECT_TRUE(window.BtnCancelClick());
  auto result = last_result.get_future();
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready) << "the worker did not stop";
  EXPECT_FALSE(result.get());
  running = false;
  worker_thread.join();
  EXPECT_TRUE(worker.Terminated());
}

TEST_F(ProgressWindow, NoLeavesTheWorkerRunning) {
  std::atomic<bool> running{true};
  std::atomic<int> reports{0};
  std::thread worker_thread([&] {
    while (running.load() && worker.ReportProgress(1, "x")) reports.fetch_add(1);
  });
  TfmInstProc window(worker, kModeInstall);
  boxes->answer = 7;
  EXPECT_FALSE(window.BtnCancelClick());
  const int after = reports.load();
  std::this_thread::sleep_for(50ms);
  EXPECT_GT(reports.load(), after) << "the gate stayed closed after No";
  EXPECT_FALSE(worker.Terminated());
  running = false;
  worker_thread.join();
}

// A worker busy far from any checkpoint does not delay the question: the handler closes the
// gate and asks at once.
TEST_F(ProgressWindow, TheQuestionDoesNotWaitForABusyWorker) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::thread worker_thread([&] {
    released.wait();  // a long step without a progress report
    worker.ReportProgress(1, "x");
  });
  TfmInstProc window(worker, kModeInstall);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(window.BtnCancelClick());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(boxes->asked, 1);
  release.set_value();
  worker_thread.join();
  EXPECT_FALSE(worker.ReportProgress(2, "y"));
}

}  // namespace
}  // namespace vlm::testing
