// Shortcut files: round trips, the bytes other readers rely on, ANSI links, damaged input.
#include "platform/shell_link/shell_link.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace vlm::platform {
namespace {

// The bytes of an ANSI field: code page 1251.
std::string Cp1251(const char* utf8) { return Utf8ToCp1251(utf8); }

uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(b.at(at + i));
  return v;
}

ShellLink FullLink() {
  ShellLink link;
  link.target = "C:\\Программы\\Велмора\\EXE\\setup.exe";
  link.arguments = "C:\\Велмора\\temp.inf \"с пробелом\"";
  link.working_directory = "C:\\Программы\\Велмора\\EXE\\";
  link.icon_location = "C:\\Велмора\\иконка.ico";
  link.icon_index = -3;
  link.description = "Запуск «Велмора»";
  link.relative_path = ".\\Велмора\\setup.exe";
  link.show_command = ShowCommand::kMaximized;
  return link;
}

TEST(ShellLink, RoundTripsEveryFieldWithCyrillic) {
  std::vector<ShellLink> links = {FullLink(), ShellLink{}};
  ShellLink only_target;
  only_target.target = "Z:\\media\\cd\\setup.exe";
  only_target.show_command = ShowCommand::kMinNoActive;
  links.push_back(only_target);
  ShellLink unc = FullLink();
  unc.target = "\\\\сервер\\общий\\Велмора\\setup.exe";
  links.push_back(unc);
  ShellLink share_only;
  share_only.target = "\\\\server\\share";
  links.push_back(share_only);
  // Letters outside code page 1251 live in the UTF-16 fields alone.
  ShellLink wide = FullLink();
  wide.target = "C:\\Distrib\\Velmora Łódź\\Ελληνικά\\setup.exe";
  wide.description = "Müller Қазақ";
  links.push_back(wide);
  const std::string wide_bytes = EncodeShellLink(wide);
  EXPECT_EQ(wide_bytes.find("Velmora"), std::string::npos) << "no ANSI copy with '?' in it";
  for (const ShellLink& link : links) {
    SCOPED_TRACE(link.target);
    std::string error;
    std::optional<ShellLink> back = DecodeShellLink(EncodeShellLink(link), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, link);
  }
}

TEST(ShellLink, HeaderAndLinkInfoBytes) {
  const ShellLink link = FullLink();
  const std::string b = EncodeShellLink(link);
  ASSERT_GE(b.size(), 0x4Cu);
  EXPECT_EQ(U32(b, 0), 0x4Cu);
  EXPECT_EQ(b.substr(4, 16),
            std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16));
  // HasLinkInfo, HasName, HasRelativePath, HasWorkingDir, HasArguments, HasIconLocation,
  // IsUnicode; no ID list.
  EXPECT_EQ(U32(b, 0x14), 0xFEu);
  EXPECT_EQ(int32_t(U32(b, 0x38)), -3);
  EXPECT_EQ(U32(b, 0x3C), 3u);
  // Attributes, times, size, hot key and reserved fields are zero.
  for (size_t i = 0x18; i < 0x38; ++i) EXPECT_EQ(b[i], 0) << "byte " << i;
  for (size_t i = 0x40; i < 0x4C; ++i) EXPECT_EQ(b[i], 0) << "byte " << i;

  // LinkInfo right after the header: the local base path in code page 1251 where its
  // offset says, inside the block's size.
  const size_t info = 0x4C;
  const uint32_t size = U32(b, info);
  EXPECT_EQ(U32(b, info + 4), 0x24u);  // header with the UTF-16 offsets
  EXPECT_EQ(U32(b, info + 8), 1u);     // VolumeIDAndLocalBasePath
  const uint32_t volume = U32(b, info + 12);
  EXPECT_GE(U32(b, info + volume), 0x10u);
  EXPECT_EQ(U32(b, info + volume + 4), 3u);  // a fixed drive
  const uint32_t base = U32(b, info + 16);
  EXPECT_EQ(std::string(b.c_str() + info + base), Cp1251("C:\\Программы\\Велмора\\EXE\\setup.exe"));
  EXPECT_LT(base + link.target.size(), size);
  // The string data after LinkInfo starts with the description: count, then UTF-16.
  const size_t strings = info + size;
  EXPECT_EQ(uint8_t(b[strings]), 16u) << "characters, not bytes";
  EXPECT_EQ(b.substr(strings + 2, 4), std::string("\x17\x04\x30\x04", 4));  // "За"
  // The file ends with the terminal extra-data block.
  EXPECT_EQ(U32(b, b.size() - 4), 0u);
}

