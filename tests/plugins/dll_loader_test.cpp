// The plug-in loader driving real libraries: order of calls, every refusal and abort, cancel,
// pausing from another thread, and what each subsystem's mark ends as.
#include "setup/plugins/dll_loader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/codepage.h"
#include "platform/directories.h"
#include "platform/message_box.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/front_end.h"
#include "setup/startup/log_file.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"
#include "tests/support/temp_machine.h"

namespace vlm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::kIdNo;
using platform::kIdOk;
using platform::kIdYes;

// ---- The installer's side of the callbacks, recording what reaches it -----------------

std::mutex g_mutex;
std::vector<std::string> g_log;
std::string g_throw_at;  // the log line on which the log callback raises, once
std::atomic<int> g_progress_calls{0};
std::atomic<bool> g_cancelled{false};
std::atomic<int> g_hides{0};

void VLM_CALL TestLog(const char* text) {
  std::string line = text;
  bool raise = false;
  {
    std::lock_guard lock(g_mutex);
    g_log.push_back(line);
    raise = !g_throw_at.empty() && line == g_throw_at;
    if (raise) g_throw_at.clear();
  }
  if (raise) throw EConvertError("boom");
}

VlmBool VLM_CALL TestProgress(int32_t, const char*, int32_t) {
  ++g_progress_calls;
  return g_cancelled ? 0 : 1;
}

void VLM_CALL TestHide() { ++g_hides; }
void VLM_CALL TestShow() {}

class RecordingFrontEnd : public FrontEnd {
 public:
  struct Box {
    std::string russian, english;
    uint32_t flags;
  };
  int MessageBox(const std::string& russian, const std::string& english, const std::string&,
                 uint32_t flags) override {
    boxes.push_back({russian, english, flags});
    threads.push_back(std::this_thread::get_id());
    bool question = (flags & platform::kMbYesNo) != 0;
    if (question && !answers.empty()) {
      int answer = answers.front();
      answers.pop_front();
      return answer;
    }
    return question ? kIdNo : kIdOk;
  }
  std::vector<std::string> English() const {
    std::vector<std::string> texts;
    for (const Box& box : boxes) texts.push_back(box.english);
    return texts;
  }
  std::vector<Box> boxes;
  std::vector<std::thread::id> threads;  // where each box was shown
  std::deque<int> answers;  // for the questions, in order; No when none is left
};

constexpr uint32_t kError = 0x2010, kWarning = 0x2030, kQuestion = 0x2024;

struct StageResult {
  bool loaded = false;
  int set_all = -1, ask_result = -1, perform_all = -1;
  bool unloaded = false;
};

