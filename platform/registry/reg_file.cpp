// Reading and writing registry script files.
#include "platform/registry/reg_file.h"

#include <cstdio>
#include <optional>

#include "platform/codepage.h"
#include "platform/name_case.h"

namespace vlm::platform {
namespace {

// Turns registry script text into a list of changes and applies that list to a Registry, or walks
// a key of the Registry and writes it out as such a script. Parser decodes the bytes to UTF-8
// lines, checks the header, and makes one change per key or value line, each with its line number
// and full key. ApplyRegFile replays the list in order inside one transaction, so order matters: a
// value change goes to the key opened last. Writer goes the other way and produces only the
// version 5 form, in UTF-16LE, which Parser reads back.
constexpr std::string_view kHeader4 = "REGEDIT4";
constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";

// --- parsing ---

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Also drops the '\r' that Decode leaves at the end of a line, since it splits at '\n' alone.
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}
std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualNames(s.substr(0, prefix.size()), prefix);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses 1 to `max_digits` hex digits forming all of `s`.
std::optional<uint32_t> ParseHex(std::string_view s, size_t max_digits) {
  if (s.empty() || s.size() > max_digits) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    // Eight digits just fill the 32 bits, so callers pass at most 8 as `max_digits`. "1f" gives 1,
    // then 1 * 16 + 15 = 31.
    v = v << 4 | uint32_t(d);
  }
  return v;
}

// Whether a value line goes on in the next line: it ends with a backslash that is not
// inside a quoted string.
bool EndsWithContinuation(std::string_view line) {
  bool quoted = false;
  char last = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      // Inside quotes a backslash takes the next character with it, so the quote in \" does not
      // end the string. An unclosed string leaves `quoted` set and so never continues.
      if (c == '\\') ++i;
      else if (c == '"') quoted = false;
      continue;
    }
    if (c == '"') quoted = true;
    // Blanks after the backslash do not hide it: `last` keeps the last character outside quotes
    // that is not blank.
    if (!IsBlank(c)) last = c;
  }
  return !quoted && last == '\\';
}

// Reads one file and is used once: the constructor splits it into lines, and Run turns them into
// changes and moves the result out. Errors leave as ERegFileError with the number of the line
// where the entry began.
class Parser {
 public:
  explicit Parser(std::string_view file_bytes) { Decode(file_bytes); }

  std::vector<RegFileChange> Run() {
    // Decode has already removed blank lines at the end, so a file of nothing but blank lines
    // arrives here empty too. A blank line before the header is not skipped and fails the header
    // check.
    if (lines_.empty()) throw ERegFileError(1, "empty file, expected a registry file header");
    std::string_view header = TrimRight(lines_[0]);
    if (header == kHeader5) {
      // The header alone decides how text inside hex lists is read; the encoding of the file
      // itself plays no part.
      wide_hex_text_ = true;
    } else if (header != kHeader4) {
      throw ERegFileError(1, "not a registry file: the first line must be \"" +
                                 std::string(kHeader4) + "\" or \"" + std::string(kHeader5) +
                                 "\"");
    }
    for (size_t i = 1; i < lines_.size(); ++i) {
      // Set before continued lines are joined, so a change or an error in a long hex list reports
      // the line its value name stands on.
      line_ = int(i + 1);
      std::string_view text = TrimLeft(TrimRight(lines_[i]));
      if (text.empty() || text.front() == ';') continue;
      if (text.front() == '[') {
        KeyLine(text);
        continue;
      }
      if (text.front() != '"' && text.front() != '@')
        Fail("expected a [key] or a \"name\"=value line");
      std::string logical(text);
      while (EndsWithContinuation(logical)) {
        // The trimmed length finds the backslash even with blanks after it. The next line is
        // joined without its indent: "hex:01,\" and "  02" become "hex:01,02". The loop then tests
        // the joined text again, for lists of many lines.
        logical.erase(TrimRight(logical).size() - 1);  // the backslash
        if (++i >= lines_.size()) Fail("the file ends inside a continued line");
        logical += TrimLeft(TrimRight(lines_[i]));
      }
      ValueLine(logical);
    }
    return std::move(changes_);
  }

 private:
  [[noreturn]] void Fail(const std::string& message) const {
    throw ERegFileError(line_, message);
  }

