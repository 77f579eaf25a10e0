// TUnZip: the directory rules, damaged and unusual archives, extraction with its events
// and modes, and the safety of the destination. Paths are host paths (no machine).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "platform/codepage.h"
#include "setup/unzip/crc32.h"
#include "setup/unzip/unzip.h"
#include "test_support.h"

namespace vlm::unzip::test {
namespace {

// A reader on an archive written into a scratch directory, extracting to out/.
struct Fixture {
  // Declared before zip, so it is destroyed after it: members go in reverse order, and the reader
  // is gone before the directory object.
  ScratchDir scratch;
  TUnZip zip;
  std::string archive;
  std::string out;

  // The name is a parameter because the reader treats some names differently, as the SETUP.EXE
  // case below shows. The output folder is only named here; a test that needs something lying in
  // it beforehand makes it with mkdir.
  explicit Fixture(const Bytes& data, const std::string& name = "a.zip") {
    archive = scratch / name;
    out = scratch / "out";
    WriteFile(archive, data);
    OpenHostArchive(zip, archive, out);
  }
  // Takes a path relative to out/ with forward slashes, as the host spells it, while the reader's
  // own entry paths use backslashes.
  std::string Text(const std::string& rel) {
    const Bytes b = ReadFile(out + "/" + rel);
    return std::string(b.begin(), b.end());
  }
};

TEST(DosDates, RepairClampsFieldByField) {
  struct Case {
    uint32_t stored;
    uint32_t repaired;
    const char* why;
  };
  // The date is in the high 16 bits (7 bits of years since 1980, 4 of month, 5 of day) and the
  // time in the low 16 (5 of hour, 6 of minute, 5 of seconds halved). So 0x5A30 is 45, 1, 16, that
  // is 2025-01-16, and in 0x07C0 the minute field is 62, which becomes 59 and is stored as 0x0760.
  const Case cases[] = {
      {0x00000000, 0x00210000, "all zero: month and day become 1, 1980-01-01 00:00:00"},
      {0x5A30C000, 0x5A30C000, "24:00 passes unchanged"},
      {0x5A30001E, 0x5A30001D, "two-second field 30 is 60 s: clamped to 59, stored as 29"},
      {0x5A30001F, 0x5A30001D, "two-second field 31 likewise"},
      {0x5A3007C0, 0x5A300760, "minute 62 becomes 59"},
      {0x5A3F0000, 0x5A3F0000, "day 31 stays"},
      {0x5BA00000, 0x5B810000, "month 13 becomes 12, day 0 becomes 1"},
      {0x41330000 | 0x72ba, 0x41330000 | 0x72ba, "a valid value is used unchanged"},
  };
  for (const Case& c : cases) EXPECT_EQ(RepairDosDateTime(c.stored), c.repaired) << c.why;
  EXPECT_EQ(FormatDosDateTime(RepairDosDateTime(0)), "1980-01-01 00:00:00");
}

TEST(Wildcards, MaskRules) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  };
  // The star runs across backslashes, "*.*" demands a real dot, and "?" stands for exactly one
  // character. A star followed by a set accepts a run of characters from that set, not any text
  // before one: "2024" passes "*<0-9>" but "run2" does not, though it ends in a digit. A set that
  // is never closed matches nothing here, and letter case is ignored.
  const Case cases[] = {
      {"*", "any\\thing", true},          {"*.*", "noext", false},
      {"*.txt", "DIR\\README.TXT", true}, {"?.c", "ab.c", false},
      {"a?c", "abc", true},               {"<a-c>x", "bx", true},
      {"<a-c>x", "dx", false},            {"<!a-c>x", "dx", true},
      {"<^a-c>x", "ax", false},           {"*<0-9>.log", "2024.log", true},
      {"*<0-9>.log", "run2.log", false},
      {"x*<0-9>", "x123", true},          {"x*<0-9>", "x12a", false},
      {"<abc", "a", false},               {"file.txt", "FILE.TXT", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesMask(c.mask, c.name), c.match) << c.mask << " ~ " << c.name;
}

TEST(EndRecord, SearchTakesTheLastSignatureBeforeTheEnd) {
  // A comment that holds the signature bytes: the occurrence nearer the end wins.
  Bytes tail(100, 'x');
  // The four bytes that open a ZIP end record. The record's fixed part is 22 bytes, so in this
  // 100-byte buffer the last place it can start is 100 - 22 = 78; the copy at 60 qualifies, the
  // one put at 90 later does not.
  const uint8_t sig[4] = {'P', 'K', 5, 6};
  std::copy(sig, sig + 4, tail.begin() + 10);
  std::copy(sig, sig + 4, tail.begin() + 60);
  EXPECT_EQ(FindEndRecord(tail.data(), tail.size()), 60);
  // A signature in the last 21 bytes cannot start a record and is not looked at.
  std::copy(sig, sig + 4, tail.begin() + 90);
  EXPECT_EQ(FindEndRecord(tail.data(), tail.size()), 60);
  // These 21 bytes do contain the signature planted at 10, but a buffer shorter than the 22-byte
  // record cannot hold one, so the result is -1 and not 10.
  EXPECT_EQ(FindEndRecord(tail.data(), 21), -1);
}

TEST(Directory, CommentBeyondTheSearchWindowMeansNoEndRecord) {
  std::vector<Member> members = {StoredMember("A.TXT", "alpha")};
  ArchiveOptions options;
  options.comment = std::string(65507, 'c');  // pushes the record out of the 65528-byte window
  const Bytes data = BuildArchive(members, options);
  {
    Fixture f(data);
    // With neither a handler nor a mode set, a missing end record is an error and no rebuild is
    // tried.
    EXPECT_EQ(MessageOf<EIncompleteZip>([&] { f.zip.ReadDirectory(); }), "EIncompleteZip: Incomplete Zip File");
    EXPECT_EQ(f.zip.ZipName(), "");  // forgotten with everything else
  }
  {
    Fixture f(data);
    bool asked = false;
    // The handler answers through the mode reference. izAssumeBad lets ReadDirectory go on and
    // collect the entries from the local headers, which is why A.TXT is found although the end
    // record is out of reach.
    f.zip.OnInCompleteZip = [&](TUnZip&, TIncompleteZipMode& mode) {
      asked = true;
      mode = TIncompleteZipMode::izAssumeBad;
    };
    f.zip.ReadDirectory();
    EXPECT_TRUE(asked);
    ASSERT_EQ(f.zip.EntryCount(), 1);
    EXPECT_EQ(f.zip.EntryFileName(0), "A.TXT");
  }
  // The record and its comment take 22 + 65506 = 65528 bytes, exactly the window; one more
  // character and the signature falls outside it.
  options.comment = std::string(65506, 'c');  // the longest comment that still fits
  Fixture f(BuildArchive(members, options));
  f.zip.ReadDirectory();
  EXPECT_EQ(f.zip.EntryCount(), 1);
  EXPECT_EQ(f.zip.ZipComment().size(), 65506u);
}

TEST(Directory, NamesPathsAndCodePages) {
  std::vector<Member> members = {
      StoredMember("dir/sub/FILE.TXT", "x"),
      StoredMember("\x8f\xe0\xa8\xa2\xa5\xe2.TXT", "y"),  // "Привет" in code page 866
      StoredMember("C:NAME.TXT", "z"),
      StoredMember("\xcf\x84\xce\xb5.txt", "w"),  // Greek, flagged UTF-8
  };
  // StoredMember takes only a name and data, so the flag is set afterwards. It is what sets this
  // name apart from member 1, whose high bytes are read as code page 866.
  members[3].flags = kFlagUtf8;
  Fixture f(BuildArchive(members));
  f.zip.ReadDirectory();
  ASSERT_EQ(f.zip.EntryCount(), 4);
  // Forward slashes come back as backslashes, and the path part keeps its trailing separator, so
  // path and file name can simply be joined.
  EXPECT_EQ(f.zip.EntryPath(0), "dir\\sub\\");
  EXPECT_EQ(f.zip.EntryFileName(0), "FILE.TXT");
  EXPECT_EQ(f.zip.EntryFileName(1), "Привет.TXT");
  EXPECT_EQ(f.zip.Entry(1).name_utf8, "Привет.TXT");
  // A drive prefix counts as the path even without a separator after it, so the file name is what
  // follows the colon.
  EXPECT_EQ(f.zip.EntryPath(2), "C:");
  EXPECT_EQ(f.zip.EntryFileName(2), "NAME.TXT");
  EXPECT_EQ(f.zip.Entry(3).name_utf8, "τε.txt");
  EXPECT_EQ(f.zip.EntryFileName(3), "τε.txt");
  // Valid indexes are 0 to 3; 4 and -1 are the nearest values outside on either side, and the
  // message quotes the index it was given.
  EXPECT_EQ(MessageOf<vlm::EListError>([&] { f.zip.Entry(4); }), "EListError: Index 4 is out of range");
  EXPECT_EQ(MessageOf<vlm::EListError>([&] { f.zip.EntryFileName(-1); }), "EListError: Index -1 is out of range");

  f.zip.Extract();
  EXPECT_EQ(f.Text("dir/sub/FILE.TXT"), "x");
  EXPECT_EQ(f.Text("Привет.TXT"), "y");
  EXPECT_EQ(f.Text("NAME.TXT"), "z");  // the drive is dropped
  EXPECT_EQ(f.Text("τε.txt"), "w");    // host names use the UTF-8 form
}

// A set split into two files: the members and the directory on the first, the end record
// and the comment on the last. Reading ends on the last disk with the comment read, so the
// comment needs no disk afterwards and ZipName names the set by its last part again.
TEST(Directory, SpannedSetEndsOnItsLastDiskWithTheComment) {
  std::vector<Member> members = {StoredMember("A.TXT", "alpha"), StoredMember("B.TXT", "beta")};
  ArchiveOptions options;
  options.comment = "the set's comment";
  Bytes data = BuildArchive(members, options);
  // Offset of the end record, counted back from the file's end: 22 fixed bytes plus the comment.
  // Cutting here leaves the members and the central directory before it and the end record with
  // its comment after it.
  const size_t end = data.size() - 22 - options.comment.size();
  // Bytes 4 and 5 of the end record hold the number of this disk, counted from 0, so 1 means the
  // second. The field after it, the disk where the directory starts, is left as built, which
  // places the directory on the first part.
  data[end + 4] = 1;  // this disk: the second
  ScratchDir scratch;
  WriteFile(scratch / "set.001", Bytes(data.begin(), data.begin() + static_cast<long>(end)));
  WriteFile(scratch / "set.zip", Bytes(data.begin() + static_cast<long>(end), data.end()));

  TUnZip zip;
  zip.HostPaths = true;
  zip.SetZipName(scratch / "set.zip");
  std::vector<int> asked;
  zip.OnGetNextDisk = [&](TUnZip&, int disk, std::string& name) {
    // Disk numbers passed to the handler count from 1, unlike those in the record, so disk 2 is
    // the file with the end record.
    asked.push_back(disk);
    name = scratch / (disk == 2 ? "set.zip" : "set.001");
  };
  zip.ReadDirectory();
  // set.zip is already open by its own name when the end record is read, so it is not asked for at
  // first. The reader asks for disk 1 to read the directory and then for disk 2 to return to the
  // last part.
  EXPECT_EQ(asked, (std::vector<int>{1, 2}));
  EXPECT_EQ(zip.ZipName(), scratch / "set.zip");
  EXPECT_EQ(zip.EndCentral().comment, "the set's comment");
  ASSERT_EQ(zip.EntryCount(), 2);

  // From here a request would get an empty name for an answer and would add a third number to the
  // list, so the size check below shows whether ZipComment went back to a disk.
  zip.OnGetNextDisk = [&](TUnZip&, int disk, std::string& name) {
    asked.push_back(disk);
    name.clear();
  };
  EXPECT_EQ(zip.ZipComment(), "the set's comment");
  EXPECT_EQ(asked.size(), 2u) << "the comment needs no further disk";
}

TEST(Directory, TwoEntriesAtOneOffsetAreAnError) {
  std::vector<Member> members = {StoredMember("A.TXT", "a"), StoredMember("B.TXT", "b")};
  Bytes data = BuildArchive(members);
  // Point the second central record at the first local header.
  const size_t second = data.size() - 22 - (46 + 5);
  // The local header offset is the four-byte field at 42. Only its low half needs clearing,
  // because the second member starts a few dozen bytes into the file and the high half is 0
  // already.
  data[second + 42] = data[second + 43] = 0;
  Fixture f(data);
  // Local offsets serve as unique keys of the directory, so two entries that share one make the
  // whole reading fail; neither entry is dropped silently.
  EXPECT_EQ(MessageOf<vlm::EListError>([&] { f.zip.ReadDirectory(); }), "EListError: Duplicate Object index");
}

TEST(Directory, SortModesAndPhysicalOrder) {
  // Path, file name, date and size each put the three members in a different order from the
  // physical one, so a mode that did nothing would show.
  std::vector<Member> members = {StoredMember("b\\Z.TXT", "123"), StoredMember("a\\Y.TXT", "1"),
                                 StoredMember("c\\X.TXT", "12")};
  members[0].dos = 0x5A300000;
  members[1].dos = 0x5A310000;
  members[2].dos = 0x5A2F0000;
  Fixture f(BuildArchive(members));
  f.zip.ReadDirectory();
  // Each file name starts with its own letter, so the first letters spell out the current order.
  auto order = [&] {
    std::string s;
    for (int i = 0; i < f.zip.EntryCount(); ++i) s += f.zip.EntryFileName(i)[0];
    return s;
  };
  EXPECT_EQ(order(), "ZYX");
  // By full name a, b, c gives YZX; by date 0x5A2F, 0x5A30, 0x5A31 gives XZY; by size 1, 2, 3
  // bytes gives YXZ.
  const std::pair<TZipSortMode, const char*> cases[] = {
      {TZipSortMode::ByName, "YZX"},          {TZipSortMode::ByFileName, "XYZ"},
      {TZipSortMode::ByDirectoryName, "YZX"}, {TZipSortMode::ByDate, "XZY"},
      {TZipSortMode::ByUnCompressedSize, "YXZ"}, {TZipSortMode::ByNone, "ZYX"},
  };
  // The modes are set one after another on the same reader, so each starts from the order the last
  // one left. ByNone comes at the end to show that the physical order can be restored after
  // sorting.
  for (const auto& [mode, expected] : cases) {
    f.zip.SetSortMode(mode);
    EXPECT_EQ(order(), expected) << static_cast<int>(mode);
  }
}

TEST(Rebuild, DirectoryNotAtItsOffsetIsRebuiltFromLocalHeaders) {
  std::vector<Member> members = {StoredMember("ONE.TXT", "one"), StoredMember("TWO.TXT", "two")};
  ArchiveOptions options;
  options.prefix = Bytes(500, 'z');  // a stub prepended after the archive was made
  options.offsets_without_prefix = true;
  Fixture f(BuildArchive(members, options));
  // The end record itself is found here, but the directory lies 500 bytes beyond the offset it
  // states. No handler or mode is set, so the rebuild needs no permission in this case.
  f.zip.ReadDirectory();
  ASSERT_EQ(f.zip.EntryCount(), 2);
  // The rebuilt entry holds the place where the header was really found, 500, not the 0 written in
  // the archive. Extraction depends on this.
  EXPECT_EQ(f.zip.Entry(0).local_offset, 500u);
  EXPECT_EQ(f.zip.Extract(), 2);
  EXPECT_EQ(f.Text("TWO.TXT"), "two");
}

TEST(Rebuild, ExeNameSkipsTheStubOnlyWhenUpperCase) {
  // A stub holding a local header of its own; the real archive starts at 14000.
  std::vector<Member> fake = {StoredMember("FAKE.TXT", "f")};
  // Without an end record and a central directory the reader can only scan for local headers, and
  // the order in which it meets them is what this test looks at.
  ArchiveOptions no_end;
  no_end.end_record = false;
  no_end.central_directory = false;
  Bytes stub = BuildArchive(fake, no_end);
  // Zero padding brings the stub to 14000 bytes, so the real member's header sits exactly at
  // 14000; a scan that started even one byte later would miss it.
  stub.resize(14000, 0);
  std::vector<Member> real = {StoredMember("REAL.TXT", "r")};
  ArchiveOptions options = no_end;
  options.prefix = stub;
  const Bytes data = BuildArchive(real, options);
  // The same bytes are read under two names that differ only in letter case. SETUP.EXE makes the
  // scan start past the stub, so REAL.TXT comes first; under setup.exe the scan starts early
  // enough to meet FAKE.TXT.
  for (const auto& [name, first] : {std::pair<std::string, std::string>{"SETUP.EXE", "REAL.TXT"},
                                    {"setup.exe", "FAKE.TXT"}}) {
    Fixture f(data, name);
    f.zip.IncompleteZipMode = TIncompleteZipMode::izAssumeBad;
    f.zip.ReadDirectory();
    // Only the first entry is fixed by the rule; how many follow it is left open.
    ASSERT_GE(f.zip.EntryCount(), 1) << name;
    EXPECT_EQ(f.zip.EntryFileName(0), first) << name;
  }
}

TEST(Rebuild, DataDescriptorEndsTheScanAfterThatMember) {
  std::vector<Member> members = {DeflatedMember("DD.TXT", Bytes(1000, 'd')), StoredMember("NEXT.TXT", "n")};
  // The flag says that the sizes and the CRC follow the data in a descriptor, so a local header
  // may hold zeros in their place.
  members[0].flags = kFlagDataDescriptor;
  ArchiveOptions options;
  options.end_record = false;
  Bytes data = BuildArchive(members, options);
  // The local header of a streamed member says 0 for the compressed size.
  data[18] = data[19] = data[20] = data[21] = 0;
  Fixture f(data);
  f.zip.IncompleteZipMode = TIncompleteZipMode::izAssumeBad;
  f.zip.ReadDirectory();
  // With a compressed size of 0 the header does not tell where the next one begins. DD.TXT itself
  // is kept, and the scan ends there without listing NEXT.TXT.
  EXPECT_EQ(f.zip.EntryCount(), 1);
}

TEST(Rebuild, NothingFoundIsNotAZipFile) {
  // An empty file and one with no signature in it must end the same way. The mode permits the
  // scan, so the error is that of a scan that found nothing, not that of a missing end record.
  for (const Bytes& data : {Bytes{}, Bytes(5000, 'q')}) {
    Fixture f(data);
    f.zip.IncompleteZipMode = TIncompleteZipMode::izAssumeBad;
    EXPECT_EQ(MessageOf<EBadZipFile>([&] { f.zip.ReadDirectory(); }), "EBadZipFile: Not a valid zip file!");
    EXPECT_EQ(f.zip.ZipName(), "");
  }
}

TEST(Rebuild, CancelWhileScanningAbortsTheScan) {
  Fixture f(Bytes(50000, 'q'));
  f.zip.IncompleteZipMode = TIncompleteZipMode::izAssumeBad;
  f.zip.CancelOperation();  // ReadDirectory clears it
  // The handler runs once the end record is found missing and before the scan starts, so the scan
  // meets a cancel that is already set. The mode was chosen above and needs no change. Without the
  // cancel, bytes like these end in EBadZipFile, as in the test before.
  f.zip.OnInCompleteZip = [](TUnZip& z, TIncompleteZipMode&) { z.CancelOperation(); };
  // A cancelled scan has this English text; a cancelled extraction, tested further down, has a
  // Russian one.
  EXPECT_EQ(MessageOf<EUserCanceled>([&] { f.zip.ReadDirectory(); }), "EUserCanceled: User Aborted Operation");
}

TEST(Errors, MissingArchiveAndPrematureEnd) {
  // Only the scratch directory and the reader of this fixture are wanted; its empty archive is
  // replaced by a name that does not exist.
  Fixture missing(Bytes{});
  missing.zip.SetZipName(missing.scratch / "none.zip");
  // rfind with position 0 tests for a prefix, which leaves the path and whatever follows it out of
  // the comparison.
  EXPECT_EQ(MessageOf<vlm::EFOpenError>([&] { missing.zip.ReadDirectory(); }).rfind("EFOpenError: Cannot open file \"", 0), 0u);

  // The directory claims more compressed data than the file holds before it.
  std::vector<Member> members = {DeflatedMember("BIG.BIN", Bytes(200000, 'b'))};
  Bytes data = BuildArchive(members);
  // The only central record ends where the 22-byte end record begins and is 46 bytes plus the 7 of
  // "BIG.BIN" long. Its compressed size is the little-endian field at 20, so the bytes FF FF 0F
  // with the 0 above them read 0x0FFFFF, 1048575.
  const size_t central = data.size() - 22 - (46 + 7);
  data[central + 20] = 0xFF;  // compressed size far beyond the file
  data[central + 21] = 0xFF;
  data[central + 22] = 0x0F;
  Fixture f(data);
  // Extract is called without ReadDirectory and reads the directory by itself, as in most tests
  // below.
  EXPECT_EQ(MessageOf<EFatalUnzipError>([&] { f.zip.Extract(); }), "EFatalUnzipError: Premature end of file reached");
  // An exception must clear the busy state as a normal end does, or the reader could not be used
  // again.
  EXPECT_FALSE(f.zip.Busy());
}

TEST(Extract, OutputBeyondTheStoredSizeStopsAndFailsTheCrc) {
  std::vector<Member> members = {DeflatedMember("GROWS.BIN", Bytes(100000, 'g')), StoredMember("OK.TXT", "ok")};
  members[0].usize = 1000;  // claims less than the stream produces
  Fixture f(BuildArchive(members));
  std::vector<int> bad;
  f.zip.OnBadCRC = [&](TUnZip&, uint32_t, uint32_t, int index) { bad.push_back(index); };
  // The oversized member does not throw: it is reported through OnBadCRC, and the extraction goes
  // on to OK.TXT, the one member counted.
  EXPECT_EQ(f.zip.Extract(), 1);
  EXPECT_EQ(bad, std::vector<int>{0});
  EXPECT_FALSE(PathExists(f.out + "/GROWS.BIN"));  // deleted after the failed check
  EXPECT_EQ(f.Text("OK.TXT"), "ok");
}

TEST(Extract, DamagedMembersAreReportedDeletedAndNotCounted) {
  std::vector<Member> members = {StoredMember("A.TXT", "a"), StoredMember("B.TXT", "b"), StoredMember("C.TXT", "c")};
  // Flipping the lowest bit leaves the data whole and the checksum wrong, so the two values passed
  // to the handler must differ in just that bit. The good member lies between the damaged ones,
  // which shows that damage stops neither the run nor the count.
  members[0].crc ^= 1;
  members[2].crc ^= 1;
  Fixture f(BuildArchive(members));
  std::vector<int> bad, done;
  f.zip.OnBadCRC = [&](TUnZip&, uint32_t calc, uint32_t stored, int index) {
    EXPECT_EQ(calc ^ 1, stored);
    bad.push_back(index);
  };
  f.zip.OnEndUnZip = [&](TUnZip&, int index, const std::string&) { done.push_back(index); };
  EXPECT_EQ(f.zip.Extract(), 1);
  EXPECT_EQ(bad, (std::vector<int>{0, 2}));
  // OnEndUnZip is raised for the good member alone, so a handler may take it as a sign that the
  // file is there and passed its check.
  EXPECT_EQ(done, std::vector<int>{1});
  EXPECT_FALSE(PathExists(f.out + "/A.TXT"));
  EXPECT_FALSE(PathExists(f.out + "/C.TXT"));
}

TEST(Extract, UnknownMethodShowsItsBoxThenTheCrcDecides) {
  std::vector<Member> members = {StoredMember("SEVEN.BIN", "data"), StoredMember("NINE.BIN", "data")};
  members[0].method = 7;
  members[1].method = 9;
  // An unknown method produces no output, and the CRC-32 of no bytes is 0. NINE.BIN therefore
  // passes the check and stays as a file, while SEVEN.BIN keeps the CRC of "data", fails and is
  // deleted.
  members[1].crc = 0;  // the empty output matches
  // Fixture holds a plain TUnZip, so this test sets up its own reader. The override notes each box
  // and passes it on, which keeps the base class's answer in force.
  struct Boxes : TUnZip {
    std::vector<std::string> shown;
    int ShowBox(const std::string& text, const std::string& title, BoxKind kind) override {
      shown.push_back(title + ": " + text);
      return TUnZip::ShowBox(text, title, kind);
    }
  };
  ScratchDir scratch;
  WriteFile(scratch / "a.zip", BuildArchive(members));
  Boxes zip;
  zip.HostPaths = true;
  zip.SetZipName(scratch / "a.zip");
  zip.SetDestDir(scratch / "out");
  zip.DoAll = true;
  EXPECT_EQ(zip.Extract(), 1);
  EXPECT_EQ(zip.shown, (std::vector<std::string>{"Zip Error: Unknown Compression Method",
                                                 "Zip Error: Unknown Compression Method"}));
  EXPECT_FALSE(PathExists(scratch / "out/SEVEN.BIN"));
  EXPECT_TRUE(PathExists(scratch / "out/NINE.BIN"));
}

TEST(Extract, SelectionByMasksAndDirectoryEntries) {
  std::vector<Member> members = {StoredMember("docs/", ""), StoredMember("docs/A.TXT", "a"),
                                 StoredMember("B.DAT", "b")};
  Fixture f(BuildArchive(members));
  f.zip.DoAll = false;
  int infos = 0;
  // The event comes even when nothing is selected, with a count and a total of 0, so a handler
  // must cope with empty totals.
  f.zip.OnStartUnZipInfo = [&](TUnZip&, int n, uint64_t total, bool&) {
    ++infos;
    EXPECT_EQ(n, 0);
    EXPECT_EQ(total, 0u);
  };
  EXPECT_EQ(f.zip.Extract(), 0);  // no masks: nothing selected
  EXPECT_EQ(infos, 1);
  EXPECT_FALSE(PathExists(f.out + "/B.DAT"));

  // The first handler expects zeros and would fail in the runs that follow.
  f.zip.OnStartUnZipInfo = nullptr;
  // The mask is matched against the stored path without regard to case, so "*.txt" picks
  // docs/A.TXT inside its folder.
  f.zip.FilesList = {"*.txt"};
  std::vector<std::string> started;
  f.zip.OnStartUnZip = [&](TUnZip&, int, const std::string& name, bool&) { started.push_back(name); };
  EXPECT_EQ(f.zip.Extract(), 1);
  // OnStartUnZip gets the full host path, destination included.
  EXPECT_EQ(started, std::vector<std::string>{f.out + "/docs/A.TXT"});
  EXPECT_FALSE(PathExists(f.out + "/B.DAT"));

  // DoAll with RecreateDirs: the directory entry is created and announced.
  f.zip.DoAll = true;
  started.clear();
  // The directory entry counts as an extracted member beside the two files, and A.TXT is written
  // again although the run before made it.
  EXPECT_EQ(f.zip.Extract(), 3);
  EXPECT_EQ(started.size(), 3u);
  struct stat st;
  EXPECT_EQ(stat((f.out + "/docs").c_str(), &st), 0);
}

TEST(Extract, RootDirIsDroppedFromStoredPaths) {
  std::vector<Member> members = {StoredMember("PKG\\bin\\TOOL.EXE", "t")};
  Fixture f(BuildArchive(members));
  f.zip.SetRootDir("pkg");
  // SetRootDir adds the missing trailing backslash. The prefix is then compared without regard to
  // case, so "pkg\" removes "PKG\" and leaves bin\TOOL.EXE.
  EXPECT_EQ(f.zip.RootDir(), "pkg\\");
  f.zip.Extract();
  EXPECT_EQ(f.Text("bin/TOOL.EXE"), "t");
}

TEST(Extract, OverwriteModes) {
  std::vector<Member> members = {StoredMember("F.TXT", "new")};
  const Bytes data = BuildArchive(members);
  struct Case {
    TUZOverwriteMode mode;
    int answer;  // -1: no handler
    const char* content;
    int skipped;
  };
  const Case cases[] = {
      {TUZOverwriteMode::Always, -1, "new", 0},
      {TUZOverwriteMode::Never, -1, "old", 1},
      {TUZOverwriteMode::Prompt, 0, "old", 1},
      {TUZOverwriteMode::Prompt, 1, "new", 0},
      {TUZOverwriteMode::Prompt, -1, "old", 1},  // the default box answers No
  };
  for (const Case& c : cases) {
    Fixture f(data);
    // Fixture has not made the output folder, and the old file must be there before the extraction
    // starts.
    mkdir(f.out.c_str(), 0755);
    WriteFile(f.out + "/F.TXT", std::string("old"));
    f.zip.OverwriteMode = c.mode;
    int skipped = 0;
    f.zip.OnSkippingFile = [&](TUnZip&, int reason, const std::string& name, int) {
      EXPECT_EQ(reason, TUnZip::kSkipExisting);
      // The skip event names the member without the destination, unlike OnStartUnZip.
      EXPECT_EQ(name, "F.TXT");
      ++skipped;
    };
    if (c.answer >= 0) {
      f.zip.OnPromptForOverwrite = [&](TUnZip&, bool& overwrite, int, std::string&) {
        // The answer starts as false, so a handler that does nothing keeps the old file.
        EXPECT_FALSE(overwrite);
        overwrite = c.answer == 1;
      };
    }
    // There is one member, so it is either written or skipped: with Never, 1 - 1 = 0 extracted.
    EXPECT_EQ(f.zip.Extract(), 1 - c.skipped);
    EXPECT_EQ(f.Text("F.TXT"), c.content);
    EXPECT_EQ(skipped, c.skipped);
  }
}

TEST(Extract, ProgressEventsReachOneHundred) {
  std::vector<Member> members = {DeflatedMember("A.BIN", Bytes(300000, 'a')), StoredMember("B.TXT", "bb")};
  Fixture f(BuildArchive(members));
  std::vector<int> total, file;
  f.zip.OnTotalPercentDone = [&](TUnZip&, int p) { total.push_back(p); };
  f.zip.OnFilePercentDone = [&](TUnZip&, int p) { file.push_back(p); };
  f.zip.Extract();
  ASSERT_FALSE(total.empty());
  // The total covers the whole run and must not go back when the second member starts. The
  // per-file figure belongs to one member at a time, so only its last value is checked.
  EXPECT_TRUE(std::is_sorted(total.begin(), total.end()));
  EXPECT_EQ(total.back(), 100);
  EXPECT_EQ(file.back(), 100);
}

TEST(Extract, CancelStopsAtTheNextInputBlockAndLeavesThePartialFile) {
  // Random bytes hardly compress, so the deflated member stays near 400000 bytes and needs several
  // input blocks. Repeated bytes would shrink to so little that decoding could finish before the
  // cancel is looked at. The fixed seed makes every run the same.
  std::mt19937 rng(5);
  Bytes noise(400000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  std::vector<Member> members = {DeflatedMember("BIG.BIN", noise), StoredMember("LATER.TXT", "l")};
  Fixture f(BuildArchive(members));
  f.zip.OnFilePercentDone = [](TUnZip& z, int) { z.CancelOperation(); };
  EXPECT_EQ(MessageOf<EUserCanceled>([&] { f.zip.Extract(); }),
            "EUserCanceled: Операция прервана пользователем.");
  EXPECT_TRUE(PathExists(f.out + "/BIG.BIN"));
  EXPECT_FALSE(PathExists(f.out + "/LATER.TXT"));
  EXPECT_FALSE(f.zip.Busy());
  // The reader stays usable, and the flag does not outlive the operation.
  f.zip.OnFilePercentDone = nullptr;
  // Both members count, so the partial BIG.BIN left by the cancelled run is no obstacle to the new
  // one.
  EXPECT_EQ(f.zip.Extract(), 2);
}

// Stored input is read without looking at the cancel: an archive of stored members used to
// be copied whole after a cancel. The member being copied is finished, no other is begun.
TEST(Extract, CancelDuringAStoredMemberFinishesItAndBeginsNoOther) {
  std::vector<Member> members = {StoredMember("FIRST.BIN", std::string(100000, 'f')),
                                 StoredMember("SECOND.TXT", "s")};
  Fixture f(BuildArchive(members));
  // The same handler as in the test above, but the member is stored, so it must come out at its
  // full 100000 bytes where the deflated one was cut off.
  f.zip.OnFilePercentDone = [](TUnZip& z, int) { z.CancelOperation(); };
  EXPECT_EQ(MessageOf<EUserCanceled>([&] { f.zip.Extract(); }),
            "EUserCanceled: Операция прервана пользователем.");
  EXPECT_EQ(ReadFile(f.out + "/FIRST.BIN").size(), 100000u);
  EXPECT_FALSE(PathExists(f.out + "/SECOND.TXT"));
}

// --- large members, written in many blocks -----------------------------------------------

// Text whose deflated form spans many blocks and whose pieces differ, so that a piece
// written twice, dropped or out of place shows.
Bytes VariedText(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  // Sixteen letters carry four bits each, so the text deflates to about half its size: it is truly
  // compressed and still large. Different seeds give texts that cannot be mistaken for one
  // another.
  for (auto& b : out) b = static_cast<uint8_t>('a' + rng() % 16);
  return out;
}

// Large members stored and deflated between small ones, of sizes on and off the blocks
// written, are written whole; a large one with a wrong CRC is reported and removed as a
// small one is.
TEST(LargeMembers, WrittenWholeBetweenSmallOnesAndCheckedAlike) {
  // 3145735 bytes, 7 past a multiple of 1 MiB, so a short last piece is left over. The next text
  // is exactly 1 MiB and leaves none, and 1300000 again falls off any power-of-two block of 1 KiB
  // or more.
  const Bytes big = VariedText((3 << 20) + 7, 1);
  const Bytes whole_blocks = VariedText(1 << 20, 2);
  const Bytes stored = VariedText(1300000, 3);
  // BIG.TXT and BAD.TXT carry the same data, so only the CRC changed below tells them apart.
  // S2.TXT follows the bad one and shows that the run continues after a large failure.
  std::vector<Member> members = {DeflatedMember("BIG.TXT", big),
                                 StoredMember("S1.TXT", "one"),
                                 DeflatedMember("BLOCKS.TXT", whole_blocks),
                                 StoredMember("STORED.TXT", std::string(stored.begin(), stored.end())),
                                 DeflatedMember("BAD.TXT", big),
                                 DeflatedMember("S2.TXT", Bytes(10, 's'))};
  members[4].crc ^= 1;
  Fixture f(BuildArchive(members));
  std::vector<int> bad;
  f.zip.OnBadCRC = [&](TUnZip&, uint32_t calc, uint32_t stored_crc, int index) {
    EXPECT_EQ(calc ^ 1, stored_crc);
    bad.push_back(index);
  };
  EXPECT_EQ(f.zip.Extract(), 5);
  EXPECT_EQ(bad, std::vector<int>{4});
  // Compared inside EXPECT_TRUE, so a failure does not print megabytes of text.
  EXPECT_TRUE(ReadFile(f.out + "/BIG.TXT") == big);
  EXPECT_TRUE(ReadFile(f.out + "/BLOCKS.TXT") == whole_blocks);
  EXPECT_TRUE(ReadFile(f.out + "/STORED.TXT") == stored);
  EXPECT_EQ(f.Text("S1.TXT"), "one");
  EXPECT_EQ(f.Text("S2.TXT"), "ssssssssss");
  EXPECT_FALSE(PathExists(f.out + "/BAD.TXT"));
}

// A cancel during a large member leaves all that was decoded before it, as for a small one.
TEST(LargeMembers, CancelLeavesEveryByteDecodedBeforeIt) {
  const Bytes big = VariedText(3 << 20, 4);
  std::vector<Member> members = {DeflatedMember("BIG.TXT", big)};
  Fixture f(BuildArchive(members));
  int canceled_at = -1;
  f.zip.OnFilePercentDone = [&](TUnZip& z, int percent) {
    // Reports go on after the cancel; the test on canceled_at keeps the percentage at which it was
    // first requested.
    if (percent >= 50 && canceled_at < 0) {
      canceled_at = percent;
      z.CancelOperation();
    }
  };
  EXPECT_EQ(MessageOf<EUserCanceled>([&] { f.zip.Extract(); }),
            "EUserCanceled: Операция прервана пользователем.");
  const Bytes left = ReadFile(f.out + "/BIG.TXT");
  // One percent is given away for rounding in the reported figure. With a cancel at 50, at least
  // 3145728 * 49 / 100 = 1541406 bytes must be on disk, so output still held in a buffer at the
  // cancel has to be written out.
  EXPECT_GE(left.size(), big.size() * (canceled_at - 1) / 100);
  EXPECT_LT(left.size(), big.size());
  // What is left must be an exact beginning of the text; length alone would not show a block that
  // was repeated or misplaced.
  EXPECT_TRUE(std::equal(left.begin(), left.end(), big.begin()));
}

// --- letter-case twins -----------------------------------------------------------------

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  // The directory iterator gives no order of its own. Sorting goes by byte value, so capitals come
  // before small letters in the expected lists.
  std::sort(names.begin(), names.end());
  return names;
}

// A member whose name differs only in letter case from a file or folder the same extraction
// made a moment before goes into that one, as on Windows, and never makes a sibling.
TEST(CaseTwins, NamesMadeEarlierInTheSameExtractionAreReused) {
  std::vector<Member> members = {StoredMember("Docs/Readme.txt", "first"), StoredMember("DOCS/README.TXT", "second"),
                                 StoredMember("docs/Other.txt", "o"), StoredMember("Docs/sub/x.txt", "x"),
                                 StoredMember("DOCS/SUB/X.TXT", "X")};
  Fixture f(BuildArchive(members));
  // The count is of members, not of files: five are extracted into three files, because two of
  // them overwrite a twin.
  EXPECT_EQ(f.zip.Extract(), 5);
  EXPECT_EQ(Entries(f.out), std::vector<std::string>{"Docs"});
  EXPECT_EQ(Entries(f.out + "/Docs"), (std::vector<std::string>{"Other.txt", "Readme.txt", "sub"}));
  EXPECT_EQ(Entries(f.out + "/Docs/sub"), std::vector<std::string>{"x.txt"});
  // The first spelling gives the name and the last member gives the content: DOCS/README.TXT is
  // written into Docs/Readme.txt.
  EXPECT_EQ(f.Text("Docs/Readme.txt"), "second");
  EXPECT_EQ(f.Text("Docs/sub/x.txt"), "X");
}

// What one extraction learnt of its folders is not trusted by the next: someone may have
// renamed or removed things in between.
TEST(CaseTwins, AFolderChangedBetweenTwoExtractionsIsReadAgain) {
  std::vector<Member> members = {StoredMember("sub/A.TXT", "a"), StoredMember("NOTES.TXT", "n")};
  Fixture f(BuildArchive(members));
  ASSERT_EQ(f.zip.Extract(), 2);
  // The same reader extracts twice, so folder contents remembered from the first run would be
  // wrong in two ways: the file now has another spelling, and sub no longer exists.
  std::filesystem::rename(f.out + "/NOTES.TXT", f.out + "/Notes.txt");
  std::filesystem::remove_all(f.out + "/sub");
  EXPECT_EQ(f.zip.Extract(), 2);
  // The spelling found on disk wins over the member's, and the missing folder is made anew.
  EXPECT_EQ(Entries(f.out), (std::vector<std::string>{"Notes.txt", "sub"}));
  EXPECT_EQ(f.Text("Notes.txt"), "n");
  EXPECT_EQ(f.Text("sub/A.TXT"), "a");
}

// --- safety ----------------------------------------------------------------------------

TEST(Safety, MemberPathsStayInsideTheDestination) {
  std::vector<Member> members = {
      StoredMember("../../ESCAPE1.TXT", "1"), StoredMember("\\ROOTED\\ESCAPE2.TXT", "2"),
      StoredMember("C:\\DRIVE\\ESCAPE3.TXT", "3"), StoredMember("a/../../../ESCAPE4.TXT", "4"),
      StoredMember("/abs/ESCAPE5.TXT", "5"),
  };
  Fixture f(BuildArchive(members));
  // No member is refused: parent steps, leading separators and drives are dropped from the paths,
  // and all five files land under out/.
  EXPECT_EQ(f.zip.Extract(), 5);
  EXPECT_EQ(f.Text("ESCAPE1.TXT"), "1");
  EXPECT_EQ(f.Text("ROOTED/ESCAPE2.TXT"), "2");
  EXPECT_EQ(f.Text("DRIVE/ESCAPE3.TXT"), "3");
  // Parent steps are removed, not resolved. Resolving "a/../" would have cancelled the folder a,
  // yet it stays in the path.
  EXPECT_EQ(f.Text("a/ESCAPE4.TXT"), "4");
  EXPECT_EQ(f.Text("abs/ESCAPE5.TXT"), "5");
  EXPECT_FALSE(PathExists(f.scratch / "ESCAPE1.TXT"));
  EXPECT_FALSE(PathExists("/ROOTED"));
  EXPECT_FALSE(PathExists("/abs"));
}

TEST(Safety, NeverWritesThroughASymbolicLink) {
  std::vector<Member> members = {StoredMember("link/VICTIM.TXT", "evil"), StoredMember("file", "evil")};
  Fixture f(BuildArchive(members));
  mkdir(f.out.c_str(), 0755);
  const std::string outside = f.scratch / "outside";
  mkdir(outside.c_str(), 0755);
  ASSERT_EQ(symlink(outside.c_str(), (f.out + "/link").c_str()), 0);
  // A link in place of a folder ends the extraction with an exception; it is not treated as a
  // skipped file.
  EXPECT_EQ(MessageOf<vlm::EFCreateError>([&] { f.zip.Extract(); }).rfind("EFCreateError: Cannot create file", 0), 0u);
  EXPECT_FALSE(PathExists(outside + "/VICTIM.TXT"));

  // A link in the place of the file itself is refused as well.
  std::vector<Member> second = {StoredMember("file", "evil")};
  // A new archive and reader are needed, because the exception ended the first extraction at its
  // first member, before the one called file.
  Fixture g(BuildArchive(second));
  mkdir(g.out.c_str(), 0755);
  const std::string target = g.scratch / "target";
  WriteFile(target, std::string("safe"));
  ASSERT_EQ(symlink(target.c_str(), (g.out + "/file").c_str()), 0);
  EXPECT_THROW(g.zip.Extract(), vlm::EFCreateError);
  // The exception alone is not enough: the link's target must still have its old content, so it
  // was not emptied on opening either.
  const Bytes kept = ReadFile(target);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "safe");
}

