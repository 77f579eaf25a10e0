// The reader on machine paths, as the installer drives it: archive and destination named
// by Windows paths, stored attributes and dates applied through the platform, letter-case
// twins reused, a read-only file in the way.
#include <gtest/gtest.h>

#include "platform/attributes.h"
#include "platform/codepage.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "setup/unzip/unzip.h"
#include "test_support.h"
#include "tests/support/temp_machine.h"

namespace vlm::unzip::test {
namespace {

constexpr uint32_t kDos = 0x5A300000 | 0x6C00;  // 2025-01-16 13:32:00

class MachineReader : public ::testing::Test {
 protected:
  vlm::testing::TempMachine machine_;
  TUnZip zip_;

  void Archive(std::vector<Member> members) {
    const Bytes data = BuildArchive(members);
    machine_.WriteFile("C:\\MEDIA\\DISK1\\A.ZIP", std::string(data.begin(), data.end()));
    zip_.SetZipName("C:\\MEDIA\\DISK1\\A.ZIP");
    zip_.SetDestDir("C:\\DEST\\");
    zip_.RecreateDirs = true;
    zip_.OverwriteMode = TUZOverwriteMode::Always;
    zip_.DoAll = true;
    zip_.IncompleteZipMode = TIncompleteZipMode::izAssumeBad;
  }
};

TEST_F(MachineReader, ExtractsAsTheInstallerConfiguresIt) {
  std::vector<Member> members = {StoredMember("PKG\\BIN\\TOOL.EXE", "tool"), StoredMember("PKG/DOC/readme.txt", "doc"),
                                 StoredMember("PKG\\\x8f\xe0\xa8\xa2\xa5\xe2.TXT", "ru")};
  members[0].external = platform::kAttrReadOnly | platform::kAttrArchive;
  members[0].dos = kDos;
  Archive(members);
  zip_.SetRootDir("pkg");
  ASSERT_TRUE(platform::ForceDirectories("C:\\DEST\\Doc"));  // a letter-case twin to reuse
  std::vector<std::string> done;
  zip_.OnEndUnZip = [&](TUnZip&, int, const std::string& name) { done.push_back(name); };

  EXPECT_EQ(zip_.Extract(), 3);
  const std::string russian = platform::Utf8ToCp1251("Привет.TXT");
  EXPECT_EQ(done, (std::vector<std::string>{"C:\\DEST\\BIN\\TOOL.EXE", "C:\\DEST\\DOC\\readme.txt",
                                            "C:\\DEST\\" + russian}));
  EXPECT_TRUE(platform::FileExists("C:\\DEST\\Doc\\readme.txt"));
  EXPECT_TRUE(platform::FileExists("C:\\DEST\\" + russian));
  EXPECT_EQ(platform::GetFileAttributes("C:\\DEST\\BIN\\TOOL.EXE"), platform::kAttrReadOnly | platform::kAttrArchive);
  uint32_t dos = 0;
  ASSERT_TRUE(platform::GetFileDosDateTime("C:\\DEST\\BIN\\TOOL.EXE", &dos));
  EXPECT_EQ(dos, kDos);
  // The file written last (the Russian one) takes attributes through the reader.
  EXPECT_TRUE(zip_.SetExtractedAttributes(platform::kAttrReadOnly));
  EXPECT_EQ(platform::GetFileAttributes("C:\\DEST\\" + russian), platform::kAttrReadOnly);

  // Extracting again: the read-only file cannot be replaced, the members before it stay.
  std::vector<Member> again = {StoredMember("FIRST.TXT", "1"), StoredMember("PKG\\BIN\\TOOL.EXE", "new"),
                               StoredMember("LAST.TXT", "3")};
  Archive(again);
  zip_.SetZipName("C:\\MEDIA\\DISK1\\B.ZIP");
  const Bytes data = BuildArchive(again);
  machine_.WriteFile("C:\\MEDIA\\DISK1\\B.ZIP", std::string(data.begin(), data.end()));
  EXPECT_THROW(zip_.Extract(), vlm::EFCreateError);
  EXPECT_TRUE(platform::FileExists("C:\\DEST\\FIRST.TXT"));
  EXPECT_FALSE(platform::FileExists("C:\\DEST\\LAST.TXT"));
  const Bytes kept = ReadFile(machine_.Host("C:\\DEST\\BIN\\TOOL.EXE"));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "tool");
}

TEST_F(MachineReader, MissingDestinationIsCreatedWithItsParents) {
  Archive({StoredMember("A.TXT", "a")});
  zip_.SetDestDir("C:\\NEW\\PLACE");
  EXPECT_EQ(zip_.Extract(), 1);
  EXPECT_TRUE(platform::FileExists("C:\\NEW\\PLACE\\A.TXT"));
}

TEST_F(MachineReader, MissingArchiveIsAnOpenError) {
  zip_.SetZipName("C:\\MEDIA\\NONE.ZIP");
  try {
    zip_.ReadDirectory();
    FAIL() << "no exception";
  } catch (const vlm::EFOpenError& e) {
    EXPECT_EQ(e.Message().rfind("Cannot open file \"C:\\MEDIA\\NONE.ZIP\". ", 0), 0u) << e.Message();
  }
}

}  // namespace
}  // namespace vlm::unzip::test
