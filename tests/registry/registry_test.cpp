// The emulated registry store: keys, typed values, names, order, transactions, several processes,
// and damaged or locked databases.
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "platform/codepage.h"
#include "platform/emulated/registry_database.h"
#include "tests/support/temp_dir.h"

namespace vlm::platform {
namespace {

using namespace std::chrono_literals;

// Test texts are written in UTF-8; the registry speaks code page 1251.

class RegistryTest : public ::testing::Test {
 protected:
  // Declaration order matters here: the directory must exist before the path is built from it and
  // before the database opens that path. Destruction runs the other way, so the connection is
  // closed before its directory is removed.
  testing::TempDir dir_;
  std::string file_ = dir_ / "registry.db";
  RegistryDatabase reg_{file_};
};

TEST_F(RegistryTest, EveryTypeRoundTripsAndSurvivesReopening) {
  // Strings holding a NUL are built with an explicit length, since a plain literal would stop at
  // the first NUL: "a\0b" with length 3 keeps all three bytes. Type 11 goes in as raw bytes under
  // a number cast to RegType, so a type without an enumerator used here must round-trip as well.
  const std::vector<std::pair<std::string, RegValue>> cases = {
      {"sz", RegValue::Sz("C:\\Велмора")},
      {"empty sz", RegValue::Sz("")},
      {"sz with NUL", RegValue::Sz(std::string("a\0b", 3))},
      {"expand", RegValue::ExpandSz("%SystemRoot%\\SYSTEM32")},
      {"dword", RegValue::Dword(0xFFFFFFFFu)},
      {"binary", RegValue::Binary(std::string("\x00\x01\xFF\x80", 4))},
      {"empty binary", RegValue::Binary("")},
      {"multi", RegValue::MultiSz({"one", "два", "three"})},
      {"empty multi", RegValue::MultiSz({})},
      {"none", RegValue::Raw(RegType::kNone, "xy")},
      {"qword", RegValue::Raw(static_cast<RegType>(11), std::string(8, '\x7F'))},
      {"", RegValue::Sz("the default value")},
  };
  RegKey key = reg_.CreateKey(RegRoot::kLocalMachine, "Software\\Velmora");
  for (const auto& [name, value] : cases) reg_.SetValue(key, name, value);

  // The first connection is still open, so these values must come from the database file and not
  // from the memory of the object that wrote them.
  RegistryDatabase again(file_);
  std::optional<RegKey> reopened = again.OpenKey(RegRoot::kLocalMachine, "Software\\Velmora");
  // The later lines dereference the optional, so a missing key has to end the test here.
  ASSERT_TRUE(reopened);
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE("value \"" + name + "\"");
    std::optional<RegValue> read = again.QueryValue(*reopened, name);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, value);
  }
}

TEST_F(RegistryTest, MissingKeysAndValuesAreAnswersNotErrors) {
  EXPECT_FALSE(reg_.OpenKey(RegRoot::kLocalMachine, "Software\\Nothing"));
  // This must run before the CreateKey below, which makes the same key and would turn the answer
  // into true.
  EXPECT_FALSE(reg_.KeyExists(RegRoot::kCurrentUser, "Software"));
  EXPECT_FALSE(reg_.DeleteKey(RegRoot::kLocalMachine, "Software\\Nothing"));
  RegKey key = reg_.CreateKey(RegRoot::kCurrentUser, "Software");
  EXPECT_FALSE(reg_.QueryValue(key, "absent"));
  // The empty name addresses the key's default value. It is absent until somebody sets it, even
  // though the key itself exists.
  EXPECT_FALSE(reg_.QueryValue(key, ""));
  EXPECT_FALSE(reg_.DeleteValue(key, "absent"));
  // The two roots are separate trees.
  EXPECT_FALSE(reg_.KeyExists(RegRoot::kLocalMachine, "Software"));
}