// A member named aux.txt opened the AUX device on Windows instead of making a file: a
// device's name, in any case, with any extension or trailing dots and blanks, in the file
// or in a folder, is refused with the reason.
TEST(Safety, DeviceNamesAreRefusedWithTheReason) {
  for (const char* name : {"aux.txt", "NUL", "Con.ini. ", "com1.log", "lpt9", "prn .txt", "sub/AUX/x.txt"}) {
    SCOPED_TRACE(name);
    std::vector<Member> members = {StoredMember(name, "device")};
    // One archive for each name, since the refusal ends the extraction and would hide the names
    // after it.
    Fixture f(BuildArchive(members));
    const std::string message = MessageOf<vlm::EFCreateError>([&] { f.zip.Extract(); });
    EXPECT_NE(message.find("is that of a device"), std::string::npos) << message;
  }
  // Names that only look alike are files; the dots and blanks a name ends with are dropped
  // as Windows drops them.
  std::vector<Member> alike = {StoredMember("console.txt", "1"), StoredMember("com10", "2"),
                               StoredMember("readme.txt. ", "3"), StoredMember("dir. /a.txt", "4")};
  Fixture f(BuildArchive(alike));
  EXPECT_EQ(f.zip.Extract(), 4);
  EXPECT_EQ(f.Text("console.txt"), "1");
  EXPECT_EQ(f.Text("com10"), "2");
  // The member is stored as "readme.txt. " with a dot and a blank at the end; both are gone from
  // the file's name, as they are from the folder "dir. ".
  EXPECT_EQ(f.Text("readme.txt"), "3");
  EXPECT_EQ(f.Text("dir/a.txt"), "4");
}