class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    calls_file_ = machine_.Scratch("calls") + "/calls.txt";
    setenv("VLM_TEST_PLUGIN_LOG", calls_file_.c_str(), 1);
    front_end_ = std::make_shared<RecordingFrontEnd>();
    SetFrontEnd(front_end_);
    vlm::Run().Language = 0;
    g_log.clear();
    g_throw_at.clear();
    g_progress_calls = 0;
    g_cancelled = false;
    g_hides = 0;
    MakeLoader();
  }
  void TearDown() override {
    SetFrontEnd(nullptr);
    unsetenv("VLM_TEST_PLUGIN_LOG");
    vlm::Run().Language = 0;
  }

  // A loader with the engine's settings.
  void MakeLoader(std::unique_ptr<TDllLoader> made = std::make_unique<TDllLoader>()) {
    loader_ = std::move(made);
    loader_->Tree = &tree_;
    loader_->LogName = "setup";
    loader_->SetRegim(1);
    loader_->QuestionsLevel = 2;
    loader_->Path = "C:\\Velmora";
    loader_->ProgressCallBack = TestProgress;
    loader_->LogCallBack = TestLog;
    loader_->HideProgressCallBack = TestHide;
    loader_->ShowProgressCallBack = TestShow;
  }

  // Puts a copy of a built plug-in into the machine's system directory as `file`.
  void Plugin(const std::string& file, const char* built = VLM_TEST_PLUGIN) {
    fs::copy_file(built, machine_.Host("C:\\WINDOWS\\SYSTEM32\\" + file),
                  fs::copy_options::overwrite_existing);
  }

  // A top-level subsystem still to be installed, with its library in place.
  TSysNode* Top(const std::string& name, const std::string& parameter = "",
                const char* built = VLM_TEST_PLUGIN) {
    std::string library = name.empty() ? "" : name + ".DLL";
    if (built != nullptr && !library.empty()) Plugin(library, built);
    return Add(tree_, name, library, parameter);
  }
  TSysNode* Add(TCustomSysNode& parent, const std::string& name, const std::string& library = "",
                const std::string& parameter = "") {
    auto node = std::make_unique<TSysNode>();
    node->Info.ShortName = name;
    node->Info.SectionName = "Sec" + name;
    node->Info.Library = library;
    node->Info.Parameter = parameter;
    node->Info.Number = ++numbers_;
    node->Info.Selected = node->Info.FullySelected = false;
    return parent.AddNode(std::move(node));
  }

  // The plug-in stage in the engine's order.
  StageResult RunStage() {
    StageResult r;
    r.loaded = loader_->LoadDlls();
    if (r.loaded) {
      r.set_all = loader_->SetAll();
      if (r.set_all == 1) {
        loader_->Asking = true;
        loader_->AskAll();
        loader_->Asking = false;
        r.ask_result = loader_->AskResult;
        if (r.ask_result == 1) {
          r.perform_all = loader_->PerformAll();
          if (r.perform_all != 1) loader_->Abort();
        }
        loader_->ReadBackTrees();
      }
    }
    r.unloaded = loader_->UnloadDlls();
    return r;
  }

  std::vector<std::string> Calls() const {
    std::ifstream in(calls_file_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The calls of one library, its name taken off.
  std::vector<std::string> CallsOf(const std::string& library) const {
    std::vector<std::string> lines;
    for (const std::string& line : Calls()) {
      if (line.rfind(library + " ", 0) == 0) lines.push_back(line.substr(library.size() + 1));
    }
    return lines;
  }
  bool Called(const std::string& library, const std::string& call) const {
    for (const std::string& line : CallsOf(library)) {
      if (line == call || line.rfind(call + " ", 0) == 0) return true;
    }
    return false;
  }
  static bool Logged(const std::string& text) {
    std::lock_guard lock(g_mutex);
    return std::find(g_log.begin(), g_log.end(), " setup: " + text) != g_log.end();
  }
  // The loader's lines that begin with one of `prefixes`, in order, without " setup: ".
  static std::vector<std::string> LoggedWith(const std::vector<std::string>& prefixes) {
    std::lock_guard lock(g_mutex);
    std::vector<std::string> lines;
    for (const std::string& line : g_log) {
      for (const std::string& prefix : prefixes) {
        if (line.rfind(" setup: " + prefix, 0) == 0) {
          lines.push_back(line.substr(8));
          break;
        }
      }
    }
    return lines;
  }

  testing::TempMachine machine_;
  std::string calls_file_;
  std::shared_ptr<RecordingFrontEnd> front_end_;
  TSysTree tree_;
  int numbers_ = 0;
  std::unique_ptr<TDllLoader> loader_;
};

TEST_F(Loader, AnEmptyTreeHasNothingToDo) {
  StageResult r = RunStage();
  EXPECT_TRUE(r.loaded);
  EXPECT_EQ(r.set_all, 1);
  EXPECT_EQ(r.ask_result, 1);
  EXPECT_EQ(r.perform_all, 1);
  EXPECT_TRUE(r.unloaded);
  EXPECT_EQ(g_progress_calls, 0);
  EXPECT_TRUE(front_end_->boxes.empty());
  EXPECT_EQ(LoggedWith({"IN ", "OUT "}),
            (std::vector<std::string>{"IN function LoadDlls", "OUT function LoadDlls",
                                      "IN function SETALL", "OUT function SETALL",
                                      "IN procedure ASKALL", "OUT procedure ASKALL",
                                      "IN procedure PERFORMALL", "OUT procedure PERFORMALL",
                                      "IN function UNLOADDLLS", "OUT function UNLOADDLLS"}));
}

TEST_F(Loader, ThreeLibrariesAreCalledInTheFixedOrder) {
  Top("A", "name=a");
  Top("B", "name=b");
  Top("C", "name=c");
  StageResult r = RunStage();
  EXPECT_EQ(r.perform_all, 1);

  std::vector<std::string> calls = Calls();
  std::vector<std::string> expected;
  for (std::string name : {"A", "B", "C"}) {
    std::string lib = name + ".DLL ";
    std::string parameter = "name=" + std::string(1, name[0] + ('a' - 'A'));
    // Childless: OwnSize 14 + 5 + 6 + 1 = 26, record 26 + 12.
    for (const std::string& call : std::vector<std::string>{
             "SetLogCallBack", "SetTreePointer 38", "SetExternalParameter " + parameter,
          "SetIUGRegim 1", "SetQuestionsLevel 2", "SetPath C:\\Velmora", "SetClientNumber 0",
          "SetProgressCallBack", "SetSessionName ", "SetHideProgressCallBack",
          "SetShowProgressCallBack"}) {
      expected.push_back(lib + call);
    }
  }
  for (std::string name : {"A", "B", "C"}) expected.push_back(name + ".DLL AskQuestions");
  for (std::string name : {"A", "B", "C"}) {
    expected.push_back(name + ".DLL Perform");
    expected.push_back(name + ".DLL Perform done");
  }
  EXPECT_EQ(calls, expected);

  EXPECT_EQ(g_hides, 3) << "the progress window is hidden before each library's questions";
  EXPECT_EQ(g_progress_calls, 6) << "two checkpoints after each library's Perform";
  EXPECT_EQ(LoggedWith({"library ", "call SETLOGCALLBACK", "AskQuestions", "Perform ="}),
            (std::vector<std::string>{
                "library A.DLL loaded successful", "library B.DLL loaded successful",
                "library C.DLL loaded successful", "call SETLOGCALLBACK", "call SETLOGCALLBACK",
                "call SETLOGCALLBACK", "AskQuestions = TRUE  :A", "AskQuestions = TRUE  :B",
                "AskQuestions = TRUE  :C", "Perform = TRUE  :A", "Perform = TRUE  :B",
                "Perform = TRUE  :C"}));
  EXPECT_NE(std::find(g_log.begin(), g_log.end(), "performing"), g_log.end())
      << "a library's own lines reach the log through the callback";
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(tree_.Items(i)->Info.Selected);
  EXPECT_TRUE(loader_->Libraries.empty());
}

// Libraries speak code page 1251 whatever setup holds inside: the directory, the parameter,
// the session name and the tree record go over in it, and the log lines come back in it.
TEST_F(Loader, TextsCrossTheInterfaceInCodePage1251) {
  const auto cp1251 = [](const char* utf8) { return platform::Utf8ToCp1251(utf8); };
  loader_->Path = "C:\\Program Files\\Велмора Тест 2026";
  loader_->SessionName = "Сеанс";
  Top("A", "имя=значение");
  StageResult r = RunStage();
  EXPECT_EQ(r.perform_all, 1);
  EXPECT_TRUE(Called("A.DLL", "SetPath " + cp1251("C:\\Program Files\\Велмора Тест 2026")));
  EXPECT_TRUE(Called("A.DLL", "SetExternalParameter " + cp1251("имя=значение")));
  EXPECT_TRUE(Called("A.DLL", "SetSessionName " + cp1251("Сеанс")));
  // OwnSize 14 + 5 ("A.DLL") + 12 (the parameter, one byte a letter) + 1, record + 12.
  EXPECT_TRUE(Called("A.DLL", "SetTreePointer 44"));
  EXPECT_TRUE(Logged("call SETPATH"));
}

// A directory that code page 1251 cannot hold, on a machine without short names: the
// libraries would get a name with '?' in it, so none is loaded or called, and the box says why.
TEST_F(Loader, ADirectoryOutsideCodePage1251WithoutAShortNameStopsTheStageFirst) {
  ASSERT_TRUE(platform::CreateDirectory("C:\\Ελληνικά"));
  loader_->Path = "C:\\Ελληνικά";
  Top("A");
  StageResult r = RunStage();
  EXPECT_FALSE(r.loaded);
  EXPECT_TRUE(Calls().empty()) << "no library was loaded, let alone called";
  EXPECT_TRUE(loader_->Libraries.empty());
  ASSERT_EQ(front_end_->boxes.size(), 1u);
  EXPECT_EQ(front_end_->boxes[0].flags, kError);
  EXPECT_NE(front_end_->boxes[0].english.find("C:\\Ελληνικά cannot be handed to the subsystems' "
                                              "libraries"),
            std::string::npos)
      << front_end_->boxes[0].english;
  EXPECT_NE(front_end_->boxes[0].russian.find("нельзя передать библиотекам"), std::string::npos);

  // Subsystems without a library need no directory.
  tree_.Clear();
  front_end_->boxes.clear();
  MakeLoader();
  loader_->Path = "C:\\Ελληνικά";
  Top("");
  EXPECT_TRUE(RunStage().loaded);
  EXPECT_TRUE(front_end_->boxes.empty());
}

TEST_F(Loader, ASubsystemWithoutLibraryCompletesWithItsSubtree) {
  TSysNode* plain = Top("");
  TSysNode* child = Add(*plain, "Child");
  TSysNode* grandchild = Add(*child, "Grandchild");
  // Unchanged beside it: a library that leaves a child undone still has it undone.
  TSysNode* base = Top("Base", "select=*;deselect=Viewer");
  TSysNode* report = Add(*base, "Report");
  TSysNode* viewer = Add(*base, "Viewer");

  ASSERT_TRUE(loader_->LoadDlls());
  for (TSysNode* node : {plain, child, grandchild}) {
    EXPECT_TRUE(node->Info.Selected && node->Info.FullySelected) << node->Info.ShortName;
  }
  ASSERT_EQ(loader_->Libraries.size(), 2u);
  EXPECT_EQ(loader_->Libraries[0].Handle, nullptr);

  EXPECT_EQ(loader_->SetAll(), 1);
  EXPECT_EQ(loader_->TreeBuffers[0], nullptr) << "no buffer without a library";
  loader_->AskAll();
  EXPECT_FALSE(Logged("before calling AskQuestions :")) << "never asked";

  tree_.Items(0)->DeselectAll();
  plain->Info.Selected = plain->Info.FullySelected = false;
  EXPECT_EQ(loader_->PerformAll(), 1);
  for (TSysNode* node : {plain, child, grandchild}) {
    EXPECT_TRUE(node->Info.Selected && node->Info.FullySelected) << "PerformAll sets them again";
  }
  loader_->ReadBackTrees();
  EXPECT_TRUE(grandchild->Info.Selected);
  EXPECT_TRUE(base->Info.Selected);
  EXPECT_TRUE(report->Info.Selected);
  EXPECT_FALSE(viewer->Info.Selected) << "the library decides below its own subsystem";
  EXPECT_FALSE(base->Info.FullySelected);
  EXPECT_TRUE(loader_->UnloadDlls());
}

TEST_F(Loader, ALibraryWithoutExportsIsNeverPerformed) {
  TSysNode* bare = Top("Bare", "", VLM_TEST_PLUGIN_BARE);
  ASSERT_TRUE(loader_->LoadDlls());
  EXPECT_EQ(loader_->SetAll(), 1);
  EXPECT_TRUE(bare->Info.Selected) << "nothing refused its parameters";
  loader_->AskAll();
  EXPECT_EQ(loader_->AskResult, 1);
  EXPECT_FALSE(bare->Info.Selected) << "no AskQuestions: not ready";
  EXPECT_EQ(loader_->PerformAll(), 1);
  EXPECT_FALSE(Logged("before calling Perform :Bare"));
  loader_->ReadBackTrees();
  EXPECT_FALSE(bare->Info.Selected);
  EXPECT_TRUE(loader_->UnloadDlls());
}

TEST_F(Loader, ALibraryThatCannotBeLoadedStopsTheStage) {
  struct Case {
    uint8_t regim;
    std::string russian, english;
  } cases[] = {
      {1, "Не удалось загрузить C.DLL. Инсталляция будет прервана.",
       "not load lybrary  C.DLL.Installation will be aborted"},
      {2, "Не удалось загрузить C.DLL. Денсталяция будет прервана.",
       "not load lybrary  C.DLL.Unnstallation will be aborted"},
      {3, "Не удалось загрузить C.DLL. Генерация будет прервана.",
       "not load lybrary  C.DLL.Generation will be aborted"},
      {0, "Не удалось загрузить  C.DLL", "not load lybrary  C.DLL"},
  };
  Top("A");
  Top("B");
  Top("C", "", nullptr);  // not on the machine
  Top("D");
  Top("E");
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.regim});
    MakeLoader();
    loader_->SetRegim(c.regim);
    front_end_->boxes.clear();
    g_log.clear();
    EXPECT_FALSE(loader_->LoadDlls());
    ASSERT_EQ(loader_->Libraries.size(), 2u) << "no records for C and after";
    ASSERT_EQ(front_end_->boxes.size(), 1u);
    EXPECT_EQ(front_end_->boxes[0].russian, c.russian);
    EXPECT_EQ(front_end_->boxes[0].english, c.english);
    EXPECT_EQ(front_end_->boxes[0].flags, kError);
    EXPECT_TRUE(Logged("library C.DLL not loaded: The specified module could not be found."))
        << "the log names the library and the loader's reason";
    EXPECT_TRUE(Logged(c.english));
    EXPECT_TRUE(loader_->UnloadDlls());
    EXPECT_TRUE(Calls().empty()) << "A and B are freed without ever being called";
  }
}

