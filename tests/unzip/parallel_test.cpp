// Extraction with helper threads: the same events, files and errors as with one thread,
// the first error in member order winning, and nothing left of the members after it.
// Portable: the Windows build runs it under Wine against the Win32 backend.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "setup/unzip/crc32.h"
#include "setup/unzip/unzip.h"
#include "test_support.h"

namespace vlm::unzip::test {
namespace {

namespace fs = std::filesystem;

// A reader that writes down every event and box, with the destination cut off the names.
class Recorder : public TUnZip {
 public:
  std::vector<std::string> events;

  Recorder(const std::string& archive, const std::string& out, int threads) : out_(out) {
    HostPaths = true;
    SetZipName(archive);
    SetDestDir(out);
    RecreateDirs = true;
    OverwriteMode = TUZOverwriteMode::Always;
    DoAll = true;
    Threads = threads;
    OnStartUnZipInfo = [this](TUnZip&, int n, uint64_t total, bool&) {
      Add("info " + std::to_string(n) + " " + std::to_string(total));
    };
    OnFilePercentDone = [this](TUnZip&, int p) { Add("file% " + std::to_string(p)); };
    OnTotalPercentDone = [this](TUnZip&, int p) {
      Add("total% " + std::to_string(p));
      if (on_total) on_total(*this);
    };
    OnEndUnZip = [this](TUnZip&, int index, const std::string& name) {
      // Extracting, the name begins with the destination; testing, it is the stored one.
      Add("end " + std::to_string(index) + " " + (name.rfind(out_, 0) == 0 ? name.substr(out_.size()) : name));
      SetExtractedAttributes(0);
    };
    OnBadCRC = [this](TUnZip&, uint32_t calc, uint32_t stored, int index) {
      Add("bad " + std::to_string(index) + " " + std::to_string(calc) + " " + std::to_string(stored) + " " +
          std::to_string(DecodedSize()));
    };
  }

  std::function<void(TUnZip&)> on_total;

 protected:
  int ShowBox(const std::string& text, const std::string& title, BoxKind kind) override {
    Add("box " + title + ": " + text);
    return TUnZip::ShowBox(text, title, kind);
  }

 private:
  void Add(const std::string& event) { events.push_back(event); }
  std::string out_;
};

// What a tree holds: each file's size, digest and time, each folder by name.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  if (!fs::exists(root)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).generic_string();
    if (entry.is_directory()) {
      tree[name] = "folder";
      continue;
    }
    const Bytes data = ReadFile(entry.path().string());
    const auto time = entry.last_write_time().time_since_epoch().count();
    tree[name] = std::to_string(data.size()) + " " + Sha256Hex(data) + " " + std::to_string(time);
  }
  return tree;
}

Bytes Text(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<uint8_t>("abcdefgh ,.\n"[rng() % 12]);
  return out;
}

// Many small members of every kind between a few that one thread writes itself.
std::vector<Member> Mixed() {
  std::vector<Member> members;
  members.push_back(StoredMember("docs/", ""));
  for (int i = 0; i < 40; ++i) {
    const std::string dir = i % 3 == 0 ? "" : i % 3 == 1 ? "docs/" : "lib/sub/";
    const Bytes plain = Text(static_cast<size_t>(i * 997 % 9000), static_cast<uint32_t>(i));
    Member m = i % 4 == 0 ? StoredMember(dir + "s" + std::to_string(i) + ".txt", std::string(plain.begin(), plain.end()))
                          : DeflatedMember(dir + "d" + std::to_string(i) + ".txt", plain);
    m.dos = 0x5A300000u + static_cast<uint32_t>(i) * 0x21u;  // 2025-01-16, a different time each
    members.push_back(m);
  }
  members[7].crc ^= 1;                                              // damaged
  members[12].method = 9;                                           // no decoder, and a CRC that fails
  members[13].method = 7;                                           // no decoder, CRC 0 matches
  members[13].crc = 0;
  members[21].usize -= 1;                                           // decodes to more than declared
  members.insert(members.begin() + 20, DeflatedMember("big/large.txt", Text(600000, 99)));  // by one thread
  members.insert(members.begin() + 30, StoredMember("stored/large.bin", std::string(300000, 's')));
  members.push_back(StoredMember("empty.txt", ""));
  return members;
}

class ParallelExtraction : public ::testing::Test {
 protected:
  std::string Archive(std::vector<Member> members) {
    const std::string path = scratch_ / ("a" + std::to_string(++archives_) + ".zip");
    WriteFile(path, BuildArchive(members));
    return path;
  }
  std::string Out(const std::string& name) { return scratch_ / name; }