// --- encryption, with Info-ZIP as the maker ---------------------------------------------

TEST(Encryption, PasswordsAndTheBadPasswordEvent) {
  if (!HaveInfoZip()) GTEST_SKIP() << "Info-ZIP zip is not installed";
  ScratchDir scratch;
  WriteFile(scratch / "secret.txt", std::string(5000, 's') + "end");
  ASSERT_EQ(Shell("cd " + scratch.path() + " && zip -q -P right sec.zip secret.txt"), 0);

  struct Case {
    std::string password;
    std::vector<std::string> answers;  // given by OnBadPassword in turn
    int extracted;
    int asked;
  };
  const Case cases[] = {
      {"right", {}, 1, 0},
      {"", {}, 0, 1},                      // no answer: skipped
      {"wrong", {"right"}, 1, 1},          // a new answer retries
      {"wrong", {"wrong"}, 0, 1},          // the same answer skips
  };
  for (const Case& c : cases) {
    TUnZip zip;
    zip.HostPaths = true;
    zip.SetZipName(scratch / "sec.zip");
    // c is a reference into the array, so the pointer difference is the index of the case, 0 to 3.
    // Each case gets its own folder, and a file from an earlier one cannot satisfy the check at
    // the end.
    const std::string out = scratch / ("out" + std::to_string(&c - cases));
    zip.SetDestDir(out);
    zip.DoAll = true;
    zip.Password = c.password;
    int asked = 0;
    int skipped = 0;
    zip.OnBadPassword = [&](TUnZip&, int, std::string& password) {
      // When the answers run out the password is left as it came in. The reader sees it unchanged
      // and skips the member, which is the same path as answering "wrong" to "wrong".
      if (asked < static_cast<int>(c.answers.size())) password = c.answers[static_cast<size_t>(asked)];
      ++asked;
    };
    zip.OnSkippingFile = [&](TUnZip&, int reason, const std::string&, int) {
      EXPECT_EQ(reason, TUnZip::kSkipBadPassword);
      ++skipped;
    };
    EXPECT_EQ(zip.Extract(), c.extracted) << c.password;
    EXPECT_EQ(asked, c.asked) << c.password;
    // The archive has one member, so extracted and skipped add up to 1 in each case.
    EXPECT_EQ(skipped, 1 - c.extracted) << c.password;
    EXPECT_EQ(PathExists(out + "/secret.txt"), c.extracted == 1);
  }
}