// Libraries that resist being freed: each is really freed, then the first one freed is
// reported refused and every later one raises.
class StubbornLoader : public TDllLoader {
 protected:
  bool FreeModule(platform::ModuleHandle handle) override {
    platform::FreeLibrary(handle);
    if (++freed_ == 1) return false;
    throw Exception("access violation");
  }

 private:
  int freed_ = 0;
};

TEST_F(Loader, OnlyAnErrorWhileFreeingALibraryShowsTheBox) {
  Top("A");
  Top("B");
  MakeLoader(std::make_unique<StubbornLoader>());
  ASSERT_TRUE(loader_->LoadDlls());
  EXPECT_FALSE(loader_->UnloadDlls());
  EXPECT_EQ(front_end_->English(), (std::vector<std::string>{"do not unload library B"}));
  EXPECT_EQ(LoggedWith({"library A.DLL not unloaded"}).size(), 1u) << "a refusal is logged";
  EXPECT_TRUE(loader_->Libraries.empty());
}

TEST_F(Loader, AFileThatIsNoLibraryIsNamedWithTheHostLoadersReason) {
  Top("A");
  machine_.WriteFile("C:\\WINDOWS\\SYSTEM32\\A.DLL", "not a library");
  EXPECT_FALSE(loader_->LoadDlls());
  std::vector<std::string> lines = LoggedWith({"library A.DLL not loaded: "});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("A.DLL: "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].size(), std::string("library A.DLL not loaded: ").size());
}

