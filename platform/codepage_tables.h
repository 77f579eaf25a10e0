// Generated tables of the two 8-bit code pages the system speaks (see codepage_tables.cpp).
#pragma once

namespace vlm::platform::tables {

extern const char16_t kCp1251[128];
extern const char16_t kCp866[128];

}  // namespace vlm::platform::tables
