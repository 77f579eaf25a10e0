// The backend-neutral part of the registry interface: root and type names, values, key
// names and the frame of a transaction.
#include "platform/registry/registry.h"

#include <utility>

#include "platform/name_case.h"

namespace vlm::platform {

// Converts typed registry values to the flat bytes of the Windows calls and back, and names roots
// and types. The factories set a type together with the one member that type uses, and FromBytes
// builds its results through them, so ToBytes can choose the member from the type alone. A
// Transaction begins in its constructor and rolls back in its destructor unless Commit has
// succeeded.
const char* RegRootName(RegRoot root) {
  switch (root) {
    case RegRoot::kLocalMachine: return "HKEY_LOCAL_MACHINE";
    case RegRoot::kCurrentUser: return "HKEY_CURRENT_USER";
  }
  return "?";
}

const char* RegTypeName(RegType type) {
  // Switches on the number because 5 and 11 have names here but no enumerator.
  switch (static_cast<uint32_t>(type)) {
    case 0: return "REG_NONE";
    case 1: return "REG_SZ";
    case 2: return "REG_EXPAND_SZ";
    case 3: return "REG_BINARY";
    case 4: return "REG_DWORD";
    case 5: return "REG_DWORD_BIG_ENDIAN";
    case 7: return "REG_MULTI_SZ";
    case 11: return "REG_QWORD";
    default: return "REG_UNKNOWN";
  }
}

std::optional<RegType> ParseRegTypeName(std::string_view name) {
  static constexpr RegType kTypes[] = {RegType::kNone,   RegType::kSz,    RegType::kExpandSz,
                                       RegType::kBinary, RegType::kDword, RegType::kMultiSz};
  // Compares against RegTypeName's own output, so both directions share one spelling; "REG_QWORD"
  // is not in the list and gives std::nullopt.
  for (RegType t : kTypes) {
    if (EqualNames(name, RegTypeName(t))) return t;
  }
  return std::nullopt;
}

// --- RegValue ---

RegValue RegValue::Sz(std::string text) {
  RegValue v;
  v.type = RegType::kSz;
  v.text = std::move(text);
  return v;
}
RegValue RegValue::ExpandSz(std::string text) {
  RegValue v = Sz(std::move(text));
  v.type = RegType::kExpandSz;
  return v;
}
RegValue RegValue::Dword(uint32_t value) {
  RegValue v;
  v.type = RegType::kDword;
  v.dword = value;
  return v;
}
RegValue RegValue::Binary(std::string bytes) { return Raw(RegType::kBinary, std::move(bytes)); }
RegValue RegValue::MultiSz(std::vector<std::string> strings) {
  RegValue v;
  v.type = RegType::kMultiSz;
  v.strings = std::move(strings);
  return v;
}
// The type is not checked: with kSz the bytes would be ignored by ToBytes, which reads text for
// that type.
RegValue RegValue::Raw(RegType type, std::string bytes) {
  RegValue v;
  v.type = type;
  v.bytes = std::move(bytes);
  return v;
}

std::string RegValue::ToBytes() const {
  switch (type) {
    case RegType::kSz:
    case RegType::kExpandSz: return text + '\0';
    case RegType::kDword: {
      std::string r(4, '\0');
      // Shifting makes the order independent of the host: 0x12345678 becomes 78 56 34 12.
      for (int i = 0; i < 4; ++i) r[i] = static_cast<char>((dword >> (8 * i)) & 0xFF);
      return r;
    }
    case RegType::kMultiSz: {
      std::string r;
      // {"a", "bc"} becomes a 0 b c 0 0; an empty list becomes a single NUL.
      for (const std::string& s : strings) r += s + '\0';
      return r + '\0';
    }
    case RegType::kNone:
    case RegType::kBinary: return bytes;
  }
  // Types without an enumerator, such as 11, end up here.
  return bytes;
}

std::optional<RegValue> RegValue::FromBytes(RegType type, std::string_view bytes) {
  switch (type) {
    case RegType::kSz:
    case RegType::kExpandSz: {
      // One terminating NUL is dropped; NULs inside are data, kept as Windows keeps them.
      std::string_view t = bytes;
      if (!t.empty() && t.back() == '\0') t.remove_suffix(1);
      RegValue v = Sz(std::string(t));
      v.type = type;
      return v;
    }
    case RegType::kDword: {
      if (bytes.size() != 4) return std::nullopt;
      uint32_t d = 0;
      // Starts at the highest byte; without the unsigned cast a byte like 0x80 could sign-extend
      // and overwrite the bits above it.
      for (int i = 3; i >= 0; --i) d = (d << 8) | static_cast<unsigned char>(bytes[i]);
      return Dword(d);
    }
    case RegType::kMultiSz: {
      // The list ends at an empty string (two NULs in a row) or at the end of the buffer.
      std::vector<std::string> list;
      size_t pos = 0;
      while (pos < bytes.size()) {
        size_t end = bytes.find('\0', pos);
        // An unterminated last string runs to the end of the buffer; pos then passes the size and
        // ends the loop.
        if (end == std::string_view::npos) end = bytes.size();
        if (end == pos) break;
        list.emplace_back(bytes.substr(pos, end - pos));
        pos = end + 1;
      }
      return MultiSz(std::move(list));
    }
    case RegType::kNone:
    case RegType::kBinary: break;
  }
  return Raw(type, std::string(bytes));
}

std::string RegKey::FullName() const {
  std::string name = RegRootName(root);
  if (!path.empty()) name += "\\" + path;
  return name;
}

// --- Transaction ---

Registry::Transaction::Transaction(Registry& registry, Kind kind) : registry_(registry) {
  // If this throws, the destructor does not run, so nothing is rolled back that never began.
  registry.BeginTransaction(kind);
}

Registry::Transaction::~Transaction() {
  if (open_) registry_.RollbackTransaction();
}

void Registry::Transaction::Commit() {
  if (!open_) throw ERegistryError("the transaction is already finished");
  registry_.CommitTransaction();
  // Cleared only after the commit returns: if it throws, the destructor still rolls back.
  open_ = false;
}

}  // namespace vlm::platform
