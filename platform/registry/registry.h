// The machine's registry: keys and typed values in one SQLite database file.
//
// Two roots, HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER. Key and value names are code page
// 1251 in this interface, stored as UTF-8, kept as written and compared without regard to
// case (a-z and the Cyrillic letters of code page 1251, the same folding as file names).
//
// Paths are backslash-separated below a root ("Software\Velmora\SubSystems"); a leading and
// a trailing backslash are ignored, an empty path is the root itself, and an empty
// component ("a\\b") is an invalid name.
//
// Order: EnumKeys and EnumValues list names in the order the keys and values were first
// created; overwriting a value keeps its place, deleting and re-creating moves it last.
//
// Errors: a key or value that does not exist is an ordinary answer (false, std::nullopt).
// Everything else raises ERegistryError naming the database: an invalid name, a key deleted
// by someone else while open, a damaged file or one that is not a registry database, a
// database still locked by another process when the busy timeout has passed, a full disk.
// A change that raised left the database as it was before the call.
//
// Concurrency: every change is one transaction (WAL journal, BEGIN IMMEDIATE, busy
// timeout), so several processes may write at once and none loses a value. One Registry
// object belongs to one thread at a time; open one per thread or lock around it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"

struct sqlite3;

namespace vlm {
class ERegistryError : public Exception {
 public:
  enum Reason {
    kDatabase,     // the database cannot be read or written: damaged, locked, disk full
    kInvalidName,  // a key name with an empty or too long component, a root to delete
    kKeyDeleted,   // an open RegKey whose key has been deleted since
    kNotFound,     // a key that must exist does not (export)
  };
  explicit ERegistryError(const std::string& message, Reason reason = kDatabase)
      : Exception(message), reason_(reason) {}
  const char* ClassName() const override { return "ERegistryError"; }
  Reason reason() const { return reason_; }

 private:
  Reason reason_;
};
}  // namespace vlm

namespace vlm::platform {

enum class RegRoot : uint8_t { kLocalMachine, kCurrentUser };

// "HKEY_LOCAL_MACHINE" / "HKEY_CURRENT_USER".
const char* RegRootName(RegRoot root);

// Value types with the Windows numbers. Other numbers are allowed too: such a value holds
// raw bytes, like REG_BINARY.
enum class RegType : uint32_t {
  kNone = 0,
  kSz = 1,
  kExpandSz = 2,
  kBinary = 3,
  kDword = 4,
  kMultiSz = 7,
};

// "REG_SZ" etc.; "REG_QWORD" and "REG_DWORD_BIG_ENDIAN" for 11 and 5, "REG_UNKNOWN" otherwise.
const char* RegTypeName(RegType type);
// The inverse for the names of the enum above, letter case ignored.
std::optional<RegType> ParseRegTypeName(std::string_view name);

// One typed value. Which member holds the data depends on the type:
//   kSz, kExpandSz   text     (code page 1251)
//   kDword           dword
//   kMultiSz         strings  (code page 1251)
//   anything else    bytes    (raw)
struct RegValue {
  RegType type = RegType::kNone;
  std::string text;
  uint32_t dword = 0;
  std::vector<std::string> strings;
  std::string bytes;

  static RegValue Sz(std::string text);
  static RegValue ExpandSz(std::string text);
  static RegValue Dword(uint32_t value);
  static RegValue Binary(std::string bytes);
  static RegValue MultiSz(std::vector<std::string> strings);
  static RegValue Raw(RegType type, std::string bytes);

  // The data as RegQueryValueEx lays it out in memory: strings NUL-terminated, a multi-string
  // list ending with an extra NUL, a DWORD little-endian.
  std::string ToBytes() const;
  // The inverse, as RegSetValueEx reads its buffer: a missing terminator is tolerated, a
  // string keeps any NUL before its terminator, a multi-string list ends at its first empty
  // string, a REG_DWORD must be exactly 4 bytes (std::nullopt otherwise).
  static std::optional<RegValue> FromBytes(RegType type, std::string_view bytes);

  bool operator==(const RegValue&) const = default;
};

struct RegValueEntry {
  std::string name;  // "" is the key's default value
  RegValue value;
};

// An open key. It names a key by its identity, not by its path: when the key is deleted,
// every later call with this handle raises ERegistryError, even when a key of the same
// name is created again, as with a Windows key handle.
struct RegKey {
  RegRoot root = RegRoot::kLocalMachine;
  std::string path;  // as the caller gave it, without leading and trailing backslashes
  int64_t id = 0;

  // "HKEY_LOCAL_MACHINE\Software\Velmora".
  std::string FullName() const;
};

class Registry {
 public:
  static constexpr std::chrono::milliseconds kDefaultBusyTimeout{5000};

  // Opens the database at host path `database_file` (UTF-8), creating the file and the two
  // roots when it does not exist yet.
  explicit Registry(std::string database_file,
                    std::chrono::milliseconds busy_timeout = kDefaultBusyTimeout);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  const std::string& database_file() const { return database_file_; }

  // Keys. CreateKey opens the key, creating it and every missing parent (RegCreateKeyEx).
  RegKey CreateKey(RegRoot root, std::string_view path);
  RegKey CreateKey(const RegKey& parent, std::string_view subpath);
  std::optional<RegKey> OpenKey(RegRoot root, std::string_view path);
  std::optional<RegKey> OpenKey(const RegKey& parent, std::string_view subpath);
  bool KeyExists(RegRoot root, std::string_view path);
  // Whether the key of an open handle still exists.
  bool KeyAlive(const RegKey& key);
  // Deletes the key with all its subkeys and values; false when it does not exist. A root
  // cannot be deleted (ERegistryError).
  bool DeleteKey(RegRoot root, std::string_view path);
  // Subkey names of `key`, as written.
  std::vector<std::string> EnumKeys(const RegKey& key);

  // Values. `name` "" is the default value.
  std::optional<RegValue> QueryValue(const RegKey& key, std::string_view name);
  // Creates or overwrites; an existing value keeps the letter case of its name.
  void SetValue(const RegKey& key, std::string_view name, const RegValue& value);
  bool DeleteValue(const RegKey& key, std::string_view name);
  std::vector<std::string> EnumValueNames(const RegKey& key);
  std::vector<RegValueEntry> EnumValues(const RegKey& key);

  // Groups several calls into one transaction: all of them take effect at Commit, none when
  // the Transaction is destroyed without it (an exception unwinding, for instance).
  // A write transaction takes the database's write lock at once, waiting up to the busy
  // timeout; a read transaction gives a consistent view for a series of reads.
  // Transactions do not nest.
  class Transaction {
   public:
    enum Kind { kWrite, kRead };
    explicit Transaction(Registry& registry, Kind kind = kWrite);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

   private:
    Registry& registry_;
    bool open_ = true;
  };

 private:
  class Statement;
  friend class Statement;
  friend class Transaction;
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

// The registry database of the machine this process runs in (Machine::Current(), which
// creates a missing machine). Raises what Machine::Current() raises.
std::string MachineRegistryFile();

}  // namespace vlm::platform