TEST_F(RegistryTest, OverwritingChangesTypeAndDataButKeepsTheNameAsFirstWritten) {
  RegKey key = reg_.CreateKey(RegRoot::kLocalMachine, "K");
  reg_.SetValue(key, "Path", RegValue::Sz("old"));
  // "PATH" folds to the same value as "Path", so this write replaces the type and data of the
  // existing entry. The enumeration therefore still gives one name, in its first spelling.
  reg_.SetValue(key, "PATH", RegValue::ExpandSz("new"));
  EXPECT_EQ(reg_.EnumValueNames(key), std::vector<std::string>{"Path"});
  EXPECT_EQ(*reg_.QueryValue(key, "path"), RegValue::ExpandSz("new"));
}

TEST_F(RegistryTest, NamesFoldLatinAndCyrillicCaseAndKeepTheirSpelling) {
  RegKey created = reg_.CreateKey(RegRoot::kLocalMachine, "Software\\Велмора\\Подсистемы");
  // A case twin reaches the same key and never makes a sibling.
  RegKey twin = reg_.CreateKey(RegRoot::kLocalMachine, "SOFTWARE\\ВЕЛМОРА\\подсистемы");
  // Equal row ids show that both spellings lead to one stored key; comparing paths could not show
  // that, as the two handles may be spelled differently.
  EXPECT_EQ(KeyRowId(twin), KeyRowId(created));
  std::optional<RegKey> opened = reg_.OpenKey(RegRoot::kLocalMachine, "software\\велмора");
  ASSERT_TRUE(opened);
  EXPECT_EQ(reg_.EnumKeys(*opened), std::vector<std::string>{"Подсистемы"});

  reg_.SetValue(created, "Ёлка", RegValue::Dword(1));
  reg_.SetValue(created, "ёЛКА", RegValue::Dword(2));
  EXPECT_EQ(reg_.EnumValueNames(created), std::vector<std::string>{"Ёлка"});
  // The third spelling matches neither of the two writes exactly. It must reach the single entry,
  // which holds the 2 of the second write.
  EXPECT_EQ(reg_.QueryValue(created, "ЁЛКА")->dword, 2u);

  // Letters that only look alike stay apart: Latin "A" is not Cyrillic "А".
  reg_.SetValue(created, "A", RegValue::Dword(3));
  // This literal is the Cyrillic letter and the one above is the Latin letter. Folding joins only
  // the cases of one letter, so the key ends with three values: "Ёлка" and these two.
  reg_.SetValue(created, "А", RegValue::Dword(4));
  EXPECT_EQ(reg_.EnumValueNames(created).size(), 3u);
}

TEST_F(RegistryTest, EnumerationFollowsCreationOrder) {
  RegKey key = reg_.CreateKey(RegRoot::kLocalMachine, "K");
  // The names are deliberately out of alphabetical order, so a sorted enumeration would give a, b,
  // c and fail. Values and subkeys share the names without clashing because they are listed
  // separately.
  for (const char* name : {"b", "a", "c"}) {
    reg_.SetValue(key, name, RegValue::Dword(0));
    reg_.CreateKey(key, name);
  }
  reg_.SetValue(key, "a", RegValue::Dword(1));  // overwriting keeps the place
  EXPECT_EQ(reg_.EnumValueNames(key), (std::vector<std::string>{"b", "a", "c"}));
  reg_.DeleteValue(key, "b");
  reg_.SetValue(key, "b", RegValue::Dword(0));  // re-created: last
  EXPECT_EQ(reg_.EnumValueNames(key), (std::vector<std::string>{"a", "c", "b"}));
  // Deleting and re-creating the value "b" moved it behind "c", but the subkey "b" was not touched
  // and keeps its first place.
  EXPECT_EQ(reg_.EnumKeys(key), (std::vector<std::string>{"b", "a", "c"}));
  std::vector<RegValueEntry> entries = reg_.EnumValues(key);
  ASSERT_EQ(entries.size(), 3u);
  // The first entry is now "a", whose data was overwritten with 1, so the entries must pair the
  // current data with the original position.
  EXPECT_EQ(entries[0].value, RegValue::Dword(1));
}

