// reg: the machine's registry tool, with the command syntax of Windows' reg.exe.
//
//   reg QUERY  KEY [/v NAME | /ve] [/s] [/se SEP]
//   reg ADD    KEY [/v NAME | /ve] [/t TYPE] [/s SEP] [/d DATA] [/f]
//   reg DELETE KEY [/v NAME | /ve | /va] [/f]
//   reg IMPORT FILE
//   reg EXPORT KEY FILE [/y]
//
// KEY is ROOT\path with ROOT one of HKLM, HKEY_LOCAL_MACHINE, HKCU, HKEY_CURRENT_USER (and
// HKCR, HKEY_CLASSES_ROOT for HKLM\Software\Classes). Exit status 0 on success, 1 on failure
// with one "ERROR: ..." line on stderr. A question (overwrite? delete?) without /f or /y is
// read from stdin; anything but "y" or "yes" cancels.
//
// QUERY layout, as reg.exe prints it: a blank line, the full key name, one line per value
// ("    NAME    REG_TYPE    DATA", "(Default)" for the unnamed value), a blank line, and
// without /s the full names of the subkeys. With /s each key of the tree gets its own block
// (blank line, name, values) and a blank line ends the output. DWORDs print as 0x%x, binary
// data as upper-case hex digits, a multi-string list joined by SEP ("\0" by default).
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/name_case.h"
#include "platform/emulated/path_map.h"
#include "platform/emulated/registry_database.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/host_path.h"
#include "platform/name_case.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/registry.h"

namespace {

using namespace vlm::platform;

constexpr const char* kNotFound =
    "The system was unable to find the specified registry key or value.";
constexpr const char* kDone = "The operation completed successfully.";

// A failure that ends the program with status 1 and "ERROR: " + message.
struct Failure {
  std::string message;
};

[[noreturn]] void Fail(std::string message) { throw Failure{std::move(message)}; }
[[noreturn]] void Syntax(const std::string& op) {
  Fail("Invalid syntax.\nType \"REG " + op + " /?\" for usage.");
}

void Print(const std::string& text) { std::cout << text; }

bool Confirm(const std::string& question) {
  Print(question + " (Yes/No)? ");
  std::cout.flush();
  std::string answer;
  if (!std::getline(std::cin, answer)) answer.clear();
  Print("\n");
  return EqualNames(answer, "y") || EqualNames(answer, "yes");
}

struct Options {
  std::string op;
  std::vector<std::string> positional;
  std::optional<std::string> value_name;  // /v NAME, or "" for /ve
  bool all_values = false;                // /va
  bool recurse = false;                   // /s (QUERY)
  bool force = false;                     // /f, /y
  std::optional<std::string> type;        // /t
  std::optional<std::string> data;        // /d
  std::string separator = "\\0";          // /s SEP (ADD), /se SEP (QUERY)
};

Options ParseOptions(int argc, char** argv) {
  Options o;
  o.op = UpperName(argv[1]);
  auto need = [&](int& i) {
    if (i + 1 >= argc) Syntax(o.op);
    return argv[++i];
  };
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    // Only the option names are options: a host path such as "/tmp/x.reg" is an operand.
    static constexpr const char* kOptionNames[] = {"V", "VE", "VA", "S", "SE", "F", "Y", "T", "D"};
    std::string opt = a.size() >= 2 ? UpperName(a.substr(1)) : "";
    bool is_option = a.size() >= 2 && (a[0] == '/' || a[0] == '-');
    if (is_option) {
      is_option = false;
      for (const char* name : kOptionNames) is_option = is_option || opt == name;
    }
    if (!is_option) {
      o.positional.push_back(a);
      continue;
    }
    auto once = [&](bool taken) {
      if (taken) Syntax(o.op);
    };
    if (opt == "V") {
      once(o.value_name.has_value());
      o.value_name = need(i);
    } else if (opt == "VE") {
      once(o.value_name.has_value());
      o.value_name = "";
    } else if (opt == "VA" && o.op == "DELETE") {
      o.all_values = true;
    } else if (opt == "S" && o.op == "QUERY") {
      o.recurse = true;
    } else if ((opt == "S" && o.op == "ADD") || (opt == "SE" && o.op == "QUERY")) {
      o.separator = need(i);
      if (o.separator.empty()) Syntax(o.op);
    } else if ((opt == "F" && (o.op == "ADD" || o.op == "DELETE")) ||
               (opt == "Y" && o.op == "EXPORT")) {
      o.force = true;
    } else if (opt == "T" && o.op == "ADD") {
      once(o.type.has_value());
      o.type = need(i);
    } else if (opt == "D" && o.op == "ADD") {
      once(o.data.has_value());
      o.data = need(i);
    } else {
      Syntax(o.op);
    }
  }
  if (o.all_values && o.value_name) Syntax(o.op);
  return o;
}

