// Subsystem records and number lists.
#include "setup/catalogue/subsystem_info.h"

#include "platform/errors.h"
#include "setup/idf/idf_param.h"
#include "setup/startup/text.h"

namespace vlm {

// The flags are put aside around a whole-record assignment, so a field added to TSubsystemInfo is
// copied with no change here, while a new per-tree flag has to be saved and restored too.
void CopyValues(TSubsystemInfo& dest, const TSubsystemInfo& src) {
  const bool fully = dest.FullySelected;
  const bool selected = dest.Selected;
  const bool was = dest.WasSelected;
  dest = src;
  dest.FullySelected = fully;
  dest.Selected = selected;
  dest.WasSelected = was;
}

// The pieces are views into `text`, which has to outlive them.
std::vector<std::string_view> SplitList(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  if (text.empty()) return pieces;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      // Pushed even when empty: for "1," start equals the length here, giving "1" and "".
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::vector<int32_t> ParseNumberList(std::string_view text) {
  std::vector<int32_t> numbers;
  for (std::string_view piece : SplitList(text, ',')) {
    numbers.push_back(StrToInt(Trim(piece)));
  }
  return numbers;
}

int32_t NumberAt(std::string_view list, int k) {
  std::vector<std::string_view> pieces = SplitList(list, ',');
  if (k < 1 || k > static_cast<int>(pieces.size())) return -1;
  // An element that is itself -1 cannot be told from a missing one.
  try {
    return StrToInt(std::string(pieces[k - 1]));
  } catch (const EConvertError&) {
    return -1;
  }
}

}  // namespace vlm
