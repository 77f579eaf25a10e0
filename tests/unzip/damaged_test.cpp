// Damaged archives, each named by what the reader must make of it, read as the installer
// and vlmzip read them (an archive without its end record is rebuilt from its local
// headers), then extracted and tested; and files that cannot be written whole.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>

#include "setup/unzip/crc32.h"
#include "setup/unzip/unzip.h"
#include "test_support.h"
#include "tests/reliability/host_faults.h"

namespace vlm::unzip::test {
namespace {

namespace fs = std::filesystem;

Bytes Noise(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes data(size);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  return data;
}

Bytes Text(size_t size, char letter) {
  Bytes data;
  for (size_t i = 0; data.size() < size; ++i) {
    const std::string line = std::string(1, letter) + " line " + std::to_string(i * 7 % 101) + "\n";
    data.insert(data.end(), line.begin(), line.end());
  }
  data.resize(size);
  return data;
}

// The files below `dir`, as "relative/path=size", sorted; "" when nothing is there.
std::string FilesBelow(const std::string& dir) {
  if (!fs::exists(dir)) return "";
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) {
      files.push_back(fs::relative(e.path(), dir).string() + "=" + std::to_string(e.file_size()));
    }
  }
  std::sort(files.begin(), files.end());
  std::string joined;
  for (const auto& f : files) joined += (joined.empty() ? "" : " ") + f;
  return joined;
}

std::string ErrorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const vlm::Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "";
}

struct Outcome {
  std::string error;     // "CLASS: MESSAGE", or "" when the run went through
  std::string damaged;   // indices reported by OnBadCRC, as "0 2"
  int whole = 0;         // what Extract or Test returned
};

struct DamagedCase {
  const char* name;                       // what the reader must make of it
  std::function<Bytes()> make;
  std::string listing;                    // "NAME attrs" per entry, in physical order
  Outcome outcome;
  std::string files;                      // what extraction leaves (FilesBelow)
};

// A failing case shows its name, not its bytes.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

Outcome RunReader(TUnZip& zip, bool extract) {
  Outcome out;
  zip.OnBadCRC = [&](TUnZip&, uint32_t, uint32_t, int index) {
    out.damaged += (out.damaged.empty() ? "" : " ") + std::to_string(index);
  };
  out.error = ErrorOf([&] { out.whole = extract ? zip.Extract() : zip.Test(); });
  return out;
}

// As the installer and vlmzip read archives: one without its end record is rebuilt from
// its local headers.
void Open(TUnZip& zip, const std::string& archive, const std::string& out) {
  OpenHostArchive(zip, archive, out);
  zip.IncompleteZipMode = TIncompleteZipMode::izAssumeBad;
}

class DamagedArchive : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedArchive, ListsExtractsAndTestsAsItMust) {
  const DamagedCase& c = GetParam();
  ScratchDir scratch;
  const std::string archive = scratch / "damaged.zip";
  WriteFile(archive, c.make());

  TUnZip reader;
  Open(reader, archive, scratch / "out");
  reader.ReadDirectory();
  std::string listing;
  for (int i = 0; i < reader.EntryCount(); ++i) {
    char attrs[16];
    std::snprintf(attrs, sizeof attrs, "%02x", reader.EntryAttributes(i));
    listing += (listing.empty() ? "" : ", ") + reader.Entry(i).name_utf8 + " " + attrs;
  }
  EXPECT_EQ(listing, c.listing);

  const Outcome extracted = RunReader(reader, true);
  EXPECT_EQ(extracted.error, c.outcome.error);
  EXPECT_EQ(extracted.damaged, c.outcome.damaged);
  if (c.outcome.error.empty()) {
    EXPECT_EQ(extracted.whole, c.outcome.whole);
  }
  EXPECT_EQ(FilesBelow(scratch / "out"), c.files);

