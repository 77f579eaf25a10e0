// Archives with known contents: the legacy methods (copied beside the tests) and archives
// written by the original DOS tools (read in place from the shared fixtures, with their
// .expect files defining the listing and the extraction).
#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>

#include "setup/unzip/unzip.h"
#include "test_support.h"

namespace vlm::unzip::test {
namespace {

// Built on getline, so an empty line gives no parts and a separator at the very end adds no empty
// part, while "a\t\tb" gives three parts with an empty one in the middle.
std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> parts;
  std::stringstream in(line);
  std::string part;
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

// One decoder family per archive; each holds the same four members.
class LegacyFixture : public testing::TestWithParam<const char*> {};

TEST_P(LegacyFixture, ExtractsEveryMemberByteForByte) {
  const std::string dir = std::string(VLM_UNZIP_FIXTURES) + "/legacy/";
  ScratchDir scratch;
  TUnZip zip;
  zip.HostPaths = true;
  zip.SetZipName(dir + GetParam());
  zip.SetDestDir(scratch.path());
  zip.DoAll = true;
  int bad = 0;
  zip.OnBadCRC = [&](TUnZip&, uint32_t, uint32_t, int) { ++bad; };
  EXPECT_EQ(zip.Extract(), 4);
  EXPECT_EQ(bad, 0);
  // Each line of the list is a name relative to the extraction folder, a size in bytes and a
  // SHA-256 digest, separated by tabs.
  std::ifstream contents(dir + "CONTENTS.sha256");
  std::string line;
  int checked = 0;
  while (std::getline(contents, line)) {
    const auto f = Split(line, '\t');
    ASSERT_EQ(f.size(), 3u);
    const Bytes data = ReadFile(scratch / f[0]);
    EXPECT_EQ(data.size(), std::stoul(f[1])) << f[0];
    EXPECT_EQ(Sha256Hex(data), f[2]) << f[0];
    ++checked;
  }
  // Without this count, a list that is absent or empty would skip the loop and let the test pass
  // with nothing compared.
  EXPECT_EQ(checked, 4);
}

INSTANTIATE_TEST_SUITE_P(Methods, LegacyFixture,
                         testing::Values("shrink.zip", "reduce1.zip", "reduce2.zip", "reduce3.zip",
                                         "reduce4.zip", "implode4k2.zip", "implode4k3.zip",
                                         "implode8k2.zip", "implode8k3.zip"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the part from the dot on is cut: "shrink.zip" becomes
                           // "shrink".
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

// --- the archives of the original tools, through vlmzip ------------------------------

std::vector<std::string> RealArchives() {
  std::vector<std::string> names;
  if (DIR* dir = opendir(VLM_REAL_FIXTURES)) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      // The size test leaves out a file called just ".expect", which would give an empty archive
      // name; "X.ZIP.expect" gives "X.ZIP".
      if (name.size() > 7 && name.compare(name.size() - 7, 7, ".expect") == 0) {
        names.push_back(name.substr(0, name.size() - 7));
      }
    }
    closedir(dir);
  }
  // readdir promises no order, and the position in this list becomes part of the test's name.
  std::sort(names.begin(), names.end());
  if (names.empty()) names.push_back("");  // one case that reports why it is skipped
  return names;
}

struct Capture {
  int status = -1;
  std::string out;
};

// Runs the tool through the shell, so paths in `args` must go through Quote first. Only standard
// output is kept.
Capture RunTool(const std::string& args) {
  Capture c;
  FILE* p = popen((std::string(VLMZIP_PATH) + " " + args + " 2>/dev/null").c_str(), "r");
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) c.out.append(buffer, n);
  const int status = pclose(p);
  // pclose returns a wait status, not the exit code; a tool ended by a signal gives -1.
  c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return c;
}

// `codes` lists the allowed exit codes, as in "0|1", which accepts 0 and 1. An empty string
// accepts nothing, so an .expect file without the field fails the check.
bool Accepted(const std::string& codes, int status) {
  for (const std::string& c : Split(codes, '|')) {
    if (std::stoi(c) == status) return true;
  }
  return false;
}

// Works for paths that hold no single quote themselves.
std::string Quote(const std::string& path) { return "'" + path + "'"; }

class RealFixture : public testing::TestWithParam<std::string> {};

TEST_P(RealFixture, ListsAndExtractsAsExpected) {
  if (GetParam().empty()) GTEST_SKIP() << "no fixtures at " VLM_REAL_FIXTURES " (read in place, never copied)";
  const std::string archive = std::string(VLM_REAL_FIXTURES) + "/" + GetParam();
  std::ifstream expect(archive + ".expect");
  std::map<std::string, std::string> fields;
  std::string listing;
  std::vector<std::vector<std::string>> files;
  std::string line;
  while (std::getline(expect, line)) {
    if (line.empty() || line[0] == '#') continue;
    // On a line without a tab, find returns npos and tab + 1 wraps to 0, so both kind and rest are
    // the whole line.
    const size_t tab = line.find('\t');
    const std::string kind = line.substr(0, tab);
    const std::string rest = line.substr(tab + 1);
    if (kind == "entry") listing += rest + "\n";
    if (kind == "file" || kind == "file?" || kind == "dir") {
      auto f = Split(rest, '\t');
      // With the kind in front, a file row reads kind, size, digest, path and a folder row kind,
      // path; the path is read with back() in both.
      f.insert(f.begin(), kind);
      files.push_back(f);
    }
    // emplace keeps the first value of a repeated kind; only the two exit code fields are read
    // from this map.
    fields.emplace(kind, rest);
  }

  const Capture list = RunTool("list " + Quote(archive));
  EXPECT_TRUE(Accepted(fields["list_rc"], list.status)) << "list exit " << list.status;
  if (list.status == 0) EXPECT_EQ(list.out, listing);

  ScratchDir scratch;
  // A child of the scratch folder that does not exist yet, so the last check can tell whether the
  // tool created it.
  const std::string dest = scratch / "out";
  const Capture extract = RunTool("extract " + Quote(archive) + " " + Quote(dest));
  EXPECT_TRUE(Accepted(fields["extract_rc"], extract.status)) << "extract exit " << extract.status;
  for (const auto& f : files) {
    const std::string path = dest + "/" + f.back();
    if (f[0] == "dir") {
      EXPECT_TRUE(PathExists(path)) << f.back();
      continue;
    }
    // A "file?" may be absent, but once it exists its size and digest must match.
    if (f[0] == "file?" && !PathExists(path)) continue;
    ASSERT_TRUE(PathExists(path)) << f.back();
    const Bytes data = ReadFile(path);
    EXPECT_EQ(data.size(), std::stoul(f[1])) << f.back();
    EXPECT_EQ(Sha256Hex(data), f[2]) << f.back();
  }
  if (files.empty()) {
    // Nothing may be written for an archive without members.
    EXPECT_TRUE(!PathExists(dest) || Shell("test -z \"$(ls -A " + Quote(dest) + ")\"") == 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Archives, RealFixture, testing::ValuesIn(RealArchives()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param.empty() ? "absent" : "";
                           // Different archive names can become the same here, "A-B" and "A_B" for
                           // example, so the index is added to keep test names unique.
                           for (char c : info.param) name += isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name + "_" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace vlm::unzip::test
