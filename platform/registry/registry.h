// The Windows registry: keys and typed values below HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
//
// Key and value names are UTF-8 in this interface, kept as written and compared without
// regard to case (the same folding as file names, name_case.h). Each backend keeps the keys its own way (the emulated machine in a
// database, Windows in its registry); callers see only this interface.
//
// Paths are backslash-separated below a root ("Software\Velmora\SubSystems"); a leading and
// a trailing backslash are ignored, an empty path is the root itself, and an empty
// component ("a\\b") is an invalid name.
//
// Order: EnumKeys and EnumValues list names in the order the keys and values were first
// created; overwriting a value keeps its place, deleting and re-creating moves it last.
//
// Errors: a key or value that does not exist is an ordinary answer (false, std::nullopt).
// Everything else raises ERegistryError: an invalid name, a key deleted by someone else
// while open, a store that is damaged, locked by another process too long, or on a full
// disk. A change that raised left the registry as it was before the call.
//
// Concurrency: every change is atomic, so several processes may write at once and none
// loses a value. One Registry object belongs to one thread at a time; open one per thread
// or lock around it.
//
// Durability: a change may live only in memory for a while (Windows writes its hives
// lazily); Flush writes it to disk. What must be seen whole after a kill or a power loss is
// one value, never several: only the emulated machine keeps transactions (see Transaction).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"

namespace vlm {
class ERegistryError : public Exception {
 public:
  enum Reason {
    kDatabase,     // the store cannot be read or written: damaged, locked, disk full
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
//   kSz, kExpandSz   text     (UTF-8)
//   kDword           dword
//   kMultiSz         strings  (UTF-8)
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

// The backend's hold on an open key: what names the key by its identity (a row of the
// emulated machine's database, a key handle of Windows). Shared by the copies of a RegKey
// and released with the last one.
struct RegKeyHandle {
  virtual ~RegKeyHandle() = default;
};

// An open key. It names a key by its identity, not by its path: when the key is deleted,
// every later call with this handle raises ERegistryError, even when a key of the same
// name is created again, as with a Windows key handle.
struct RegKey {
  RegRoot root = RegRoot::kLocalMachine;
  std::string path;  // as the caller gave it, without leading and trailing backslashes
  std::shared_ptr<const RegKeyHandle> handle;

  // "HKEY_LOCAL_MACHINE\Software\Velmora".
  std::string FullName() const;
};

class Registry {
 public:
  virtual ~Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Keys. CreateKey opens the key, creating it and every missing parent (RegCreateKeyEx).
  virtual RegKey CreateKey(RegRoot root, std::string_view path) = 0;
  virtual RegKey CreateKey(const RegKey& parent, std::string_view subpath) = 0;
  virtual std::optional<RegKey> OpenKey(RegRoot root, std::string_view path) = 0;
  virtual std::optional<RegKey> OpenKey(const RegKey& parent, std::string_view subpath) = 0;
  virtual bool KeyExists(RegRoot root, std::string_view path) = 0;
  // Whether the key of an open handle still exists.
  virtual bool KeyAlive(const RegKey& key) = 0;
  // Deletes the key with all its subkeys and values; false when it does not exist. A root
  // cannot be deleted (ERegistryError).
  virtual bool DeleteKey(RegRoot root, std::string_view path) = 0;
  // Subkey names of `key`, as written.
  virtual std::vector<std::string> EnumKeys(const RegKey& key) = 0;

  // Values. `name` "" is the default value.
  virtual std::optional<RegValue> QueryValue(const RegKey& key, std::string_view name) = 0;
  // Creates or overwrites; an existing value keeps the letter case of its name.
  virtual void SetValue(const RegKey& key, std::string_view name, const RegValue& value) = 0;
  virtual bool DeleteValue(const RegKey& key, std::string_view name) = 0;
  virtual std::vector<std::string> EnumValueNames(const RegKey& key) = 0;
  virtual std::vector<RegValueEntry> EnumValues(const RegKey& key) = 0;

  // Writes the changes of the key's hive to disk before it returns (RegFlushKey), so that
  // they survive a power loss. The emulated machine commits every change to disk anyway.
  virtual void Flush(const RegKey& key) = 0;

  // On the emulated machine, groups several calls into one transaction: all of them take
  // effect at Commit, none when the Transaction is destroyed without it (an exception
  // unwinding, for instance). A write transaction takes the store's write lock at once; a
  // read transaction gives a consistent view for a series of reads. Transactions do not
  // nest (ERegistryError).
  // Windows has no registry transaction this system could use: there every call takes
  // effect at once, a Transaction only refuses nesting, and nothing is rolled back. Code
  // that runs on Windows must not rely on a Transaction for anything but tidiness.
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

 protected:
  Registry() = default;

  // The backend's side of Transaction. Rollback must not throw: it runs while unwinding.
  virtual void BeginTransaction(Transaction::Kind kind) = 0;
  virtual void CommitTransaction() = 0;
  virtual void RollbackTransaction() noexcept = 0;
};

// The registry of the machine this process runs on. Raises ERegistryError when it cannot be
// opened (and, on the emulated machine, what creating a missing machine raises).
std::unique_ptr<Registry> OpenMachineRegistry();

// The arguments that make the system's registry tool import the script `file` into the view
// the installation's own keys live in: on Windows the 32-bit view, whatever the bitness of
// the program that runs the tool.
std::string RegImportArguments(const std::string& file);

}  // namespace vlm::platform
