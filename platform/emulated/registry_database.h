// The emulated machine's registry: keys and typed values in one SQLite database file.
//
// Every change is one transaction (WAL journal, BEGIN IMMEDIATE, busy timeout), so several
// processes may write at once and none loses a value. A database that is damaged, not a
// registry database, or still locked by another process when the busy timeout has passed
// raises ERegistryError naming the file.
//
// Emulated backend: only platform/emulated, the tools of the machine and the tests of the
// emulated machine include this header.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"

struct sqlite3;

namespace vlm::platform {

class RegistryDatabase final : public Registry {
 public:
  static constexpr std::chrono::milliseconds kDefaultBusyTimeout{5000};

  // Opens the database at host path `database_file` (UTF-8), creating the file and the two
  // roots when it does not exist yet.
  explicit RegistryDatabase(std::string database_file,
                            std::chrono::milliseconds busy_timeout = kDefaultBusyTimeout);
  ~RegistryDatabase() override;

  const std::string& database_file() const { return database_file_; }

  RegKey CreateKey(RegRoot root, std::string_view path) override;
  RegKey CreateKey(const RegKey& parent, std::string_view subpath) override;
  std::optional<RegKey> OpenKey(RegRoot root, std::string_view path) override;
  std::optional<RegKey> OpenKey(const RegKey& parent, std::string_view subpath) override;
  bool KeyExists(RegRoot root, std::string_view path) override;
  bool KeyAlive(const RegKey& key) override;
  bool DeleteKey(RegRoot root, std::string_view path) override;
  std::vector<std::string> EnumKeys(const RegKey& key) override;

  std::optional<RegValue> QueryValue(const RegKey& key, std::string_view name) override;
  void SetValue(const RegKey& key, std::string_view name, const RegValue& value) override;
  bool DeleteValue(const RegKey& key, std::string_view name) override;
  std::vector<std::string> EnumValueNames(const RegKey& key) override;
  std::vector<RegValueEntry> EnumValues(const RegKey& key) override;
  // Every change is committed with synchronous=FULL: it is on disk already.
  void Flush(const RegKey& key) override;

 protected:
  void BeginTransaction(Transaction::Kind kind) override;
  void CommitTransaction() override;
  void RollbackTransaction() noexcept override;

 private:
  class Statement;
  friend class Statement;
  struct Cache;

  [[noreturn]] void Fail(const std::string& what,
                         ERegistryError::Reason reason = ERegistryError::kDatabase) const;
  [[noreturn]] void FailSqlite(int code) const;
  void Exec(const char* sql);
  void OpenDatabase();
  int64_t RequireKey(const RegKey& key);
  std::optional<int64_t> FindKey(RegRoot root, std::string_view path);
  template <typename Body>
  auto Change(Body&& body);

  std::string database_file_;
  std::chrono::milliseconds busy_timeout_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<Cache> cache_;
  bool in_transaction_ = false;
};

// The row of the database that names an open key: the key's identity, which tests compare.
int64_t KeyRowId(const RegKey& key);

// The registry database of the machine this process runs in (Machine::Current(), which
// creates a missing machine). Raises what Machine::Current() raises.
std::string MachineRegistryFile();

}  // namespace vlm::platform