TEST_F(RegistryTest, PathFormsAndInvalidNames) {
  // One leading and one trailing backslash are dropped, and the handle's path is stored without
  // them. The empty component rule below still applies to a second leading backslash.
  RegKey key = reg_.CreateKey(RegRoot::kLocalMachine, "\\Software\\Velmora\\");
  EXPECT_EQ(key.path, "Software\\Velmora");
  EXPECT_EQ(key.FullName(), "HKEY_LOCAL_MACHINE\\Software\\Velmora");
  EXPECT_EQ(KeyRowId(*reg_.OpenKey(RegRoot::kLocalMachine, "Software\\Velmora")), KeyRowId(key));
  // An empty path relative to a key means that key itself, just as an empty path under a root
  // means the root.
  EXPECT_EQ(KeyRowId(*reg_.OpenKey(key, "")), KeyRowId(key));
  EXPECT_TRUE(reg_.OpenKey(RegRoot::kLocalMachine, ""));  // the root itself

  // The first two names contain an empty component, in the middle and at the start. The third is a
  // single component of 256 characters, one over the limit of 255.
  for (const std::string& bad : std::vector<std::string>{"a\\\\b", "\\\\a", std::string(256, 'x')}) {
    SCOPED_TRACE(bad.substr(0, 20));
    try {
      reg_.CreateKey(RegRoot::kLocalMachine, bad);
      FAIL() << "no error";
    } catch (const ERegistryError& e) {
      EXPECT_EQ(e.reason(), ERegistryError::kInvalidName);
    }
  }
  EXPECT_NO_THROW(reg_.CreateKey(RegRoot::kLocalMachine, std::string(255, 'x')));
  // The limit counts characters, not the bytes of their UTF-8 form.
  std::string cyrillic;
  // Each of these letters takes two bytes in UTF-8, so the finished name is 510 bytes long but
  // only 255 characters, exactly at the limit.
  for (int i = 0; i < 255; ++i) cyrillic += "ж";
  EXPECT_NO_THROW(reg_.CreateKey(RegRoot::kLocalMachine, cyrillic));
  EXPECT_THROW(reg_.CreateKey(RegRoot::kLocalMachine, cyrillic + "λ"), ERegistryError);
  try {
    // Deleting a root raises an error, unlike deleting a key that does not exist, which just
    // returns false.
    reg_.DeleteKey(RegRoot::kCurrentUser, "");
    FAIL() << "a root was deleted";
  } catch (const ERegistryError& e) {
    EXPECT_EQ(e.reason(), ERegistryError::kInvalidName);
  }
  EXPECT_TRUE(reg_.KeyExists(RegRoot::kCurrentUser, ""));
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeTreeAndNothingBeside) {
  RegKey deep = reg_.CreateKey(RegRoot::kLocalMachine, "Software\\Velmora\\SubSystems\\Deep");
  reg_.SetValue(deep, "v", RegValue::Sz("deep"));
  RegKey velmora = *reg_.OpenKey(RegRoot::kLocalMachine, "Software\\Velmora");
  reg_.SetValue(velmora, "Path", RegValue::Sz("C:\\Velmora"));
  // This name begins with the same text as the key to be deleted. A removal that matched on the
  // bare path prefix "Software\Velmora" would take it too; it must stop at a component boundary.
  RegKey sibling = reg_.CreateKey(RegRoot::kLocalMachine, "Software\\VelmoraOther");
  reg_.SetValue(sibling, "keep", RegValue::Dword(7));

  EXPECT_TRUE(reg_.DeleteKey(RegRoot::kLocalMachine, "SOFTWARE\\velmora"));
  EXPECT_FALSE(reg_.KeyExists(RegRoot::kLocalMachine, "Software\\Velmora"));
  EXPECT_FALSE(reg_.KeyExists(RegRoot::kLocalMachine, "Software\\Velmora\\SubSystems\\Deep"));
  EXPECT_EQ(reg_.QueryValue(sibling, "keep")->dword, 7u);

  // A re-created key starts empty: no value of the old tree comes back.
  RegKey again = reg_.CreateKey(RegRoot::kLocalMachine, "Software\\Velmora\\SubSystems\\Deep");
  EXPECT_TRUE(reg_.EnumValueNames(again).empty());
  // The new key must get a different row id. If the id were reused, the old handle would silently
  // reach the new key and the calls below would succeed.
  EXPECT_NE(KeyRowId(again), KeyRowId(deep));

  // The old handle names the deleted key, not its namesake.
  for (const std::function<void()>& call : std::vector<std::function<void()>>{
           [&] { reg_.QueryValue(deep, "v"); },
           [&] { reg_.SetValue(deep, "v", RegValue::Dword(1)); },
           [&] { reg_.EnumKeys(deep); },
           [&] { reg_.CreateKey(deep, "child"); }}) {
    // Each call is tried on its own and a failure is only recorded, so one handle use that wrongly
    // succeeds does not hide the result of the remaining ones.
    try {
      call();
      ADD_FAILURE() << "a deleted key's handle was used";
    } catch (const ERegistryError& e) {
      EXPECT_EQ(e.reason(), ERegistryError::kKeyDeleted);
    }
  }
  EXPECT_FALSE(reg_.KeyAlive(deep));
  EXPECT_TRUE(reg_.KeyAlive(again));
}

