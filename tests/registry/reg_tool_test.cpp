// The reg tool end to end: the built program run on a temporary machine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// Runs the command-line registry tool as a child process and judges it by exit status, standard
// output and standard error. Reg launches one command and returns these three as a Result; Ok
// wraps it for commands that must succeed. The commands of a test share nothing but the machine
// directory named in VLM_MACHINE, so what one ADD stores a later QUERY must read back from disk.
// Tests therefore set up their keys first, and the order of commands matters.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Binary mode keeps line ends exactly as the tool wrote them. A file that can't be opened reads as
// an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class RegToolTest : public ::testing::Test {
 protected:
  // Set in this process and inherited by each child through fork and execv. The 1 replaces the
  // value left by the previous test, so every test gets its own machine.
  void SetUp() override { ::setenv("VLM_MACHINE", machine_.c_str(), 1); }

  // Runs reg with `args`, `input` on stdin; no shell is involved.
  Result Reg(const std::vector<std::string>& args, const std::string& input = "") {
    const std::string in = dir_ / "stdin", out = dir_ / "stdout", err = dir_ / "stderr";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the child opens it.
    std::ofstream(in, std::ios::binary) << input;
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(::open(in.c_str(), O_RDONLY), 0);
      ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
      ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      // The pointers refer to strings owned by `args`, which stay alive in the child's copy of
      // memory until execv replaces it. The list must end with a null pointer. If execv fails, the
      // child leaves with 127, so it never runs on as a second copy of the test.
      std::vector<char*> argv{const_cast<char*>(VLM_REG_TOOL)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(VLM_REG_TOOL, argv.data());
      ::_exit(127);
    }
    Result r;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, so a crash can't pass for the tool's own failure status
    // of 1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
  }

  // ASSERT_EQ returns from this helper only; the calling test goes on after a failed command.
  void Ok(const std::vector<std::string>& args) {
    Result r = Reg(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "The operation completed successfully.\n");
  }

  // Must stay ahead of `machine_`, whose initialiser uses it.
  vlm::testing::TempDir dir_;
  std::string machine_ = dir_ / "machine";
};

TEST_F(RegToolTest, QueryPrintsTheLayoutOfRegExe) {
  Ok({"ADD", "HKLM\\Software\\Velmora", "/v", "Path", "/d", "C:\\Велмора", "/f"});
  Ok({"ADD", "HKEY_LOCAL_MACHINE\\Software\\Velmora", "/ve", "/d", "def", "/f"});
  // The command and key are in lower case here, yet the value lands in the key created above,
  // which keeps its first spelling in the output.
  Ok({"add", "hklm\\software\\velmora", "/v", "Count", "/t", "REG_DWORD", "/d", "42", "/f"});
  Ok({"ADD", "HKLM\\Software\\Velmora", "/v", "Bin", "/t", "reg_binary", "/d", "00a1FF", "/f"});
  // The two characters \0 separate the strings of a list on the command line, and the query prints
  // them the same way.
  Ok({"ADD", "HKLM\\Software\\Velmora", "/v", "List", "/t", "REG_MULTI_SZ", "/d", "a\\0b", "/f"});
  Ok({"ADD", "HKLM\\Software\\Velmora\\SubSystems", "/v", "База", "/d", "Installed", "/f"});
  Ok({"ADD", "HKLM\\Software\\Velmora\\Empty"});

  Result all = Reg({"QUERY", "HKLM\\Software\\Velmora"});
  EXPECT_EQ(all.status, 0);
  // Without /s only the key's own values are shown; subkeys appear as bare paths after a blank
  // line. Values come in the order they were added, 42 prints as 0x2a, and binary digits print in
  // upper case whatever case was typed.
  EXPECT_EQ(all.out,
            "\n"
            "HKEY_LOCAL_MACHINE\\Software\\Velmora\n"
            "    Path    REG_SZ    C:\\Велмора\n"
            "    (Default)    REG_SZ    def\n"
            "    Count    REG_DWORD    0x2a\n"
            "    Bin    REG_BINARY    00A1FF\n"
            "    List    REG_MULTI_SZ    a\\0b\n"
            "\n"
            "HKEY_LOCAL_MACHINE\\Software\\Velmora\\SubSystems\n"
            "HKEY_LOCAL_MACHINE\\Software\\Velmora\\Empty\n");

  Result value = Reg({"QUERY", "HKLM\\Software\\Velmora\\SUBSYSTEMS", "/v", "база"});
  EXPECT_EQ(value.status, 0);
  // The heading repeats the path as it was typed, with the root's name spelled out, while the
  // value's name appears as it was stored.
  EXPECT_EQ(value.out,
            "\nHKEY_LOCAL_MACHINE\\Software\\Velmora\\SUBSYSTEMS\n"
            "    База    REG_SZ    Installed\n\n");

  Result tree = Reg({"QUERY", "HKLM\\Software\\Velmora\\SubSystems", "/s"});
  EXPECT_EQ(tree.out,
            "\nHKEY_LOCAL_MACHINE\\Software\\Velmora\\SubSystems\n"
            "    База    REG_SZ    Installed\n\n");

  // A number can be given in hex too: 0x10 prints back as 0x10, not as 0xa.
  Ok({"ADD", "HKLM\\Software\\Velmora\\Empty", "/v", "Count", "/t", "REG_DWORD", "/d", "0x10", "/f"});
  // With /s, /v becomes a search through the subtree: SubSystems has no Count and is left out, and
  // a total follows the matches.
  Result search = Reg({"QUERY", "HKLM\\Software\\Velmora", "/v", "Count", "/s"});
  EXPECT_EQ(search.out,
            "\nHKEY_LOCAL_MACHINE\\Software\\Velmora\n"
            "    Count    REG_DWORD    0x2a\n"
            "\nHKEY_LOCAL_MACHINE\\Software\\Velmora\\Empty\n"
            "    Count    REG_DWORD    0x10\n"
            "End of search: 2 match(es) found.\n");

  // An unset default value is printed with a placeholder instead of being left out.
  Result unset = Reg({"QUERY", "HKLM\\Software\\Velmora\\Empty", "/ve"});
  EXPECT_EQ(unset.out,
            "\nHKEY_LOCAL_MACHINE\\Software\\Velmora\\Empty\n"
            "    (Default)    REG_SZ    (value not set)\n\n");
}

