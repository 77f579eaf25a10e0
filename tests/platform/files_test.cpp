// File, directory, attribute, find and drive calls against a temporary machine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/attributes.h"
#include "platform/directories.h"
#include "platform/drives.h"
#include "platform/emulated/host_calls.h"
#include "platform/emulated/host_files.h"
#include "platform/emulated/machine.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/find.h"
#include "platform/host_path.h"
#include "platform/last_error.h"
#include "temp_machine.h"

namespace vlm::platform {
namespace {

namespace fs = std::filesystem;

// Files are written through the platform by their drive path, but read back from the host file
// directly, so a check of the contents does not depend on the platform's own reading.
class Files : public testing::TempMachine {
 protected:
  // Uses the atomic replacement, so it can overwrite a hidden or system file but fails on a
  // read-only one.
  void Write(const std::string& path, const std::string& text) {
    ASSERT_TRUE(ReplaceFileAtomically(path, text)) << path;
  }
  std::string Read(const std::string& path) {
    std::ifstream in(HostPath(path));
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
};

TEST_F(Files, DirectoriesCreateRemoveAndExist) {
  EXPECT_TRUE(CreateDirectory("C:\\APP"));
  // Names differing in case alone mean the same directory, so this one already exists.
  EXPECT_FALSE(CreateDirectory("c:\\app"));
  EXPECT_EQ(GetLastError(), ErrorCode::kFileExists);
  // CreateDirectory makes the last level only and needs the parent; ForceDirectories makes the
  // missing levels too, takes a trailing backslash and is content when the directory is there.
  EXPECT_FALSE(CreateDirectory("C:\\NO\\PARENT"));
  EXPECT_TRUE(ForceDirectories("C:\\APP\\A\\B\\C\\"));
  EXPECT_TRUE(ForceDirectories("C:\\APP\\A"));
  EXPECT_TRUE(DirectoryExists("c:\\app\\a\\b\\c"));
  EXPECT_FALSE(RemoveDirectory("C:\\APP\\A"));
  EXPECT_EQ(GetLastError(), ErrorCode::kDirNotEmpty);
  EXPECT_TRUE(RemoveDirectory("C:\\APP\\A\\B\\C"));
  EXPECT_FALSE(DirectoryExists("C:\\APP\\A\\B\\C"));
  Write("C:\\APP\\f.txt", "x");
  // A file in the middle of the path cannot become a directory, so the call fails and the file is
  // still there afterwards.
  EXPECT_FALSE(ForceDirectories("C:\\APP\\f.txt\\sub"));
  EXPECT_FALSE(DirectoryExists("C:\\APP\\f.txt"));
  EXPECT_TRUE(FileExists("C:\\APP\\F.TXT"));
  EXPECT_FALSE(FileExists("C:\\APP"));
}

TEST_F(Files, AttributesAndReadOnlyEnforcement) {
  Write("C:\\ro.txt", "old");
  EXPECT_EQ(GetFileAttributes("C:\\ro.txt"), kAttrArchive);
  EXPECT_EQ(GetFileAttributes("C:\\WINDOWS"), kAttrDirectory);
  EXPECT_EQ(GetFileAttributes("C:\\missing"), kInvalidFileAttributes);
  ASSERT_TRUE(SetFileAttributes("C:\\ro.txt", kAttrReadOnly | kAttrHidden | kAttrArchive));
  EXPECT_EQ(GetFileAttributes("C:\\RO.TXT"), kAttrReadOnly | kAttrHidden | kAttrArchive);

  // Everything that would change the file fails with access denied, also for root.
  FileStream stream;
  OpenFailure failure;
  EXPECT_FALSE(stream.TryOpen("C:\\ro.txt", OpenMode::kWrite, ShareMode::kDenyNone, &failure));
  EXPECT_EQ(failure.code, ErrorCode::kAccessDenied);
  EXPECT_FALSE(stream.TryOpen("C:\\ro.txt", OpenMode::kCreate, ShareMode::kDenyNone, &failure));
  EXPECT_TRUE(stream.TryOpen("C:\\ro.txt", OpenMode::kRead, ShareMode::kDenyNone, &failure));
  stream.Close();
  EXPECT_FALSE(DeleteFile("C:\\ro.txt"));
  EXPECT_EQ(GetLastError(), ErrorCode::kAccessDenied);
  EXPECT_FALSE(ReplaceFileAtomically("C:\\ro.txt", "new"));
  // The source is an ordinary file, so the refusals below come from the read-only target. The
  // flags have opposite senses: true lets MoveFile replace a target, while true makes CopyFile
  // fail if there is one. Both calls here ask to overwrite.
  Write("C:\\other.txt", "other");
  EXPECT_FALSE(MoveFile("C:\\other.txt", "C:\\ro.txt", true));
  EXPECT_FALSE(CopyFile("C:\\other.txt", "C:\\ro.txt", false));
  EXPECT_EQ(Read("C:\\ro.txt"), "old");

  // Clearing read-only, hidden and system keeps the rest; with nothing left it reads normal.
  ASSERT_TRUE(SetFileAttributes("C:\\ro.txt", GetFileAttributes("C:\\ro.txt") & ~0x07u));
  EXPECT_EQ(GetFileAttributes("C:\\ro.txt"), kAttrArchive);
  // An empty set is not read back as 0 but as the separate "normal" value, so code that compares
  // or masks attributes must expect that bit.
  ASSERT_TRUE(SetFileAttributes("C:\\ro.txt", 0));
  EXPECT_EQ(GetFileAttributes("C:\\ro.txt"), kAttrNormal);
  EXPECT_TRUE(DeleteFile("C:\\ro.txt"));
  EXPECT_FALSE(DeleteFile("C:\\ro.txt"));
  EXPECT_EQ(GetLastError(), ErrorCode::kFileNotFound);
  EXPECT_FALSE(DeleteFile("C:\\WINDOWS"));
}

TEST_F(Files, MoveFile) {
  Write("C:\\a.txt", "a");
  Write("C:\\b.txt", "b");
  EXPECT_FALSE(MoveFile("C:\\a.txt", "C:\\b.txt"));
  EXPECT_EQ(GetLastError(), ErrorCode::kFileExists);
  EXPECT_TRUE(MoveFile("C:\\a.txt", "C:\\b.txt", true));
  EXPECT_EQ(Read("C:\\b.txt"), "a");
  EXPECT_FALSE(FileExists("C:\\a.txt"));
  // A change of case alone renames the entry on disk.
  EXPECT_TRUE(MoveFile("C:\\b.txt", "C:\\B.TXT"));
  // Asked of the host, whose names are case-sensitive; the platform's own lookup would find the
  // file under either spelling. The target of such a rename is the source itself and must not
  // count as an existing file.
  EXPECT_TRUE(fs::exists(DriveC() + "/B.TXT"));
  EXPECT_FALSE(fs::exists(DriveC() + "/b.txt"));
  EXPECT_TRUE(MoveFile("C:\\WINDOWS\\TEMP", "C:\\T2"));
  EXPECT_TRUE(DirectoryExists("C:\\T2"));
  EXPECT_FALSE(MoveFile("C:\\none", "C:\\x"));
}

TEST_F(Files, CopyKeepsContentsTimeAttributesAndExecuteBits) {
  std::string host = HostFile("medium/tool", "#!/bin/sh\n");
  ::chmod(host.c_str(), 04755);
  // The medium's file is named by its host path, which the platform calls below take as well as
  // drive paths.
  std::string src = host;
  ASSERT_TRUE(SetFileAttributes(src, kAttrReadOnly | kAttrArchive));
  uint32_t dos = 0;
  ASSERT_TRUE(GetFileDosDateTime(src, &dos));
  EXPECT_TRUE(CopyFile(src, "C:\\tool", true));
  EXPECT_FALSE(CopyFile(src, "C:\\TOOL", true));
  EXPECT_EQ(GetLastError(), ErrorCode::kFileExists);
  EXPECT_EQ(Read("C:\\tool"), "#!/bin/sh\n");
  struct stat st;
  ASSERT_EQ(::stat(HostPath("C:\\tool").c_str(), &st), 0);
  // The mask 07777 includes the set-user-id bit, so 04755 would show if it were kept. The owner's
  // write bit stays although the copy is read-only: that attribute is not expressed by the mode.
  EXPECT_EQ(st.st_mode & 07777, 0755u) << "execute bits kept, set-user-id dropped";
  EXPECT_EQ(GetFileAttributes("C:\\tool"), kAttrReadOnly | kAttrArchive);
  uint32_t copied = 0;
  ASSERT_TRUE(GetFileDosDateTime("C:\\tool", &copied));
  EXPECT_EQ(copied, dos);
  EXPECT_FALSE(CopyFile("C:\\missing", "C:\\x", false));
  EXPECT_EQ(GetLastError(), ErrorCode::kFileNotFound);
}

// The packed value holds the years since 1980 from bit 25, the month from 21, the day from 16, the
// hour from 11, the minute from 5 and half the seconds below. 58 seconds are stored as 29, so odd
// seconds cannot be kept.
TEST_F(Files, DosDateTime) {
  Write("C:\\t.txt", "t");
  // 15 March 2004 13:45:58.
  uint32_t dos = ((2004u - 1980) << 25) | (3u << 21) | (15u << 16) | (13u << 11) | (45u << 5) | 29;
  ASSERT_TRUE(SetFileDosDateTime("C:\\t.txt", dos));
  uint32_t back = 0;
  ASSERT_TRUE(GetFileDosDateTime("C:\\T.TXT", &back));
  EXPECT_EQ(back, dos);
  // 24 is the year 2004 and the day is 31 February. It is refused, not carried over into March as
  // mktime would do.
  EXPECT_FALSE(SetFileDosDateTime("C:\\t.txt", (24u << 25) | (2u << 21) | (31u << 16)));
  EXPECT_EQ(GetLastError(), ErrorCode::kInvalidName);
  EXPECT_FALSE(GetFileDosDateTime("C:\\missing", &back));
  EXPECT_EQ(DosToUnixTime(0), -1) << "month 0 names no moment";
}

// DOS times are converted an hour at a time; around a change of the clock, on the hour
// (Berlin) or on the half hour (Lord Howe Island), every moment must still come out as the
// C library converts it.
TEST(DosTimes, AgreeWithTheCLibraryAroundClockChanges) {
  struct Case {
    const char* zone;
    int year, month, day;
  };
  const Case cases[] = {{"Europe/Berlin", 2021, 3, 28}, {"Europe/Berlin", 2021, 10, 31},
                        {"Australia/Lord_Howe", 2021, 10, 3}, {"Australia/Lord_Howe", 2022, 4, 3}};
  // The pointer serves later only to tell whether TZ was set; its text is copied at once, since
  // setenv may invalidate it.
  const char* const saved = std::getenv("TZ");
  const std::string old_zone = saved ? saved : "";
  for (const Case& c : cases) {
    // For a zone it does not know the C library falls back to UTC, where no clock change would be
    // tested, so such a case is skipped.
    if (!fs::exists(std::string("/usr/share/zoneinfo/") + c.zone)) continue;
    setenv("TZ", c.zone, 1);
    // Makes the C library take up the new TZ now; not every conversion function rereads it by
    // itself.
    tzset();
    // Hours 0 to 4 span the change on either side. With steps of two minutes that is 150 moments a
    // case, among them times the clock skips or shows twice.
    for (uint32_t hour = 0; hour < 5; ++hour) {
      for (uint32_t minute = 0; minute < 60; minute += 2) {
        const uint32_t dos = (static_cast<uint32_t>(c.year - 1980) << 25) | (static_cast<uint32_t>(c.month) << 21) |
                             (static_cast<uint32_t>(c.day) << 16) | (hour << 11) | (minute << 5) | 3;
        // Built anew for each moment, because mktime rewrites the fields it is given.
        struct tm tm = {};
        tm.tm_year = c.year - 1900;
        tm.tm_mon = c.month - 1;
        tm.tm_mday = c.day;
        tm.tm_hour = static_cast<int>(hour);
        tm.tm_min = static_cast<int>(minute);
        tm.tm_sec = 6;
        // Leaves it to the C library whether summer time applies; a fixed 0 or 1 would be wrong on
        // one side of the change.
        tm.tm_isdst = -1;
        EXPECT_EQ(DosToUnixTime(dos), mktime(&tm)) << c.zone << " " << hour << ":" << minute;
      }
    }
  }
  // An unset TZ must be unset again, not set to an empty string, which means UTC. Later tests in
  // this process would otherwise run in the last zone.
  if (saved) {
    setenv("TZ", old_zone.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(Files, FindMatchesPatternsAndAttributeFilters) {
  ForceDirectories("C:\\D\\SUB");
  Write("C:\\D\\b.txt", "bb");
  Write("C:\\D\\A.TXT", "a");
  Write("C:\\D\\c.dat", "c");
  Write("C:\\D\\h.txt", "h");
  SetFileAttributes("C:\\D\\h.txt", kAttrHidden);
  fs::create_symlink(DriveC() + "/WINDOWS", DriveC() + "/D/link");

  // First delivers an entry already, so the loop stores the name before it calls Next. The names
  // keep the order in which the finder gives them, which the comparisons below check as well.
  auto list = [](const std::string& pattern, uint32_t include) {
    std::vector<std::string> names;
    FileFinder finder;
    FindData data;
    for (bool ok = finder.First(pattern, include, &data); ok; ok = finder.Next(&data)) {
      names.push_back(data.name);
    }
    return names;
  };
  using V = std::vector<std::string>;
  // The order ignores case, hence "link" before "SUB", and *.* also takes names without a dot.
  EXPECT_EQ(list("C:\\D\\*.*", kAttrAnyFile),
            (V{".", "..", "A.TXT", "b.txt", "c.dat", "h.txt", "link", "SUB"}));
  // The filter adds kinds to the ordinary files and does not select them: 0 leaves out the hidden
  // h.txt, and kAttrHidden below lists it beside the other two.
  EXPECT_EQ(list("c:\\d\\*.txt", 0), (V{"A.TXT", "b.txt"}));
  EXPECT_EQ(list("C:\\D\\*.TXT", kAttrHidden), (V{"A.TXT", "b.txt", "h.txt"}));
  EXPECT_EQ(list("C:\\*.*", kAttrDirectory), (V{"D", "Documents and Settings", "WINDOWS"}))
      << "a drive's root lists no . and ..";
  EXPECT_EQ(list("C:\\D\\*.none", kAttrAnyFile), V{});

  FileFinder finder;
  FindData data;
  ASSERT_TRUE(finder.First("C:\\D\\b.*", 0, &data));
  EXPECT_EQ(data.size, 2);
  EXPECT_EQ(data.attributes, kAttrArchive);
  // A link lists as Windows lists a junction: a reparse point, with the directory bit when
  // it leads to a directory, so that a walk knows not to enter it; deleting it removes the
  // link, never its target.
  ASSERT_TRUE(finder.First("C:\\D\\link", kAttrAnyFile, &data));
  EXPECT_EQ(data.attributes, kAttrReparsePoint | kAttrDirectory);
  // The directory bit alone would send a walk into the link; the reparse bit makes this false.
  EXPECT_FALSE(IsRealDirectory(data));
  EXPECT_TRUE(DeleteFile("C:\\D\\link"));
  EXPECT_TRUE(DirectoryExists("C:\\WINDOWS"));
  // A link to a file carries the archive bit in place of the directory bit.
  fs::create_symlink(DriveC() + "/D/b.txt", DriveC() + "/D/file-link");
  ASSERT_TRUE(finder.First("C:\\D\\file-link", kAttrAnyFile, &data));
  EXPECT_EQ(data.attributes, kAttrReparsePoint | kAttrArchive);
  fs::create_directory_symlink(DriveC() + "/WINDOWS", DriveC() + "/D/dir-link");
  EXPECT_TRUE(RemoveDirectory("C:\\D\\dir-link")) << "as RemoveDirectory removes a junction";
  EXPECT_TRUE(DirectoryExists("C:\\WINDOWS"));
  EXPECT_FALSE(finder.First("C:\\NO\\*.*", kAttrAnyFile, &data));
}

// The size of a tree: every file below, hidden ones too; a link counts nothing and is not
// followed, even one that leads back up the tree.
TEST_F(Files, TreeBytesCountsFilesAndNoLinks) {
  ForceDirectories("C:\\T\\SUB\\DEEP");
  Write("C:\\T\\a.txt", "12345");
  Write("C:\\T\\SUB\\b.txt", "123");
  Write("C:\\T\\SUB\\DEEP\\h.txt", "1234567");
  SetFileAttributes("C:\\T\\SUB\\DEEP\\h.txt", kAttrHidden);
  // Leads from SUB back to T, so a walk that followed it would go round without end.
  fs::create_directory_symlink(DriveC() + "/T", DriveC() + "/T/SUB/up");
  fs::create_symlink(DriveC() + "/T/a.txt", DriveC() + "/T/file-link");
  // 5 + 3 + 7 bytes; counting file-link as its target would add another 5.
  EXPECT_EQ(TreeBytes("C:\\T"), 15);
  EXPECT_EQ(TreeBytes("c:\\t\\sub"), 10);
  EXPECT_EQ(TreeBytes("C:\\NONE"), 0);
}

TEST_F(Files, Drives) {
  Drive floppy{'A', root_ + "/floppy", DriveType::kRemovable, "DISK_001", false};
  fs::create_directories(floppy.host_root);
  ASSERT_TRUE(Machine::Current().AddDrive(floppy));
  // Drops the machine held in memory, so the drive types below come from what AddDrive stored.
  Machine::Reset();  // the added drive must survive a reload
  struct Case {
    const char* root;
    DriveType type;
  } cases[] = {
      {"C:\\", DriveType::kFixed},    {"c:", DriveType::kFixed},
      {"Z:\\", DriveType::kCdRom},    {"A:\\", DriveType::kRemovable},
      {"Q:\\", DriveType::kNoRootDir}, {"C:\\WINDOWS", DriveType::kNoRootDir},
  };
  // The backslash after the colon may be missing, but a folder below the root is answered like a
  // drive that does not exist.
  for (const auto& c : cases) EXPECT_EQ(GetDriveType(c.root), c.type) << c.root;
  std::string label;
  ASSERT_TRUE(GetVolumeLabel("a:\\", &label));
  EXPECT_EQ(label, "DISK_001");
  EXPECT_FALSE(GetVolumeLabel("Q:\\", &label));
  // A network drive's label is never asked for: a drive whose server is gone would hold
  // the directory dialog.
  Drive share{'N', root_ + "/share", DriveType::kRemote, "SERVER", false};
  fs::create_directories(share.host_root);
  ASSERT_TRUE(Machine::Current().AddDrive(share));
  // Set beforehand to show that the refused call leaves the caller's string alone.
  label = "untouched";
  EXPECT_FALSE(GetVolumeLabel("N:\\", &label));
  EXPECT_EQ(GetLastError(), ErrorCode::kNotSupported);
  EXPECT_EQ(label, "untouched");
  ASSERT_TRUE(GetVolumeLabel("a:\\", &label));
  // One bit for each letter, counted from A: A is bit 0, C bit 2, N bit 13 and Z bit 25.
  EXPECT_EQ(GetLogicalDrives(), (1u << 0) | (1u << 2) | (1u << 13) | (1u << 25));

  uint64_t free_to_caller = 0, total = 0, total_free = 0;
  // The folder need not exist: the space is that of the drive, so an install path can be measured
  // before it is made.
  ASSERT_TRUE(GetDiskFreeSpaceEx("C:\\not\\yet\\made\\", &free_to_caller, &total, &total_free));
  EXPECT_GT(total, 0u);
  EXPECT_GE(total_free, free_to_caller);
  uint32_t spc = 0, bps = 0, free_clusters = 0, clusters = 0;
  ASSERT_TRUE(GetDiskFreeSpace("C:\\", &spc, &bps, &free_clusters, &clusters));
  // Widened before multiplying, since the product of three 32-bit numbers could wrap. The cluster
  // form reports at most 2 GiB free, however large the disk.
  EXPECT_LE(uint64_t{free_clusters} * spc * bps, uint64_t{2} << 30);
  EXPECT_FALSE(GetDiskFreeSpaceEx("Q:\\", &free_to_caller, &total, &total_free));
}

// Windows refuses CREATE_ALWAYS with normal attributes, and CopyFileW, over a hidden or
// system file; a second extraction of a hidden member failed there and only there. Whoever
// replaces such a file clears its attributes first or passes them on, as these do.
TEST_F(Files, HiddenAndSystemFilesAreReplacedOnlyWithTheirAttributes) {
  for (uint32_t kept : {kAttrHidden, kAttrSystem, kAttrHidden | kAttrSystem}) {
    SCOPED_TRACE(kept);
    Write("C:\\h.txt", "old");
    Write("C:\\new.txt", "copied");
    ASSERT_TRUE(SetFileAttributes("C:\\h.txt", kept | kAttrArchive));
    FileStream stream;
    OpenFailure failure;
    // Creating anew is what gets refused. The plain write open below keeps the existing file, and
    // its attributes are no obstacle.
    EXPECT_FALSE(stream.TryOpen("C:\\h.txt", OpenMode::kCreate, ShareMode::kExclusive, &failure));
    EXPECT_EQ(failure.code, ErrorCode::kAccessDenied);
    EXPECT_TRUE(stream.TryOpen("C:\\h.txt", OpenMode::kWrite, ShareMode::kExclusive, &failure))
        << "an existing hidden file opens for writing";
    stream.Close();
    const bool copied = CopyFile("C:\\new.txt", "C:\\h.txt", false);
    // Of the three rounds the system-only one copies; the two with the hidden bit are refused.
    EXPECT_EQ(copied, !(kept & kAttrHidden)) << "CopyFileW refuses a hidden target only";
    if (!copied) {
      EXPECT_EQ(GetLastError(), ErrorCode::kAccessDenied);
    }
    // The atomic replacement keeps the attributes of the file it replaces.
    Write("C:\\h.txt", "new");
    EXPECT_EQ(Read("C:\\h.txt"), "new");
    EXPECT_EQ(GetFileAttributes("C:\\h.txt") & (kAttrHidden | kAttrSystem), kept);
    ASSERT_TRUE(SetFileAttributes("C:\\h.txt", kAttrArchive));
    EXPECT_TRUE(stream.TryOpen("C:\\h.txt", OpenMode::kCreate, ShareMode::kExclusive, &failure))
        << "with its attributes cleared it is replaced";
    stream.Close();
    ASSERT_TRUE(DeleteFile("C:\\h.txt"));
  }
}

// Fault injection: whichever write or rename fails, an atomic replace leaves the old file
// whole and no temporary file behind.
TEST_F(Files, AtomicReplaceSurvivesEveryInjectedFault) {
  Write("C:\\state.inf", "old");
  // The replacements below are plain function pointers and cannot capture, so the counter has to
  // be static.
  static int countdown;
  // Each round fails the nth call, with writes and renames counted together. If a replacement took
  // one write and one rename, round 1 would fail the write, round 2 the rename, and round 3 would
  // run through and end the loop. No upper limit is needed, as n outgrows the number of calls.
  for (int n = 1;; ++n) {
    countdown = n;
    g_host.write = [](int fd, const void* p, size_t size) -> ssize_t {
      // The comma sets errno first and then returns -1, as a failing system call does. Only the
      // call that brings the counter to exactly 0 fails; later ones go on to the real function, so
      // cleaning up after the failure can work.
      if (--countdown == 0) return errno = ENOSPC, -1;
      return RealHostCalls().write(fd, p, size);
    };
    g_host.rename = [](const char* a, const char* b) {
      if (--countdown == 0) return errno = EIO, -1;
      return RealHostCalls().rename(a, b);
    };
    bool ok = ReplaceFileAtomically("C:\\state.inf", std::string(100000, 'n'));
    // Still above 0 means that the replacement made fewer than n calls and met no failure.
    bool fired = countdown <= 0;
    // The real calls come back before anything is checked, so neither the checks nor a later test
    // run into the counter.
    RestoreHostCalls();
    if (!fired) {
      EXPECT_TRUE(ok);
      break;
    }
    EXPECT_FALSE(ok) << n;
    EXPECT_EQ(Read("C:\\state.inf"), "old") << n;
    // Counted in the root of drive C, where state.inf lies: a temporary file left beside it would
    // be a fourth entry.
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(DriveC())) ++entries;
    EXPECT_EQ(entries, 3) << "WINDOWS, Documents and Settings, state.inf only; n = " << n;
  }
  EXPECT_EQ(Read("C:\\state.inf").size(), 100000u);
}

}  // namespace
}  // namespace vlm::platform
