// Registry scripts: both dialects, every value form, deletions, malformed files that import
// nothing, and export read back.
#include "platform/registry/reg_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/codepage.h"
#include "platform/emulated/registry_database.h"
#include "tests/support/temp_dir.h"

namespace vlm::platform {
namespace {

using namespace std::string_literals;

// A REGEDIT4 file's bytes: code page 1251.
std::string Cp1251(const char* utf8) { return Utf8ToCp1251(utf8); }

// UTF-8 test text as a UTF-16LE file with its byte-order mark.
std::string Utf16File(const std::string& utf8) {
  std::string out = "\xFF\xFE";
  for (size_t pos = 0; pos < utf8.size();) {
    // DecodeUtf8 advances `pos`, which is why the loop header has no step.
    char32_t cp = DecodeUtf8(utf8, pos);
    // Low byte first: П, U+041F, becomes 1F 04. Each character yields exactly one 16-bit unit, so
    // test text must stay at or below U+FFFF; there are no surrogate pairs.
    out += static_cast<char>(cp & 0xFF);
    out += static_cast<char>(cp >> 8);
  }
  return out;
}

// The test framework builds a new object for each test, so each one starts with an empty database
// in its own directory.
class RegFileTest : public ::testing::Test {
 protected:
  // A missing key or value comes back as a value of type 999, which equals none of the expected
  // ones. The comparison then fails with "no key" or "none" instead of dereferencing an empty
  // optional.
  RegValue Value(RegRoot root, const std::string& path, const std::string& name) {
    std::optional<RegKey> key = reg_.OpenKey(root, path);
    if (!key) return RegValue::Raw(static_cast<RegType>(999), "no key");
    return reg_.QueryValue(*key, name).value_or(RegValue::Raw(static_cast<RegType>(999), "none"));
  }

