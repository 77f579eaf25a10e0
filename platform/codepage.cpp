// Code page conversions through Unicode; the tables are generated from the public charts.
#include "platform/codepage.h"

#include "platform/codepage_tables.h"

namespace vlm::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::string ToUtf8(std::string_view bytes, const char16_t (&table)[128]) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else {
      AppendUtf8(out, table[b - 0x80]);
    }
  }
  return out;
}

// Reverse look-up by linear scan: conversions to 8 bits happen once per text at the host
// boundary, never in a loop that matters.
int FromUnicode(char32_t cp, const char16_t (&table)[128]) {
  if (cp < 0x80) return static_cast<int>(cp);
  for (int i = 0; i < 128; ++i) {
    if (table[i] == cp) return 0x80 + i;
  }
  return -1;
}

std::string FromUtf8(std::string_view utf8, const char16_t (&table)[128], bool* lossless) {
  std::string out;
  out.reserve(utf8.size());
  bool exact = true;
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t cp = DecodeUtf8(utf8, pos);
    int b = cp == kReplacement ? -1 : FromUnicode(cp, table);
    if (b < 0) {
      exact = false;
      out.push_back(kDefaultChar);
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
  if (lossless) *lossless = exact;
  return out;
}

}  // namespace

char32_t DecodeUtf8(std::string_view s, size_t& pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int extra;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  size_t i = pos + 1;
  for (int k = 0; k < extra; ++k, ++i) {
    if (i >= s.size() || (byte(i) & 0xC0) != 0x80) {
      pos = i;
      return kReplacement;
    }
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  pos = i;
  // Overlong forms, surrogates and values past Unicode are malformed.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Cp1251ToUtf8(std::string_view ansi) { return ToUtf8(ansi, tables::kCp1251); }
std::string Cp866ToUtf8(std::string_view oem) { return ToUtf8(oem, tables::kCp866); }

std::string Utf8ToCp1251(std::string_view utf8, bool* lossless) {
  return FromUtf8(utf8, tables::kCp1251, lossless);
}
std::string Utf8ToCp866(std::string_view utf8, bool* lossless) {
  return FromUtf8(utf8, tables::kCp866, lossless);
}

std::string OemToAnsi(std::string_view oem, bool* lossless) {
  return Utf8ToCp1251(Cp866ToUtf8(oem), lossless);
}

char UpperAnsiChar(char c) {
  return static_cast<char>(tables::kUpper1251[static_cast<unsigned char>(c)]);
}

std::string UpperAnsi(std::string_view ansi) {
  std::string out(ansi);
  for (char& c : out) c = UpperAnsiChar(c);
  return out;
}

bool EqualNamesAnsi(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAnsiChar(a[i]) != UpperAnsiChar(b[i])) return false;
  }
  return true;
}

}  // namespace vlm::platform
