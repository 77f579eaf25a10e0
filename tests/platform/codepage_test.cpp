// Code page conversions and the name folding the registry and file names rely on.
#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace vlm::platform {
namespace {

TEST(Codepage, RoundTripsEveryByteOfBothCodePages) {
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    bool exact = false;
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(one), &exact), one) << b;
    EXPECT_TRUE(exact) << b;
    EXPECT_EQ(Utf8ToCp866(Cp866ToUtf8(one), &exact), one) << b;
    EXPECT_TRUE(exact) << b;
  }
}

TEST(Codepage, KnownLetters) {
  struct Case {
    std::string bytes;
    std::string utf8;
    bool oem;
  } cases[] = {
      {"\xC0\xFF", "Ая", false},
      {"\xA8\xB8", "Ёё", false},
      {"\xB9", "№", false},
      {"\x80\xAF", "Ап", true},    // 866: А and п
      {"\xF0\xF1", "Ёё", true},
      {"abc", "abc", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.oem ? Cp866ToUtf8(c.bytes) : Cp1251ToUtf8(c.bytes), c.utf8);
  }
}

TEST(Codepage, UnmappableAndMalformedBecomeDefaultChar) {
  bool exact = true;
  EXPECT_EQ(Utf8ToCp1251("a\xE4\xB8\xAD" "b", &exact), "a?b");  // a CJK letter
  EXPECT_FALSE(exact);
  EXPECT_EQ(Utf8ToCp1251("\xC0\x80", &exact), "?");  // overlong NUL, one sequence
  EXPECT_FALSE(exact);
  EXPECT_EQ(Utf8ToCp1251("\xE2\x82", &exact), "?");  // cut-off sequence
  EXPECT_EQ(Utf8ToCp1251("\xED\xA0\x80", &exact), "?");  // surrogate
}

TEST(Codepage, OemToAnsiConvertsCyrillicAndKeepsAscii) {
  EXPECT_EQ(OemToAnsi("\x8F\xE0\xA8\xAC\xA5\xE0.TXT"), Utf8ToCp1251("Пример.TXT"));
  bool exact = true;
  EXPECT_EQ(OemToAnsi("\xC9", &exact), "?");  // box drawing has no 1251 form
  EXPECT_FALSE(exact);
}

TEST(Codepage, NameFoldingCoversLatinAndCyrillic) {
  EXPECT_TRUE(EqualNamesAnsi("Software\\Velmora", "SOFTWARE\\velmora"));
  EXPECT_TRUE(EqualNamesAnsi(Utf8ToCp1251("Программы"), Utf8ToCp1251("ПРОГРАММЫ")));
  EXPECT_TRUE(EqualNamesAnsi(Utf8ToCp1251("ёжик"), Utf8ToCp1251("ЁЖИК")));
  EXPECT_FALSE(EqualNamesAnsi("a", "b"));
  EXPECT_FALSE(EqualNamesAnsi("ab", "a"));
  EXPECT_EQ(UpperAnsi("\xB5"), "\xB5");  // micro sign has no upper case in 1251
}

}  // namespace
}  // namespace vlm::platform
