// The installation log: stamps, header rules, retries, and writers in threads and processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/attributes.h"
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "setup/startup/log_file.h"
#include "tests/support/temp_dir.h"

namespace vlm {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;

// A log whose clock stands still at a chosen moment.
class FixedClockLog : public TLogFile {
 public:
  // The time is a fraction of a day: 9 h 5 min 7.0312 s is 32707.0312 s, about 0.37855 of 86400,
  // and prints as 09:05:07.0312.
  LocalDateTime When{2001, 2, 3, (9 * 3600 + 5 * 60 + 7.0312) / 86400.0};

 protected:
  // Stamps take their time from Now, so overriding it lets tests compare whole lines exactly.
  LocalDateTime Now() override { return When; }
};

// Splits at CR LF and drops the marks. Empty lines are kept: "a\r\n\r\n" gives "a" and "". Text
// left after the last mark is not returned; it fails the check below because start stays short of
// the size.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t pos; (pos = bytes.find("\r\n", start)) != std::string::npos; start = pos + 2) {
    lines.push_back(bytes.substr(start, pos - start));
  }
  EXPECT_EQ(start, bytes.size()) << "every line ends with CR LF";
  return lines;
}

// Stamps round to four decimals of a second. 0.04 ms before midnight is 86399.99996 s, which
// rounds to 86400.0000 and prints as 24:00:00.0000 without moving the date; 0.06 ms before it
// stays at 23:59:59.9999.
TEST(LogTimeStamp, FormatsAndRounds) {
  struct Case {
    LocalDateTime when;
    const char* expected;
  } cases[] = {
      {{2001, 2, 3, (9 * 3600 + 5 * 60 + 7.0312) / 86400.0}, "03.02.2001 09:05:07.0312"},
      {{1999, 12, 31, 0.0}, "31.12.1999 00:00:00.0000"},
      // The last 0.05 ms of a day rounds up to 24 hours on the same date.
      {{2026, 12, 15, (86400.0 - 0.00004) / 86400.0}, "15.12.2026 24:00:00.0000"},
      {{2026, 12, 15, (86400.0 - 0.00006) / 86400.0}, "15.12.2026 23:59:59.9999"},
      {{12345, 1, 1, 0.5}, "01.01.12345 12:00:00.0000"},  // a longer number is not cut
  };
  for (const auto& c : cases) EXPECT_EQ(FormatTimeStamp(c.when), c.expected);
}