  // Testing finds the same and writes nothing.
  TUnZip tester;
  Open(tester, archive, scratch / "tested");
  const Outcome tested = RunReader(tester, false);
  EXPECT_EQ(tested.error, c.outcome.error);
  EXPECT_EQ(tested.damaged, c.outcome.damaged);
  if (c.outcome.error.empty()) {
    EXPECT_EQ(tested.whole, c.outcome.whole);
  }
  EXPECT_FALSE(PathExists(scratch / "tested"));
}

// Three deflated members written as a stream (sizes in descriptors after the data, one
// without the descriptor's signature), in an archive cut inside its directory.
Bytes StreamedWithDirectoryCut() {
  std::vector<Member> members = {DeflatedMember("A.TXT", Text(3000, 'a')),
                                 DeflatedMember("sub/B.BIN", Noise(20000, 1)),
                                 DeflatedMember("C.TXT", Text(40000, 'c'))};
  for (Member& m : members) m.descriptor = true;
  members[1].descriptor_signature = false;
  Bytes data = BuildArchive(members);
  const size_t directory = data.size() - 22 - 3 * 46 - (5 + 9 + 5);
  data.resize(directory + 46 + 5 + 20);  // the first record and a piece of the second
  return data;
}

// A stored member cut in the middle of its data: the end of the archive is gone with it.
Bytes CutInsideAMember() {
  std::vector<Member> members = {StoredMember("FIRST.TXT", "first"),
                                 StoredMember("BIG.BIN", std::string(50000, 'b')),
                                 StoredMember("LAST.TXT", "last")};
  Bytes data = BuildArchive(members);
  data.resize(members[1].offset + 30 + 7 + 20000);
  return data;
}

// A self-extracting stub put in front after the archive was made: the directory's offsets
// miss by the stub's length, so the members are found by their local headers, and the
// directory must still give their attributes (read-only, hidden, archive).
Bytes StubBeforeUnadjustedOffsets() {
  std::vector<Member> members = {StoredMember("RO.TXT", "read-only"), StoredMember("HID.TXT", "hidden")};
  members[0].external = 0x21;
  members[1].external = 0x22;
  ArchiveOptions options;
  options.prefix = Bytes(3000, 'x');
  options.offsets_without_prefix = true;
  return BuildArchive(members, options);
}

// A deflated member whose directory declares more than its data decodes to, with the CRC
// of what it decodes to: only the size gives it away.
Bytes DeclaredSizeAboveTheData() {
  std::vector<Member> members = {DeflatedMember("SIZE.TXT", Text(6000, 's')), StoredMember("OK.TXT", "ok")};
  members[0].usize += 100;
  return BuildArchive(members);
}

// A stored member with 100 bytes more than its declared size of 16000, the CRC that of the
// first 16000: the first block fills the declared size exactly, so the CRC of what was
// written matches and only the refused rest gives it away.
Bytes DataBeyondTheDeclaredSize() {
  std::vector<Member> members = {StoredMember("SIZE.TXT", std::string(16100, 's')), StoredMember("OK.TXT", "ok")};
  members[0].usize = 16000;
  members[0].crc = Crc32(members[0].data.data(), 16000);
  return BuildArchive(members);
}

// A directory entry whose directory cannot be made (a file stands in its place), before a
// member elsewhere.
Bytes DirectoryEntryBlocked() {
  std::vector<Member> members = {StoredMember("docs/", ""), StoredMember("B.TXT", "b")};
  members[0].external = 0x10;
  return BuildArchive(members);
}

