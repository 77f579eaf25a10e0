// The reader on machine paths, as the installer drives it: archive and destination named
// by Windows paths, stored attributes and dates applied through the platform, letter-case
// twins reused, a read-only file in the way.
#include <gtest/gtest.h>

#include "platform/attributes.h"
#include "platform/codepage.h"
#include "platform/directories.h"
#include "platform/drives.h"
#include "platform/emulated/machine.h"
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
  const std::string russian = "Привет.TXT";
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

// Stored attributes are written only where they differ from what the file reports: a new
// file reports archive already, a replaced file keeps its old attributes until they are
// written, and a second change of the same file (the installer clears read-only when the
// member is done) is written again.
TEST_F(MachineReader, AttributesOfNewReplacedAndTwiceChangedFiles) {
  std::vector<Member> members = {StoredMember("OLD.TXT", "o"), StoredMember("NEW.TXT", "n"),
                                 StoredMember("HIDDEN.TXT", "h"), StoredMember("LOCKED.TXT", "l")};
  members[0].external = members[1].external = platform::kAttrArchive;
  members[2].external = platform::kAttrHidden | platform::kAttrArchive;
  members[3].external = platform::kAttrReadOnly | platform::kAttrArchive;
  Archive(members);
  zip_.RetainAttributes = true;
  machine_.WriteFile("C:\\DEST\\OLD.TXT", "before");
  ASSERT_TRUE(platform::SetFileAttributes("C:\\DEST\\OLD.TXT", platform::kAttrHidden | platform::kAttrSystem));
  zip_.OnEndUnZip = [](TUnZip& zip, int index, const std::string&) {
    if (zip.EntryAttributes(index) & platform::kAttrReadOnly) EXPECT_TRUE(zip.SetExtractedAttributes(platform::kAttrArchive));
  };
  EXPECT_EQ(zip_.Extract(), 4);
  EXPECT_EQ(platform::GetFileAttributes("C:\\DEST\\OLD.TXT"), platform::kAttrArchive);
  EXPECT_EQ(platform::GetFileAttributes("C:\\DEST\\NEW.TXT"), platform::kAttrArchive);
  EXPECT_EQ(platform::GetFileAttributes("C:\\DEST\\HIDDEN.TXT"), platform::kAttrHidden | platform::kAttrArchive);
  EXPECT_EQ(platform::GetFileAttributes("C:\\DEST\\LOCKED.TXT"), platform::kAttrArchive);
}

TEST_F(MachineReader, MissingDestinationIsCreatedWithItsParents) {
  Archive({StoredMember("A.TXT", "a")});
  zip_.SetDestDir("C:\\NEW\\PLACE");
  EXPECT_EQ(zip_.Extract(), 1);
  EXPECT_TRUE(platform::FileExists("C:\\NEW\\PLACE\\A.TXT"));
}

// Disks of a spanned set go through one removable drive; the reader asks for each with its
// box and takes a disk only when its volume label ends with the disk's number.
TEST_F(MachineReader, SpannedArchiveOnRemovableDisksChecksTheVolumeLabel) {
  if (!HaveInfoZip()) GTEST_SKIP() << "Info-ZIP zip is not installed";
  const std::string work = machine_.Scratch("work");
  std::string text;
  for (int i = 0; i < 9000; ++i) text += std::to_string(i * 7919 % 10007) + " spanned\n";
  WriteFile(work + "/DATA.TXT", text);
  ASSERT_EQ(Shell("cd " + work + " && zip -q -0 -s 64k SET.ZIP DATA.TXT"), 0);
  // Each part becomes A.ZIP on a disk of its own.
  std::vector<std::string> disks;
  for (int n = 1; PathExists(work + "/SET.z0" + std::to_string(n)) || n == 1; ++n) {
    const std::string disk = machine_.Scratch("disk" + std::to_string(n));
    ASSERT_EQ(Shell("cp " + work + "/SET.z0" + std::to_string(n) + " " + disk + "/A.ZIP"), 0);
    disks.push_back(disk);
  }
  const std::string last = machine_.Scratch("disk" + std::to_string(disks.size() + 1));
  ASSERT_EQ(Shell("cp " + work + "/SET.ZIP " + last + "/A.ZIP"), 0);
  disks.push_back(last);

  auto insert = [&](size_t disk, const std::string& label) {
    platform::Drive drive;
    drive.letter = 'A';
    drive.host_root = disks[disk];
    drive.type = platform::DriveType::kRemovable;
    drive.label = label;
    ASSERT_TRUE(platform::Machine::Current().AddDrive(drive));
  };
  insert(disks.size() - 1, "VLMSET" + std::string(disks.size() < 10 ? "00" : "0") + std::to_string(disks.size()));

  struct DiskBoxes : TUnZip {
    std::function<int(const std::string&)> answer;
    int ShowBox(const std::string& text, const std::string&, BoxKind) override { return answer(text); }
  } zip;
  std::vector<std::string> asked;
  bool wrong_first = true;
  zip.answer = [&](const std::string& text) {
    asked.push_back(text);
    const int n = std::stoi(text.substr(std::string("Please insert disk ").size()));
    char label[16];
    // The first time a disk with the wrong number is inserted; the box comes again.
    std::snprintf(label, sizeof label, "VLMSET%03d", wrong_first ? n + 50 : n);
    insert(static_cast<size_t>(n - 1), label);
    wrong_first = !wrong_first;
    return kIdOk;
  };
  zip.SetZipName("A:\\A.ZIP");
  zip.SetDestDir("C:\\OUT");
  zip.DoAll = true;
  EXPECT_EQ(zip.Extract(), 1);
  EXPECT_EQ(ReadFile(machine_.Host("C:\\OUT\\DATA.TXT")), Bytes(text.begin(), text.end()));
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[0], "Please insert disk 1 of the multi-disk set.");
  EXPECT_EQ(asked[1], asked[0]);  // the wrong label was refused

  // Cancel in the box ends the reading.
  zip.answer = [](const std::string&) { return kIdCancel; };
  insert(disks.size() - 1, "VLMSET00" + std::to_string(disks.size()));
  zip.SetZipName("A:\\A.ZIP");
  try {
    zip.Extract();
    FAIL() << "no exception";
  } catch (const EUserCanceled& e) {
    EXPECT_EQ(e.Message(), "User canceled loading new disk.");
  }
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