TEST_F(RegistryTest, TransactionCommitsAllOrNothing) {
  {
    Registry::Transaction t(reg_);
    RegKey key = reg_.CreateKey(RegRoot::kLocalMachine, "Rolled\\Back");
    reg_.SetValue(key, "v", RegValue::Dword(1));
    // destroyed without Commit
  }
  // The parent "Rolled" was created implicitly on the way to "Back", so its absence shows that
  // intermediate keys are rolled back along with the last one.
  EXPECT_FALSE(reg_.KeyExists(RegRoot::kLocalMachine, "Rolled"));
  {
    Registry::Transaction t(reg_);
    RegKey key = reg_.CreateKey(RegRoot::kLocalMachine, "Kept");
    reg_.SetValue(key, "v", RegValue::Dword(1));
    // A change that raises inside the transaction leaves the others standing.
    EXPECT_THROW(reg_.CreateKey(RegRoot::kLocalMachine, "bad\\\\name"), ERegistryError);
    // A registry object allows one transaction at a time. The refused second one must leave the
    // first usable, which the Commit after it and the check through another connection confirm.
    EXPECT_THROW(Registry::Transaction nested(reg_), ERegistryError);
    t.Commit();
  }
  RegistryDatabase other(file_);
  EXPECT_EQ(other.QueryValue(*other.OpenKey(RegRoot::kLocalMachine, "Kept"), "v")->dword, 1u);
}

TEST(RegValueBytes, LayoutOfTheWindowsCalls) {
  EXPECT_EQ(RegValue::Sz("ab").ToBytes(), std::string("ab\0", 3));
  // Each string carries its own NUL and one more ends the list: a, NUL, b, NUL, NUL makes 5 bytes.
  EXPECT_EQ(RegValue::MultiSz({"a", "b"}).ToBytes(), std::string("a\0b\0\0", 5));
  // The number is laid out with its lowest byte first, so 0x01020304 becomes 04 03 02 01.
  EXPECT_EQ(RegValue::Dword(0x01020304).ToBytes(), "\x04\x03\x02\x01");
  EXPECT_EQ(*RegValue::FromBytes(RegType::kSz, std::string("ab\0", 3)), RegValue::Sz("ab"));
  EXPECT_EQ(*RegValue::FromBytes(RegType::kSz, "ab"), RegValue::Sz("ab"));  // no terminator
  // Only the final NUL counts as the terminator. The four input bytes give a text of three, with
  // the inner NUL kept as data.
  EXPECT_EQ(*RegValue::FromBytes(RegType::kExpandSz, std::string("a\0b\0", 4)),
            RegValue::ExpandSz(std::string("a\0b", 3)));
  // The first empty string ends the list, so "c" behind it is ignored. The next case has neither a
  // terminator on its last string nor a list end, and both strings are still accepted.
  EXPECT_EQ(*RegValue::FromBytes(RegType::kMultiSz, std::string("a\0b\0\0c\0", 7)),
            RegValue::MultiSz({"a", "b"}));
  EXPECT_EQ(*RegValue::FromBytes(RegType::kMultiSz, std::string("a\0b", 3)),
            RegValue::MultiSz({"a", "b"}));
  // A dword needs four bytes; three give an empty optional rather than a padded number.
  EXPECT_FALSE(RegValue::FromBytes(RegType::kDword, "abc"));
  EXPECT_EQ(ParseRegTypeName("reg_expand_sz"), RegType::kExpandSz);
  EXPECT_FALSE(ParseRegTypeName("REG_QWORD"));
}

