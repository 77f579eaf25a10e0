// Command lines, processes and dynamic libraries of the machine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/directories.h"
#include "platform/files.h"
#include "platform/host_path.h"
#include "platform/last_error.h"
#include "platform/library.h"
#include "platform/process.h"
#include "temp_machine.h"

namespace vlm::platform {
namespace {

namespace fs = std::filesystem;

TEST(CommandLine, SplitsByTheWindowsRules) {
  using V = std::vector<std::string>;
  struct Case {
    const char* line;
    V args;
  } cases[] = {
      {"", V{}},
      {"prog", V{"prog"}},
      {"  prog  a   b ", V{"prog", "a", "b"}},
      {"\"C:\\Program Files\\a.exe\" x", V{"C:\\Program Files\\a.exe", "x"}},
      {"C:\\dir\\a.exe \"two words\" t\\\\x", V{"C:\\dir\\a.exe", "two words", "t\\\\x"}},
      {"p a\\\\\\\"b", V{"p", "a\\\"b"}},          // 2n+1 backslashes: n and a quote
      {"p \"a\\\\\" b", V{"p", "a\\", "b"}},        // 2n backslashes: n, quote closes
      {"p \"say \"\"hi\"\"\"", V{"p", "say \"hi\""}},  // "" inside quotes
      {"p a\"b c\"d", V{"p", "ab cd"}},
      {"p \"\"", V{"p", ""}},
      {"C:\\a\\b\\prog\\ x", V{"C:\\a\\b\\prog\\", "x"}},  // no backslash rules for the program
  };
  for (const auto& c : cases) EXPECT_EQ(CommandLineToArgv(c.line), c.args) << c.line;
}

class Processes : public testing::TempMachine {
 protected:
  // A shell script program at a Windows path.
  void Script(const std::string& path, const std::string& body) {
    ASSERT_TRUE(ForceDirectories(path.substr(0, path.find_last_of('\\'))));
    ASSERT_TRUE(ReplaceFileAtomically(path, "#!/bin/sh\n" + body));
    ::chmod(HostPath(path).c_str(), 0755);
  }
  std::string Read(const std::string& path) {
    std::ifstream in(HostPath(path));
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
};

TEST_F(Processes, StartsWithArgumentsWorkingDirectoryAndEnvironment) {
  Script("C:\\Program Files\\My Tool\\tool.exe",
         "{ printf '%s|' \"$@\"; echo; pwd; echo \"$VLM_ENV\" | grep '^Path='; }"
         " > \"$OUT\"\nexit 3\n");
  std::string out = root_ + "/out.txt";
  ::setenv("OUT", out.c_str(), 1);  // host variables pass through unchanged
  SetEnvironmentVariable("Path", "C:\\X");
  StartupInfo startup;
  startup.current_directory = "C:\\WINDOWS\\TEMP";
  Process process;
  // Unquoted with blanks: the prefixes "C:\Program" and "C:\Program Files\My" fail first.
  ASSERT_TRUE(CreateProcess("C:\\Program Files\\My Tool\\tool a \"b c\" \"d\\\"\"", startup,
                            &process))
      << SystemErrorText(GetLastError());
  ASSERT_TRUE(process.Wait());
  EXPECT_EQ(process.exit_code(), 3u);
  ::unsetenv("OUT");
  std::ifstream in(out);
  std::string args, cwd, path;
  std::getline(in, args);
  std::getline(in, cwd);
  std::getline(in, path);
  // The program's own command line splits at every blank outside quotes, as on Windows.
  EXPECT_EQ(args, "Files\\My|Tool\\tool|a|b c|d\"|");
  EXPECT_EQ(cwd, DriveC() + "/WINDOWS/TEMP");
  EXPECT_EQ(path, "Path=C:\\X");
}

TEST_F(Processes, FindsProgramsAlongTheSearchPathWithExe) {
  Script("C:\\WINDOWS\\hello.exe", "exit 5\n");
  Script("C:\\BIN\\plain", "exit 6\n");
  SetEnvironmentVariable("Path", "C:\\BIN");
  EXPECT_EQ(RunAndWait("hello"), 5);
  EXPECT_EQ(RunAndWait("HELLO.EXE"), 5);
  EXPECT_EQ(RunAndWait("plain"), 6) << "a host program without an extension";
  EXPECT_EQ(RunAndWait("missing arg"), -1);
  EXPECT_EQ(GetLastError(), ErrorCode::kFileNotFound);
  Script("C:\\BIN\\killed", "kill -9 $$\n");
  EXPECT_EQ(RunAndWait("killed"), 128 + 9);
}

// A hidden tool's words reached setup's terminal: both of its streams are collected, in the
// order written, however much it writes (more than a pipe holds), and its status comes back.
TEST_F(Processes, RunAndCaptureCollectsBothStreams) {
  Script("C:\\BIN\\talk", "echo one; echo two >&2; head -c 200000 /dev/zero | tr '\\0' x; exit 4\n");
  std::string output = "stale";
  EXPECT_EQ(RunAndCapture("C:\\BIN\\talk", {}, &output), 4);
  ASSERT_EQ(output.size(), 8u + 200000u);
  EXPECT_EQ(output.substr(0, 8), "one\ntwo\n");
  EXPECT_EQ(RunAndCapture("C:\\BIN\\missing", {}, &output), -1);
  EXPECT_EQ(output, "");
}

TEST_F(Processes, WaitWithTimeout) {
  Script("C:\\BIN\\slow", "sleep 1\n");
  Process process;
  ASSERT_TRUE(CreateProcess("C:\\BIN\\slow", {}, &process));
  EXPECT_FALSE(process.Wait(10));
  EXPECT_TRUE(process.running());
  EXPECT_TRUE(process.Wait());
  EXPECT_EQ(process.exit_code(), 0u);
}

TEST_F(Processes, LoadsLibrariesInTheWindowsSearchOrder) {
  fs::copy_file(VLM_TEST_LIBRARY, HostPath("C:\\WINDOWS\\SYSTEM32\\TESTLIB.DLL"));
  ModuleHandle module = LoadLibrary("testlib");
  ASSERT_NE(module, nullptr) << LibraryErrorText();
  auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "vlm_test_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
  EXPECT_NE(LibraryErrorText().find("NoSuchExport"), std::string::npos) << LibraryErrorText();
  EXPECT_TRUE(FreeLibrary(module));

  EXPECT_EQ(LoadLibrary("missing"), nullptr);
  EXPECT_EQ(LibraryErrorText(), "The specified module could not be found.");
  ASSERT_TRUE(ReplaceFileAtomically("C:\\WINDOWS\\broken.dll", "not a library"));
  EXPECT_EQ(LoadLibrary("BROKEN"), nullptr);
  EXPECT_NE(LibraryErrorText().find("broken.dll"), std::string::npos)
      << "the host loader's reason: " << LibraryErrorText();
  EXPECT_EQ(LoadLibrary("testlib."), nullptr) << "a trailing dot means no extension";
}

}  // namespace
}  // namespace vlm::platform
