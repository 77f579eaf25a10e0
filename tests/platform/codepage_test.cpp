// The conversions of the edges, and the name folding the registry and file names rely on.
#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/name_case.h"

namespace vlm::platform {
namespace {

// Each 1251 byte goes to UTF-8 and back. The 866 table is checked by comparing a byte's text with
// that of each smaller byte, which covers each pair once.
TEST(Codepage, RoundTripsEveryByteOfBothCodePages) {
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    // Starts false, so the conversion itself must set it to true.
    bool exact = false;
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(one), &exact), one) << b;
    EXPECT_TRUE(exact) << b;
    // Every 866 byte stands for one character of its own.
    const std::string oem = Cp866ToUtf8(one);
    for (int other = 0; other < b; ++other) {
      EXPECT_NE(Cp866ToUtf8(std::string(1, static_cast<char>(other))), oem) << b << " " << other;
    }
  }
}

// The oem flag picks the code page a row is read in: F0 F1 is "Ёё" in 866 but would be "рс" in
// 1251.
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
  // Three bytes of one character give one question mark. The literal is split because the hex
  // escape would otherwise take in the letter b as another digit.
  EXPECT_EQ(Utf8ToCp1251("a\xE4\xB8\xAD" "b", &exact), "a?b");  // a CJK letter
  EXPECT_FALSE(exact);
  EXPECT_EQ(Utf8ToCp1251("\xC0\x80", &exact), "?");  // overlong NUL, one sequence
  EXPECT_FALSE(exact);
  EXPECT_EQ(Utf8ToCp1251("\xE2\x82", &exact), "?");  // cut-off sequence
  // Decoded by the plain bit pattern these bytes give D800, a surrogate half, which UTF-8 does not
  // allow.
  EXPECT_EQ(Utf8ToCp1251("\xED\xA0\x80", &exact), "?");  // surrogate
}

TEST(Codepage, MediumTextIsCodePage1251UnlessMarkedUtf8) {
  EXPECT_EQ(MediumTextToUtf8("\xD3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE0=setup.exe"), "Установка=setup.exe");
  // The three-byte mark selects UTF-8 and is dropped from the result, so the caption starts at its
  // first letter.
  EXPECT_EQ(MediumTextToUtf8("\xEF\xBB\xBFŁódź=setup.exe"), "Łódź=setup.exe");
  EXPECT_EQ(MediumTextToUtf8(""), "");
}

TEST(Codepage, FitsTellsWhatCodePage1251Holds) {
  EXPECT_TRUE(FitsCp1251("C:\\Program Files\\Велмора Тест 2026 №1"));
  for (const char* outside : {"Müller", "Łódź", "Ελληνικά", "Қазақ", "Société", "\xC0\x80"}) {
    EXPECT_FALSE(FitsCp1251(outside)) << outside;
  }
}

TEST(Codepage, Utf16BothWaysWithSurrogatesAndBrokenInput) {
  const std::string text = "Łódź Ελληνικά Қазақ \xF0\x9F\x98\x80";  // and one past the BMP
  const std::u16string units = Utf8ToUtf16(text);
  // 4 + 8 + 5 letters and 3 spaces make 20 units; the last character, U+1F600, becomes the pair
  // D83D DE00.
  EXPECT_EQ(units.size(), 20u + 2u) << "a character past the BMP takes a surrogate pair";
  EXPECT_EQ(Utf16ToUtf8(units), text);
  EXPECT_EQ(Utf16LeBytesToUtf8(Utf8ToUtf16LeBytes(text)), text);
  // U+0104 is stored low byte first, as 04 01.
  EXPECT_EQ(Utf8ToUtf16LeBytes("Ą"), std::string("\x04\x01", 2));
  EXPECT_EQ(Utf16ToUtf8(u"a\xD800" u"b"), "a\xEF\xBF\xBD" "b") << "an unpaired surrogate";
  // The length is passed because the literal holds a zero byte. 41 00 makes "A"; the lone 42 has
  // no partner and is dropped.
  EXPECT_EQ(Utf16LeBytesToUtf8(std::string("A\0B", 3)), "A") << "an odd last byte";
  EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), u"\xFFFD");
  // A replacement character that is really in the text is valid UTF-8, so finding one does not
  // prove broken input.
  EXPECT_TRUE(IsValidUtf8("Müller \xEF\xBF\xBD"));
  EXPECT_FALSE(IsValidUtf8("M\xFCller"));
  EXPECT_EQ(ToValidUtf8("M\xFCller Łódź"), "M\xEF\xBF\xBDller Łódź");
  EXPECT_EQ(ToValidUtf8("Łódź"), "Łódź");
}

TEST(NameCase, FoldsAsWindowsFoldsNames) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"Software\\Velmora", "SOFTWARE\\velmora", true},
      {"Программы", "ПРОГРАММЫ", true},
      {"ёжик", "ЁЖИК", true},
      {"Müller", "MÜLLER", true},
      {"łódź tools", "ŁÓDŹ TOOLS", true},
      {"ελληνικά", "ΕΛΛΗΝΙΚΆ", true},
      {"қазақ", "ҚАЗАҚ", true},
      {"société générale", "SOCIÉTÉ GÉNÉRALE", true},
      {"straße", "STRASSE", false},  // no one-to-one upper case: ß stays itself
      {"e", "é", false},
      {"a", "b", false},
      {"ab", "a", false},
      {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", false},  // outside the BMP: not folded
  };
  for (const Case& c : cases) {
    // Equality and ordering are checked on the same rows, since a sorted lookup and a direct
    // comparison must agree on which names are the same.
    EXPECT_EQ(EqualNames(c.a, c.b), c.equal) << c.a << " " << c.b;
    EXPECT_EQ(CompareNames(c.a, c.b) == 0, c.equal) << c.a << " " << c.b;
  }
  EXPECT_EQ(UpperName("µ"), "Μ") << "the micro sign folds to capital mu, as in Unicode";
  EXPECT_EQ(UpperName("a\xFF" "b"), "A\xFF" "B") << "a malformed byte stays as it is";
  // Unfolded, "a" (61) would sort after "B" (42); folding turns the order round.
  EXPECT_LT(CompareNames("apple", "Banana"), 0);
  EXPECT_EQ(UpperNameChar(U'ǆ'), U'Ǆ');
  EXPECT_EQ(UpperNameChar(U'ᾳ'), U'ᾼ') << "the simple mapping, not the full one";
}

}  // namespace
}  // namespace vlm::platform
