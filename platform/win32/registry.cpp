// The registry of Windows through the Reg*W calls.
//
// The installation's own keys below HKEY_LOCAL_MACHINE\Software live in the 32-bit view, so
// that the 32- and 64-bit builds see one installation, where a 32-bit program has it; the
// rest of the registry (SYSTEM, the user's keys) has one view.
//
// Windows applies every call at once; the registry offers no transactions this system could
// rely on, so a Transaction only guards against nesting and every single change stays
// atomic by itself: what must be seen whole is one value. Windows writes its hives to disk
// lazily; Flush (RegFlushKey) makes a change survive a power loss.
#include <cstring>
#include <memory>
#include <vector>

#include "platform/name_case.h"
#include "platform/registry/registry.h"
#include "platform/win32/windows_api.h"

namespace vlm::platform {
namespace {

// Every operation works on a RegKey whose shared KeyHandle holds an open HKEY. A path is first
// normalized, then ViewOf picks the registry view from the root and the first component, and
// Create or Open turns both into a RegKey that later calls unwrap through Of. Values pass through
// Encode on the way in and Decode on the way out, which convert between UTF-8 text and the UTF-16
// bytes Windows stores. A missing key or value comes back as nullopt or false, while other
// failures go through Throw.
struct KeyHandle : RegKeyHandle {
  HKEY key = nullptr;
  REGSAM view = 0;
  ~KeyHandle() override {
    // Copies of a RegKey share this object, so the HKEY closes only when the last copy is gone.
    if (key) ::RegCloseKey(key);
  }
};

HKEY RootKey(RegRoot root) {
  return root == RegRoot::kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

[[noreturn]] void Throw(LONG code, const std::string& what,
                        ERegistryError::Reason reason = ERegistryError::kDatabase) {
  // A handle outlives the deletion of its key, and calls on it then fail with this code. It
  // overrides the caller's reason so that a stale key can be told from a failing registry.
  if (code == ERROR_KEY_DELETED) reason = ERegistryError::kKeyDeleted;
  throw ERegistryError(what + ": " + SystemErrorText(static_cast<ErrorCode>(code)), reason);
}

// The path without its outer backslashes; an empty component is an invalid name.
std::string Normalized(std::string_view path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  // The outer backslashes are gone by now, so a double one can only be an empty inner component:
  // "\A\B\" became "A\B", while "A\\B" throws. A path of backslashes alone becomes empty and
  // stands for the root.
  if (path.find("\\\\") != std::string_view::npos) {
    throw ERegistryError("Invalid key name \"" + std::string(path) + "\"",
                         ERegistryError::kInvalidName);
  }
  return std::string(path);
}

REGSAM ViewOf(RegRoot root, const std::string& path) {
  if (root != RegRoot::kLocalMachine) return 0;
  // The whole first component is compared, without regard to case: "Software\X" matches,
  // "SoftwareOld\X" does not. Without a backslash, find gives npos and substr takes the full path,
  // so a bare "Software" matches too.
  const std::string first = UpperName(path.substr(0, path.find('\\')));
  return first == "SOFTWARE" ? KEY_WOW64_32KEY : 0;
}

// The cast is unchecked: the key must come from this registry and have a handle.
const KeyHandle& Of(const RegKey& key) {
  return static_cast<const KeyHandle&>(*key.handle);
}

std::string Join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + "\\" + b;
}

// Takes over hkey, which the caller must not close afterwards.
RegKey MakeKey(RegRoot root, std::string path, HKEY hkey, REGSAM view) {
  auto handle = std::make_shared<KeyHandle>();
  handle->key = hkey;
  handle->view = view;
  return RegKey{root, std::move(path), std::move(handle)};
}

// The terminator becomes part of the string's length, because the registry stores string data with
// its terminating zero counted in the size.
std::wstring Bytes16(const std::wstring& text) { return text + L'\0'; }

class WindowsRegistry final : public Registry {
 public:
  RegKey CreateKey(RegRoot root, std::string_view path) override {
    const std::string p = Normalized(path);
    return Create(root, p, RootKey(root), p, ViewOf(root, p));
  }