// Each row drives one library A through the stage, followed by a library B that succeeds.
struct FailureRow {
  const char* what;
  std::string parameter;
  uint8_t regim;
  std::vector<int> answers;
  int set_all, ask_result, perform_all;  // -1: not reached
  std::vector<std::string> boxes;        // English texts in order
  std::vector<uint32_t> flags;
  const char* logged;  // a loader line the row must produce, or null
  bool a_selected;
  bool b_asked, b_performed;
};

TEST_F(Loader, EveryRowOfTheFailureTable) {
  const std::string tree = "error of transmission of tree of subsystems";
  const std::string abort_install = "To abort installation?";
  const std::string abort_uninstall = "To abort uninstallation?";
  const std::string not_installed = "subsystem A was not installated.\r\nTo abort installation?";
  std::vector<FailureRow> rows = {
      {"SetTreePointer refuses, No", "tree=0", 1, {kIdNo}, 1, 1, 1,
       {tree, abort_install}, {kError, kQuestion}, "error sending subsystems params : A",
       false, true, true},
      {"SetTreePointer refuses, Yes", "tree=0", 1, {kIdYes}, 2, -1, -1,
       {tree, abort_install}, {kError, kQuestion}, "user abort installing", false, false, false},
      {"SetExternalParameter refuses, install", "param=0", 1, {kIdNo}, 1, 1, 1,
       {"Invalid parameter. Subsystem SecAdoes not installing", abort_install},
       {kError, kQuestion}, nullptr, false, true, true},
      {"SetExternalParameter refuses, uninstall, Yes", "param=0", 2, {kIdYes}, 2, -1, -1,
       {"Invalid parameter. Subsystem SecAdoes not uninstalling", abort_uninstall},
       {kError, kQuestion}, "user abort uninstalling", false, false, false},
      {"SetExternalParameter refuses, generation: no box, no question", "param=0", 3, {}, 1, 1,
       1, {}, {}, "error sending subsystems params : A", false, true, true},
      {"SetIUGRegim refuses, install", "regim=0", 1, {kIdNo}, 1, 1, 1,
       {"library A.DLL do not have install regim.\r\nSubsystem SecA not will be installed",
        abort_install},
       {kWarning, kQuestion}, nullptr, false, true, true},
      {"SetIUGRegim refuses, uninstall", "regim=0", 2, {kIdNo}, 1, 1, 1,
       {"library A.DLL do not have install regim.\r\nSubsystem SecA not will be uninstalled",
        abort_uninstall},
       {kWarning, kQuestion}, nullptr, false, true, true},
      {"AskQuestions 0, No", "ask=0", 1, {kIdNo}, 1, 1, 1, {not_installed}, {kQuestion},
       "AskQuestions = FALSE  :A", false, true, true},
      {"AskQuestions 0, Yes", "ask=0", 1, {kIdYes}, 1, 2, -1, {not_installed}, {kQuestion},
       "user abort installation", false, false, false},
      {"AskQuestions 0 while uninstalling", "ask=0", 2, {kIdNo}, 1, 1, 1,
       {"subsystem A was not uninstallated.\r\nTo abort uninstallation?"}, {kQuestion}, nullptr,
       false, true, true},
      {"AskQuestions 2: the others are still asked", "ask=2", 1, {}, 1, 2, -1, {}, {},
       "abort installation", false, true, false},
      {"AskQuestions another value", "ask=7", 1, {}, 1, 1, 1, {}, {}, nullptr, false, true, true},
      {"Perform 0, No", "perform=0", 1, {kIdNo}, 1, 1, 1, {not_installed}, {kQuestion},
       "Perform = FALSE  :A", false, true, true},
      {"Perform 0, Yes", "perform=0", 1, {kIdYes}, 1, 1, 2, {not_installed}, {kQuestion},
       "user abort installation", false, true, false},
      {"Perform 2 installing keeps the mark", "perform=2", 1, {}, 1, 1, 2, {}, {},
       "abort installation", true, true, true},
      {"Perform 2 uninstalling", "perform=2", 2, {}, 1, 1, 2, {}, {}, "abort installation",
       false, true, true},
  };
  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.what);
    tree_.Clear();
    fs::remove(calls_file_);
    front_end_->boxes.clear();
    front_end_->answers.assign(row.answers.begin(), row.answers.end());
    g_log.clear();
    MakeLoader();
    loader_->SetRegim(row.regim);
    TSysNode* a = Top("A", row.parameter);
    Top("B");

    StageResult r = RunStage();
    EXPECT_TRUE(r.loaded);
    EXPECT_EQ(r.set_all, row.set_all);
    EXPECT_EQ(r.ask_result, row.ask_result);
    EXPECT_EQ(r.perform_all, row.perform_all);
    EXPECT_EQ(front_end_->English(), row.boxes);
    std::vector<uint32_t> flags;
    for (const auto& box : front_end_->boxes) flags.push_back(box.flags);
    EXPECT_EQ(flags, row.flags);
    if (row.logged != nullptr) {
      EXPECT_TRUE(Logged(row.logged)) << row.logged;
    }
    EXPECT_EQ(a->Info.Selected, row.a_selected);
    EXPECT_EQ(Called("B.DLL", "AskQuestions"), row.b_asked);
    EXPECT_EQ(Called("B.DLL", "Perform"), row.b_performed);
    bool refused_at_set_all = row.parameter.rfind("ask", 0) != 0 &&
                              row.parameter.rfind("perform", 0) != 0;
    if (refused_at_set_all) {
      EXPECT_FALSE(Called("A.DLL", "AskQuestions")) << "never asked";
    }
    EXPECT_EQ(Called("A.DLL", "UserAbort"), r.perform_all == 2);
  }
}