  ScratchDir scratch_;
  int archives_ = 0;
};

// The events, their values and order, the boxes, the count and the files with their times
// are those of one thread, whatever the number of helpers.
TEST_F(ParallelExtraction, EventsAndFilesAreThoseOfOneThread) {
  const std::string archive = Archive(Mixed());
  Recorder one(archive, Out("one"), 1);
  const int count_one = one.Extract();
  for (int threads : {2, 4, 8}) {
    const std::string out = Out("many" + std::to_string(threads));
    Recorder many(archive, out, threads);
    EXPECT_EQ(many.Extract(), count_one) << threads;
    EXPECT_EQ(many.events, one.events) << threads;
    EXPECT_EQ(Tree(out), Tree(Out("one"))) << threads;
  }
  EXPECT_EQ(count_one, 41);  // 44 entries; three damaged, one of them without a decoder
}

// Extracting into a tree that holds the files already, and testing, go the same way.
TEST_F(ParallelExtraction, ReplacingAndTestingAreThoseOfOneThread) {
  const std::string archive = Archive(Mixed());
  Recorder first(archive, Out("one"), 1);
  first.Extract();
  Recorder again_one(archive, Out("one"), 1);
  const int count = again_one.Extract();
  const auto tree = Tree(Out("one"));
  Recorder again_many(archive, Out("one"), 4);
  EXPECT_EQ(again_many.Extract(), count);
  EXPECT_EQ(again_many.events, again_one.events);
  EXPECT_EQ(Tree(Out("one")), tree);

  Recorder test_one(archive, Out("none"), 1);
  Recorder test_many(archive, Out("none"), 4);
  EXPECT_EQ(test_many.Test(), test_one.Test());
  EXPECT_EQ(test_many.events, test_one.events);
  EXPECT_FALSE(PathExists(Out("none")));
}

std::vector<Member> Fillers(const std::string& prefix, int n) {
  std::vector<Member> members;
  for (int i = 0; i < n; ++i) {
    members.push_back(DeflatedMember(prefix + std::to_string(i) + ".txt", Text(3000, static_cast<uint32_t>(i))));
  }
  return members;
}