  void Decode(std::string_view bytes) {
    std::string text;
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
      if (bytes.size() % 2 != 0) throw ERegFileError(1, "UTF-16 file with an odd number of bytes");
      text = Utf16LeBytesToUtf8(bytes.substr(2));
    } else if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
      text = ToValidUtf8(bytes.substr(kUtf8Bom.size()));
    } else {
      // Without a byte order mark the bytes count as code page 1251, under either header.
      text = Cp1251ToUtf8(bytes);
    }
    size_t pos = 0;
    // With "<=" the text after the last '\n' becomes a line even when it is empty; the loop below
    // drops such blank lines at the end, while blank lines in the middle stay so that line numbers
    // hold.
    while (pos <= text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      lines_.push_back(text.substr(pos, end - pos));
      pos = end + 1;
    }
    while (!lines_.empty() && TrimRight(lines_.back()).empty()) lines_.pop_back();
  }

  // "ROOT\path" -> root and path; the path's components must not be empty.
  void ParseKeyName(std::string_view name, RegRoot* root, std::string* path) const {
    // Without a backslash `slash` is npos: the whole name is the root and the path is empty.
    // HKEY_CLASSES_ROOT has no RegRoot of its own here and is mapped into the local machine's
    // tree, so "HKCR\.txt" becomes "Software\Classes\.txt" there.
    size_t slash = name.find('\\');
    std::string_view root_name = name.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? "" : name.substr(slash + 1);
    if (EqualNames(root_name, "HKEY_LOCAL_MACHINE") || EqualNames(root_name, "HKLM")) {
      *root = RegRoot::kLocalMachine;
      *path = rest;
    } else if (EqualNames(root_name, "HKEY_CURRENT_USER") ||
               EqualNames(root_name, "HKCU")) {
      *root = RegRoot::kCurrentUser;
      *path = rest;
    } else if (EqualNames(root_name, "HKEY_CLASSES_ROOT") ||
               EqualNames(root_name, "HKCR")) {
      *root = RegRoot::kLocalMachine;
      *path = rest.empty() ? std::string("Software\\Classes")
                           : "Software\\Classes\\" + std::string(rest);
    } else {
      Fail("unknown root key \"" + std::string(root_name) + "\"");
    }
    // One backslash at the end is tolerated: "HKLM\A\" names the same key as "HKLM\A".
    if (!path->empty() && path->back() == '\\') path->pop_back();
    if (!path->empty() && (path->front() == '\\' || path->find("\\\\") != std::string::npos))
      Fail("invalid key name \"" + std::string(name) + "\"");
  }

  void KeyLine(std::string_view text) {
    if (text.back() != ']') Fail("a key line must end with ']'");
    std::string_view name = text.substr(1, text.size() - 2);
    RegFileChange change;
    change.line = line_;
    change.kind = RegFileChange::kOpenKey;
    if (!name.empty() && name.front() == '-') {
      change.kind = RegFileChange::kDeleteKey;
      name.remove_prefix(1);
    }
    if (name.empty()) Fail("empty key name");
    ParseKeyName(name, &change.root, &change.path);
    if (change.kind == RegFileChange::kDeleteKey && change.path.empty())
      Fail("a root key cannot be deleted");
    // After a deletion no key is open, and ValueLine refuses values until another [key] line
    // comes. The key is remembered because each value change carries its own copy of root and
    // path.
    key_open_ = change.kind == RegFileChange::kOpenKey;
    key_root_ = change.root;
    key_path_ = change.path;
    section_seen_ = true;
    changes_.push_back(std::move(change));
  }

  // A quoted string starting at text[pos] == '"'; pos ends after the closing quote.
  std::string QuotedString(std::string_view text, size_t& pos) const {
    std::string out;
    for (++pos; pos < text.size(); ++pos) {
      char c = text[pos];
      if (c == '"') {
        ++pos;
        return out;
      }
      if (c == '\\' && pos + 1 < text.size() && (text[pos + 1] == '\\' || text[pos + 1] == '"')) {
        c = text[++pos];
      }
      out += c;
    }
    Fail("a string is not closed by '\"'");
  }

  void ValueLine(std::string_view text) {
    if (!section_seen_) Fail("a value before the first [key] line");
    if (!key_open_) Fail("a value after a key deletion; open the key first");
    RegFileChange change;
    change.line = line_;
    change.root = key_root_;
    change.path = key_path_;
    size_t pos = 0;
    if (text[0] == '@') {
      pos = 1;
    } else {
      change.name = QuotedString(text, pos);
    }
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size() || text[pos] != '=') Fail("expected '=' after the value name");
    std::string_view data = TrimLeft(text.substr(pos + 1));
    // A bare minus sign deletes the value; a quoted "-" is ordinary text and goes to ValueData.
    if (data == "-") {
      change.kind = RegFileChange::kDeleteValue;
    } else {
      change.kind = RegFileChange::kSetValue;
      change.value = ValueData(data);
    }
    changes_.push_back(std::move(change));
  }

  RegValue ValueData(std::string_view data) const {
    if (!data.empty() && data.front() == '"') {
      size_t pos = 0;
      std::string s = QuotedString(data, pos);
      if (!TrimLeft(data.substr(pos)).empty()) Fail("unexpected text after the string");
      return RegValue::Sz(std::move(s));
    }
    if (StartsWithNoCase(data, "dword:")) {
      std::optional<uint32_t> v = ParseHex(data.substr(6), 8);
      if (!v) Fail("dword: needs 1 to 8 hexadecimal digits");
      return RegValue::Dword(*v);
    }
    if (StartsWithNoCase(data, "hex:")) return HexValue(RegType::kBinary, data.substr(4));
    if (StartsWithNoCase(data, "hex(")) {
      // For "hex(2):41,00" `close` is 5, so the type is the one digit at 4 and the list starts at
      // 7. The number is hexadecimal, and a type without a RegType name is kept as its number.
      size_t close = data.find("):");
      std::optional<uint32_t> type;
      if (close != std::string_view::npos) type = ParseHex(data.substr(4, close - 4), 8);
      if (!type) Fail("hex(N): needs a hexadecimal type number N");
      return HexValue(static_cast<RegType>(*type), data.substr(close + 2));
    }
    Fail("unknown value data; expected \"text\", dword:, hex: or hex(N):");
  }

  RegValue HexValue(RegType type, std::string_view list) const {
    std::string bytes;
    list = TrimRight(list);
    // An empty list is valid and gives a value of no bytes.
    if (!list.empty()) {
      size_t pos = 0;
      for (;;) {
        size_t comma = list.find(',', pos);
        std::string_view item =
            TrimLeft(TrimRight(list.substr(pos, comma == std::string_view::npos ? comma
                                                                                 : comma - pos)));
        std::optional<uint32_t> b = ParseHex(item, 2);
        if (!b) Fail("bad byte \"" + std::string(item) + "\" in a hex list");
        bytes += static_cast<char>(*b);
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
        // One comma may end the list, but an empty item between two commas reaches ParseHex and
        // fails.
        if (TrimLeft(list.substr(pos)).empty()) break;  // a trailing comma
      }
    }
    switch (type) {
      case RegType::kSz:
      case RegType::kExpandSz:
      case RegType::kMultiSz: {
        // The text inside is in the file dialect's encoding: UTF-16LE or code page 1251.
        const std::string text = wide_hex_text_ ? Utf16LeBytesToUtf8(bytes) : Cp1251ToUtf8(bytes);
        return *RegValue::FromBytes(type, text);
      }
      case RegType::kDword: {
        std::optional<RegValue> v = RegValue::FromBytes(type, bytes);
        if (!v) Fail("hex(4): a DWORD needs exactly 4 bytes");
        return *v;
      }
      // These types, and numbers no case names, keep their bytes unchanged.
      case RegType::kNone:
      case RegType::kBinary: break;
    }
    return RegValue::Raw(type, std::move(bytes));
  }

  std::vector<std::string> lines_;
  std::vector<RegFileChange> changes_;
  bool wide_hex_text_ = false;
  int line_ = 1;
  bool section_seen_ = false;
  bool key_open_ = false;
  RegRoot key_root_ = RegRoot::kLocalMachine;
  std::string key_path_;
};