TEST_F(Loader, ARefusedTreeSkipsTheParameters) {
  Top("A", "tree=0");
  ASSERT_TRUE(loader_->LoadDlls());
  EXPECT_EQ(loader_->SetAll(), 1);
  EXPECT_EQ(CallsOf("A.DLL"), (std::vector<std::string>{"SetLogCallBack", "SetTreePointer 38"}));
  ASSERT_EQ(loader_->TreeBuffers.size(), 1u);
  EXPECT_NE(loader_->TreeBuffers[0], nullptr) << "the buffer stays with the loader";
  loader_->UnloadDlls();
}

// The log callback raises once, on the given line: the error class and message are logged
// and the operation's loop ends.
TEST_F(Loader, AnErrorInsideAnOperationEndsItsLoop) {
  struct Case {
    const char* line;
    const char* logged;
  } cases[] = {
      {" setup: set all : A", "EConvertError : boom"},
      {" setup: before calling AskQuestions :A", "EConvertError : boom"},
      {" setup: before calling Perform :A", nullptr},
      {" setup: before calling UserSuspendThread :A", "EConvertError : boom"},
      {" setup: library A.DLL loaded successful", "EConvertError: boom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    tree_.Clear();
    fs::remove(calls_file_);
    g_log.clear();
    front_end_->boxes.clear();
    MakeLoader();
    Top("A");
    Top("B");
    g_throw_at = c.line;
    std::string line = c.line;
    if (line.find("library") != std::string::npos) {
      EXPECT_FALSE(loader_->LoadDlls());
      ASSERT_EQ(front_end_->boxes.size(), 1u);
      EXPECT_EQ(front_end_->boxes[0].english, "EConvertError: boom");
      EXPECT_FALSE(Called("B.DLL", "SetLogCallBack"));
    } else if (line.find("set all") != std::string::npos) {
      ASSERT_TRUE(loader_->LoadDlls());
      EXPECT_EQ(loader_->SetAll(), 0);
      EXPECT_FALSE(Called("B.DLL", "SetLogCallBack"));
    } else if (line.find("AskQuestions") != std::string::npos) {
      ASSERT_TRUE(loader_->LoadDlls());
      ASSERT_EQ(loader_->SetAll(), 1);
      loader_->AskAll();
      EXPECT_EQ(loader_->AskResult, 0);
      EXPECT_FALSE(Called("B.DLL", "AskQuestions"));
    } else if (line.find("Perform") != std::string::npos) {
      ASSERT_TRUE(loader_->LoadDlls());
      ASSERT_EQ(loader_->SetAll(), 1);
      loader_->AskAll();
      EXPECT_EQ(loader_->PerformAll(), 0);
      EXPECT_FALSE(Called("B.DLL", "Perform"));
      EXPECT_FALSE(Logged("EConvertError : boom")) << "PerformAll does not log it";
      EXPECT_TRUE(Logged("OUT procedure PERFORMALL"));
    } else {
      ASSERT_TRUE(loader_->LoadDlls());
      loader_->SuspendAll();
      EXPECT_FALSE(Called("A.DLL", "UserSuspendThread"));
      EXPECT_FALSE(Called("B.DLL", "UserSuspendThread"));
      EXPECT_TRUE(Logged("OUT procedure SUSPENDALL"));
    }
    if (c.logged != nullptr) {
      EXPECT_TRUE(Logged(c.logged));
    }
    EXPECT_TRUE(loader_->UnloadDlls());
  }
}

TEST_F(Loader, CancelDuringPerformStopsAtTheNextCheckpoint) {
  TSysNode* a = Top("A", "steps=wait");
  Top("B");
  ASSERT_TRUE(loader_->LoadDlls());
  ASSERT_EQ(loader_->SetAll(), 1);
  loader_->AskAll();
  // The user confirms Cancel on the window thread while A works.
  std::thread cancel([] {
    while (g_progress_calls < 5) std::this_thread::sleep_for(1ms);
    g_cancelled = true;
  });
  uint8_t result = loader_->PerformAll();
  cancel.join();
  EXPECT_EQ(result, 1) << "the result so far";
  EXPECT_FALSE(Logged("OUT procedure PERFORMALL")) << "left at once";
  EXPECT_FALSE(Logged("Perform = TRUE  :A"));
  EXPECT_FALSE(a->Info.Selected);
  EXPECT_FALSE(Called("B.DLL", "Perform"));
  loader_->Abort();
  EXPECT_TRUE(Called("A.DLL", "UserAbort"));
  EXPECT_TRUE(Called("B.DLL", "UserAbort"));
  EXPECT_TRUE(loader_->UnloadDlls());
}

TEST_F(Loader, SuspendAndResumeFromAnotherThreadWhileALibraryWorks) {
  TSysNode* a = Top("A", "steps=150");
  TSysNode* b = Top("B", "", VLM_TEST_PLUGIN_BARE);
  b->Info.Library = "B.DLL";
  ASSERT_TRUE(loader_->LoadDlls());
  ASSERT_EQ(loader_->SetAll(), 1);
  loader_->AskAll();
  std::atomic<int> performed{-1};
  std::thread worker([&] { performed = loader_->PerformAll(); });

  while (g_progress_calls < 5) std::this_thread::sleep_for(1ms);
  loader_->SuspendAll();
  int held = g_progress_calls;
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(g_progress_calls, held) << "no progress while suspended";
  EXPECT_LT(held, 150) << "suspended while working";
  loader_->ResumeAll();
  worker.join();

  EXPECT_EQ(performed, 1);
  EXPECT_TRUE(a->Info.Selected);
  EXPECT_EQ(g_progress_calls, 150 + 2) << "every step ran after the resume";
  std::vector<std::string> calls = CallsOf("A.DLL");
  auto at = [&](const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) - calls.begin();
  };
  EXPECT_LT(at("Perform"), at("UserSuspendThread"));
  EXPECT_LT(at("UserSuspendThread"), at("UserResumeThread"));
  EXPECT_LT(at("UserResumeThread"), at("Perform done"));
  EXPECT_EQ(LoggedWith({"before calling User"}),
            (std::vector<std::string>{"before calling UserSuspendThread :A",
                                      "before calling UserSuspendThread :B",
                                      "before calling UserResumeThread :A",
                                      "before calling UserResumeThread :B"}))
      << "a library without the exports is still named, and skipped";
  EXPECT_TRUE(loader_->UnloadDlls());
}

