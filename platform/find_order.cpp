// The order of a listing, the same on every host.
#include <algorithm>
#include <utility>

#include "platform/find.h"
#include "platform/name_case.h"

namespace vlm::platform {

void SortListing(std::vector<FindData>& entries) {
  // Each name is folded once, not at every comparison: a folder of thousands of files would
  // otherwise fold each name some twenty times.
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].name;
    const bool dot = name == "." || name == "..";
    keys.emplace_back((dot ? "0" : "1") + UpperName(name), i);
  }
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : entries[a.second].name < entries[b.second].name;
  });
  std::vector<FindData> sorted;
  sorted.reserve(entries.size());
  for (const auto& key : keys) sorted.push_back(std::move(entries[key.second]));
  entries = std::move(sorted);
}

}  // namespace vlm::platform
