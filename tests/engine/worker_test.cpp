// The worker as a thread: its end, errors that reach its top, captions, the pause gate,
// cancellation at every kind of checkpoint, and a real plug-in library.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/directories.h"
#include "platform/emulated/machine.h"
#include "platform/registry/registry.h"
#include "setup/startup/text.h"
#include "tests/engine/standard_medium.h"

namespace vlm::testing {
namespace {

using platform::RegRoot;

class WorkerTest : public StandardMediumTest {};

// The worker is created with new and no owner, because FreeOnTerminate makes it delete itself.
// After the notification the test must not touch the pointer again.
TEST_F(WorkerTest, EndNotificationRunsOnTheWindowThreadAndTheWorkerFreesItself) {
  wizard_->Mode = 7;  // a mode that runs no step
  bool notified = false;
  bool on_window_thread = false;
  auto* worker = new TProgressThread(*wizard_, std::make_unique<ForwardingSteps>(steps_));
  worker->FreeOnTerminate = true;
  worker->OnTerminate = [&](TProgressThread&) {
    on_window_thread = Dispatcher::Instance().OnWindowThread();
    notified = true;
  };
  worker->Resume();
  // The notification has to run on this thread, so the wait must keep serving the dispatcher; a
  // plain blocking wait would never see it. The wait also keeps the two captured flags alive until
  // the handler has set them.
  Dispatcher::Instance().WaitServing([&] { return notified; });
  EXPECT_TRUE(on_window_thread);
  EXPECT_EQ(front_->progressCalls(), (std::vector<std::string>{"create", "show", "hide", "free"}));
  // The sanitizer's leak check sees whether the worker freed itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST_F(WorkerTest, ErrorAtTheTopEndsTheRunWithItsClassAndMessage) {
  // A run-time package that is no library: loading it before the plug-in stage fails.
  WriteFileBytes(medium_host_ + "/dremlift.bpl", "not a library");
  // Even an installation of Tools alone, which names no library, loads the run-time package and so
  // meets the error.
  PlanInstall({5});
  RunWorker();
  EXPECT_FALSE(wizard_->Completed);
  const auto boxes = front_->boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The text is the exception's class name, a colon and its message. Finding it at position 0
  // makes this a test of the beginning only, as the rest depends on the loading error.
  EXPECT_EQ(boxes[0].english.rfind("EPackageError: Can't load package ", 0), 0u) << boxes[0].english;
  EXPECT_EQ(boxes[0].flags, platform::kMbTaskModal | platform::kMbIconError);
  EXPECT_EQ(front_->progressCalls().back(), "free");
  // The log shows the library stage being left although an exception passed through it, while the
  // closing line of a normal end is absent. The progress window is freed all the same.
  EXPECT_TRUE(log_->Has(" OUT procedure EXTERNALPERFORM"));
  EXPECT_FALSE(log_->Has(" terminate of install thread"));
}

TEST_F(WorkerTest, CaptionsFollowTheRunsLanguage) {
  // This worker is never started: setting and reading a caption needs no running thread.
  TProgressThread worker(*wizard_, std::make_unique<ForwardingSteps>(steps_));
  struct Case {
    uint8_t language;
    const char* expected;
  } cases[] = {{0, "Удаление каталогов"}, {1, "deleting"}, {2, "deleting"}};
  for (const Case& c : cases) {
    vlm::Run().Language = c.language;
    worker.SetCaption("Удаление каталогов", "deleting");
    EXPECT_EQ(worker.Caption(), c.expected) << int(c.language);
  }

  // The extraction caption names the archive's first subsystem, in Russian here.
  vlm::Run().Language = 0;
  std::string caption;
  TProgressThread* running = nullptr;
  // The caption is caught while the file is being extracted, since later steps replace it. The
  // hook can see lines before the worker is known, hence the check for null.
  log_->on_line = [&](const std::string& line) {
    if (running && line.rfind(" add to uninstall file", 0) == 0) caption = running->Caption();
  };
  PlanInstall({5});
  RunWorker([&](TProgressThread& w) { running = &w; });
  EXPECT_EQ(caption, "Копирование файлов подсистемы \"Tools\"");
}

TEST_F(WorkerTest, PausedWorkerWaitsAtItsNextReportUntilTheGateOpens) {
  PlanInstall({5});
  // The worker is built by hand because the gate must be closed before the thread starts.
  TProgressThread worker(*wizard_, std::make_unique<ForwardingSteps>(steps_));
  worker.MakeLoader = [this] { return std::make_unique<ScriptedLoader>(script_); };

  // The Cancel handler's protocol: close the gate, ask, cancel on Yes, open the gate.
  worker.PauseWorker();
  // If this thread waited at the closed gate, nobody would be left to open it.
  EXPECT_TRUE(worker.ReportProgress(5, "on the window thread")) << "the window thread never waits";
  worker.Resume();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  // Serving the dispatcher during the 300 ms lets the worker's calls to the window thread through,
  // so only the gate can be what holds it.
  Dispatcher::Instance().WaitServing([&] { return std::chrono::steady_clock::now() > until; });
  EXPECT_FALSE(worker.Finished());
  // The report comes before the step's work: the caption already names the directories, but none
  // has been made.
  EXPECT_FALSE(platform::DirectoryExists("C:\\Velmora"));
  int32_t position = 0;
  std::string caption;
  worker.ReadProgress(position, caption);
  EXPECT_EQ(caption, "Creation of structure of the directories");

  // The cancel must be set before the gate opens. In the other order the worker could get past its
  // checkpoint and create the directory.
  worker.RequestCancel();
  worker.ResumeWorker();
  worker.WaitFor();
  EXPECT_FALSE(wizard_->Completed);
  EXPECT_FALSE(platform::DirectoryExists("C:\\Velmora"));
  EXPECT_TRUE(front_->boxes().empty());
}

TEST_F(WorkerTest, CancelDuringALargeMemberStopsTheExtraction) {
  // Compressible, but not so much that the whole member fits in one block of input.
  std::string big(3 << 20, ' ');
  // A fixed seed gives the same bytes on every run. Four equally likely letters carry about two
  // bits each, so 3 MiB shrink to roughly a quarter, still far more than a small input block. The
  // letter is taken from bits 16 and 17 because the lowest bits of such a generator repeat
  // quickly.
  uint32_t state = 12345;
  for (char& c : big) {
    state = state * 1103515245 + 12345;
    c = "acgt"[(state >> 16) & 3];
  }
  for (bool stored : {true, false}) {
    SCOPED_TRACE(stored ? "stored" : "compressed");
    // The second pass needs the same archive name with the other kind of storage, so the first
    // archive has to go.
    std::filesystem::remove(medium_host_ + "/big.zip");
    MakeZip("big.zip", {{"DATA/big.bin", big}}, stored);
    // A second member after the big one, in an archive of its own to keep its order.
    MakeZip("later.zip", {{"DATA/later.txt", "later"}});
    LoadCatalogue("[SubSystems]\nBase=1\nTools=2\n[Base]\nArchive=big.zip\nShort name=Base\n"
                  "[Tools]\nArchive=later.zip\nShort name=Tools\n");
    // A new front end for each pass, so that boxes from one pass cannot count in the other.
    front_ = std::make_shared<ScriptedFrontEnd>();
    SetFrontEnd(front_);
    // Cancel as soon as the big member's extraction begins.
    TProgressThread* running = nullptr;
    // The log line for a file comes before its data is written, which places the cancel inside the
    // member and not between two members.
    log_->on_line = [&](const std::string& line) {
      if (running && line == " add to uninstall file C:\\Velmora\\DATA\\big.bin") running->Terminate();
    };
    PlanInstall({1, 2});
    RunWorker([&](TProgressThread& w) { running = &w; });
    // The hook refers to a variable of this loop pass and must not outlive it.
    log_->on_line = nullptr;

    EXPECT_FALSE(wizard_->Completed);
    EXPECT_TRUE(log_->Has(" cancel archive operation"));
    EXPECT_TRUE(front_->boxes().empty()) << "a cancelled run shows no error";
    EXPECT_FALSE(Exists("C:\\Velmora\\DATA\\later.txt")) << "no further archive is started";
    EXPECT_FALSE(Exists("C:\\Velmora\\uninst.inf"));
    // Cancelling here leaves the partly written data on disk but skips what follows extraction:
    // the uninstall file, the registry keys and the libraries.
    EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, "Software\\Velmora"));
    EXPECT_TRUE(script_.stages.empty());
    const int64_t written = platform::GetFileSize("C:\\Velmora\\DATA\\big.bin");
    if (stored) {
      EXPECT_EQ(written, static_cast<int64_t>(big.size())) << "a stored member is copied to its end";
    } else {
      EXPECT_LT(written, static_cast<int64_t>(big.size())) << "a compressed member stops at a block";
    }
  }
}

