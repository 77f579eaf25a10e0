// The checks at the start of a run: same-named files on the search path with the user's
// answers, and the directory choice for required files.
#include "platform/attributes.h"
#include "platform/directories.h"
#include "platform/emulated/path_map.h"
#include "platform/system_info.h"
#include "setup/engine/file_checks.h"
#include "steps_fixture.h"

namespace vlm::testing {
namespace {

// 15.03.2024 13:45:30 as a DOS date and time.
constexpr uint32_t kDosTime = (((2024u - 1980u) << 9 | 3u << 5 | 15u) << 16) |
                              (13u << 11 | 45u << 5 | 30u / 2);

// Records where the worker's progress stood at each report.
class PositionFrontEnd : public ScriptedFrontEnd {
 public:
  // Takes a reference to the pointer variable, not the pointer itself, so the front end follows
  // the variable when it is set to another worker. The variable must outlive the front end's use
  // of it.
  explicit PositionFrontEnd(TProgressThread*& worker) : worker_(worker) {}
  int SameNamedFileReport(const std::string& russian, const std::string& english) override {
    // Read before the scripted answer is fetched, so the value is the progress at the moment the
    // question is put.
    positions.push_back(worker_->Position());
    return ScriptedFrontEnd::SameNamedFileReport(russian, english);
  }
  std::vector<int32_t> positions;

 private:
  TProgressThread*& worker_;
};

// A test places files with OnSearchPath, names the wanted ones with CheckFiles and runs Search on
// the worker. Found files come back as reports to the front end, which also notes the worker's
// position, and the queued answers steer the search.
class SameNamedFiles : public StepsTest {
 protected:
  void SetUp() override {
    // The base creates a new worker and front end, so the pointer and the recording front end must
    // be set after it. One test calls SetUp again for each case and relies on this order.
    StepsTest::SetUp();
    worker_ptr_ = worker_.get();
    front_ = std::make_shared<PositionFrontEnd>(worker_ptr_);
    SetFrontEnd(front_);
  }
  // A file in the system directory, which lies on the search path.
  void OnSearchPath(const std::string& name, const std::string& bytes = "x") {
    const std::string path = platform::GetSystemDirectory() + "\\" + name;
    ASSERT_TRUE(platform::ReplaceFileAtomically(path, bytes));
    // Set after the content is written, since writing would give the file the current time.
    ASSERT_TRUE(platform::SetFileDosDateTime(path, kDosTime));
  }
  // The names go into the definition text untouched, so blanks and empty items in the list reach
  // the code under test.
  void CheckFiles(const std::string& names) {
    InstallTreeFrom("[SubSystems]\nBase=1\n[Base]\nParent=0\nShort name=Base\nCHECKFILE1=" +
                    names + "\n");
  }
  bool Search() {
    bool result = false;
    OnWorker([&] { result = SearchFiles(*worker_); });
    return result;
  }
  // The cast holds because SetUp puts a PositionFrontEnd into front_.
  std::vector<int32_t> Positions() { return static_cast<PositionFrontEnd&>(*front_).positions; }

