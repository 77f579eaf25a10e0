// Hand-overs to the window thread: where tasks run, errors carried back, waits that serve.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "setup/startup/dispatcher.h"

namespace vlm {
namespace {

// Tests tasks handed from worker threads to the thread that called BindToCurrentThread. A worker
// blocks in Call or Invoke while the test thread runs its tasks inside WaitServing or RunLoop. The
// join therefore comes after serving has ended; joining first would leave both threads waiting for
// each other. Results kept in plain variables are read after the join, which makes the worker's
// writes visible.
TEST(Dispatcher, WorkerTasksRunOnTheWindowThreadWhileItWaits) {
  Dispatcher d;
  d.BindToCurrentThread();
  std::atomic<bool> worker_done{false};
  std::thread::id ran_on;
  int answer = 0;
  std::thread worker([&] {
    answer = d.Call<int>([&] {
      ran_on = std::this_thread::get_id();
      return 42;
    });
    worker_done = true;
    // The flag is set before Notify, so a wait that wakes and checks its condition finds it true.
    d.Notify();
  });
  d.WaitServing([&] { return worker_done.load(); });
  worker.join();
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_EQ(answer, 42);
}

TEST(Dispatcher, ErrorsReturnToTheWaitingThreadWithTheirClassName) {
  Dispatcher d;
  d.BindToCurrentThread();
  std::string caught_class, caught_message;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    try {
      d.Invoke([] { throw EFOpenError("Cannot open file \"x\". gone"); });
    } catch (const Exception& e) {
      caught_class = e.ClassName();
      caught_message = e.Message();
    }
    try {
      // An error outside the Exception family arrives as a plain Exception that keeps its text,
      // hence "Exception:plain".
      d.Invoke([] { throw std::runtime_error("plain"); });
    } catch (const Exception& e) {
      caught_message += "|" + std::string(e.ClassName()) + ":" + e.Message();
    }
    done = true;
  });
  d.WaitServing([&] { return done.load(); });
  worker.join();
  EXPECT_EQ(caught_class, "EFOpenError");
  EXPECT_EQ(caught_message, "Cannot open file \"x\". gone|Exception:plain");
}

TEST(Dispatcher, RunsAtOnceOnTheWindowThreadOrWithoutOne) {
  Dispatcher unbound;
  int runs = 0;
  // No thread is bound here, so the task runs on the calling thread.
  std::thread other([&] { unbound.Invoke([&] { ++runs; }); });
  other.join();
  Dispatcher bound;
  bound.BindToCurrentThread();
  bound.Invoke([&] { bound.Invoke([&] { ++runs; }); });  // nested, no deadlock
  EXPECT_EQ(runs, 2);
}

TEST(Dispatcher, RunLoopServesUntilQuit) {
  Dispatcher d;
  d.BindToCurrentThread();
  std::atomic<int> served{0};
  std::atomic<bool> wake_called{false};
  d.SetWakeHandler([&] { wake_called = true; });
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) d.Invoke([&] { ++served; });
    d.Quit();
  });
  d.RunLoop();
  worker.join();
  EXPECT_EQ(served, 100);
  EXPECT_TRUE(wake_called);
}

}  // namespace
}  // namespace vlm