const DamagedCase kDamaged[] = {
    {"StreamedMembersAllRecoveredWhenTheDirectoryIsCut", StreamedWithDirectoryCut,
     "A.TXT 20, sub\\B.BIN 00, C.TXT 00", {"", "", 3}, "A.TXT=3000 C.TXT=40000 sub/B.BIN=20000"},
    {"CutMemberIsPrematureEndAndRemoved", CutInsideAMember, "FIRST.TXT 00, BIG.BIN 00",
     {"EFatalUnzipError: Premature end of file reached", "", 0}, "FIRST.TXT=5"},
    {"StubBeforeUnadjustedOffsetsKeepsTheDirectorysAttributes", StubBeforeUnadjustedOffsets,
     "RO.TXT 21, HID.TXT 22", {"", "", 2}, "HID.TXT=6 RO.TXT=9"},
    {"DeclaredSizeAboveTheDataIsDamage", DeclaredSizeAboveTheData, "SIZE.TXT 20, OK.TXT 20",
     {"", "0", 1}, "OK.TXT=2"},
    {"DataBeyondTheDeclaredSizeIsDamage", DataBeyondTheDeclaredSize, "SIZE.TXT 20, OK.TXT 20",
     {"", "0", 1}, "OK.TXT=2"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DamagedArchive, ::testing::ValuesIn(kDamaged),
                         [](const ::testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

// A directory that cannot be made is no reason to stop: the members elsewhere are written,
// and a member inside it fails as a file that cannot be created.
TEST(DirectoryEntries, OneThatCannotBeMadeStopsNothing) {
  ScratchDir scratch;
  WriteFile(scratch / "a.zip", DirectoryEntryBlocked());
  mkdir((scratch / "out").c_str(), 0755);
  WriteFile(scratch / "out/docs", std::string("a file where the directory goes"));
  TUnZip zip;
  Open(zip, scratch / "a.zip", scratch / "out");
  EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(zip.Extract(), 2); }), "");
  EXPECT_EQ(FilesBelow(scratch / "out"), "B.TXT=1 docs=31");

  std::vector<Member> inside = {StoredMember("docs/", ""), StoredMember("docs/IN.TXT", "in")};
  WriteFile(scratch / "b.zip", BuildArchive(inside));
  zip.SetZipName(scratch / "b.zip");
  EXPECT_EQ(ErrorOf([&] { zip.Extract(); }).rfind("EFCreateError: Cannot create file \"" + scratch.path() + "/out/docs/IN.TXT\". ", 0), 0u);
}

// --- writes that fail -------------------------------------------------------------------

// The Nth write of the run fails with a full disk: the error names the file being written
// and the reason, and no part of that file stays; the members before it stay whole. Writes
// are counted in member order with one thread only (see the next case for several).
TEST(WriteErrors, FullDiskNamesTheFileAndLeavesNoPartOfIt) {
  struct Case {
    int nth;           // which write fails
    const char* file;  // the member it cuts
    const char* left;  // what stays
  };
  // SMALL.TXT goes out in one write when its file is closed; BIG.BIN in blocks of 16000
  // (writes 2 to 8); HUGE.BIN, deflated, in the decoder's flushes of about 256 KB (writes
  // 9 to 14), the last one short.
  const Case cases[] = {
      {1, "SMALL.TXT", ""},
      {2, "BIG.BIN", "SMALL.TXT=5"},
      {4, "BIG.BIN", "SMALL.TXT=5"},
      {9, "HUGE.BIN", "BIG.BIN=100000 SMALL.TXT=5"},
      {10, "HUGE.BIN", "BIG.BIN=100000 SMALL.TXT=5"},
      {14, "HUGE.BIN", "BIG.BIN=100000 SMALL.TXT=5"},
  };
  std::vector<Member> members = {StoredMember("SMALL.TXT", "small"), StoredMember("BIG.BIN", std::string(100000, 'b')),
                                 DeflatedMember("HUGE.BIN", Bytes(1400000, 'h'))};
  const Bytes data = BuildArchive(members);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nth);
    ScratchDir scratch;
    WriteFile(scratch / "a.zip", data);
    TUnZip zip;
    Open(zip, scratch / "a.zip", scratch / "out");
    zip.Threads = 1;
    std::string error;
    {
      vlm::testing::HostFault full(vlm::testing::FaultKind::kWrite, c.nth, ENOSPC);
      error = ErrorOf([&] { zip.Extract(); });
      EXPECT_TRUE(full.Fired());
    }
    EXPECT_EQ(error, "EWriteError: Cannot write file \"" + scratch.path() + "/out/" + c.file +
                         "\". There is not enough space on the disk.");
    EXPECT_EQ(FilesBelow(scratch / "out"), c.left);
  }
}

