// The a-z-only comparison rule and trimming that definition files depend on.
#include <gtest/gtest.h>

#include "setup/startup/text.h"

namespace vlm {
namespace {

TEST(Text, UpperCasesLatinLettersOnly) {
  EXPECT_EQ(UpperAZ("abc xyz {}"), "ABC XYZ {}");
  std::string cyrillic = Ansi("параметр");
  EXPECT_EQ(UpperAZ(cyrillic), cyrillic) << "Cyrillic letters keep their case";
  EXPECT_TRUE(SameTextAZ("Params", "PARAMS"));
  EXPECT_FALSE(SameTextAZ(Ansi("Язык"), Ansi("ЯЗЫК")));
}

TEST(Text, TrimsControlCharactersAndBlanksAtBothEnds) {
  EXPECT_EQ(Trim(std::string("\0\t x y \r\n\x1f", 9)), "x y");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim(Ansi(" я ")), Ansi("я")) << "bytes above 127 are not trimmed";
}

TEST(Text, AnsiGivesCodePage1251Bytes) {
  EXPECT_EQ(Ansi("не найден"), "\xED\xE5\x20\xED\xE0\xE9\xE4\xE5\xED");
  EXPECT_EQ(ToUtf8(Ansi("Ошибка чтения")), "Ошибка чтения");
}

}  // namespace
}  // namespace vlm