  TProgressThread* worker_ptr_ = nullptr;
};

TEST_F(SameNamedFiles, EachFindIsReportedUntilTheUserStopsTheSearch) {
  struct Case {
    const char* what;
    std::vector<int> answers;
    size_t reports;
    bool result;
    const char* finish_line;  // or none
  } cases[] = {
      {"continue each time", {6, 6, 6}, 3, true, nullptr},
      {"continue without further warnings", {1}, 1, true,
       " finish search files and continue install"},
      {"abort at the second", {6, 2}, 2, false, " finish search files and abort install"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh front end and log, or the counts and lines of the case before would
    // be included.
    SetUp();
    OnSearchPath("a.dll");
    OnSearchPath("b.dll");
    OnSearchPath("c.dll");
    // Five items give three finds: the blank before missing.dll is followed by a file that does
    // not exist, and the empty item between the two commas is passed over without a report.
    CheckFiles("a.dll, missing.dll,b.dll,,c.dll");
    for (int answer : c.answers) front_->QueueReportAnswer(answer);
    EXPECT_EQ(Search(), c.result);
    EXPECT_EQ(front_->reports().size(), c.reports);
    // A null entry only means that no closing line is checked for that case.
    if (c.finish_line) {
      EXPECT_TRUE(log_->Has(c.finish_line));
    }
    EXPECT_TRUE(log_->Has(" OUT procedure SEARCHFILES"));
  }
}

TEST_F(SameNamedFiles, TheReportNamesTheFileWithItsTimeAndSizeInTheRunsLanguage) {
  OnSearchPath("base.dll", std::string(1234, 'x'));
  CheckFiles("base.dll");
  const std::string path = platform::GetSystemDirectory() + "\\base.dll";
  const std::string english = "The file is retreived " + path +
                              "\r\nDate: 15.03.2024  Time: 13:45:30  Size: 1234 bytes\r\n"
                              "Presence of same components in path can result in incorrect "
                              "operation of installed subsystems";
  const std::string russian =
      "Найден файл " + path + "\r\n" +
      "Дата: 15.03.2024  время: 13:45:30  размер: 1234 байт\r\n"
           "Наличие одноименных компонент в пути может привести к неправильному "
           "функционированию устанавливаемых подсистем";

  vlm::Run().Language = 1;
  EXPECT_TRUE(Search());
  ASSERT_EQ(front_->reports().size(), 1u);
  EXPECT_EQ(front_->reports()[0], english);
  EXPECT_EQ(worker_->SearchReport, english);
  EXPECT_TRUE(log_->Has("founded file " + path));

  // The same tree is searched a second time; the language is taken at the time of the report, and
  // SearchReport holds the latest text.
  vlm::Run().Language = 0;
  EXPECT_TRUE(Search());
  EXPECT_EQ(worker_->SearchReport, russian);
}

TEST_F(SameNamedFiles, ProgressMovesByAHundredDividedByTheNamesLeft) {
  for (const char* name : {"1.dll", "2.dll", "3.dll", "4.dll", "5.dll"}) OnSearchPath(name);
  CheckFiles("1.dll,2.dll,3.dll,4.dll,5.dll");
  EXPECT_TRUE(Search());
  // At each report the position is one below 100 divided by the names left, rounded down: 5 left
  // gives 20 and so 19, 4 give 25 and 24, 3 give 33 and 32, 2 give 50 and 49, and the last gives
  // 100 and 99. No answers are queued, and the search still goes through all five.
  EXPECT_EQ(Positions(), (std::vector<int32_t>{19, 24, 32, 49, 99}));
}

TEST_F(SameNamedFiles, NothingFoundOrNothingNamedShowsNoReport) {
  // The empty string leaves the entry without a value, while the second list has names that no
  // directory on the path holds.
  for (const char* names : {"", "nowhere.dll, gone.exe"}) {
    SCOPED_TRACE(names);
    CheckFiles(names);
    EXPECT_TRUE(Search());
    EXPECT_TRUE(front_->reports().empty());
  }
}

TEST_F(SameNamedFiles, ACancelledRunLeavesTheSearchAtOnce) {
  OnSearchPath("a.dll");
  CheckFiles("a.dll");
  worker_->Terminate();
  // A cancelled run still returns true, so false stays the mark of an abort chosen in a report.
  // The missing closing line shows that the search was left early.
  EXPECT_TRUE(Search());
  EXPECT_TRUE(front_->reports().empty());
  EXPECT_FALSE(log_->Has(" OUT procedure SEARCHFILES"));
}

// --- required files -------------------------------------------------------------------------

class RequiredFiles : public StepsTest {
 protected:
  // A directory beside the machine holding these files; its Windows path.
  std::string Directory(const std::string& name, const std::vector<std::string>& files) {
    const std::string host = machine_->Scratch(name);
    // The files are created through the host path, whereas the code under test is given the
    // Windows path of the same directory.
    for (const std::string& file : files) WriteFileBytes(host + "/" + file, "x");
    return platform::WindowsPathOf(host);
  }
  void ReqFiles(const std::string& names) {
    // Base needs base.dat in every test and comes first, so the names passed in are checked after
    // it.
    InstallTreeFrom("[SubSystems]\nBase=1\nReport=2\n[Base]\nParent=0\nShort name=Base\n"
                    "REQFILE1=base.dat\n[Report]\nParent=0\nShort name=Report\nREQFILE1=" +
                    names + "\n");
  }
  bool Find() {
    bool result = false;
    OnWorker([&] { result = FindReqFiles(*worker_); });
    return result;
  }
};

TEST_F(RequiredFiles, TheUserIsAskedUntilADirectoryHoldsEveryFile) {
  // Each directory fails at a different point: the medium lacks the second file, the next one has
  // that but lacks the first, and only the last holds both. Checking just the file that was asked
  // for would wrongly accept the second directory.
  const std::string medium = Directory("medium", {"base.dat"});
  const std::string lacking = Directory("lacking", {"rep.dat"});
  const std::string full = Directory("full", {"base.dat", "rep.dat"});
  ReqFiles("rep.dat");
  vlm::Run().DestDir = medium;
  front_->QueueDirectory(lacking);
  front_->QueueDirectory(full);

  EXPECT_TRUE(Find());
  EXPECT_EQ(vlm::Run().DestDir, full);
  EXPECT_EQ(platform::GetCurrentDirectory(), full);
  // Each choice names the file it is made for.
  EXPECT_EQ(front_->wantedFiles(), (std::vector<std::string>{"rep.dat", "base.dat"}));
  const std::vector<std::string> expected = {
      " IN function FINDREQFILES",
      " file " + medium + "\\rep.dat not found",
      " destination directory is " + lacking,
      // The new directory is checked from the first name again.
      " file " + lacking + "\\base.dat not found",
      " destination directory is " + full,
      " OUT function FINDREQFILES"};
  const std::vector<std::string> lines = log_->lines();
  // Lines logged before the check began are skipped. If the opening line is missing, the range is
  // empty and the comparison fails.
  const auto first = std::find(lines.begin(), lines.end(), expected.front());
  EXPECT_EQ(std::vector<std::string>(first, lines.end()), expected);
}

TEST_F(RequiredFiles, CancellingTheChoiceGivesUp) {
  const std::string medium = Directory("medium", {});
  ReqFiles("rep.dat");
  vlm::Run().DestDir = medium;
  // No directory was queued, which the scripted front end answers as a cancel. The source and the
  // current directory must then stay as they were.
  EXPECT_FALSE(Find());
  EXPECT_EQ(vlm::Run().DestDir, medium);
  EXPECT_EQ(platform::GetCurrentDirectory(), work_);
  EXPECT_FALSE(log_->Has(" OUT function FINDREQFILES"));
}

// A front end that keeps answering with a directory that lacks the file (a user choosing it
// again and again, an answer file) kept the check going for ever, deaf to the cancel.
TEST_F(RequiredFiles, TheCancelEndsAChoiceThatKeepsComingBack) {
  class SameAnswerEveryTime : public ScriptedFrontEnd {
   public:
    SameAnswerEveryTime(std::string directory, TProgressThread& worker)
        : directory_(std::move(directory)), worker_(worker) {}
    // Returns 1 for a chosen directory and 2 for giving up. The third call cancels the worker but
    // still hands back a directory, so the check itself has to notice the cancel.
    int ChooseDirectory(std::string& directory, const std::string& wanted_file) override {
      if (++choices == 3) worker_.Terminate();  // the user confirms Cancel meanwhile
      if (choices > 10) return 2;               // the fault: the choice would never end
      directory = directory_;
      return 1;
    }
    int choices = 0;

   private:
    std::string directory_;
    TProgressThread& worker_;
  };
  const std::string lacking = Directory("lacking", {"base.dat"});
  ReqFiles("rep.dat");
  vlm::Run().DestDir = lacking;
  auto front = std::make_shared<SameAnswerEveryTime>(lacking, *worker_);
  SetFrontEnd(front);
  EXPECT_FALSE(Find());
  // Exactly three means that the cancel was noticed right after the choice during which it came,
  // with no further question.
  EXPECT_EQ(front->choices, 3);
  EXPECT_FALSE(log_->Has(" OUT function FINDREQFILES"));
  // The local front end refers to this test's worker, so the fixture's own is put back before the
  // worker goes away.
  SetFrontEnd(front_);
}

TEST_F(RequiredFiles, WithNothingMissingTheSourceDirectoryBecomesCurrent) {
  // The upper-case name on the host must satisfy the wanted base.dat, as Windows file names ignore
  // case.
  const std::string medium = Directory("medium", {"BASE.DAT", "rep.dat"});
  ReqFiles("rep.dat");
  vlm::Run().DestDir = medium;
  EXPECT_TRUE(Find());
  EXPECT_EQ(platform::GetCurrentDirectory(), medium);
  EXPECT_TRUE(log_->Has(" OUT function FINDREQFILES"));
}

}  // namespace
}  // namespace vlm::testing