TEST_F(Loader, WhatALibraryLeavesInItsBufferReachesTheTree) {
  struct Case {
    std::string parameter;
    bool report, viewer, base_fully;
  } cases[] = {
      {"select=*", true, true, true},
      {"select=Report", true, false, false},
      {"select=*;corrupt=childcount", false, false, true},
      {"select=*;corrupt=ownsize", false, false, false},
      {"select=*;corrupt=childrest", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameter);
    tree_.Clear();
    MakeLoader();
    TSysNode* base = Top("Base", c.parameter);
    TSysNode* report = Add(*base, "Report");
    TSysNode* viewer = Add(*base, "Viewer");
    StageResult r = RunStage();
    EXPECT_EQ(r.perform_all, 1);
    EXPECT_TRUE(base->Info.Selected);
    EXPECT_EQ(report->Info.Selected, c.report);
    EXPECT_EQ(viewer->Info.Selected, c.viewer);
    if (c.parameter.find("ownsize") == std::string::npos) {
      EXPECT_EQ(base->Info.FullySelected, c.base_fully);
    }
  }
}

// An installed subsystem (WasSelected) whose library does not complete in the add/delete
// flow must not look removed, or its files would be deleted while it stays registered.
TEST_F(Loader, InstalledSubsystemsStaySelectedAfterTheStage) {
  struct Case {
    const char* what;
    const char* built;
    std::string parameter;
    bool cancelled;
  } cases[] = {
      {"no SetTreePointer, not ready", VLM_TEST_PLUGIN_NO_TREE, "ask=0", false},
      {"no exports at all", VLM_TEST_PLUGIN_BARE, "", false},
      {"cancelled during the stage", VLM_TEST_PLUGIN_NO_TREE, "perform=0", true},
      {"with a buffer", VLM_TEST_PLUGIN, "ask=0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree_.Clear();
    MakeLoader();
    TSysNode* base = Top("Base", c.parameter, c.built);
    TSysNode* report = Add(*base, "Report");
    TSysNode* charts = Add(*base, "Charts");  // added now
    for (TSysNode* installed : {base, report}) {
      installed->Info.Selected = installed->Info.WasSelected = true;
    }
    if (c.cancelled) {
      ASSERT_TRUE(loader_->LoadDlls());
      ASSERT_EQ(loader_->SetAll(), 1);
      loader_->AskAll();
      g_cancelled = true;
      loader_->PerformAll();
      loader_->Abort();
      g_cancelled = false;
      EXPECT_TRUE(loader_->UnloadDlls());
    } else {
      RunStage();
    }
    EXPECT_TRUE(base->Info.Selected);
    EXPECT_TRUE(report->Info.Selected);
    EXPECT_FALSE(charts->Info.Selected) << "what was added and not completed stays undone";
  }
}

TEST_F(Loader, BoxesFollowTheMessageLanguage) {
  struct Case {
    uint8_t run_language, message_language;
    std::string russian, english;  // what the front end is given; none when silent
  } cases[] = {
      {0, 0, "Прервать инсталляцию?", "To abort installation?"},
      {1, 1, "Прервать инсталляцию?", "To abort installation?"},
      {0, 1, "To abort installation?", "To abort installation?"},
      {1, 0, "Прервать инсталляцию?", "Прервать инсталляцию?"},
      {0, 7, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.message_language});
    tree_.Clear();
    g_log.clear();
    vlm::Run().Language = c.run_language;
    MakeLoader();
    EXPECT_EQ(loader_->MessageLanguage, c.run_language) << "follows the run's language";
    loader_->MessageLanguage = c.message_language;
    front_end_->boxes.clear();
    front_end_->answers = {kIdYes, kIdYes};
    TSysNode* a = Top("A", "tree=0");
    Top("B");
    ASSERT_TRUE(loader_->LoadDlls());
    uint8_t result = loader_->SetAll();
    if (c.english.empty()) {
      EXPECT_TRUE(front_end_->boxes.empty());
      EXPECT_EQ(result, 1) << "a silent question counts as answered OK, not Yes";
      EXPECT_TRUE(Logged("To abort installation?")) << "logged all the same";
    } else {
      ASSERT_EQ(front_end_->boxes.size(), 2u);
      EXPECT_EQ(front_end_->boxes[1].russian, c.russian);
      EXPECT_EQ(front_end_->boxes[1].english, c.english);
      EXPECT_EQ(result, 2);
    }
    EXPECT_FALSE(a->Info.Selected);
    loader_->UnloadDlls();
  }
}

