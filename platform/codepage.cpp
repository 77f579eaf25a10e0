// Conversions between UTF-8 and the encodings of the edges; the code page tables are
// generated from the public charts.
#include "platform/codepage.h"

#include "platform/codepage_tables.h"

namespace vlm::platform {
namespace {

// Converts texts between UTF-8, two 8-bit code pages and UTF-16, without any state kept between
// calls. UTF-8 input is read through DecodeUtf8, so the conversions agree on what is malformed and
// see it as U+FFFD. The 8-bit code pages share ASCII below 0x80 and differ only in a table of 128
// code points for the upper half. The reading loops end because DecodeUtf8 moves its position on
// by at least one byte.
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
    // The slot number plus 0x80 is the byte, the reverse of ToUtf8: slot 0x40 stands for byte
    // 0xC0.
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
    // U+FFFD counts as a loss whether it marks a malformed sequence or stood in the text itself.
    int b = cp == kReplacement ? -1 : FromUnicode(cp, table);
    if (b < 0) {
      exact = false;
      out.push_back(kDefaultChar);
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
  // True means that nothing was replaced.
  if (lossless) *lossless = exact;
  return out;
}

}  // namespace

// `pos` must lie inside the text, as the first byte is read unchecked. The bytes D0 9F give 0x10
// << 6 | 0x1F = U+041F.
char32_t DecodeUtf8(std::string_view s, size_t& pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int extra;
  char32_t cp;
  // The smallest code point that needs this length; C0 80 would decode to 0, below 0x80, and is
  // refused as overlong.
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    // A stray continuation byte or an impossible lead byte is consumed alone.
    ++pos;
    return kReplacement;
  }
  size_t i = pos + 1;
  for (int k = 0; k < extra; ++k, ++i) {
    if (i >= s.size() || (byte(i) & 0xC0) != 0x80) {
      // Stops at the byte that broke the sequence without consuming it: D0 41 gives U+FFFD and
      // then "A".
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

// Does not check `cp`: callers pass a valid code point. U+20AC takes the three-byte branch and
// becomes E2 82 AC.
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

std::string Cp1251ToUtf8(std::string_view cp1251) { return ToUtf8(cp1251, tables::kCp1251); }
std::string Cp866ToUtf8(std::string_view oem) { return ToUtf8(oem, tables::kCp866); }

std::string Utf8ToCp1251(std::string_view utf8, bool* lossless) {
  return FromUtf8(utf8, tables::kCp1251, lossless);
}

std::string MediumTextToUtf8(std::string_view bytes) {
  // A text shorter than the mark just compares unequal. Without the mark even well-formed UTF-8 is
  // read as code page 1251.
  if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) return ToValidUtf8(bytes.substr(kUtf8Bom.size()));
  return Cp1251ToUtf8(bytes);
}

std::string ToValidUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) AppendUtf8(out, DecodeUtf8(text, pos));
  return out;
}

bool FitsCp1251(std::string_view utf8) {
  for (size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = DecodeUtf8(utf8, pos);
    if (cp == kReplacement || FromUnicode(cp, tables::kCp1251) < 0) return false;
  }
  return true;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = DecodeUtf8(utf8, pos);
    if (cp >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600; its upper ten bits give D83D and its lower ten DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    const char32_t u = utf16[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] < 0xE000) {
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      // The low half was used with the high one and must not be read again as unpaired.
      ++i;
    } else if (u >= 0xD800 && u < 0xE000) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

std::string Utf8ToUtf16LeBytes(std::string_view utf8) {
  std::string out;
  for (char16_t unit : Utf8ToUtf16(utf8)) {
    // Low byte first, and no byte-order mark is written.
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
  return out;
}

std::string Utf16LeBytesToUtf8(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended into the
    // other half.
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return Utf16ToUtf8(units);
}

bool IsValidUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const size_t at = pos;
    // DecodeUtf8 also returns U+FFFD for a correctly encoded U+FFFD, so the source bytes decide:
    // EF BF BD is well-formed, anything else is not.
    if (DecodeUtf8(text, pos) == kReplacement &&
        text.substr(at, pos - at) != "\xEF\xBF\xBD") {
      return false;
    }
  }
  return true;
}

}  // namespace vlm::platform
