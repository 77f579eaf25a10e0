// The date and time an extracted file gets, the same on every host: the repaired value of
// its entry, so that a two-second field of 30 (60 seconds, which some tools write) gives the
// file the 58th second of its minute, as the repaired entry lists it.
#include <gtest/gtest.h>

#include <filesystem>

#include "setup/unzip/unzip.h"
#include "test_support.h"

namespace vlm::unzip::test {
namespace {

namespace fs = std::filesystem;

TEST(ExtractedTimes, AreThoseOfTheRepairedEntry) {
  const uint32_t minute = 0x5A306000;  // 2025-01-16 12:00
  std::vector<Member> members = {StoredMember("f56.txt", "a"), StoredMember("f58.txt", "b"),
                                 StoredMember("f60.txt", "c"), StoredMember("f62.txt", "d")};
  members[0].dos = minute | 28;
  members[1].dos = minute | 29;
  members[2].dos = minute | 30;
  members[3].dos = minute | 31;
  ScratchDir scratch;
  WriteFile(scratch / "t.zip", BuildArchive(members));
  for (int threads : {1, 4}) {
    const std::string out = scratch / ("out" + std::to_string(threads));
    TUnZip zip;
    OpenHostArchive(zip, scratch / "t.zip", out);
    zip.Threads = threads;
    ASSERT_EQ(zip.Extract(), 4);
    const auto time = [&](const char* name) { return fs::last_write_time(out + "/" + name); };
    EXPECT_EQ(time("f58.txt") - time("f56.txt"), std::chrono::seconds(2)) << threads;
    EXPECT_EQ(time("f60.txt"), time("f58.txt")) << threads;
    EXPECT_EQ(time("f62.txt"), time("f58.txt")) << threads;
  }
}

}  // namespace
}  // namespace vlm::unzip::test
