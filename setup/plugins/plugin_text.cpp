// Conversions of the plug-in interface.
#include "setup/plugins/plugin_text.h"

#include "platform/codepage.h"
#include "platform/search_path.h"

namespace vlm {

std::string ToPluginText(const std::string& utf8) { return platform::Utf8ToCp1251(utf8); }

std::string FromPluginText(const char* cp1251) {
  return platform::Cp1251ToUtf8(cp1251 != nullptr ? cp1251 : "");
}

bool PluginPath(const std::string& utf8, std::string* cp1251) {
  bool exact = false;
  *cp1251 = platform::Utf8ToCp1251(utf8, &exact);
  if (exact) return true;
  // Windows keeps an ASCII alias of a long name, unless short names are switched off for the
  // volume; the emulated machine has none.
  std::string short_form;
  if (!platform::GetShortPathName(utf8, &short_form) || short_form == utf8) return false;
  *cp1251 = platform::Utf8ToCp1251(short_form, &exact);
  return exact;
}

}  // namespace vlm