// The rows follow the order of the run, and the expected flags show how far it got. Cancelling
// after WRITEREG leaves the key but not the Path entry, so the search path is changed later than
// the registry values and before the libraries are asked.
TEST_F(WorkerTest, CancelBetweenStepsStopsAtTheNextCheckpoint) {
  struct Case {
    const char* name;
    std::function<void()> arm;  // arranges the cancel
    bool directory;             // C:\Velmora exists afterwards
    bool velmora_key;           // WriteReg ran
    bool path_changed;
    size_t stages;
  };
  // The lambdas hold this variable by reference, so the table can be built before a worker exists;
  // each run fills it in.
  TProgressThread* running = nullptr;
  auto cancel = [&] { running->Terminate(); };
  const Case cases[] = {
      {"at the same-named file search", [&] { steps_.hooks["SearchFiles"] = [&](TProgressThread&) { cancel(); }; },
       false, false, false, 0},
      {"after the registry values", [&] { log_->on_line = [&](const std::string& l) { if (l == " OUT function WRITEREG") cancel(); }; },
       true, true, false, 0},
      {"during the libraries' questions", [&] { script_.during_ask = [&](TCustomDLLLoader&) { cancel(); }; },
       true, true, true, 1},
      {"while the libraries work", [&] { script_.during_perform = [&](TCustomDLLLoader&) { cancel(); }; },
       true, true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a new machine, the directory, key and Path entry of one case would still be there
    // for the next. The medium is then built again for it.
    UseMachine(platform::PlatformFamily::kNT);
    MakeStandardMedium();
    steps_.hooks.clear();
    script_ = LoaderScript();
    // Arming comes after the hooks and the script are cleared, or the cancel would be wiped out
    // before the run.
    c.arm();
    PlanInstall({1, 2, 5});
    RunWorker([&](TProgressThread& w) { running = &w; });
    log_->on_line = nullptr;

    EXPECT_FALSE(wizard_->Completed);
    EXPECT_TRUE(front_->boxes().empty());
    EXPECT_EQ(platform::DirectoryExists("C:\\Velmora"), c.directory);
    EXPECT_EQ(KeyExists(RegRoot::kLocalMachine, "Software\\Velmora"), c.velmora_key);
    EXPECT_EQ(platform::GetEnvironmentVariable("Path").find("Velmora") != std::string::npos, c.path_changed);
    // A cancel during the questions and one during the work both leave a single stage: no further
    // one is started to undo or finish it.
    EXPECT_EQ(script_.stages.size(), c.stages) << "no roll-back, no removal after a cancel";
    EXPECT_FALSE(KeyExists(RegRoot::kLocalMachine, "Software\\Velmora\\SubSystems"));
    // The records of installed subsystems and the program group come after the last of these
    // checkpoints, so no case may reach them.
    EXPECT_FALSE(steps_.Called("MakePrgGrpHolder"));
  }
}

TEST_F(WorkerTest, LibraryProgressAnswersFalseOnceCancelled) {
  // Neither possible answer is -1, so a hook that never ran would fail the test.
  int after_cancel = -1;
  script_.during_perform = [&](TCustomDLLLoader& loader) {
    TProgressThread::Current()->Terminate();
    after_cancel = loader.ProgressCallBack(60, "after", 0);
  };
  PlanInstall({5});
  RunWorker();
  // The answer recorded as 1 must come from before the cancel, as the callback gives 0 from then
  // on.
  EXPECT_EQ(script_.progress_answer, 1);
  EXPECT_EQ(after_cancel, 0);
}

TEST_F(WorkerTest, RealLibraryDecidesForTheSubsystemsBelowIt) {
  std::filesystem::copy_file(VLM_TEST_PLUGIN, medium_host_ + "/A.DLL");
  MakeZip("lib.zip", {{"EXE/lib.exe", "lib"}});
  MakeZip("child.zip", {{"DATA/child.dat", "child"}});
  MakeZip("kept.zip", {{"DATA/kept.dat", "kept"}});
  // Child and Kept are both children of Lib, and the parameter tells the test library to complete
  // one and leave the other.
  LoadCatalogue("[SubSystems]\nLib=1\nChild=2\nKept=3\n"
                "[Lib]\nLibrary=A.DLL\nParameter=select=Kept;deselect=Child\nArchive=lib.zip\nShort name=Lib\n"
                "[Child]\nParent=1\nArchive=child.zip\nShort name=Child\n"
                "[Kept]\nParent=1\nArchive=kept.zip\nShort name=Kept\n");
  PlanInstall({1, 2, 3});
  // Clearing MakeLoader takes away the scripted loader, so that A.DLL itself is loaded.
  RunWorker([](TProgressThread& w) { w.MakeLoader = nullptr; });

  // A subsystem left undone by its library is no failure: the run completes and only Child's files
  // and record are missing.
  EXPECT_TRUE(wizard_->Completed);
  EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\lib.exe"));
  EXPECT_FALSE(Exists("C:\\Velmora\\DATA\\child.dat")) << "the library left Child undone";
  EXPECT_TRUE(Exists("C:\\Velmora\\DATA\\kept.dat"));
  EXPECT_EQ(UsesCount("child.zip"), -1);
  EXPECT_EQ(Installed("Lib"), "Installed");
  EXPECT_EQ(Installed("Kept"), "Installed");
  EXPECT_EQ(Installed("Child"), std::nullopt);
}

// Regression: a library that left Mid undone but marked Grand (below Mid) done had Grand's
// files deleted with Mid's subtree, while Grand was still registered as installed and got
// its shortcut.
TEST_F(WorkerTest, WhatALibraryCompletesBelowAnIncompleteSubsystemGoesWithIt) {
  std::filesystem::copy_file(VLM_TEST_PLUGIN, medium_host_ + "/A.DLL");
  MakeZip("lib.zip", {{"EXE/lib.exe", "lib"}});
  MakeZip("mid.zip", {{"DATA/mid.dat", "mid"}});
  MakeZip("grand.zip", {{"EXE/grand.exe", "grand"}});
  // The three form a chain: Grand lies below Mid and Mid below Lib. The library selects the lowest
  // and leaves out the middle one, so its two answers conflict within one subtree.
  LoadCatalogue("[SubSystems]\nLib=1\nMid=2\nGrand=3\n"
                "[Lib]\nLibrary=A.DLL\nParameter=select=Grand;deselect=Mid\nArchive=lib.zip\n"
                "Short name=Lib\nMenuLink1=EXE\\lib.exe|||Lib\n"
                "[Mid]\nParent=1\nArchive=mid.zip\nShort name=Mid\n"
                "[Grand]\nParent=2\nArchive=grand.zip\nShort name=Grand\n"
                "MenuLink1=EXE\\grand.exe|||Grand\n");
  PlanInstall({1, 2, 3});
  RunWorker([](TProgressThread& w) { w.MakeLoader = nullptr; });

  EXPECT_TRUE(wizard_->Completed);
  EXPECT_TRUE(Exists("C:\\Velmora\\EXE\\lib.exe"));
  EXPECT_FALSE(Exists("C:\\Velmora\\DATA\\mid.dat"));
  // The incomplete parent wins over the library's own answer for Grand, and files, use count,
  // record and shortcut must all follow that one decision.
  EXPECT_FALSE(Exists("C:\\Velmora\\EXE\\grand.exe"));
  EXPECT_EQ(UsesCount("grand.zip"), -1);
  EXPECT_EQ(Installed("Lib"), "Installed");
  EXPECT_EQ(Installed("Mid"), std::nullopt);
  EXPECT_EQ(Installed("Grand"), std::nullopt);
  // Only Lib's link is left, its target made absolute: EXE\lib.exe has become
  // C:\Velmora\EXE\lib.exe.
  EXPECT_EQ(steps_.made_menu, (std::vector<std::string>{"C:\\Velmora\\EXE\\lib.exe|||Lib"}));
}

}  // namespace
}  // namespace vlm::testing