// --- writing ---

std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

class Writer {
 public:
  explicit Writer(Registry& registry) : registry_(registry) {}

  // Writes a key before its subkeys, going down by recursion, so each level of nesting is one more
  // call. A subkey that cannot be opened is left out.
  void Key(const RegKey& key) {
    Line("[" + key.FullName() + "]");
    for (const RegValueEntry& e : registry_.EnumValues(key)) Value(e);
    Line("");
    for (const std::string& sub : registry_.EnumKeys(key)) {
      std::optional<RegKey> child = registry_.OpenKey(key, sub);
      if (child) Key(*child);
    }
  }

  // The byte order mark is what makes Decode read the result as UTF-16LE.
  std::string Finish() { return "\xFF\xFE" + Utf8ToUtf16LeBytes(text_); }

 private:
  void Line(const std::string& s) { text_ += s + "\r\n"; }

  void Value(const RegValueEntry& e) {
    std::string head = e.name.empty() ? "@=" : "\"" + Escape(e.name) + "\"=";
    const RegValue& v = e.value;
    switch (v.type) {
      case RegType::kSz:
        // The length 3 is given because the set contains a NUL, which would otherwise end it. Text
        // with a line break or NUL does not fit a quoted one-line string, so it is written as
        // bytes with a closing NUL.
        if (v.text.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos)
          return Line(head + "\"" + Escape(v.text) + "\"");
        return Hex(head + "hex(1):", Utf8ToUtf16LeBytes(v.text + '\0'));
      case RegType::kExpandSz:
      case RegType::kMultiSz: {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "hex(%x):", unsigned(v.type));
        return Hex(head + prefix, Utf8ToUtf16LeBytes(v.ToBytes()));
      }
      case RegType::kDword: {
        char digits[16];
        std::snprintf(digits, sizeof digits, "dword:%08x", unsigned(v.dword));
        return Line(head + digits);
      }
      case RegType::kBinary: return Hex(head + "hex:", v.bytes);
      case RegType::kNone: break;
    }
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "hex(%x):", unsigned(v.type));
    Hex(head + prefix, v.bytes);
  }

  // Byte lists are wrapped before column 80 as regedit does, each further line indented by
  // two blanks after a backslash at the end of the previous one.
  void Hex(std::string line, std::string_view bytes) {
    static constexpr size_t kWidth = 77;
    static constexpr char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size(); ++i) {
      std::string item{kDigits[uint8_t(bytes[i]) >> 4], kDigits[uint8_t(bytes[i]) & 15]};
      if (i + 1 < bytes.size()) item += ',';
      // An item is two digits and a comma, so a continued line holds 2 + 25 * 3 = 77 characters,
      // 25 bytes, and the backslash makes 78. When a long value name already fills the line, the
      // first byte moves to the next one.
      if (line.size() + item.size() > kWidth) {
        text_ += line + "\\\r\n";
        line = "  ";
      }
      line += item;
    }
    Line(line);
  }

  Registry& registry_;
  std::string text_ = std::string(kHeader5) + "\r\n\r\n";
};

}  // namespace