  // Declared before `reg_`, whose path is built from it; destruction runs in reverse, so the
  // database is closed before the directory object goes.
  testing::TempDir dir_;
  RegistryDatabase reg_{dir_ / "registry.db"};
};

TEST_F(RegFileTest, Version5FileInUtf16WithEveryValueForm) {
  // Pre-existing state that the file deletes.
  RegKey old = reg_.CreateKey(RegRoot::kCurrentUser, "Software\\Old\\Child");
  reg_.SetValue(old, "x", RegValue::Dword(1));
  RegKey app = reg_.CreateKey(RegRoot::kLocalMachine, "Software\\Велмора");
  reg_.SetValue(app, "Obsolete", RegValue::Dword(1));

  // In this dialect the text inside hex data is UTF-16LE. In Exp, 3b,00 is ";", 1f,04 is "П" and
  // the last 00,00 is the terminator. In Multi, 61,00 and 31,04 are "a" and "б", each followed by
  // 00,00, and one more 00,00 ends the list. A trailing backslash joins the next line, whose
  // indentation is ignored.
  ImportRegFile(reg_, Utf16File(
      "Windows Registry Editor Version 5.00\r\n"
      "\r\n"
      "; a comment\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Велмора]\r\n"
      "@=\"по умолчанию\"\r\n"
      "\"Path\"=\"C:\\\\Велмора\\\\\"\r\n"
      "\"Quote \\\"q\\\"\"=\"say \\\"hi\\\"\"\r\n"
      "\"Count\"=dword:0000002A\r\n"
      "\"Bin\"=hex:00,01,\\\r\n"
      "  fe,FF\r\n"
      "\"Exp\"=hex(2):25,00,50,00,41,00,54,00,48,00,25,00,3b,00,1f,04,00,00\r\n"
      "\"Multi\"=hex(7):61,00,00,00,31,04,00,00,\\\r\n"
      "  00,00\r\n"
      "\"None\"=hex(0):\r\n"
      "\"Qword\"=hex(b):01,00,00,00,00,00,00,00\r\n"
      "\"Obsolete\"=-\r\n"
      "  \r\n"
      "[-HKEY_CURRENT_USER\\Software\\Old]\r\n"
      "[HKCU\\Software\\New]\r\n"));

  const std::string key = "Software\\Велмора";
  const RegRoot hklm = RegRoot::kLocalMachine;
  EXPECT_EQ(Value(hklm, key, ""), RegValue::Sz("по умолчанию"));
  EXPECT_EQ(Value(hklm, key, "Path"), RegValue::Sz("C:\\Велмора\\"));
  EXPECT_EQ(Value(hklm, key, "Quote \"q\""), RegValue::Sz("say \"hi\""));
  EXPECT_EQ(Value(hklm, key, "Count"), RegValue::Dword(42));
  // The s suffix keeps all four bytes; as a plain C string the literal would end at its leading
  // zero.
  EXPECT_EQ(Value(hklm, key, "Bin"), RegValue::Binary("\x00\x01\xFE\xFF"s));
  EXPECT_EQ(Value(hklm, key, "Exp"), RegValue::ExpandSz("%PATH%;П"));
  EXPECT_EQ(Value(hklm, key, "Multi"), RegValue::MultiSz({"a", "б"}));
  EXPECT_EQ(Value(hklm, key, "None"), RegValue::Raw(RegType::kNone, ""));
  EXPECT_EQ(Value(hklm, key, "Qword"),
            RegValue::Raw(static_cast<RegType>(11), std::string("\x01\0\0\0\0\0\0\0", 8)));
  // `app` was opened before the import and still reaches the key, so the file's section was merged
  // into the existing key.
  EXPECT_FALSE(reg_.QueryValue(app, "Obsolete"));
  // Old had a subkey, so this also shows that a deletion section takes the whole subtree.
  EXPECT_FALSE(reg_.KeyExists(RegRoot::kCurrentUser, "Software\\Old"));
  EXPECT_TRUE(reg_.KeyExists(RegRoot::kCurrentUser, "Software\\New"));
}

TEST_F(RegFileTest, Regedit4FileInCodePage1251) {
  // Here the text inside hex(2) and hex(7) is code page 1251, one byte a character.
  ImportRegFile(reg_, Cp1251("REGEDIT4\n"
                        "\n"
                        "[HKEY_CURRENT_USER\\Software\\Тест]\n"
                        "\"Имя\"=\"Значение\"\n"
                        "\"Exp\"=hex(2):25,50,25,00\n"
                        "\"Multi\"=hex(7):41,00,e0,00,00\n"
                        "\"D\"=dword:ffffffff\n"
                        "\"Default\"=hex:\n"));
  const std::string key = "Software\\Тест";
  // The file wrote "Имя"; finding it as "имя" shows that names are matched without regard to case
  // for Cyrillic too.
  EXPECT_EQ(Value(RegRoot::kCurrentUser, key, "имя"), RegValue::Sz("Значение"));
  EXPECT_EQ(Value(RegRoot::kCurrentUser, key, "Exp"), RegValue::ExpandSz("%P%"));
  // 41,00 is "A", e0,00 is "а" in code page 1251, and the last 00 closes the list.
  EXPECT_EQ(Value(RegRoot::kCurrentUser, key, "Multi"), RegValue::MultiSz({"A", "а"}));
  EXPECT_EQ(Value(RegRoot::kCurrentUser, key, "D"), RegValue::Dword(0xFFFFFFFF));
  EXPECT_EQ(Value(RegRoot::kCurrentUser, key, "Default"), RegValue::Binary(""));
}

TEST_F(RegFileTest, MalformedFileImportsNothingAndNamesItsLine) {
  // Each file starts with valid lines that would create HKLM\Software\Partial.
  const std::string valid =
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Partial]\n\"ok\"=\"yes\"\n";
  struct Case {
    std::string file;
    int line;
  };
  const std::vector<Case> cases = {
      {"REGEDIT5\n[HKEY_LOCAL_MACHINE\\Software\\Partial]\n", 1},
      {valid + "\"d\"=dword:123456789\n", 4},
      {valid + "\"d\"=dword:xyz\n", 4},
      {valid + "\"s\"=\"unclosed\n", 4},
      {valid + "\"s\"=\"text\" trailing\n", 4},
      {valid + "\"b\"=hex:01,0g\n", 4},
      {valid + "\"b\"=hex:01,,02\n", 4},
      {valid + "\"b\"=hex(4):01,02,03\n", 4},
      {valid + "\"b\"=hex(zz):01\n", 4},
      {valid + "\"b\"=hex:01,\\\n", 4},  // continued past the end of the file
      {valid + "\"x\" \"y\"\n", 4},
      {valid + "\"x\"=unquoted\n", 4},
      {valid + "[HKEY_USERS\\x]\n", 4},
      {valid + "[HKEY_LOCAL_MACHINE\\a\\\\b]\n", 4},
      {valid + "[HKEY_LOCAL_MACHINE\\open\n", 4},
      {valid + "[-HKEY_LOCAL_MACHINE]\n", 4},
      {valid + "[-HKEY_LOCAL_MACHINE\\Software\\Partial]\n\"after\"=\"deletion\"\n", 5},
      {valid + "just text\n", 4},
      {"REGEDIT4\n\"before\"=\"any key\"\n", 2},
      {valid + "\"b\"=hex:01,\\\n  02,\\\n  zz\n\"next\"=-\n", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    try {
      ImportRegFile(reg_, c.file);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "imported";
    } catch (const ERegFileError& e) {
      EXPECT_EQ(e.line(), c.line) << e.Message();
      // rfind with position 0 is a prefix test: the message has to begin with the line number.
      EXPECT_EQ(e.Message().rfind("line " + std::to_string(c.line) + ": ", 0), 0u);
    }
    // The database is shared by all the cases, so this is checked after each one; checked only at
    // the end, it could not tell which file left the key behind.
    EXPECT_FALSE(reg_.KeyExists(RegRoot::kLocalMachine, "Software\\Partial"));
  }
}

TEST_F(RegFileTest, AFailureWhileApplyingUndoesTheWholeFile) {
  // Valid syntax, but a component longer than the registry allows; found only when applied.
  const std::string file = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\First]\n\"v\"=dword:1\n[HKEY_LOCAL_MACHINE\\" +
                           std::string(300, 'x') + "]\n";
  try {
    ImportRegFile(reg_, file);
    FAIL() << "imported";
  } catch (const ERegistryError& e) {
    EXPECT_EQ(e.Message().rfind("line 4: ", 0), 0u) << e.Message();
  }
  EXPECT_FALSE(reg_.KeyExists(RegRoot::kLocalMachine, "Software\\First"));
}

TEST_F(RegFileTest, ExportLayout) {
  RegKey key = reg_.CreateKey(RegRoot::kCurrentUser, "Software\\Тест");
  reg_.SetValue(key, "", RegValue::Sz("a\\\"b"));
  reg_.SetValue(key, "n", RegValue::Dword(42));
  reg_.SetValue(key, "e", RegValue::ExpandSz("%A%"));
  reg_.CreateKey(key, "Sub");
  const std::string expected =
      "Windows Registry Editor Version 5.00\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Тест]\r\n"
      "@=\"a\\\\\\\"b\"\r\n"
      "\"n\"=dword:0000002a\r\n"
      "\"e\"=hex(2):25,00,41,00,25,00,00,00\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Тест\\Sub]\r\n"
      "\r\n";
  EXPECT_EQ(ExportRegFile(reg_, RegRoot::kCurrentUser, "Software\\Тест"), Utf16File(expected));
  EXPECT_THROW(ExportRegFile(reg_, RegRoot::kCurrentUser, "Software\\Absent"), ERegistryError);
}

// Every key and value below `key`, as text, for comparing two trees.
std::string Dump(Registry& reg, const RegKey& key) {
  std::string out = "[" + key.FullName() + "]\n";
  for (const RegValueEntry& e : reg.EnumValues(key)) {
    // The type number is part of the line, so equal bytes stored under another type count as a
    // difference. So does a changed order of values or subkeys, because entries are listed as
    // enumerated.
    out += e.name + "=" + std::to_string(uint32_t(e.value.type)) + ":" + e.value.ToBytes() + "\n";
  }
  // The name has just been enumerated, so the key is expected to open and the optional is
  // dereferenced unchecked.
  for (const std::string& sub : reg.EnumKeys(key)) out += Dump(reg, *reg.OpenKey(key, sub));
  return out;
}

TEST_F(RegFileTest, ExportReadsBackIdentically) {
  RegKey top = reg_.CreateKey(RegRoot::kLocalMachine, "Software\\Велмора");
  std::string all_bytes;
  for (int i = 0; i < 256; ++i) all_bytes += static_cast<char>(i);
  reg_.SetValue(top, "", RegValue::Sz("default"));
  // Quotes and backslashes in a value's name need the same escaping as in its data.
  reg_.SetValue(top, "Путь \"в\" \\кавычках", RegValue::Sz("C:\\Program Files\\Велмора\\"));
  reg_.SetValue(top, "lines", RegValue::Sz("one\r\ntwo"));  // must not break the line layout
  reg_.SetValue(top, "bin", RegValue::Binary(all_bytes));   // wraps over many lines
  reg_.SetValue(top, "dword", RegValue::Dword(0x80000001u));
  reg_.SetValue(top, "expand", RegValue::ExpandSz("%SystemRoot%;Ж"));
  reg_.SetValue(top, "multi", RegValue::MultiSz({"x", "ы", std::string(100, 'm')}));
  reg_.SetValue(top, "none", RegValue::Raw(RegType::kNone, ""));
  reg_.SetValue(top, "qword", RegValue::Raw(static_cast<RegType>(11), "12345678"));
  RegKey sub = reg_.CreateKey(top, "Подсистемы\\Глубже");
  reg_.SetValue(sub, "База", RegValue::Sz("Installed"));
  reg_.CreateKey(top, "Empty");

  const std::string before = Dump(reg_, top);
  const std::string file = ExportRegFile(reg_, RegRoot::kLocalMachine, "Software\\Велмора");
  ASSERT_EQ(file.substr(0, 2), "\xFF\xFE");
  // No line of the file is longer than regedit's 80 columns.
  std::string text;
  // Starts after the two-byte mark and keeps the low byte of each unit. That garbles Cyrillic but
  // leaves one char per column, which is all the width check needs.
  for (size_t i = 2; i + 1 < file.size(); i += 2) text += file[i];
  // `end` is set in the condition, and the next line starts two characters on, after CR LF. The
  // 256 bytes of "bin" need about 768 characters as hex, so this holds only if the export wraps
  // them.
  for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    EXPECT_LE(end - start, 80u);

  // Removes the whole branch, so whatever is found afterwards can come only from the file.
  ASSERT_TRUE(reg_.DeleteKey(RegRoot::kLocalMachine, "Software"));
  ImportRegFile(reg_, file);
  // `top` referred to the deleted key, so the restored one is opened afresh.
  std::optional<RegKey> back = reg_.OpenKey(RegRoot::kLocalMachine, "Software\\Велмора");
  ASSERT_TRUE(back);
  EXPECT_EQ(Dump(reg_, *back), before);
}

}  // namespace
}  // namespace vlm::platform