std::vector<Member> Join(std::vector<std::vector<Member>> parts) {
  std::vector<Member> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A member that cannot be written stops the extraction with its own error, not with one of
// the members after it that helpers were writing meanwhile, and none of those stays: a small
// member, and a large one that this thread writes while the helpers begin the ones after it.
TEST_F(ParallelExtraction, TheFirstErrorInMemberOrderWinsAndNothingAfterItStays) {
  const Member blocked_kinds[] = {StoredMember("BLOCKED.TXT", "b"),
                                  DeflatedMember("BLOCKED.TXT", Text(600000, 7))};
  for (const Member& blocked : blocked_kinds) {
    std::vector<Member> members = Join({Fillers("before", 20), {blocked}, Fillers("after", 30)});
    members.push_back(StoredMember("BLOCKED2.TXT", "later error"));
    const std::string archive = Archive(members);
    for (int threads : {1, 4}) {
      const std::string out = Out("t" + std::to_string(threads) + "-" + std::to_string(archives_));
      fs::create_directories(out + "/BLOCKED.TXT");  // a folder where the file must go
      fs::create_directories(out + "/BLOCKED2.TXT");
      Recorder zip(archive, out, threads);
      EXPECT_EQ(MessageOf<vlm::EFCreateError>([&] { zip.Extract(); })
                    .rfind("EFCreateError: Cannot create file \"" + out + "/BLOCKED.TXT\"", 0),
                0u)
          << threads;
      EXPECT_EQ(zip.CutShortMember(), -1);
      auto tree = Tree(out);
      EXPECT_EQ(tree.size(), 22u) << threads << " " << blocked.usize;  // the 20 before it, two folders
      for (int i = 0; i < 20; ++i) EXPECT_TRUE(tree.count("before" + std::to_string(i) + ".txt")) << threads;
      EXPECT_FALSE(zip.Busy());
    }
  }
}

// A large member that this thread writes while helpers begin the members after it: a cancel
// in its progress leaves it as far as it got, as one thread does, and nothing after it.
TEST_F(ParallelExtraction, ACancelInALargeMemberLeavesNothingAfterIt) {
  const Bytes large = Text(2000000, 5);
  const std::string archive =
      Archive(Join({Fillers("a", 10), {DeflatedMember("large.txt", large)}, Fillers("b", 40)}));
  for (int threads : {1, 4}) {
    const std::string out = Out("t" + std::to_string(threads));
    Recorder zip(archive, out, threads);
    int reports = 0;
    zip.on_total = [&](TUnZip& z) {
      if (++reports == 12) z.CancelOperation();  // the large member's second block
    };
    EXPECT_EQ(MessageOf<EUserCanceled>([&] { zip.Extract(); }).rfind("EUserCanceled", 0), 0u);
    EXPECT_EQ(Tree(out).size(), 11u) << threads;  // ten before it and itself, cut short
    EXPECT_LT(fs::file_size(out + "/large.txt"), large.size()) << threads;
  }
}

// A cancel from a member's progress lets no member after it begin, as with one thread: the
// members before it and itself stay whole, and nothing after it stays.
TEST_F(ParallelExtraction, ACancelLeavesOnlyTheMembersUpToIt) {
  const std::string archive = Archive(Fillers("m", 60));
  for (int threads : {1, 4}) {
    const std::string out = Out("t" + std::to_string(threads));
    Recorder zip(archive, out, threads);
    int reports = 0;
    zip.on_total = [&](TUnZip& z) {
      if (++reports == 25) z.CancelOperation();  // the 25th member's only block
    };
    EXPECT_EQ(MessageOf<EUserCanceled>([&] { zip.Extract(); }),
              std::string("EUserCanceled: Операция прервана пользователем."));
    const auto tree = Tree(out);
    EXPECT_EQ(tree.size(), 25u) << threads;
    for (int i = 0; i < 25; ++i) EXPECT_TRUE(tree.count("m" + std::to_string(i) + ".txt")) << threads << " " << i;
    EXPECT_EQ(ReadFile(out + "/m24.txt"), Text(3000, 24)) << threads;
  }
}

// A member that lands on an earlier member's file (a case twin here) is written only once
// every member before it is done: a cancel just before it must leave the earlier file as it
// was, not take away a file that a helper had already overwritten.
TEST_F(ParallelExtraction, AMemberOnAnEarlierMembersFileWaitsForTheMembersBeforeIt) {
  std::vector<Member> members = Join({{StoredMember("Docs/Readme.txt", "first")},
                                      Fillers("Docs/f", 10),
                                      {StoredMember("DOCS/README.TXT", "second")},
                                      Fillers("Docs/g", 10)});
  const std::string archive = Archive(members);
  for (int threads : {1, 4}) {
    const std::string out = Out("t" + std::to_string(threads));
    Recorder zip(archive, out, threads);
    int reports = 0;
    zip.on_total = [&](TUnZip& z) {
      if (++reports == 11) z.CancelOperation();  // the last filler before the twin
    };
    EXPECT_EQ(MessageOf<EUserCanceled>([&] { zip.Extract(); }).rfind("EUserCanceled", 0), 0u);
    const auto tree = Tree(out);
    EXPECT_EQ(tree.size(), 12u) << threads;  // the folder, the first file, ten fillers
    const Bytes first = ReadFile(out + "/Docs/Readme.txt");
    EXPECT_EQ(std::string(first.begin(), first.end()), "first") << threads;

    // Without the cancel the twin replaces it, and no sibling appears.
    Recorder whole(archive, out, threads);
    EXPECT_EQ(whole.Extract(), 22);
    const Bytes second = ReadFile(out + "/Docs/Readme.txt");
    EXPECT_EQ(std::string(second.begin(), second.end()), "second") << threads;
    EXPECT_EQ(Tree(out).size(), 22u) << threads;
  }
}

// A member cut short by the archive's end names itself; the members after it that helpers
// had begun are gone, and so is its own file.
TEST_F(ParallelExtraction, AMemberCutByTheArchivesEndIsNamedAndRemoved) {
  std::vector<Member> members = Join({Fillers("a", 5), {DeflatedMember("cut.txt", Text(20000, 7))}});
  Bytes data = BuildArchive(members);
  // The last member claims more compressed data than the file holds before its directory.
  const size_t central = data.size() - 22 - (46 + 7);
  data[central + 20] = 0xFF;
  data[central + 21] = 0xFF;
  data[central + 22] = 0x03;
  const std::string archive = scratch_ / "cut.zip";
  WriteFile(archive, data);
  for (int threads : {1, 4}) {
    const std::string out = Out("t" + std::to_string(threads));
    Recorder zip(archive, out, threads);
    EXPECT_EQ(MessageOf<EFatalUnzipError>([&] { zip.Extract(); }),
              "EFatalUnzipError: Premature end of file reached");
    EXPECT_EQ(zip.CutShortMember(), 5) << threads;
    EXPECT_EQ(Tree(out).size(), 5u) << threads;
    EXPECT_FALSE(PathExists(out + "/cut.txt"));
  }
}

}  // namespace
}  // namespace vlm::unzip::test