  RegKey CreateKey(const RegKey& parent, std::string_view subpath) override {
    const std::string sub = Normalized(subpath);
    // Windows gets only the subpath, relative to the parent's handle; the full path serves the
    // view, the error text and the path kept in the new RegKey.
    const std::string full = Join(parent.path, sub);
    // The view follows the whole path: a key made below the bare root (as a plug-in does
    // through its predefined HKEY_LOCAL_MACHINE) lands where the same path given whole does.
    return Create(parent.root, full, Of(parent).key, sub, ViewOf(parent.root, full));
  }

  std::optional<RegKey> OpenKey(RegRoot root, std::string_view path) override {
    const std::string p = Normalized(path);
    return Open(root, p, RootKey(root), p, ViewOf(root, p));
  }

  std::optional<RegKey> OpenKey(const RegKey& parent, std::string_view subpath) override {
    const std::string sub = Normalized(subpath);
    const std::string full = Join(parent.path, sub);
    return Open(parent.root, full, Of(parent).key, sub, ViewOf(parent.root, full));
  }

  bool KeyExists(RegRoot root, std::string_view path) override {
    // False means not found; a key that exists but may not even be read makes OpenKey throw.
    return OpenKey(root, path).has_value();
  }

  bool KeyAlive(const RegKey& key) override {
    // With no outputs requested the call merely tests the handle, which fails once the key has
    // been deleted, even if a new key has since been made under the same path.
    const LONG code = ::RegQueryInfoKeyW(Of(key).key, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return code == ERROR_SUCCESS;
  }

  bool DeleteKey(RegRoot root, std::string_view path) override {
    const std::string p = Normalized(path);
    // An empty path would open the root itself, and the tree deletion below would then empty it.
    if (p.empty()) {
      throw ERegistryError("Cannot delete a root key", ERegistryError::kInvalidName);
    }
    const REGSAM view = ViewOf(root, p);
    auto key = Open(root, p, RootKey(root), p, view);
    if (!key) return false;
    // With a null subkey this removes the contents and leaves the key itself. It has to come
    // first, since RegDeleteKeyExW refuses a key that still has subkeys. The two steps are not
    // atomic: if the second fails, the emptied key remains.
    LONG code = ::RegDeleteTreeW(Of(*key).key, nullptr);
    if (code != ERROR_SUCCESS) Throw(code, "Cannot delete " + key->FullName());
    // The view must be the one the key was opened with, or a 64-bit build would look for the key
    // in the other view.
    code = ::RegDeleteKeyExW(RootKey(root), win32::Wide(p).c_str(), view, 0);
    // Someone else removed the key after it was opened here.
    if (code == ERROR_FILE_NOT_FOUND) return false;
    if (code != ERROR_SUCCESS) Throw(code, "Cannot delete " + key->FullName());
    return true;
  }

  std::vector<std::string> EnumKeys(const RegKey& key) override {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
      wchar_t name[256];
      // A key name has at most 255 characters, plus the terminator. The call overwrites length
      // with the length of the name found, so it is set anew on each pass.
      DWORD length = 256;
      const LONG code =
          ::RegEnumKeyExW(Of(key).key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
      if (code == ERROR_NO_MORE_ITEMS) break;
      if (code != ERROR_SUCCESS) Throw(code, "Cannot list " + key.FullName());
      names.push_back(win32::Utf8(std::wstring(name, length)));
    }
    return names;
  }

  std::optional<RegValue> QueryValue(const RegKey& key, std::string_view name) override {
    const std::wstring wide = win32::Wide(name);
    DWORD type = 0, size = 0;
    // Without a buffer the call reports only the type and the size in bytes.
    LONG code = ::RegQueryValueExW(Of(key).key, wide.c_str(), nullptr, &type, nullptr, &size);
    std::string data;
    // The value can grow between the size query and the read. ERROR_MORE_DATA then leaves the new
    // size in size, and the loop tries again with a larger buffer.
    while (code == ERROR_SUCCESS || code == ERROR_MORE_DATA) {
      data.resize(size);
      code = ::RegQueryValueExW(Of(key).key, wide.c_str(), nullptr, &type,
                                reinterpret_cast<BYTE*>(data.data()), &size);
      if (code == ERROR_SUCCESS) {
        // The value may also have shrunk, so only the bytes really delivered are kept.
        data.resize(size);
        return Decode(type, data);
      }
    }
    if (code == ERROR_FILE_NOT_FOUND) return std::nullopt;
    Throw(code, "Cannot read " + key.FullName() + "\\" + std::string(name));
  }

  void SetValue(const RegKey& key, std::string_view name, const RegValue& value) override {
    const std::string data = Encode(value);
    const LONG code = ::RegSetValueExW(Of(key).key, win32::Wide(name).c_str(), 0,
                                       static_cast<DWORD>(value.type),
                                       reinterpret_cast<const BYTE*>(data.data()),
                                       static_cast<DWORD>(data.size()));
    if (code != ERROR_SUCCESS) Throw(code, "Cannot write " + key.FullName() + "\\" + std::string(name));
  }

  bool DeleteValue(const RegKey& key, std::string_view name) override {
    const LONG code = ::RegDeleteValueW(Of(key).key, win32::Wide(name).c_str());
    if (code == ERROR_FILE_NOT_FOUND) return false;
    if (code != ERROR_SUCCESS) Throw(code, "Cannot delete " + key.FullName() + "\\" + std::string(name));
    return true;
  }

  void Flush(const RegKey& key) override {
    const LONG code = ::RegFlushKey(Of(key).key);
    if (code != ERROR_SUCCESS) Throw(code, "Cannot flush " + key.FullName());
  }

  std::vector<std::string> EnumValueNames(const RegKey& key) override {
    std::vector<std::string> names;
    // This reads the data of each value as well, so a value that cannot be read makes the listing
    // of names throw.
    for (const auto& entry : EnumValues(key)) names.push_back(entry.name);
    return names;
  }

  std::vector<RegValueEntry> EnumValues(const RegKey& key) override {
    std::vector<RegValueEntry> entries;
    for (DWORD index = 0;; ++index) {
      // A value name can have 16383 characters, plus the terminator. The buffer and length start
      // afresh on each pass because the call changes both.
      std::wstring name(16384, L'\0');
      DWORD length = static_cast<DWORD>(name.size());
      const LONG code = ::RegEnumValueW(Of(key).key, index, name.data(), &length, nullptr, nullptr,
                                        nullptr, nullptr);
      if (code == ERROR_NO_MORE_ITEMS) break;
      if (code != ERROR_SUCCESS) Throw(code, "Cannot list " + key.FullName());
      const std::string value_name = win32::Utf8(name.substr(0, length));
      // A value deleted between the enumeration and this query gives nullopt and is left out of
      // the list.
      if (auto value = QueryValue(key, value_name)) entries.push_back({value_name, std::move(*value)});
    }
    return entries;
  }

 protected:
  void BeginTransaction(Transaction::Kind) override {
    // The throw leaves the flag set, so the outer transaction is still open and needs its own
    // commit or rollback.
    if (in_transaction_) throw ERegistryError("Registry transactions do not nest");
    in_transaction_ = true;
  }
  void CommitTransaction() override { in_transaction_ = false; }
  // Nothing is undone: changes made since BeginTransaction stay in the registry.
  void RollbackTransaction() noexcept override { in_transaction_ = false; }

 private:
  RegKey Create(RegRoot root, const std::string& full, HKEY parent, const std::string& sub,
                REGSAM view) {
    HKEY hkey = nullptr;
    // An existing key is opened rather than refused, and missing keys along the path are created
    // too. The caller is not told which of these happened.
    const LONG code = ::RegCreateKeyExW(parent, win32::Wide(sub).c_str(), 0, nullptr, 0,
                                        KEY_ALL_ACCESS | view, nullptr, &hkey, nullptr);
    if (code != ERROR_SUCCESS) {
      Throw(code, std::string("Cannot create ") + RegRootName(root) + "\\" + full,
            code == ERROR_INVALID_NAME || code == ERROR_BAD_PATHNAME ? ERegistryError::kInvalidName
                                                                     : ERegistryError::kDatabase);
    }
    return MakeKey(root, full, hkey, view);
  }

  std::optional<RegKey> Open(RegRoot root, const std::string& full, HKEY parent,
                             const std::string& sub, REGSAM view) {
    HKEY hkey = nullptr;
    const std::wstring wide = win32::Wide(sub);
    LONG code = ::RegOpenKeyExW(parent, wide.c_str(), 0, KEY_ALL_ACCESS | view, &hkey);
    // A key this user may read but not change still answers queries.
    if (code == ERROR_ACCESS_DENIED) {
      code = ::RegOpenKeyExW(parent, wide.c_str(), 0, KEY_READ | view, &hkey);
    }
    // After a refused first attempt, code holds the result of the read-only one, so both attempts
    // share these checks.
    if (code == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (code != ERROR_SUCCESS) Throw(code, std::string("Cannot open ") + RegRootName(root) + "\\" + full);
    return MakeKey(root, full, hkey, view);
  }

  static RegValue Decode(DWORD type, const std::string& data) {
    auto text = [&](std::string_view bytes) {
      // Bytes are copied rather than cast, as they need not be aligned for wchar_t. An odd last
      // byte is dropped: 5 bytes give 2 characters.
      std::wstring wide(bytes.size() / 2, L'\0');
      std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
      return wide;
    };
    switch (type) {
      case REG_SZ:
      case REG_EXPAND_SZ: {
        // Programs store strings with no terminator, one or several, so all trailing zeros are
        // cut.
        std::wstring wide = text(data);
        while (!wide.empty() && wide.back() == L'\0') wide.pop_back();
        RegValue value;
        value.type = static_cast<RegType>(type);
        value.text = win32::Utf8(wide);
        return value;
      }
      case REG_MULTI_SZ: {
        std::vector<std::string> strings;
        const std::wstring wide = text(data);
        size_t start = 0;
        // The data "a", 0, "bc", 0, 0 gives "a" from 0 to 1 and "bc" from 2 to 4; at 5 the end
        // equals the start, and that empty string closes the list.
        while (start < wide.size()) {
          size_t end = wide.find(L'\0', start);
          // A last string without its terminator is taken up to the end of the data.
          if (end == std::wstring::npos) end = wide.size();
          if (end == start) break;
          strings.push_back(win32::Utf8(wide.substr(start, end - start)));
          start = end + 1;
        }
        return RegValue::MultiSz(std::move(strings));
      }
      case REG_DWORD:
        if (data.size() == 4) {
          uint32_t dword = 0;
          std::memcpy(&dword, data.data(), 4);
          return RegValue::Dword(dword);
        }
        // A DWORD of another size than 4 bytes keeps its type and its bytes as they are.
        return RegValue::Raw(RegType::kDword, data);
      default:
        return RegValue::Raw(static_cast<RegType>(type), data);
    }
  }

  static std::string Encode(const RegValue& value) {
    auto bytes = [](const std::wstring& wide) {
      return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    };
    switch (value.type) {
      case RegType::kSz:
      case RegType::kExpandSz:
        return bytes(Bytes16(win32::Wide(value.text)));
      case RegType::kMultiSz: {
        std::wstring all;
        // Each string brings its own zero and one more closes the list: "a" and "bc" make 6
        // characters, or 12 bytes. An empty list is a single zero.
        for (const auto& s : value.strings) all += Bytes16(win32::Wide(s));
        return bytes(all + L'\0');
      }
      case RegType::kDword:
        return std::string(reinterpret_cast<const char*>(&value.dword), 4);
      default:
        return value.bytes;
    }
  }

  bool in_transaction_ = false;
};

}  // namespace

std::unique_ptr<Registry> OpenMachineRegistry() { return std::make_unique<WindowsRegistry>(); }

// The switch makes reg.exe import into the 32-bit view, the one ViewOf chooses for Software.
std::string RegImportArguments(const std::string& file) { return "IMPORT " + file + " /reg:32"; }

}  // namespace vlm::platform