// The real clock gives a different value on each run, so only the shape of the stamp can be
// checked.
TEST(LogTimeStamp, RealClockHasTheStampShape) {
  TLogFile log;
  EXPECT_TRUE(std::regex_match(log.TimeStamp(),
                               std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{4})")));
}

TEST(LogFile, HeaderRules) {
  TempDir dir;
  FixedClockLog log;
  log.SetFileName(dir / "a.log");
  // The blank after the colon belongs to the caller's text: " first" gives "]: first", while an
  // empty text ends right at the colon.
  log.WriteLine(" first");
  log.WriteLine("");
  log.SetFileName(dir / "a.log");  // same name: no header again
  log.WriteLine(" second");
  log.SetHeader("");  // any assignment brings it back
  log.WriteLine(" third");
  // A due header is written by the next WriteLine, not by SetHeader. With FormatHeader off it goes
  // out as given, without dashes or stamp, just before "raw".
  log.FormatHeader = false;
  log.SetHeader("Plain header");
  log.FormatString = false;
  log.WriteLine("raw");
  const std::string stamp = "03.02.2001 09:05:07.0312";
  EXPECT_EQ(Lines(ReadFileBytes(dir / "a.log")),
            (std::vector<std::string>{"-----------[" + stamp + "]", "[" + stamp + "]: first",
                                      "[" + stamp + "]:", "[" + stamp + "]: second",
                                      "-----------[" + stamp + "]", "[" + stamp + "]: third",
                                      "Plain header", "raw"}));
}

// Lines written together read as the same lines written one by one: each stamped, the
// header once before the first, and nothing at all (not even a due header) for no lines.
TEST(LogFile, LinesTogetherReadAsLinesOneByOne) {
  TempDir dir;
  const std::vector<std::string> texts = {" add to uninstall file C:\\A\\ф.txt", "", " last"};
  FixedClockLog together;
  together.SetFileName(dir / "together.log");
  together.WriteLines({});
  EXPECT_FALSE(std::filesystem::exists(dir / "together.log"));
  together.WriteLines(texts);
  together.WriteLine(" after");
  FixedClockLog apart;
  apart.SetFileName(dir / "apart.log");
  for (const std::string& text : texts) apart.WriteLine(text);
  apart.WriteLine(" after");
  // Both logs use the same fixed clock, so even the stamps must match byte for byte.
  const std::string bytes = ReadFileBytes(dir / "together.log");
  EXPECT_EQ(bytes, ReadFileBytes(dir / "apart.log"));
  // One header, three texts and the line written afterwards.
  EXPECT_EQ(Lines(bytes).size(), 5u);
}

TEST(LogFile, WithoutHeaderAppendsBelowEarlierRuns) {
  TempDir dir;
  // Each pass makes a new log object on the same file, as a new run would. Each adds two lines, so
  // the run texts stand at indexes 1 and 3.
  for (int run = 0; run < 2; ++run) {
    FixedClockLog log;
    log.SetFileName(dir / "vlminst.log");
    log.WriteHeader = false;
    log.WriteLine("");
    log.WriteLine(" run " + std::to_string(run));
  }
  auto lines = Lines(ReadFileBytes(dir / "vlminst.log"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "[03.02.2001 09:05:07.0312]: run 0");
  EXPECT_EQ(lines[3], "[03.02.2001 09:05:07.0312]: run 1");
}

TEST(LogFile, EmptyFileNameWritesNothing) {
  // No name was ever set, and the write must pass quietly instead of failing to open a file.
  TLogFile log;
  EXPECT_NO_THROW(log.WriteLine(" nothing"));
}

TEST(LogFile, UnwritableDirectoryFailsAfterRetriesNamingTheFile) {
  TempDir dir;
  TLogFile log;
  // The directory is never created, so each attempt to create the file fails until the retries run
  // out.
  std::string name = dir / "missing-dir/vlminst.log";
  log.SetFileName(name);
  // 51 attempts have 50 pauses between them, 5000 ms in all; the bound of 4900 ms leaves a little
  // slack. A steady clock is used because changes to the system time cannot shift it.
  auto start = std::chrono::steady_clock::now();
  try {
    log.WriteLine(" x");
    FAIL() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_NE(e.Message().find("\"" + name + "\""), std::string::npos) << e.Message();
  }
  // 51 attempts, 100 ms apart.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4900));
}

// The log resolves its name once, not at every line: a new name must still take the next
// line, and a read-only file must still be refused as every write of one is.
TEST(LogFile, ANewNameTakesTheNextLineAndAReadOnlyFileIsRefused) {
  TempDir dir;
  TLogFile log;
  log.WriteHeader = false;
  log.SetFileName(dir / "a.log");
  log.WriteLine(" to a");
  log.SetFileName(dir / "b.log");
  log.WriteLine(" to b");
  EXPECT_EQ(Lines(ReadFileBytes(dir / "a.log")).size(), 1u);
  ASSERT_EQ(Lines(ReadFileBytes(dir / "b.log")).size(), 1u);

  // The attribute is set while the log points at b.log, so the refusal must come from going back
  // to a.log, a name this log has already written to.
  ASSERT_TRUE(platform::SetFileAttributes(dir / "a.log", platform::kAttrReadOnly));
  log.SetFileName(dir / "a.log");
  EXPECT_THROW(log.WriteLine(" refused"), EFOpenError);
  EXPECT_EQ(Lines(ReadFileBytes(dir / "a.log")).size(), 1u);
}

TEST(LogFile, WaitsForAWriterThatHoldsTheFile) {
  TempDir dir;
  std::string name = dir / "busy.log";
  // The holder creates the file and denies writing to others until the other thread closes it
  // after about 400 ms.
  auto holder = platform::FileStream::Open(name, platform::OpenMode::kCreate,
                                           platform::ShareMode::kDenyWrite);
  std::thread release([&holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    holder.Close();
  });
  TLogFile log;
  log.SetFileName(name);
  log.WriteHeader = false;
  auto start = std::chrono::steady_clock::now();
  log.WriteLine(" after the wait");
  release.join();
  // The release thread starts its sleep before the clock is read here, so the measured wait can be
  // shorter than 400 ms; hence the bound of 300.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(Lines(ReadFileBytes(name)).size(), 1u);
}

// Every line of every writer arrives whole and exactly once.
void ExpectAllLines(const std::string& bytes, int writers, int per_writer) {
  // One flag for each expected line: a repeated line fails while reading, a lost one in the loop
  // at the end.
  std::vector<std::vector<bool>> seen(writers, std::vector<bool>(per_writer));
  std::regex shape(R"(\[[0-9.: ]+\]: writer (\d+) line (\d+) x{40})");
  for (const auto& line : Lines(bytes)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << "mixed or broken line: " << line;
    // The numbers index the table unchecked, so callers must pass counts above any writer or line
    // number in the file.
    int w = std::stoi(m[1]), n = std::stoi(m[2]);
    ASSERT_FALSE(seen[w][n]) << line;
    seen[w][n] = true;
  }
  for (int w = 0; w < writers; ++w)
    for (int n = 0; n < per_writer; ++n) EXPECT_TRUE(seen[w][n]) << w << " " << n;
}

// Each writer has its own log object, so writers meet only in the file. The header is off because
// the checker accepts nothing but writer lines.
void WriteMany(const std::string& name, int writer, int count) {
  TLogFile log;
  log.SetFileName(name);
  log.WriteHeader = false;
  for (int i = 0; i < count; ++i) {
    log.WriteLine(" writer " + std::to_string(writer) + " line " + std::to_string(i) + " " +
                  std::string(40, 'x'));
  }
}

TEST(LogFile, TwoThreadsLoseNoLine) {
  TempDir dir;
  std::string name = dir / "threads.log";
  std::thread a(WriteMany, name, 0, 200), b(WriteMany, name, 1, 200);
  a.join();
  b.join();
  ExpectAllLines(ReadFileBytes(name), 2, 200);
}

TEST(LogFile, TwoProcessesLoseNoLine) {
  TempDir dir;
  std::string name = dir / "processes.log";
  // The child leaves through _exit on both paths, so it never runs the destructor of its copy of
  // the TempDir, nor the rest of the test program.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      WriteMany(name, 1, 200);
    } catch (...) {
      _exit(1);
    }
    _exit(0);
  }
  // The parent writes while the child does, and reads the file only after waitpid shows that the
  // child ended with status 0.
  WriteMany(name, 0, 200);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ExpectAllLines(ReadFileBytes(name), 2, 200);
}

}  // namespace
}  // namespace vlm