TEST_F(Loader, BoxesOfTheWorkerAndTheQuestionsAreShownOnTheWindowThread) {
  Dispatcher::Instance().BindToCurrentThread();
  Top("A", "param=0");  // refused on the worker: an error box and a question
  Top("B", "ask=0");    // not ready: AskAll's question, asked on the window thread
  std::atomic<bool> done{false};
  std::thread worker([&] {
    if (loader_->LoadDlls() && loader_->SetAll() == 1) {
      Dispatcher::Instance().Invoke([&] {
        loader_->Asking = true;
        loader_->AskAll();
        loader_->Asking = false;
      });
    }
    loader_->UnloadDlls();
    done = true;
    Dispatcher::Instance().Notify();
  });
  Dispatcher::Instance().WaitServing([&] { return done.load(); });
  worker.join();
  ASSERT_EQ(front_end_->boxes.size(), 3u);
  for (std::thread::id shown_on : front_end_->threads) {
    EXPECT_EQ(shown_on, std::this_thread::get_id());
  }
  EXPECT_TRUE(Logged("AskQuestions = FALSE  :B"));
}

// A log that fails to write: the line is lost, not the stage.
class FailingLog : public TLogFile {
 public:
  void WriteLine(const std::string&) override { throw EFOpenError("Cannot open file"); }
};

TEST(SetupLogCallBack, AddsOneLineToTheRunsLogAndSwallowsItsFailures) {
  testing::TempMachine machine;
  auto log = std::make_unique<TLogFile>();
  log->WriteHeader = false;
  log->SetFileName("C:\\WINDOWS\\TEMP\\vlminst.log");
  vlm::Run().LogFile = std::move(log);
  SetupLogCallBack(" setup: library A.DLL loaded successful");
  std::string text = testing::ReadFileBytes(machine.Host("C:\\WINDOWS\\TEMP\\vlminst.log"));
  EXPECT_NE(text.find("]: setup: library A.DLL loaded successful\r\n"), std::string::npos)
      << text;

  vlm::Run().LogFile = std::make_unique<FailingLog>();
  EXPECT_NO_THROW(SetupLogCallBack("lost"));
  vlm::Run().LogFile.reset();
}

}  // namespace
}  // namespace vlm