TEST_F(RegToolTest, FailuresExitWithOneAndAnErrorLine) {
  Ok({"ADD", "HKCU\\Software\\X", "/v", "v", "/d", "1", "/f"});
  // The less obvious ones: 4294967296 is 2^32, one more than a DWORD holds; "abc" has an odd
  // number of hex digits, so its last byte is incomplete; a root key can't be deleted. Nearly all
  // the changing commands carry /f, so the failure comes from the arguments and not from an
  // unanswered question.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"FROB", "HKCU\\Software\\X"},
      {"QUERY", "HKCU\\Software\\Missing"},
      {"QUERY", "HKCU\\Software\\X", "/v", "missing"},
      {"QUERY", "HKXX\\Software"},
      {"QUERY", "HKCU\\Software\\X", "/bogus"},
      {"QUERY", "HKCU\\Software\\X", "/v"},
      {"ADD", "HKCU\\Software\\X", "/v", "d", "/t", "REG_DWORD", "/d", "12x", "/f"},
      {"ADD", "HKCU\\Software\\X", "/v", "d", "/t", "REG_DWORD", "/d", "4294967296", "/f"},
      {"ADD", "HKCU\\Software\\X", "/v", "b", "/t", "REG_BINARY", "/d", "abc", "/f"},
      {"ADD", "HKCU\\Software\\X", "/v", "q", "/t", "REG_QWORD", "/d", "1", "/f"},
      {"ADD", "HKCU\\Software\\X\\\\bad", "/f"},
      {"DELETE", "HKCU\\Software\\X", "/v", "missing", "/f"},
      {"DELETE", "HKCU", "/f"},
      {"IMPORT", "/nonexistent/file.reg"},
      {"EXPORT", "HKCU\\Software\\Missing", "/tmp/never-written.reg"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    Result r = Reg(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("ERROR: ", 0), 0u) << r.err;
  }
  // None of them changed the key.
  Result q = Reg({"QUERY", "HKCU\\Software\\X"});
  // The whole output is compared, so a stray d, b or q left by a failed ADD would show up here.
  EXPECT_EQ(q.out, "\nHKEY_CURRENT_USER\\Software\\X\n    v    REG_SZ    1\n\n");
}