struct KeyName {
  RegRoot root;
  std::string path;
  std::string full;  // as printed: the root's long name and the path as given
};

KeyName ParseKeyName(const std::string& text) {
  if (text.starts_with("\\\\")) Fail("Remote registries are not supported.");
  size_t slash = text.find('\\');
  std::string root = text.substr(0, slash);
  std::string path = slash == std::string::npos ? "" : text.substr(slash + 1);
  while (!path.empty() && path.back() == '\\') path.pop_back();
  KeyName k;
  if (EqualNames(root, "HKLM") || EqualNames(root, "HKEY_LOCAL_MACHINE")) {
    k.root = RegRoot::kLocalMachine;
  } else if (EqualNames(root, "HKCU") || EqualNames(root, "HKEY_CURRENT_USER")) {
    k.root = RegRoot::kCurrentUser;
  } else if (EqualNames(root, "HKCR") || EqualNames(root, "HKEY_CLASSES_ROOT")) {
    k.root = RegRoot::kLocalMachine;
    path = path.empty() ? "Software\\Classes" : "Software\\Classes\\" + path;
  } else {
    Fail("Invalid key name.\nType \"REG /?\" for usage.");
  }
  k.path = path;
  k.full = RegKey{k.root, path, 0}.FullName();
  return k;
}

// --- QUERY ---

