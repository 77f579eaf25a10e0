// Encoding and decoding of the Shell Link binary format.
//
// Layout (all integers little-endian):
//   header      76 bytes, see the k*Offset constants below
//   ID list     u16 size + items, when kHasLinkTargetIdList (skipped when read)
//   LinkInfo    u32 size + body, when kHasLinkInfo; all offsets inside it are relative to
//               its start and must stay inside its size
//   strings     u16 count of characters, then the characters (UTF-16 when kIsUnicode, else
//               ANSI), no terminator, in the order of the flags kHasName .. kHasIconLocation
//   extra data  blocks of u32 size; a size below 4 ends the list (skipped when read)
#include "platform/shell_link/shell_link.h"

#include <array>
#include <cstring>

#include "platform/codepage.h"

namespace vlm::platform {
namespace {

constexpr uint32_t kHeaderSize = 0x4C;
// 00021401-0000-0000-C000-000000000046 in its byte order on disk.
constexpr std::array<uint8_t, 16> kLinkClsid = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr size_t kFlagsOffset = 0x14;
constexpr size_t kIconIndexOffset = 0x38;
constexpr size_t kShowCommandOffset = 0x3C;

// LinkFlags
constexpr uint32_t kHasLinkTargetIdList = 0x01;
constexpr uint32_t kHasLinkInfo = 0x02;
constexpr uint32_t kHasName = 0x04;
constexpr uint32_t kHasRelativePath = 0x08;
constexpr uint32_t kHasWorkingDir = 0x10;
constexpr uint32_t kHasArguments = 0x20;
constexpr uint32_t kHasIconLocation = 0x40;
constexpr uint32_t kIsUnicode = 0x80;

// LinkInfoFlags
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr uint32_t kCommonNetworkRelativeLinkAndPathSuffix = 0x2;
// A LinkInfo header of 0x24 bytes carries the offsets of the UTF-16 paths; 0x1C does not.
constexpr uint32_t kLinkInfoHeaderShort = 0x1C;
constexpr uint32_t kLinkInfoHeaderLong = 0x24;
// VolumeID: size, drive type, serial number, label offset, then the label "".
constexpr uint32_t kVolumeIdSize = 0x11;
constexpr uint32_t kDriveFixed = 3;
// CommonNetworkRelativeLink with the offset of the UTF-16 share name (NetNameOffset > 0x14).
constexpr uint32_t kNetLinkHeader = 0x1C;

constexpr size_t kMaxStringUnits = 0xFFFF;

// --- text ---

std::string ToUtf16(std::string_view utf8) { return Utf8ToUtf16LeBytes(utf8); }

std::string FromUtf16(std::string_view bytes) { return Utf16LeBytesToUtf8(bytes); }

// The ANSI copy of a path, for readers that know no UTF-16: code page 1251, or empty where
// that cannot hold the path, so that no reader ever finds a path with '?' in it.
std::string AnsiCopy(std::string_view utf8) {
  bool exact = false;
  std::string ansi = Utf8ToCp1251(utf8, &exact);
  return exact ? ansi : std::string();
}

// --- writing ---

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Set32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool IsUncPath(std::string_view path) { return path.starts_with("\\\\"); }

// A UNC target splits into the share ("\\server\share") and the path below it.
void SplitUnc(std::string_view path, std::string_view* share, std::string_view* suffix) {
  size_t server_end = path.find('\\', 2);
  size_t share_end = server_end == std::string_view::npos ? server_end
                                                          : path.find('\\', server_end + 1);
  *share = path.substr(0, share_end);
  *suffix = share_end == std::string_view::npos ? "" : path.substr(share_end + 1);
  // Readers join share and suffix with one backslash; where that would not give the path
  // back (an empty server or share name, a trailing backslash), the share holds it all.
  if (suffix->empty() || share->ends_with('\\')) {
    *share = path;
    *suffix = "";
  }
}

// The CommonNetworkRelativeLink of a share: its name in ANSI and in UTF-16, no device.
std::string NetworkLink(std::string_view share) {
  const std::string unicode = ToUtf16(share);
  const std::string ansi = AnsiCopy(share);
  const uint32_t net_name = kNetLinkHeader;
  const uint32_t net_name_unicode = net_name + static_cast<uint32_t>(ansi.size()) + 1;
  std::string net;
  Put32(net, net_name_unicode + static_cast<uint32_t>(unicode.size()) + 2);
  Put32(net, 0);  // flags: neither ValidDevice nor ValidNetType
  Put32(net, net_name);
  Put32(net, 0);  // DeviceNameOffset
  Put32(net, 0);  // NetworkProviderType
  Put32(net, net_name_unicode);
  Put32(net, 0);  // DeviceNameOffsetUnicode
  return net + ansi + '\0' + unicode + std::string(2, '\0');
}

std::string LinkInfo(std::string_view target) {
  uint32_t flags = 0, volume_id = 0, local_base = 0, net_link = 0, suffix = 0;
  uint32_t local_base_unicode = 0, suffix_unicode = 0;
  std::string body;  // everything after the header
  auto here = [&] { return kLinkInfoHeaderLong + static_cast<uint32_t>(body.size()); };
  const std::string nul16(2, '\0');
  if (IsUncPath(target)) {
    std::string_view share, rest;
    SplitUnc(target, &share, &rest);
    flags = kCommonNetworkRelativeLinkAndPathSuffix;
    net_link = here();
    body += NetworkLink(share);
    suffix = here();
    body += AnsiCopy(rest) + '\0';
    suffix_unicode = here();
    body += ToUtf16(rest) + nul16;
  } else {
    flags = kVolumeIdAndLocalBasePath;
    volume_id = here();
    Put32(body, kVolumeIdSize);
    Put32(body, kDriveFixed);
    Put32(body, 0);     // serial number
    Put32(body, 0x10);  // label offset: the empty label right after these fields
    body += '\0';
    local_base = here();
    body += AnsiCopy(target) + '\0';
    suffix = here();
    body += '\0';  // the whole path is the base; the suffix is empty
    local_base_unicode = here();
    body += ToUtf16(target) + nul16;
    suffix_unicode = here();
    body += nul16;
  }
  std::string out;
  for (uint32_t field : {here(), kLinkInfoHeaderLong, flags, volume_id, local_base, net_link,
                         suffix, local_base_unicode, suffix_unicode}) {
    Put32(out, field);
  }
  return out + body;
}

void PutString(std::string& out, std::string_view text, const char* what) {
  std::string units = ToUtf16(text);
  if (units.size() / 2 > kMaxStringUnits)
    throw EShellLinkError(std::string("shortcut ") + what + " is longer than 65535 characters");
  Put16(out, static_cast<uint32_t>(units.size() / 2));
  out += units;
}

// --- reading ---

struct Malformed {
  std::string reason;
};
[[noreturn]] void Bad(std::string reason) { throw Malformed{std::move(reason)}; }

// Bounded little-endian reads from a span; every read that would leave it raises Malformed.
class Cursor {
 public:
  explicit Cursor(std::string_view data, size_t pos = 0) : data_(data), pos_(pos) {}
  size_t pos() const { return pos_; }
  std::string_view Take(size_t n, const char* what) {
    if (pos_ > data_.size() || n > data_.size() - pos_) Bad(std::string(what) + " is cut short");
    std::string_view s = data_.substr(pos_, n);
    pos_ += n;
    return s;
  }
  uint32_t U16(const char* what) {
    std::string_view b = Take(2, what);
    return uint8_t(b[0]) | uint32_t(uint8_t(b[1])) << 8;
  }
  uint32_t U32(const char* what) {
    std::string_view b = Take(4, what);
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(b[i]);
    return v;
  }