TEST_F(RegToolTest, QuestionsAreAnsweredOnStdin) {
  Ok({"ADD", "HKCU\\Software\\X", "/v", "v", "/d", "old", "/f"});
  // The value exists and /f is absent, so the tool asks before overwriting. A refusal counts as
  // failure, status 1, and must leave "old" in place.
  Result no = Reg({"ADD", "HKCU\\Software\\X", "/v", "v", "/d", "new"}, "n\n");
  EXPECT_EQ(no.status, 1);
  Result kept = Reg({"QUERY", "HKCU\\Software\\X", "/v", "v"});
  EXPECT_NE(kept.out.find("REG_SZ    old"), std::string::npos) << kept.out;

  // The full word is accepted here, and a bare "y" by the DELETE below.
  Result yes = Reg({"ADD", "HKCU\\Software\\X", "/v", "v", "/d", "new"}, "yes\n");
  EXPECT_EQ(yes.status, 0);
  EXPECT_NE(Reg({"QUERY", "HKCU\\Software\\X"}).out.find("REG_SZ    new"), std::string::npos);

  EXPECT_EQ(Reg({"DELETE", "HKCU\\Software\\X"}, "").status, 1);  // no answer: cancelled
  EXPECT_EQ(Reg({"QUERY", "HKCU\\Software\\X"}).status, 0);
  EXPECT_EQ(Reg({"DELETE", "HKCU\\Software\\X"}, "y\n").status, 0);
  EXPECT_EQ(Reg({"QUERY", "HKCU\\Software\\X"}).status, 1);
}

TEST_F(RegToolTest, DeleteValueAllValuesAndKey) {
  Ok({"ADD", "HKCU\\Software\\X", "/v", "a", "/d", "1", "/f"});
  Ok({"ADD", "HKCU\\Software\\X", "/v", "b", "/d", "2", "/f"});
  Ok({"ADD", "HKCU\\Software\\X", "/ve", "/d", "3", "/f"});
  Ok({"ADD", "HKCU\\Software\\X\\Sub", "/v", "c", "/d", "4", "/f"});
  // Given as "A" but stored as "a": deletion ignores case as well.
  Ok({"DELETE", "HKCU\\Software\\X", "/v", "A", "/f"});
  EXPECT_EQ(Reg({"QUERY", "HKCU\\Software\\X", "/v", "a"}).status, 1);
  // /va removes b and the default value but not the key itself, nor Sub and its value c, as the
  // listing below shows.
  Ok({"DELETE", "HKCU\\Software\\X", "/va", "/f"});
  EXPECT_EQ(Reg({"QUERY", "HKCU\\Software\\X", "/s"}).out,
            "\nHKEY_CURRENT_USER\\Software\\X\n"
            "\nHKEY_CURRENT_USER\\Software\\X\\Sub\n    c    REG_SZ    4\n\n");
  Ok({"DELETE", "HKCU\\Software\\X", "/f"});
  // Deleting X without a value switch takes its subkeys along.
  EXPECT_EQ(Reg({"QUERY", "HKCU\\Software\\X\\Sub"}).status, 1);
}

TEST_F(RegToolTest, ExportThenImportRestoresTheTree) {
  Ok({"ADD", "HKLM\\Software\\Velmora", "/v", "Path", "/d", "C:\\Велмора", "/f"});
  // No shell sees the arguments, so %PATH% reaches the tool unexpanded and is stored literally.
  Ok({"ADD", "HKLM\\Software\\Velmora", "/v", "Env", "/t", "REG_EXPAND_SZ", "/d", "%PATH%", "/f"});
  Ok({"ADD", "HKLM\\Software\\Velmora\\SubSystems", "/v", "Core", "/d", "Installed", "/f"});
  const std::string before = Reg({"QUERY", "HKLM\\Software\\Velmora", "/s"}).out;
  const std::string file = dir_ / "velmora.reg";
  Ok({"EXPORT", "HKLM\\Software\\Velmora", file});
  // The file now exists, so the tool asks; "n" gives status 1, while /y on the next line answers
  // in advance.
  EXPECT_EQ(Reg({"EXPORT", "HKLM\\Software\\Velmora", file}, "n\n").status, 1);
  Ok({"EXPORT", "HKLM\\Software\\Velmora", file, "/y"});
  // The key has to go first, or the comparison below would succeed even if the import did nothing.
  Ok({"DELETE", "HKLM\\Software\\Velmora", "/f"});
  Ok({"IMPORT", file});
  EXPECT_EQ(Reg({"QUERY", "HKLM\\Software\\Velmora", "/s"}).out, before);
}

TEST_F(RegToolTest, MalformedImportNamesTheLineAndChangesNothing) {
  const std::string file = dir_ / "bad.reg";
  // The fault is on the last line, after a valid key and value, so an importer that applied lines
  // as it read them would leave Half behind.
  std::ofstream(file, std::ios::binary) << "REGEDIT4\r\n"
                                           "[HKEY_LOCAL_MACHINE\\Software\\Half]\r\n"
                                           "\"ok\"=\"1\"\r\n"
                                           "\"bad\"=dword:nothex\r\n";
  Result r = Reg({"IMPORT", file});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("line 4"), std::string::npos) << r.err;
  EXPECT_EQ(Reg({"QUERY", "HKLM\\Software\\Half"}).status, 1);
}

}  // namespace