// --- several processes ---

// Runs `body` in `n` child processes at once and waits for all; each must exit 0.
void InChildren(int n, const std::function<int(int)>& body) {
  std::vector<pid_t> pids;
  for (int i = 0; i < n; ++i) {
    // The children are forked first and waited for afterwards, so they really overlap. A gtest
    // failure recorded in a child would stay in that child's copy of memory, which is why the
    // result travels as an exit status.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Starting at 1 makes an exception count as a failure, since the body then never assigns a
      // status.
      int status = 1;
      try {
        status = body(i);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "child %d: %s\n", i, e.what());
      }
      ::_exit(status);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }
}

TEST(RegistryProcesses, ConcurrentWritersLoseNothing) {
  testing::TempDir dir;
  const std::string file = dir / "registry.db";
  constexpr int kProcesses = 3;
  constexpr int kValuesEach = 60;
  constexpr int kIncrementsEach = 40;
  // Every child starts on a file that does not exist yet, so creating the schema races too.
  InChildren(kProcesses, [&](int child) {
    // Each child opens its own connection after the fork, because an SQLite connection must not be
    // carried across one.
    RegistryDatabase reg(file);
    for (int i = 0; i < kValuesEach; ++i) {
      RegKey key = reg.CreateKey(RegRoot::kLocalMachine, "Software\\Race\\Child" +
                                                             std::to_string(child));
      reg.SetValue(key, "v" + std::to_string(i), RegValue::Dword(uint32_t(i)));
      // Read-modify-write inside one transaction: no increment may be lost.
      if (i < kIncrementsEach) {
        // The read and the write have to share one transaction. Otherwise two children could both
        // read 5 and both write 6, and one increment would vanish.
        Registry::Transaction t(reg);
        RegKey shared = reg.CreateKey(RegRoot::kLocalMachine, "Software\\Race");
        std::optional<RegValue> count = reg.QueryValue(shared, "count");
        reg.SetValue(shared, "count", RegValue::Dword(count ? count->dword + 1 : 1));
        t.Commit();
      }
    }
    return 0;
  });
  RegistryDatabase reg(file);
  RegKey race = *reg.OpenKey(RegRoot::kLocalMachine, "Software\\Race");
  // Three children with 40 increments each must give 120. The child that finds no count starts it
  // at 1, so its first increment is counted too.
  EXPECT_EQ(reg.QueryValue(race, "count")->dword, uint32_t(kProcesses * kIncrementsEach));
  EXPECT_EQ(reg.EnumKeys(race).size(), size_t(kProcesses));
  for (int child = 0; child < kProcesses; ++child) {
    RegKey key = *reg.OpenKey(race, "Child" + std::to_string(child));
    EXPECT_EQ(reg.EnumValueNames(key).size(), size_t(kValuesEach)) << "child " << child;
  }
}