std::string FormatData(const RegValue& v, const std::string& separator) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  switch (v.type) {
    case RegType::kSz:
    case RegType::kExpandSz: return v.text;
    case RegType::kDword: {
      char buf[16];
      std::snprintf(buf, sizeof buf, "0x%x", unsigned(v.dword));
      return buf;
    }
    case RegType::kMultiSz: {
      std::string out;
      for (size_t i = 0; i < v.strings.size(); ++i) out += (i ? separator : "") + v.strings[i];
      return out;
    }
    case RegType::kNone:
    case RegType::kBinary: break;
  }
  std::string out;
  for (unsigned char c : v.bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

void PrintValue(const std::string& name, const RegValue& v, const std::string& separator) {
  Print("    " + (name.empty() ? std::string("(Default)") : name) + "    " + RegTypeName(v.type) +
        "    " + FormatData(v, separator) + "\n");
}

// The name of a value as it was written, which may differ from `name` in letter case.
std::string StoredValueName(Registry& reg, const RegKey& key, const std::string& name) {
  for (const std::string& stored : reg.EnumValueNames(key))
    if (EqualNames(stored, name)) return stored;
  return name;
}

// Prints each key of the tree below `key` (itself included) that holds the value `name`.
int QueryValueTree(Registry& reg, const RegKey& key, const std::string& full,
                   const std::string& name, const std::string& separator) {
  int matches = 0;
  if (std::optional<RegValue> v = reg.QueryValue(key, name)) {
    Print("\n" + full + "\n");
    PrintValue(StoredValueName(reg, key, name), *v, separator);
    ++matches;
  }
  for (const std::string& sub : reg.EnumKeys(key)) {
    if (std::optional<RegKey> child = reg.OpenKey(key, sub))
      matches += QueryValueTree(reg, *child, full + "\\" + sub, name, separator);
  }
  return matches;
}

void QueryTree(Registry& reg, const RegKey& key, const std::string& full,
               const std::string& separator) {
  Print("\n" + full + "\n");
  for (const RegValueEntry& e : reg.EnumValues(key)) PrintValue(e.name, e.value, separator);
  for (const std::string& sub : reg.EnumKeys(key)) {
    if (std::optional<RegKey> child = reg.OpenKey(key, sub))
      QueryTree(reg, *child, full + "\\" + sub, separator);
  }
}

void Query(Registry& reg, const Options& o) {
  if (o.positional.size() != 1) Syntax("QUERY");
  KeyName k = ParseKeyName(o.positional[0]);
  Registry::Transaction snapshot(reg, Registry::Transaction::kRead);
  std::optional<RegKey> key = reg.OpenKey(k.root, k.path);
  if (!key) Fail(kNotFound);
  if (o.value_name && o.recurse) {
    int matches = QueryValueTree(reg, *key, k.full, *o.value_name, o.separator);
    Print("End of search: " + std::to_string(matches) + " match(es) found.\n");
  } else if (o.value_name) {
    std::optional<RegValue> v = reg.QueryValue(*key, *o.value_name);
    if (!v && !o.value_name->empty()) Fail(kNotFound);
    Print("\n" + k.full + "\n");
    if (v) {
      PrintValue(StoredValueName(reg, *key, *o.value_name), *v, o.separator);
    } else {
      Print("    (Default)    REG_SZ    (value not set)\n");
    }
    Print("\n");
  } else if (o.recurse) {
    QueryTree(reg, *key, k.full, o.separator);
    Print("\n");
  } else {
    Print("\n" + k.full + "\n");
    for (const RegValueEntry& e : reg.EnumValues(*key)) PrintValue(e.name, e.value, o.separator);
    Print("\n");
    for (const std::string& sub : reg.EnumKeys(*key)) Print(k.full + "\\" + sub + "\n");
  }
  snapshot.Commit();
}

// --- ADD ---

RegValue ParseData(RegType type, const std::string& data, const std::string& separator) {
  switch (type) {
    case RegType::kSz: return RegValue::Sz(data);
    case RegType::kExpandSz: return RegValue::ExpandSz(data);
    case RegType::kDword: {
      // Decimal, or hexadecimal after 0x, as reg.exe takes it.
      const bool hex = data.size() > 2 && data[0] == '0' && (data[1] == 'x' || data[1] == 'X');
      const std::string digits = hex ? data.substr(2) : data;
      const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
      bool ok = !digits.empty() && digits.size() <= 10 &&
                digits.find_first_not_of(allowed) == std::string::npos;
      uint64_t v = ok ? std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10) : 0;
      if (!ok || v > 0xFFFFFFFFu) Fail("Invalid value for REG_DWORD: \"" + data + "\".");
      return RegValue::Dword(uint32_t(v));
    }
    case RegType::kMultiSz: {
      std::vector<std::string> list;
      size_t pos = 0;
      while (!data.empty()) {
        size_t end = data.find(separator, pos);
        list.push_back(data.substr(pos, end == std::string::npos ? end : end - pos));
        if (end == std::string::npos) break;
        pos = end + separator.size();
      }
      // A list ends at an empty string, so an empty element cannot be stored.
      for (const std::string& s : list)
        if (s.empty()) Fail("Invalid REG_MULTI_SZ data: an empty element.");
      return RegValue::MultiSz(std::move(list));
    }
    case RegType::kNone:
    case RegType::kBinary: {
      if (data.size() % 2 != 0) Fail("Invalid binary data: an odd number of hex digits.");
      std::string bytes;
      for (size_t i = 0; i < data.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(data[i])) ||
            !std::isxdigit(static_cast<unsigned char>(data[i + 1])))
          Fail("Invalid binary data: \"" + data + "\".");
        bytes += static_cast<char>(std::stoi(data.substr(i, 2), nullptr, 16));
      }
      return RegValue::Raw(type, std::move(bytes));
    }
  }
  Fail("Invalid type.");
}

void Add(Registry& reg, const Options& o) {
  if (o.positional.size() != 1) Syntax("ADD");
  KeyName k = ParseKeyName(o.positional[0]);
  RegType type = RegType::kSz;
  if (o.type) {
    std::optional<RegType> t = ParseRegTypeName(*o.type);
    if (!t) Fail("Invalid type \"" + *o.type + "\".");
    type = *t;
  }
  // Without /v and /ve, /t or /d set the default value; with none of them only the key is made.
  std::optional<std::string> name = o.value_name;
  if (!name && (o.type || o.data)) name = "";
  std::optional<RegValue> value;
  if (name) value = ParseData(type, o.data.value_or(""), o.separator);

  if (value && !o.force) {
    std::optional<RegKey> existing = reg.OpenKey(k.root, k.path);
    if (existing && reg.QueryValue(*existing, *name) &&
        !Confirm("Value " + (name->empty() ? std::string("(Default)") : *name) +
                 " exists, overwrite")) {
      Fail("The operation was cancelled by the user.");
    }
  }
  Registry::Transaction t(reg);
  RegKey key = reg.CreateKey(k.root, k.path);
  if (value) reg.SetValue(key, *name, *value);
  t.Commit();
  Print(std::string(kDone) + "\n");
}

// --- DELETE ---