// Every write of one member fails, whichever thread makes it: the extraction stops with that
// member's error, the members before it stay whole, and nothing after it stays, though
// helpers had begun some of them. A large member after them is never begun.
TEST(WriteErrors, AMemberThatCannotBeWrittenStopsTheExtractionThere) {
  std::vector<Member> members;
  for (int i = 0; i < 12; ++i) members.push_back(DeflatedMember("a" + std::to_string(i) + ".txt", Bytes(5000, 'a')));
  members.push_back(DeflatedMember("VICTIM.BIN", Bytes(20000, 'v')));
  for (int i = 0; i < 12; ++i) members.push_back(DeflatedMember("z" + std::to_string(i) + ".txt", Bytes(5000, 'z')));
  members.push_back(DeflatedMember("LARGE.BIN", Bytes(2000000, 'l')));
  const Bytes data = BuildArchive(members);
  // The members before the victim, as FilesBelow lists them (a0, a1, a10, a11, a2, ...).
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) names.push_back("a" + std::to_string(i) + ".txt=5000");
  std::sort(names.begin(), names.end());
  std::string before;
  for (const std::string& n : names) before += (before.empty() ? "" : " ") + n;

  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    ScratchDir scratch;
    WriteFile(scratch / "a.zip", data);
    TUnZip zip;
    Open(zip, scratch / "a.zip", scratch / "out");
    zip.Threads = threads;
    platform::g_host.write = [](int fd, const void* d, size_t n) -> ssize_t {
      char link[64];
      std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
      std::error_code ec;
      const std::string path = fs::read_symlink(link, ec).string();
      if (path.size() >= 11 && path.compare(path.size() - 11, 11, "/VICTIM.BIN") == 0) {
        errno = ENOSPC;
        return -1;
      }
      return platform::RealHostCalls().write(fd, d, n);
    };
    const std::string error = ErrorOf([&] { zip.Extract(); });
    platform::RestoreHostCalls();
    EXPECT_EQ(error, "EWriteError: Cannot write file \"" + scratch.path() +
                         "/out/VICTIM.BIN\". There is not enough space on the disk.");
    EXPECT_EQ(zip.CutShortMember(), 12);
    EXPECT_EQ(FilesBelow(scratch / "out"), before);
  }
}

// vlmzip on a file system that really fills up (a small tmpfs, where this runs as root).
TEST(WriteErrors, VlmzipOnAFullFileSystem) {
  ScratchDir scratch;
  const std::string mount_point = scratch / "full";
  mkdir(mount_point.c_str(), 0755);
  if (mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{mount_point};
  std::vector<Member> members = {StoredMember("FITS.TXT", "fits"),
                                 DeflatedMember("HUGE.BIN", Bytes(300000, 'h'))};
  WriteFile(scratch / "a.zip", BuildArchive(members));
  const std::string command = std::string(VLMZIP_PATH) + " extract " + scratch.path() + "/a.zip " +
                              mount_point + "/out 2>" + scratch.path() + "/err";
  EXPECT_EQ(Shell(command), 2);
  const Bytes err = ReadFile(scratch / "err");
  EXPECT_EQ(std::string(err.begin(), err.end()),
            "vlmzip: HUGE.BIN: cut short, removed\n"
            "EWriteError: Cannot write file \"" + mount_point + "/out/HUGE.BIN\". There is not enough space on the disk.\n");
  EXPECT_EQ(FilesBelow(mount_point + "/out"), "FITS.TXT=4");
}

}  // namespace
}  // namespace vlm::unzip::test