// `current` is the key opened last, carried from one change to the next and empty after a
// deletion.
static void ApplyChange(Registry& registry, const RegFileChange& c,
                        std::optional<RegKey>& current);

std::vector<RegFileChange> ParseRegFile(std::string_view file_bytes) {
  return Parser(file_bytes).Run();
}

void ApplyRegFile(Registry& registry, const std::vector<RegFileChange>& changes) {
  Registry::Transaction transaction(registry);
  std::optional<RegKey> current;
  for (const RegFileChange& c : changes) {
    try {
      ApplyChange(registry, c, current);
    } catch (const ERegistryError& e) {
      // Adds the script's line number and keeps the reason, so callers can still tell the kinds of
      // failure apart. Leaving this way skips Commit.
      throw ERegistryError("line " + std::to_string(c.line) + ": " + e.Message(), e.reason());
    }
  }
  transaction.Commit();
}

static void ApplyChange(Registry& registry, const RegFileChange& c,
                        std::optional<RegKey>& current) {
  {
    switch (c.kind) {
      // A [key] line creates the key even when no values follow it.
      case RegFileChange::kOpenKey: current = registry.CreateKey(c.root, c.path); break;
      case RegFileChange::kDeleteKey:
        registry.DeleteKey(c.root, c.path);
        current.reset();
        break;
      case RegFileChange::kSetValue:
        // Needed for a list whose value change has no open before it. When `current` is set, the
        // change's own root and path are not compared with it, so a list built by hand must open
        // each key before its values.
        if (!current) current = registry.CreateKey(c.root, c.path);
        registry.SetValue(*current, c.name, c.value);
        break;
      case RegFileChange::kDeleteValue:
        if (!current) current = registry.CreateKey(c.root, c.path);
        registry.DeleteValue(*current, c.name);
        break;
    }
  }
}

void ImportRegFile(Registry& registry, std::string_view file_bytes) {
  // The whole file is parsed before the transaction begins, so a syntax error on the last line
  // changes nothing.
  ApplyRegFile(registry, ParseRegFile(file_bytes));
}

std::string ExportRegFile(Registry& registry, RegRoot root, std::string_view path) {
  // One read transaction spans the lookup and the whole walk over values and subkeys. It ends
  // before Finish, which only converts the collected text.
  Registry::Transaction snapshot(registry, Registry::Transaction::kRead);
  std::optional<RegKey> key = registry.OpenKey(root, path);
  if (!key) {
    throw ERegistryError("The key \"" + RegKey{root, std::string(path), 0}.FullName() +
                         "\" does not exist",
                         ERegistryError::kNotFound);
  }
  Writer writer(registry);
  writer.Key(*key);
  snapshot.Commit();
  return writer.Finish();
}

}  // namespace vlm::platform
