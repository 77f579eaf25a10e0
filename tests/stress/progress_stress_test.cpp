// The worker's progress lock, pause gate and hand-overs under load, meant for the
// ThreadSanitizer build: real installations and uninstallations while another thread reads
// the progress record and pauses and resumes the worker as fast as it can, and many
// threads handing tasks (some of them throwing) to one window thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/engine/standard_medium.h"

namespace vlm::testing {
namespace {

constexpr int kRounds = 20;

class ProgressStress : public StandardMediumTest {};

TEST_F(ProgressStress, ProgressReadAndPausedWhileRunsComeAndGo) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader;
    // The reader stops in the end notification, while the worker object still exists.
    TProgressThread* running = nullptr;
    auto start_reader = [&](TProgressThread& worker) {
      running = &worker;
      done = false;
      worker.OnTerminate = [&](TProgressThread&) {
        done = true;
        reader.join();
      };
      reader = std::thread([&worker, &done, &reads] {
        int32_t position = 0;
        std::string caption;
        int n = 0;
        while (!done.load()) {
          worker.ReadProgress(position, caption);
          EXPECT_GE(position, 0);
          // The pause of the Cancel handler, held briefly.
          if (++n % 64 == 0) {
            worker.PauseWorker();
            std::this_thread::yield();
            worker.ResumeWorker();
          }
          reads.fetch_add(1);
        }
      });
    };
    // The last round is cancelled half-way, from the reader's side of the record.
    if (round == kRounds - 1) {
      log_->on_line = [&running](const std::string& line) {
        if (line == " IN funtion EXTRACTCOMPONENTSFILES") running->RequestCancel();
      };
    }
    PlanInstall({1, 2, 3, 4, 5});
    RunWorker(start_reader);
    log_->on_line = nullptr;
    EXPECT_GT(reads.load(), 0);
    if (round == kRounds - 1) {
      EXPECT_FALSE(wizard_->Completed);
      continue;
    }
    ASSERT_TRUE(wizard_->Completed);

    PlanUninstall({1, 2, 3, 4, 5});
    RunWorker(start_reader);
    ASSERT_TRUE(wizard_->Completed);
    EXPECT_FALSE(Exists("C:\\Velmora\\EXE\\base.exe"));
  }
}

class HandOverStress : public ::testing::Test {
 protected:
  void SetUp() override { Dispatcher::Instance().BindToCurrentThread(); }
};

TEST_F(HandOverStress, ManyThreadsHandOverToOneWindowThread) {
  constexpr int kThreads = 4, kTasks = 2000;
  int window_counter = 0;  // touched only on the window thread: no lock, TSan watches it
  std::atomic<int> finished{0}, errors{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kTasks; ++i) {
        try {
          const int seen = Dispatcher::Instance().Call<int>([&, i] {
            EXPECT_TRUE(Dispatcher::Instance().OnWindowThread());
            if ((i + t) % 97 == 0) throw EConvertError("'x' is not a valid integer value");
            return ++window_counter;
          });
          EXPECT_GT(seen, 0);
        } catch (const HandedOverError& e) {
          EXPECT_STREQ(e.ClassName(), "EConvertError");
          errors.fetch_add(1);
        }
      }
      finished.fetch_add(1);
    });
  }
  Dispatcher::Instance().WaitServing([&] { return finished.load() == kThreads; });
  for (auto& t : threads) t.join();
  int expected_errors = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kTasks; ++i) expected_errors += (i + t) % 97 == 0;
  }
  EXPECT_EQ(errors.load(), expected_errors);
  EXPECT_EQ(window_counter, kThreads * kTasks - expected_errors);
}

TEST_F(HandOverStress, PauseGateNeverLosesAnOpening) {
  TPauseGate gate;
  std::atomic<bool> stop{false};
  std::atomic<long> passes{0};
  std::thread worker([&] {
    while (!stop.load()) {
      gate.Pass();
      passes.fetch_add(1);
    }
  });
  for (int i = 0; i < 5000; ++i) {
    gate.Close();
    if (i % 16 == 0) std::this_thread::yield();
    gate.Open();
  }
  const long before = passes.load();
  // Open at the end: the worker must go on passing.
  while (passes.load() < before + 1000) std::this_thread::yield();
  stop = true;
  worker.join();
  EXPECT_FALSE(gate.IsClosed());
}

}  // namespace
}  // namespace vlm::testing