// An ANSI link as older writers make it: an ID list, a short LinkInfo header without UTF-16
// paths, the path split into base and suffix, 8-bit string data.
TEST(ShellLink, ReadsAnsiLinksAndSkipsTheIdList) {
  auto u32 = [](uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  std::string b = u32(0x4C);
  b += std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
  b += u32(0x01 | 0x02 | 0x10 | 0x20);  // ID list, LinkInfo, working dir, arguments; ANSI
  b.resize(0x3C, '\0');
  b += u32(42);  // a show command the format reads as normal
  b.resize(0x4C, '\0');
  b += std::string("\x06\x00" "\x04\x00\xAA\xBB" "\x00\x00", 8);  // ID list: one item
  const std::string base = Cp1251("C:\\Игры\\"), suffix = "game.exe";
  const uint32_t volume = 0x1C, base_at = volume + 0x11, suffix_at = base_at + base.size() + 1;
  const uint32_t info_size = suffix_at + suffix.size() + 1;
  b += u32(info_size) + u32(0x1C) + u32(1) + u32(volume) + u32(base_at) + u32(0) + u32(suffix_at);
  b += u32(0x11) + u32(2) + u32(0x1234) + u32(0x10) + std::string(1, '\0');
  b += base + '\0' + suffix + '\0';
  const std::string dir = Cp1251("C:\\Игры"), args = "-fast";
  b += std::string{char(dir.size()), 0} + dir;
  b += std::string{char(args.size()), 0} + args;
  b += u32(0);

  std::string error;
  std::optional<ShellLink> link = DecodeShellLink(b, &error);
  ASSERT_TRUE(link) << error;
  EXPECT_EQ(link->target, "C:\\Игры\\game.exe");
  EXPECT_EQ(link->working_directory, "C:\\Игры");
  EXPECT_EQ(link->arguments, args);
  EXPECT_EQ(link->show_command, ShowCommand::kNormal);
  EXPECT_TRUE(link->description.empty());
}

// The Windows shell counts the terminating NUL in some string fields; the texts read the same.
TEST(ShellLink, ReadsStringsThatCountTheirTerminator) {
  ShellLink link;
  link.description = "ab";
  link.arguments = "c";
  const std::string plain = EncodeShellLink(link);
  ASSERT_EQ(plain.substr(0x4C, 10), std::string("\x02\0a\0b\0\x01\0c\0", 10));
  const std::string counted = plain.substr(0, 0x4C) +
                              std::string("\x03\0a\0b\0\0\0\x02\0c\0\0\0", 14) +
                              plain.substr(0x4C + 10);
  std::string error;
  std::optional<ShellLink> read = DecodeShellLink(counted, &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->description, "ab");
  EXPECT_EQ(read->arguments, "c");
}

TEST(ShellLink, DamagedBytesAreRejectedWithoutReadingOutside) {
  const std::string good = EncodeShellLink(FullLink());
  // Every cut that loses more than the terminal block is a damaged file.
  for (size_t n = 0; n + 4 < good.size(); ++n) {
    std::string error;
    EXPECT_FALSE(DecodeShellLink(good.substr(0, n), &error)) << "length " << n;
    EXPECT_FALSE(error.empty());
  }
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  const size_t info = 0x4C;
  const std::vector<Case> cases = {
      {"header size", 0, 0x4D},
      {"class id", 4, 0x00021402},
      {"LinkInfo size beyond the file", info, 0x7FFFFFFF},
      {"LinkInfo size below its header", info, 8},
      {"LinkInfo header size beyond the block", info + 4, 0x1000},
      {"VolumeID offset beyond the block", info + 12, 0x7FFFFFF0},
      {"LocalBasePathUnicode offset beyond the block", info + 28, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    for (int i = 0; i < 4; ++i) bad[c.at + i] = char(c.value >> (8 * i));
    std::string error;
    EXPECT_FALSE(DecodeShellLink(bad, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(ShellLink, TextsLongerThanTheFormatAllowsAreRefused) {
  ShellLink link;
  link.arguments = std::string(65535, 'a');
  EXPECT_NO_THROW(EncodeShellLink(link));
  link.arguments += 'a';
  EXPECT_THROW(EncodeShellLink(link), EShellLinkError);
}

}  // namespace
}  // namespace vlm::platform
