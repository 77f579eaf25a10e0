// The reader's buffered file stream and the string table its errors come from.
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "setup/unzip/lfn_stream.h"
#include "test_support.h"

namespace vlm::unzip::test {
namespace {

// An unknown number in a table that exists gives an empty string, while an unknown table throws.
// The text comes back with its %d unfilled; the seek test below sees the number put in.
TEST(StringResource, StreamTableAndMissingTable) {
  EXPECT_EQ(TS_StringResource::Text("S_Stream", kSeekError), "Seek error");
  EXPECT_EQ(TS_StringResource::Text("S_Stream", kInvalidSeekOrigin), "Invalid seek origin (%d)");
  EXPECT_EQ(TS_StringResource::Text("S_Stream", kCannotWriteResource), "Cannot write to a resource stream");
  EXPECT_EQ(TS_StringResource::Text("S_Stream", 99), "");
  try {
    TS_StringResource::Text("S_Other", 1);
    // FAIL() records the failure and returns from the test, so the catch below cannot hide it.
    FAIL() << "no exception";
  } catch (const vlm::Exception& e) {
    EXPECT_EQ(e.Message(), "Resource S_Other not found");
  }
}

TEST(LfnFileStream, SeeksReadsAndItsErrors) {
  ScratchDir scratch;
  Bytes data(20000);
  // The low byte of i * 7 repeats only every 256 bytes, so a read that starts a few bytes off
  // gives different data.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  WriteFile(scratch / "f.bin", data);
  TLFNFileStream s;
  ASSERT_TRUE(s.file().OpenRead(scratch / "f.bin", platform::ShareMode::kDenyWrite, nullptr));
  s.Reset();

  uint8_t b[4];
  EXPECT_THROW(s.PutBack(), vlm::EStreamError);  // nothing read yet
  ASSERT_EQ(s.Read(b, 1), 1u);
  s.PutBack();
  ASSERT_EQ(s.Read(b, 1), 1u);
  EXPECT_EQ(b[0], data[0]);
  EXPECT_EQ(s.Seek(-4, 2), 19996);  // from the end by the distance's absolute value
  EXPECT_EQ(s.Seek(4, 2), 19996);
  ASSERT_EQ(s.Read(b, 4), 4u);
  EXPECT_EQ(b[3], data[19999]);
  // The four bytes read from 19996 end at 20000, so a further read reports 0 bytes instead of
  // throwing.
  EXPECT_EQ(s.Read(b, 4), 0u);
  EXPECT_EQ(s.Seek(100, 0), 100);
  EXPECT_EQ(s.Seek(-50, 1), 50);
  Bytes big(12000);
  ASSERT_EQ(s.Read(big.data(), big.size()), big.size());  // larger than the buffer
  // The read began at 50, so it covers data[50] to data[12049] and leaves the position at 50 +
  // 12000.
  EXPECT_TRUE(std::equal(big.begin(), big.end(), data.begin() + 50));
  EXPECT_EQ(s.Position(), 12050);
  try {
    s.Seek(0, 3);
    FAIL() << "no exception";
  } catch (const vlm::Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid seek origin (3)");
  }
}

TEST(LfnFileStream, WritesThroughTheBufferAndSwitchesToReading) {
  ScratchDir scratch;
  platform::HostDirectory dir;
  ASSERT_TRUE(dir.Open(scratch.path(), false));
  TLFNFileStream s;
  ASSERT_TRUE(dir.CreateFile("out.bin", 0, &s.file(), nullptr));
  s.Reset();
  s.Write("abc", 3);
  Bytes block(10000, 'x');
  s.Write(block.data(), block.size());  // flushes "abc" first, then goes straight through
  s.Write("def", 3);
  // 3 + 10000 + 3: the last three bytes count although nothing has closed or moved the stream
  // since they were written.
  EXPECT_EQ(s.Size(), 10006);
  EXPECT_EQ(s.Seek(1, 0), 1);
  uint8_t b[2];
  ASSERT_EQ(s.Read(b, 2), 2u);
  EXPECT_EQ(std::string(b, b + 2), "bc");
  // The file is read back through a separate stream, so this one is closed first to have all its
  // bytes in the file.
  s.Close();
  const Bytes written = ReadFile(scratch / "out.bin");
  ASSERT_EQ(written.size(), 10006u);
  EXPECT_EQ(std::string(written.end() - 3, written.end()), "def");
}

}  // namespace
}  // namespace vlm::unzip::test