// --- Info-ZIP archives: every method it writes, split and self-extracting ----------------

TEST(InfoZip, ExtractsWhatZipWrites) {
  if (!HaveInfoZip()) GTEST_SKIP() << "Info-ZIP zip is not installed";
  ScratchDir scratch;
  const std::string src = scratch / "src";
  mkdir(src.c_str(), 0755);
  mkdir((src + "/sub").c_str(), 0755);
  std::mt19937 rng(11);
  Bytes noise(150000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  WriteFile(src + "/noise.bin", noise);
  std::string text;
  // The lines repeat after 97, so this file deflates well, while the random one gains nothing from
  // it. Each option thus meets both kinds of data, and the empty file adds the case with no data.
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i % 97) + " of the text\n";
  WriteFile(src + "/sub/text.txt", text);
  WriteFile(src + "/empty.txt", std::string());
  ASSERT_EQ(Shell("chmod 755 " + src + "/sub/text.txt"), 0);

  for (const char* option : {"-0", "-1", "-9"}) {
    const std::string archive = scratch / (std::string("m") + option + ".zip");
    ASSERT_EQ(Shell("cd " + src + " && zip -q -r " + option + " " + archive + " ."), 0);
    TUnZip zip;
    zip.HostPaths = true;
    zip.SetZipName(archive);
    const std::string out = scratch / (std::string("out") + option);
    zip.SetDestDir(out);
    zip.DoAll = true;
    zip.RecreateDirs = true;
    const int extracted = zip.Extract();
    // zip -r also stores an entry for the folder sub, and both numbers include it.
    EXPECT_EQ(extracted, zip.EntryCount()) << option;
    EXPECT_EQ(ReadFile(out + "/noise.bin"), noise) << option;
    EXPECT_EQ(ReadFile(out + "/sub/text.txt"), Bytes(text.begin(), text.end())) << option;
    EXPECT_TRUE(PathExists(out + "/empty.txt"));
    struct stat st;
    ASSERT_EQ(stat((out + "/sub/text.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0111u) << "execute bits of a Unix member are kept";
  }
}

TEST(InfoZip, SplitArchivesFindTheirPartsOrStop) {
  if (!HaveInfoZip()) GTEST_SKIP() << "Info-ZIP zip is not installed";
  ScratchDir scratch;
  std::mt19937 rng(3);
  // Random bytes do not shrink, and three parts of 64 KiB hold only 196608 of the 200000, so the
  // set runs to a fourth part. That is why split.z02 exists and can be removed further down.
  Bytes noise(200000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  WriteFile(scratch / "noise.bin", noise);
  ASSERT_EQ(Shell("cd " + scratch.path() + " && zip -q -s 64k split.zip noise.bin"), 0);
  ASSERT_TRUE(PathExists(scratch / "split.z01"));

  // The default rule names parts NAME.NNN; zip wrote NAME.zNN, so the part is missing.
  {
    TUnZip zip;
    zip.HostPaths = true;
    zip.SetZipName(scratch / "split.zip");
    zip.SetDestDir(scratch / "out1");
    zip.DoAll = true;
    // No OnGetNextDisk handler is set, so nobody can name the missing part, and the reader ends as
    // if the user had declined to insert the disk.
    EXPECT_EQ(MessageOf<EUserCanceled>([&] { zip.Extract(); }), "EUserCanceled: User canceled loading new disk.");
  }
  // vlmzip knows both namings.
  const std::string command = std::string(VLMZIP_PATH) + " extract " + scratch.path() + "/split.zip " +
                              scratch.path() + "/out2 2>/dev/null";
  EXPECT_EQ(Shell(command), 0);
  EXPECT_EQ(ReadFile(scratch / "out2/noise.bin"), noise);
  // With a part gone it stops with the reader's error.
  ASSERT_EQ(Shell("rm " + scratch.path() + "/split.z02"), 0);
  EXPECT_EQ(Shell(std::string(VLMZIP_PATH) + " extract " + scratch.path() + "/split.zip " + scratch.path() +
                "/out3 2>/dev/null"),
            2);
}

TEST(Vlmzip, ListFormatAndExitCodes) {
  std::vector<Member> members = {StoredMember("dir/OK.TXT", "fine"), StoredMember("BAD.TXT", "bad")};
  // The seconds field is 31, which is clamped to 29 and doubled to 58.
  members[0].dos = 0x5A30001F;  // repaired to :58 in the listing
  members[1].crc ^= 0xFF;
  members[1].dos = 0x5A300000;
  ScratchDir scratch;
  WriteFile(scratch / "t.zip", BuildArchive(members));
  FILE* p = popen((std::string(VLMZIP_PATH) + " list " + scratch.path() + "/t.zip").c_str(), "r");
  char line[512];
  std::string out;
  while (fgets(line, sizeof line, p)) out += line;
  EXPECT_EQ(pclose(p), 0);
  char expected[512];
  // The listing shows the CRC stored in the archive, including the falsified one of BAD.TXT, and
  // still exits with 0: listing does not read the members' data.
  std::snprintf(expected, sizeof expected,
                "0\t4\t4\t%08x\t2025-01-16 00:00:58\t00000020\tdir\\OK.TXT\n"
                "0\t3\t3\t%08x\t2025-01-16 00:00:00\t00000020\tBAD.TXT\n",
                members[0].crc, members[1].crc);
  EXPECT_EQ(out, expected);
  // Status 1 means that a member was bad while the others were extracted; status 2, checked below,
  // means that the archive could not be read at all.
  EXPECT_EQ(Shell(std::string(VLMZIP_PATH) + " extract " + scratch.path() + "/t.zip " + scratch.path() + "/o 2>/dev/null"), 1);
  EXPECT_TRUE(PathExists(scratch / "o/dir/OK.TXT"));
  EXPECT_FALSE(PathExists(scratch / "o/BAD.TXT"));
  EXPECT_EQ(Shell(std::string(VLMZIP_PATH) + " list " + scratch.path() + "/none.zip 2>/dev/null"), 2);
}

struct ToolRun {
  // Stays -1 until the command has run, so it cannot be taken for an exit status of the tool.
  int status = -1;
  std::string out;
  std::string err;
};

// Runs vlmzip with `args` in the directory `cwd`.
ToolRun Vlmzip(const std::string& args, const std::string& cwd) {
  ToolRun run;
  const std::string out = cwd + "/.out", err = cwd + "/.err";
  // The directory and the output files are quoted, but args is left to the shell to split into
  // words, so a test can pass several arguments in one string.
  run.status = Shell("cd '" + cwd + "' && " + VLMZIP_PATH + " " + args + " >'" + out + "' 2>'" + err + "'");
  const Bytes o = ReadFile(out), e = ReadFile(err);
  run.out.assign(o.begin(), o.end());
  run.err.assign(e.begin(), e.end());
  // Both capture files lie in the working directory and must go before the caller looks at it: the
  // test command's check allows nothing there but t.zip.
  std::remove(out.c_str());
  std::remove(err.c_str());
  return run;
}

TEST(Vlmzip, TestChecksEveryMemberAndWritesNothing) {
  std::vector<Member> whole = {StoredMember("dir/A.TXT", "alpha"), DeflatedMember("B.BIN", Bytes(5000, 'b')),
                               StoredMember("dir/", "")};
  std::vector<Member> bad_crc = whole;
  bad_crc[1].crc ^= 1;
  std::vector<Member> cut = whole;
  ArchiveOptions no_end;
  no_end.end_record = false;
  no_end.central_directory = false;
  Bytes cut_data = BuildArchive(cut, no_end);
  // Keeps B.BIN's local header (30 bytes), its 5-byte name and the first 10 bytes of its data. The
  // offset comes from the list that BuildArchive was given, so the archive has to be built first.
  cut_data.resize(cut[1].offset + 30 + 5 + 10);

  struct Case {
    const char* name;
    Bytes data;
    int status;
    std::string out;
    std::string err;
  };
  // The archive has three entries but the summary speaks of 2 members, because the directory entry
  // is not counted. A cut archive gives no summary at all, only errors and status 2.
  const Case cases[] = {
      {"whole", BuildArchive(whole), 0, "t.zip: 2 members, all whole\n", ""},
      {"bad CRC", BuildArchive(bad_crc), 1, "t.zip: 1 of 2 members damaged or skipped\n",
       "vlmzip: B.BIN: damaged, bad CRC " + [&] {
         char text[32];
         std::snprintf(text, sizeof text, "%08x (should be %08x)", whole[1].crc, bad_crc[1].crc);
         return std::string(text);
       }() + "\n"},
      {"cut", cut_data, 2, "", "vlmzip: B.BIN: cut short\nEFatalUnzipError: Premature end of file reached\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    WriteFile(scratch / "t.zip", c.data);
    // The messages and the status must be the same for the default, one thread and eight.
    for (const char* args : {"test t.zip", "test --threads 1 t.zip", "test --threads 8 t.zip"}) {
      const ToolRun run = Vlmzip(args, scratch.path());
      EXPECT_EQ(run.status, c.status) << args;
      EXPECT_EQ(run.out, c.out) << args;
      EXPECT_EQ(run.err, c.err) << args;
    }
    // ls -A lists hidden files as well, so a leftover of any name makes the comparison fail.
    EXPECT_EQ(Shell("test \"$(ls -A '" + scratch.path() + "')\" = t.zip"), 0) << "nothing may be written";
  }
}

TEST(Vlmzip, HelpVersionAndUsage) {
  ScratchDir scratch;
  const ToolRun help = Vlmzip("--help", scratch.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: vlmzip list ARCHIVE\n", 0), 0u);
  EXPECT_NE(help.out.find("Exit status: 0 all whole"), std::string::npos);
  const ToolRun version = Vlmzip("--version", scratch.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vlmzip 1.60\n");
  // The thread counts 0 and 9 are refused just outside the 1 and 8 used above, and so is a word in
  // place of a number. The list command takes no thread option, and "--helpme" shows that an
  // option must match in full.
  for (const char* wrong : {"", "test", "frobnicate a.zip", "test a.zip extra", "--helpme", "test --threads 0 a.zip",
                            "extract --threads 9 a.zip o", "test --threads two a.zip", "list --threads 2 a.zip",
                            "test --threads 2"}) {
    const ToolRun usage = Vlmzip(wrong, scratch.path());
    EXPECT_EQ(usage.status, 2) << wrong;
    // A usage error goes to the error stream, while the help that was asked for goes to standard
    // output with status 0.
    EXPECT_EQ(usage.err.rfind("usage: vlmzip", 0), 0u) << wrong;
  }
}

// A medium is checked before it ships: every archive its setup.idf names must be there
// and whole, or the check fails naming it.
TEST(MediumCheck, FailsOnAMissingOrDamagedArchive) {
  std::vector<Member> members = {StoredMember("EXE/A.EXE", "program"), StoredMember("DATA/B.DAT", "data")};
  const Bytes good = BuildArchive(members);
  // The good archive is built already, so the change reaches only the damaged copy.
  members[1].crc ^= 0x100;
  const Bytes damaged = BuildArchive(members);
  // Names as the installer reads them: a comma list, pieces trimmed, empty pieces skipped,
  // the key's name without regard to case; code page 1251 and CR LF.
  const std::string idf =
      "IDF-CPS-text\r\n\r\n[SubSystems]\r\nA=1\r\nB=2\r\n[A]\r\nArchive=one.zip, two.zip\r\n"
      "Short name=\xc0\r\n[B]\r\nARCHIVE= two.zip ,,\r\nArchives=three.zip\r\n";
  struct Case {
    const char* name;
    const Bytes* one;  // none: missing
    const Bytes* two;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"whole", &good, &good, 0, ""},
      {"damaged", &good, &damaged, 1, "check_archives: two.zip: damaged (vlmzip test failed)\n"},
      {"missing", nullptr, &good, 1, "check_archives: one.zip: named by setup.idf but not on the medium\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir medium;
    // three.zip is put on the medium in no case. It stands under the key Archives, which is not
    // Archive, so a check that confused the two would fail even the whole medium.
    WriteFile(medium / "setup.idf", idf);
    if (c.one) WriteFile(medium / "one.zip", *c.one);
    if (c.two) WriteFile(medium / "two.zip", *c.two);
    const std::string err = medium / "err.txt";
    // The macros are string literals that the compiler joins into one command. The script's
    // standard output is dropped, and its errors go to a file for the comparison below.
    EXPECT_EQ(Shell("bash " VLM_CHECK_ARCHIVES " '" + medium.path() + "' " VLMZIP_PATH " 2>'" + err +
                    "' >/dev/null"),
              c.status);
    // vlmzip's own lines on the damage come first; the check's verdict is the last line.
    const Bytes bytes = ReadFile(err);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_TRUE(text.ends_with(c.err)) << text;
    // Any text ends with an empty string, so the check above proves nothing for the whole medium;
    // here the error output must really be empty.
    if (c.err.empty()) {
      EXPECT_EQ(text, "");
    }
  }
}

}  // namespace
}  // namespace vlm::unzip::test