TEST(RegistryProcesses, ALockHeldTooLongIsAClearErrorAndLosesNothing) {
  testing::TempDir dir;
  const std::string file = dir / "registry.db";
  RegistryDatabase holder(file);
  // Two connections in one process play the two parties. The short timeout makes the blocked write
  // give up after about 100 ms.
  RegistryDatabase waiter(file, 100ms);
  RegKey key = holder.CreateKey(RegRoot::kLocalMachine, "K");
  {
    Registry::Transaction t(holder);
    holder.SetValue(key, "held", RegValue::Dword(1));
    try {
      waiter.SetValue(key, "waiting", RegValue::Dword(2));
      FAIL() << "wrote past a held lock";
    } catch (const ERegistryError& e) {
      EXPECT_EQ(e.reason(), ERegistryError::kDatabase);
      EXPECT_NE(e.Message().find(file), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("locked"), std::string::npos) << e.Message();
    }
    // Readers are not blocked by a writer.
    EXPECT_FALSE(waiter.QueryValue(key, "held"));
    t.Commit();
  }
  // The same write that failed now succeeds on the same connection, so a lock timeout must not
  // leave the waiter unusable.
  waiter.SetValue(key, "waiting", RegValue::Dword(2));
  EXPECT_EQ(holder.EnumValueNames(key), (std::vector<std::string>{"held", "waiting"}));
}

// --- damaged files ---

void WriteFile(const std::string& path, const std::string& bytes, std::streamoff at = 0) {
  // Opening for both reading and writing keeps the existing bytes, which is needed to damage only
  // a part of a file. That mode fails when the file does not exist, and the fallback then creates
  // it.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  if (!f) f.open(path, std::ios::out | std::ios::binary);
  f.seekp(at);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

// Opens the registry and reads every key and value, as a full QUERY /s would.
void ReadEverything(const std::string& file) {
  RegistryDatabase reg(file);
  // The walk is held in a std::function so that the lambda can call itself by name for each
  // subkey.
  std::function<void(const RegKey&)> walk = [&](const RegKey& key) {
    reg.EnumValues(key);
    for (const std::string& sub : reg.EnumKeys(key)) walk(*reg.OpenKey(key, sub));
  };
  walk(*reg.OpenKey(RegRoot::kLocalMachine, ""));
}

TEST(RegistryDamage, DamagedOrForeignFilesGiveAnErrorNamingTheDatabase) {
  testing::TempDir dir;
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
  };
  const std::vector<Case> cases = {
      {"garbage", [](const std::string& f) { WriteFile(f, std::string(5000, 'x')); }},
      {"damaged pages",
       [](const std::string& f) {
         {
           RegistryDatabase reg(f);
           RegKey key = reg.CreateKey(RegRoot::kLocalMachine, "Software\\Big");
           // 400 values of 100 characters are at least 40,000 bytes of text, so with pages of 4096
           // bytes the file reaches well past the three pages overwritten below. Page 1 stays as
           // it was, and the file still starts with a valid SQLite header.
           for (int i = 0; i < 400; ++i)
             reg.SetValue(key, "value" + std::to_string(i), RegValue::Sz(std::string(100, 'v')));
         }  // the last connection folds the journal back into the file
         WriteFile(f, std::string(3 * 4096, '\xA5'), 4096);  // pages 2 to 4
       }},
      {"another program's database",
       [](const std::string& f) {
         sqlite3* db = nullptr;
         sqlite3_open(f.c_str(), &db);
         // Creating a table makes this a proper SQLite file with a foreign schema, instead of an
         // empty file that could pass for a new database.
         sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir / (std::string(c.what) + ".db");
    c.make(file);
    // The error may come from opening the database or from a later read, depending on the kind of
    // damage, so both happen inside the try.
    try {
      ReadEverything(file);
      FAIL() << "no error";
    } catch (const ERegistryError& e) {
      EXPECT_EQ(e.reason(), ERegistryError::kDatabase);
      EXPECT_NE(e.Message().find(file), std::string::npos) << e.Message();
    }
  }
}

TEST(RegistryDamage, AMissingDirectoryIsAnError) {
  EXPECT_THROW(RegistryDatabase("/nonexistent-dir/registry.db"), ERegistryError);
}

}  // namespace
}  // namespace vlm::platform
