// The a-z-only comparison rule and trimming that definition files depend on.
#include <gtest/gtest.h>

#include "setup/startup/text.h"

namespace vlm {
namespace {

TEST(Text, UpperCasesLatinLettersOnly) {
  EXPECT_EQ(UpperAZ("abc xyz {}"), "ABC XYZ {}");
  std::string cyrillic = "параметр";
  EXPECT_EQ(UpperAZ(cyrillic), cyrillic) << "Cyrillic letters keep their case";
  EXPECT_TRUE(SameTextAZ("Params", "PARAMS"));
  EXPECT_FALSE(SameTextAZ("Язык", "ЯЗЫК"));
}

TEST(Text, TrimsControlCharactersAndBlanksAtBothEnds) {
  EXPECT_EQ(Trim(std::string("\0\t x y \r\n\x1f", 9)), "x y");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim(" я "), "я") << "bytes above 127 are not trimmed";
}

}  // namespace
}  // namespace vlm
