// Name folding through the generated table of simple uppercase mappings.
#include "platform/name_case.h"

#include <algorithm>

#include "platform/codepage.h"
#include "platform/name_case_table.h"

namespace vlm::platform {

// Folds names to simple uppercase so that those differing only in case compare equal. EqualNames
// and CompareNames fold both sides with UpperName, which handles ASCII bytes itself and sends
// other decoded characters through UpperNameChar. The binary search there needs kSimpleUpper
// sorted ascending by `from`; a character without an entry comes back unchanged.
char32_t UpperNameChar(char32_t cp) {
  if (cp < 0x80) return cp >= 'a' && cp <= 'z' ? cp - 32 : cp;
  if (cp >= 0x10000) return cp;
  const tables::CaseMapping* begin = tables::kSimpleUpper;
  const tables::CaseMapping* end = begin + tables::kSimpleUpperCount;
  const auto* it = std::lower_bound(begin, end, cp, [](const tables::CaseMapping& m, char32_t c) {
    return static_cast<char32_t>(m.from) < c;
  });
  return it != end && it->from == cp ? it->to : cp;
}

std::string UpperName(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[pos]);
    if (b < 0x80) {  // the common case: ASCII
      out.push_back(b >= 'a' && b <= 'z' ? static_cast<char>(b - 32) : static_cast<char>(b));
      ++pos;
      continue;
    }
    const size_t at = pos;
    const char32_t cp = DecodeUtf8(utf8, pos);
    // U+FFFD may be the decoder's mark for malformed bytes or a character really present, spelled
    // EF BF BD; the source bytes tell which.
    if (cp == 0xFFFD && utf8.substr(at, pos - at) != "\xEF\xBF\xBD") {
      out.append(utf8.substr(at, pos - at));  // malformed: compared as the bytes it is
    } else {
      AppendUtf8(out, UpperNameChar(cp));
    }
  }
  return out;
}

bool EqualNames(std::string_view a, std::string_view b) {
  // Identical bytes fold alike, so this skips two string allocations.
  if (a == b) return true;
  return UpperName(a) == UpperName(b);
}

int CompareNames(std::string_view a, std::string_view b) {
  return UpperName(a).compare(UpperName(b));
}

}  // namespace vlm::platform
