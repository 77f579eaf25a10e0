// The generated table of the simple uppercase mapping (name_case_table.py writes the .cpp).
#pragma once

namespace vlm::platform::tables {

struct CaseMapping {
  char16_t from;
  char16_t to;
};

extern const CaseMapping kSimpleUpper[];
extern const int kSimpleUpperCount;

}  // namespace vlm::platform::tables