 private:
  std::string_view data_;
  size_t pos_;
};

// A NUL-terminated ANSI string (code page 1251) at `offset` inside `span`.
std::string AnsiAt(std::string_view span, uint32_t offset, const char* what) {
  if (offset >= span.size()) Bad(std::string(what) + " lies outside its block");
  size_t end = span.find('\0', offset);
  if (end == std::string_view::npos) Bad(std::string(what) + " has no terminator");
  return Cp1251ToUtf8(span.substr(offset, end - offset));
}

// A NUL-terminated UTF-16 string at `offset` inside `span`.
std::string UnicodeAt(std::string_view span, uint32_t offset, const char* what) {
  if (offset >= span.size()) Bad(std::string(what) + " lies outside its block");
  for (size_t i = offset; i + 1 < span.size(); i += 2) {
    if (span[i] == '\0' && span[i + 1] == '\0') return FromUtf16(span.substr(offset, i - offset));
  }
  Bad(std::string(what) + " has no terminator");
}

std::string ReadLinkInfoTarget(std::string_view info) {
  Cursor c(info);
  c.U32("LinkInfo");  // the size, already applied to `info`
  const uint32_t header_size = c.U32("LinkInfo header");
  const uint32_t flags = c.U32("LinkInfo flags");
  const uint32_t volume_id = c.U32("VolumeID offset");
  const uint32_t local_base = c.U32("LocalBasePath offset");
  const uint32_t net_link = c.U32("network link offset");
  const uint32_t suffix = c.U32("CommonPathSuffix offset");
  uint32_t local_base_unicode = 0, suffix_unicode = 0;
  if (header_size < kLinkInfoHeaderShort || header_size > info.size())
    Bad("LinkInfo header size out of range");
  if (header_size >= kLinkInfoHeaderLong) {
    local_base_unicode = c.U32("LocalBasePathUnicode offset");
    suffix_unicode = c.U32("CommonPathSuffixUnicode offset");
  }
  auto read_suffix = [&]() -> std::string {
    if (suffix_unicode != 0) return UnicodeAt(info, suffix_unicode, "CommonPathSuffixUnicode");
    if (suffix != 0) return AnsiAt(info, suffix, "CommonPathSuffix");
    return "";
  };

  if (flags & kVolumeIdAndLocalBasePath) {
    Cursor v(info, volume_id);
    if (v.U32("VolumeID") < 0x10) Bad("VolumeID is too small");
    std::string base = local_base_unicode != 0
                           ? UnicodeAt(info, local_base_unicode, "LocalBasePathUnicode")
                           : AnsiAt(info, local_base, "LocalBasePath");
    return base + read_suffix();
  }
  if (flags & kCommonNetworkRelativeLinkAndPathSuffix) {
    Cursor n(info, net_link);
    const uint32_t size = n.U32("network link");
    if (size < 0x14 || net_link + size > info.size()) Bad("network link size out of range");
    std::string_view block = info.substr(net_link, size);
    n.U32("network link flags");
    const uint32_t net_name = n.U32("NetName offset");
    n.U32("DeviceName offset");
    n.U32("network provider");
    std::string share;
    if (net_name > 0x14) {
      const uint32_t net_name_unicode = n.U32("NetNameUnicode offset");
      share = UnicodeAt(block, net_name_unicode, "NetNameUnicode");
    } else {
      share = AnsiAt(block, net_name, "NetName");
    }
    std::string rest = read_suffix();
    return rest.empty() ? share : share + "\\" + rest;
  }
  return "";
}

ShellLink Decode(std::string_view bytes) {
  Cursor c(bytes);
  if (c.U32("header") != kHeaderSize) Bad("not a shell link: wrong header size");
  if (std::memcmp(c.Take(16, "header").data(), kLinkClsid.data(), 16) != 0)
    Bad("not a shell link: wrong class id");
  const uint32_t flags = c.U32("header");
  Cursor fields(bytes, kIconIndexOffset);
  ShellLink link;
  link.icon_index = static_cast<int32_t>(fields.U32("header"));
  const uint32_t show = fields.U32("header");
  link.show_command = show == 3 ? ShowCommand::kMaximized
                      : show == 7 ? ShowCommand::kMinNoActive
                                  : ShowCommand::kNormal;
  if (bytes.size() < kHeaderSize) Bad("header is cut short");
  c = Cursor(bytes, kHeaderSize);

  if (flags & kHasLinkTargetIdList) c.Take(c.U16("ID list"), "ID list");
  if (flags & kHasLinkInfo) {
    const size_t start = c.pos();
    const uint32_t size = c.U32("LinkInfo");
    if (size < kLinkInfoHeaderShort) Bad("LinkInfo is too small");
    Cursor whole(bytes, start);
    link.target = ReadLinkInfoTarget(whole.Take(size, "LinkInfo"));
    c = whole;
  }
  const bool unicode = flags & kIsUnicode;
  auto read_string = [&](uint32_t flag, std::string* out) {
    if (!(flags & flag)) return;
    const uint32_t count = c.U16("string data");
    std::string_view s = c.Take(unicode ? 2 * size_t(count) : count, "string data");
    *out = unicode ? FromUtf16(s) : Cp1251ToUtf8(s);
    // The Windows shell counts the terminating NUL in some of the fields it writes; a
    // string of the format holds no NUL of its own.
    while (!out->empty() && out->back() == '\0') out->pop_back();
  };
  read_string(kHasName, &link.description);
  read_string(kHasRelativePath, &link.relative_path);
  read_string(kHasWorkingDir, &link.working_directory);
  read_string(kHasArguments, &link.arguments);
  read_string(kHasIconLocation, &link.icon_location);
  return link;
}

}  // namespace

std::string EncodeShellLink(const ShellLink& link) {
  uint32_t flags = kIsUnicode;
  if (!link.target.empty()) flags |= kHasLinkInfo;
  if (!link.description.empty()) flags |= kHasName;
  if (!link.relative_path.empty()) flags |= kHasRelativePath;
  if (!link.working_directory.empty()) flags |= kHasWorkingDir;
  if (!link.arguments.empty()) flags |= kHasArguments;
  if (!link.icon_location.empty()) flags |= kHasIconLocation;

  std::string out;
  Put32(out, kHeaderSize);
  out.append(reinterpret_cast<const char*>(kLinkClsid.data()), kLinkClsid.size());
  Put32(out, flags);
  out.resize(kHeaderSize, '\0');  // attributes, times, file size, hot key, reserved: zero
  Set32(out, kIconIndexOffset, static_cast<uint32_t>(link.icon_index));
  Set32(out, kShowCommandOffset, static_cast<uint32_t>(link.show_command));
  static_assert(kFlagsOffset == 4 + 16);

  if (flags & kHasLinkInfo) out += LinkInfo(link.target);
  if (flags & kHasName) PutString(out, link.description, "description");
  if (flags & kHasRelativePath) PutString(out, link.relative_path, "relative path");
  if (flags & kHasWorkingDir) PutString(out, link.working_directory, "working directory");
  if (flags & kHasArguments) PutString(out, link.arguments, "arguments");
  if (flags & kHasIconLocation) PutString(out, link.icon_location, "icon location");
  Put32(out, 0);  // the terminal extra-data block
  return out;
}

std::optional<ShellLink> DecodeShellLink(std::string_view bytes, std::string* error) {
  try {
    return Decode(bytes);
  } catch (const Malformed& m) {
    if (error != nullptr) *error = m.reason;
    return std::nullopt;
  }
}

}  // namespace vlm::platform
