// The registry through Reg*W: typed values with Cyrillic names, and the view each key lives in.
#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry/registry.h"
#include "platform/system_info.h"

namespace vlm::platform {
namespace {


class Win32RegistryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    registry_->DeleteKey(RegRoot::kLocalMachine, "Software\\VlmTest");
    registry_->DeleteKey(RegRoot::kCurrentUser, "Software\\VlmTest");
  }
  std::unique_ptr<Registry> registry_ = OpenMachineRegistry();
};

TEST_F(Win32RegistryTest, TypedValuesWithCyrillicNamesRoundTripInBothRoots) {
  const RegValue values[] = {
      RegValue::Sz("Привет, мир"),
      RegValue::ExpandSz("%SystemRoot%\\Ёлка"),
      RegValue::Dword(0xDEADBEEF),
      RegValue::MultiSz({"один", "two", "три"}),
      RegValue::Binary(std::string("\0\x01\xFF", 3)),
  };
  for (RegRoot root : {RegRoot::kLocalMachine, RegRoot::kCurrentUser}) {
    const RegKey key = registry_->CreateKey(root, "Software\\VlmTest\\Ключ");
    for (size_t i = 0; i < std::size(values); ++i) {
      registry_->SetValue(key, "Значение " + std::to_string(i), values[i]);
    }
    auto opened = registry_->OpenKey(root, "Software\\VlmTest\\КЛЮЧ");  // any case
    ASSERT_TRUE(opened);
    for (size_t i = 0; i < std::size(values); ++i) {
      auto read = registry_->QueryValue(*opened, "значение " + std::to_string(i));
      ASSERT_TRUE(read) << i;
      EXPECT_EQ(*read, values[i]) << i;
    }
    EXPECT_EQ(registry_->EnumValues(*opened).size(), std::size(values));
    auto parent = registry_->OpenKey(root, "Software\\VlmTest");
    ASSERT_TRUE(parent);
    EXPECT_EQ(registry_->EnumKeys(*parent), std::vector<std::string>{"Ключ"});
  }
}

// Names and values with letters outside code page 1251 come back as they were written, and
// fold as Windows folds them.
TEST_F(Win32RegistryTest, LettersOutsideCodePage1251SurviveAndFold) {
  const RegKey key = registry_->CreateKey(RegRoot::kCurrentUser, "Software\\VlmTest\\Łódź Ελληνικά");
  const std::string path = "C:\\Société Générale\\bin;C:\\Łódź Tools;C:\\Ελληνικά;C:\\Қазақ";
  registry_->SetValue(key, "Müller", RegValue::ExpandSz(path));
  auto opened = registry_->OpenKey(RegRoot::kCurrentUser, "Software\\VlmTest\\ŁÓDŹ ΕΛΛΗΝΙΚΆ");
  ASSERT_TRUE(opened);
  auto read = registry_->QueryValue(*opened, "MÜLLER");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text, path);
  EXPECT_EQ(registry_->EnumValueNames(*opened), std::vector<std::string>{"Müller"});
}

TEST_F(Win32RegistryTest, DeletedKeyIsGoneAndItsHandleDead) {
  const RegKey key = registry_->CreateKey(RegRoot::kLocalMachine, "Software\\VlmTest\\A\\B");
  registry_->SetValue(key, "x", RegValue::Dword(1));
  EXPECT_TRUE(registry_->DeleteKey(RegRoot::kLocalMachine, "Software\\VlmTest\\A"));
  EXPECT_FALSE(registry_->KeyExists(RegRoot::kLocalMachine, "Software\\VlmTest\\A"));
  EXPECT_FALSE(registry_->KeyAlive(key));
  EXPECT_FALSE(registry_->DeleteKey(RegRoot::kLocalMachine, "Software\\VlmTest\\A"));
  EXPECT_FALSE(registry_->QueryValue(
      registry_->CreateKey(RegRoot::kLocalMachine, "Software\\VlmTest"), "missing"));
}

TEST_F(Win32RegistryTest, InvalidNamesAndRootsAreRefused) {
  EXPECT_THROW(registry_->CreateKey(RegRoot::kLocalMachine, "Software\\\\VlmTest"), ERegistryError);
  EXPECT_THROW(registry_->DeleteKey(RegRoot::kLocalMachine, ""), ERegistryError);
}

// What the installation writes below HKLM\Software lives in the 32-bit view, where reg.exe
// finds it with /reg:32 and not with /reg:64; SYSTEM has one view for both.
// However a key is reached: whole from the root, below the bare root key as a plug-in makes
// it, or by the registry tool importing a script.
TEST_F(Win32RegistryTest, SoftwareKeysLiveInThe32BitView) {
  registry_->CreateKey(RegRoot::kLocalMachine, "Software\\VlmTest\\Whole");
  const std::optional<RegKey> root = registry_->OpenKey(RegRoot::kLocalMachine, "");
  ASSERT_TRUE(root);
  registry_->CreateKey(*root, "Software\\VlmTest\\Below");
  const std::string script = GetTempPath() + "vlm-view-test.reg";
  ASSERT_TRUE(ReplaceFileAtomically(
      script, "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\VlmTest\\Imported]\r\n\"A\"=\"1\"\r\n"));
  StartupInfo hidden;
  hidden.show_window = 0;
  EXPECT_EQ(RunAndWait("reg.exe " + RegImportArguments("\"" + script + "\""), hidden), 0);
  DeleteFile(script);
  for (const char* name : {"Whole", "Below", "Imported"}) {
    const std::string query =
        std::string("reg.exe query \"HKLM\\Software\\VlmTest\\") + name + "\" /reg:";
    EXPECT_EQ(RunAndWait(query + "32", hidden), 0) << name;
    EXPECT_NE(RunAndWait(query + "64", hidden), 0) << name;
  }
  EXPECT_TRUE(registry_->OpenKey(*root, "Software\\VlmTest\\Imported"));
}

}  // namespace
}  // namespace vlm::platform