void Delete(Registry& reg, const Options& o) {
  if (o.positional.size() != 1) Syntax("DELETE");
  KeyName k = ParseKeyName(o.positional[0]);
  std::optional<RegKey> key = reg.OpenKey(k.root, k.path);
  if (!key) Fail(kNotFound);
  if (!o.value_name && !o.all_values) {
    if (k.path.empty()) Fail("A root key cannot be deleted.");
    if (!o.force && !Confirm("Permanently delete the registry key " + k.full))
      Fail("The operation was cancelled by the user.");
    reg.DeleteKey(k.root, k.path);
  } else if (o.all_values) {
    if (!o.force && !Confirm("Delete all values under the registry key " + k.full))
      Fail("The operation was cancelled by the user.");
    Registry::Transaction t(reg);
    for (const std::string& name : reg.EnumValueNames(*key)) reg.DeleteValue(*key, name);
    t.Commit();
  } else {
    if (!reg.QueryValue(*key, *o.value_name)) Fail(kNotFound);
    const std::string shown = o.value_name->empty() ? "(Default)" : *o.value_name;
    if (!o.force && !Confirm("Delete the registry value " + shown))
      Fail("The operation was cancelled by the user.");
    if (!reg.DeleteValue(*key, *o.value_name)) Fail(kNotFound);
  }
  Print(std::string(kDone) + "\n");
}

// --- IMPORT, EXPORT ---

void Import(Registry& reg, const Options& o) {
  if (o.positional.size() != 1) Syntax("IMPORT");
  const std::string& file = o.positional[0];
  std::string host = HostPath(file);
  std::ifstream in(host, std::ios::binary);
  if (host.empty() || !in) Fail("Error opening the file \"" + file + "\".");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) Fail("Error reading the file \"" + file + "\".");
  try {
    ImportRegFile(reg, bytes);
  } catch (const vlm::ERegFileError& e) {
    Fail("\"" + file + "\" " + e.Message() + "; nothing was imported.");
  }
  Print(std::string(kDone) + "\n");
}

void Export(Registry& reg, const Options& o) {
  if (o.positional.size() != 2) Syntax("EXPORT");
  KeyName k = ParseKeyName(o.positional[0]);
  const std::string& file = o.positional[1];
  if (!reg.KeyExists(k.root, k.path)) Fail(kNotFound);
  if (!o.force && FileExists(file) &&
      !Confirm("File " + file + " already exists. Overwrite")) {
    Fail("The operation was cancelled by the user.");
  }
  std::string bytes = ExportRegFile(reg, k.root, k.path);
  if (!ReplaceFileAtomically(file, bytes)) Fail("Error writing the file \"" + file + "\".");
  Print(std::string(kDone) + "\n");
}

void Usage() {
  Print(
      "REG QUERY  KEY [/v NAME | /ve] [/s] [/se SEP]\n"
      "REG ADD    KEY [/v NAME | /ve] [/t TYPE] [/s SEP] [/d DATA] [/f]\n"
      "REG DELETE KEY [/v NAME | /ve | /va] [/f]\n"
      "REG IMPORT FILE\n"
      "REG EXPORT KEY FILE [/y]\n"
      "\n"
      "KEY   ROOT\\SUBKEY, ROOT one of HKLM, HKCU, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER\n"
      "TYPE  REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_BINARY, REG_MULTI_SZ, REG_NONE\n");
}

int Run(int argc, char** argv) {
  if (argc < 2) Fail("Invalid syntax.\nType \"REG /?\" for usage.");
  std::string op = UpperName(argv[1]);
  if (op == "/?" || op == "-?" || (argc == 3 && std::strcmp(argv[2], "/?") == 0)) {
    Usage();
    return 0;
  }
  using Command = void (*)(Registry&, const Options&);
  Command command = op == "QUERY"    ? Query
                    : op == "ADD"    ? Add
                    : op == "DELETE" ? Delete
                    : op == "IMPORT" ? Import
                    : op == "EXPORT" ? Export
                                     : nullptr;
  if (command == nullptr) Fail("Invalid syntax.\nType \"REG /?\" for usage.");
  Options options = ParseOptions(argc, argv);
  RegistryDatabase registry(MachineRegistryFile());
  command(registry, options);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const Failure& f) {
    std::cout.flush();
    std::cerr << "ERROR: " << f.message << "\n";
  } catch (const vlm::Exception& e) {
    std::cout.flush();
    std::cerr << "ERROR: " << e.Message() << "\n";
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "ERROR: " << e.what() << "\n";
  }
  return 1;
}
