// Share modes across descriptions and atomic replacement.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/last_error.h"

namespace vlm::platform {
namespace {

// Works on plain host paths in a directory of its own, without a temporary machine; TearDown
// removes it with whatever a test left there.
class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp puts the name it chose over the X characters.
    char tmpl[] = "/tmp/vlm-fs-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(FileStreamTest, DenyWriteRefusesASecondWriterButNotAReader) {
  std::string path = Path("log.txt");
  FileStream first = FileStream::Open(path, OpenMode::kCreate, ShareMode::kDenyWrite);
  FileStream second;
  OpenFailure failure;
  // The share mode of the open that came first decides: a second writer is refused here, and again
  // below when it denies nothing itself.
  EXPECT_FALSE(second.TryOpen(path, OpenMode::kReadWrite, ShareMode::kDenyWrite, &failure));
  EXPECT_EQ(failure.code, ErrorCode::kSharingViolation);
  EXPECT_FALSE(second.TryOpen(path, OpenMode::kWrite, ShareMode::kDenyNone, &failure));
  EXPECT_TRUE(second.TryOpen(path, OpenMode::kRead, ShareMode::kDenyNone, &failure));
  // The reader in second stays open. It neither writes nor denies anything, so with the first
  // writer gone a new one that denies writing gets in.
  first.Close();
  FileStream third;
  EXPECT_TRUE(third.TryOpen(path, OpenMode::kReadWrite, ShareMode::kDenyWrite, &failure));
}

// The log's open: appends after whatever others wrote, keeps the share modes of the other
// opens, and refuses a directory as TryOpen does.
TEST_F(FileStreamTest, AppendOpenCreatesAppendsAndKeepsShareModes) {
  const std::string path = Path("append.log");
  OpenFailure failure;
  FileStream stream;
  ASSERT_TRUE(stream.TryOpenForAppend(path, path, ShareMode::kDenyWrite, &failure));
  stream.Write("one\n");
  stream.Close();
  FileStream other = FileStream::Open(path, OpenMode::kReadWrite);
  other.Write("ONE\ntwo\n");  // from the start: overwrites, then grows the file
  other.Close();
  // The file now has 8 bytes, "ONE" and "two" with their line ends. The append has to start there,
  // not at 4, where this stream stopped the first time.
  ASSERT_TRUE(stream.TryOpenForAppend(path, path, ShareMode::kDenyWrite, &failure));
  stream.Write("three\n");
  stream.Close();
  std::ifstream in(path);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "ONE\ntwo\nthree\n");

  // Holding the file with writing denied makes the append open fail like any other writer. The
  // holder is closed before the directory is tried, so that failure has a cause of its own.
  FileStream holder = FileStream::Open(path, OpenMode::kReadWrite, ShareMode::kDenyWrite);
  EXPECT_FALSE(stream.TryOpenForAppend(path, path, ShareMode::kDenyWrite, &failure));
  EXPECT_EQ(failure.code, ErrorCode::kSharingViolation);
  holder.Close();
  EXPECT_FALSE(stream.TryOpenForAppend(dir_, dir_, ShareMode::kDenyWrite, &failure));
  EXPECT_EQ(failure.code, ErrorCode::kAccessDenied);
}

TEST_F(FileStreamTest, OpenErrorsNameTheFile) {
  std::string path = Path("missing/file.txt");
  try {
    FileStream::Open(path, OpenMode::kRead);
    // Reached when the open throws nothing, which would otherwise let the test pass without
    // checking the message.
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.ClassName()), "EFOpenError");
    // A search, not a comparison, as the text after the quoted path is left open.
    EXPECT_NE(e.Message().find("Cannot open file \"" + path + "\". "), std::string::npos);
  }
  // The same missing folder gives a different exception class when the file was to be created.
  EXPECT_THROW(FileStream::Open(path, OpenMode::kCreate), EFCreateError);
}

TEST_F(FileStreamTest, AtomicReplaceLeavesOnlyTheNewFile) {
  std::string path = Path("uninst.inf");
  ASSERT_TRUE(ReplaceFileAtomically(path, "old"));
  ASSERT_TRUE(ReplaceFileAtomically(path, "new contents"));
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "new contents");
  // The directory belongs to this test alone, so a leftover temporary file would make the count 2.
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1) << "no temporary file may stay behind";
  EXPECT_FALSE(ReplaceFileAtomically(Path("no/such/dir/x"), "data"));
}

}  // namespace
}  // namespace vlm::platform
