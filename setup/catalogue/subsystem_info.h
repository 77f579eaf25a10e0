// The record of one subsystem as the definition file describes it, and the number lists
// that tie subsystems together.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

// Suffixes that mark each piece of TSubsystemInfo::Links as a menu or a desktop link.
inline constexpr std::string_view kMenuLinkSuffix = "?menu";
inline constexpr std::string_view kDesktopLinkSuffix = "?desktop";

struct TSubsystemInfo {
  // Set while the subsystem and what hangs below it are all selected; drives the check
  // images of the tree view.
  bool FullySelected = true;
  std::string Archive;     // "Archive": archive names separated by ","
  std::string DependedBy;  // numbers of the subsystems whose Depend names this one
  // In the catalogue: the user's choice. In a work tree handed to the worker: clear for a
  // subsystem still to be processed, set for one that needs nothing or is done.
  bool Selected = true;
  std::string CheckFiles;  // the CHECKFILE values joined by ","
  std::string Depend;      // "Depend": numbers separated by ","
  std::string FullName;
  bool WasSelected = false;  // snapshot of Selected (SnapshotSelection)
  std::string Library;
  std::string Links;  // MENULINK / DESKTOPLINK values with "?menu" / "?desktop", joined by "*"
  std::string Parameter;
  int32_t Parent = 0;  // the number read from "Parent", not the node above
  std::string ReqFiles;  // the REQFILE values joined by ","
  std::string SectionName;
  std::string ShortName;
  int32_t Number = 0;
  int32_t ViewParent = 0;  // 0 top of the view, -1 hidden, else the display parent's number
  bool ViewOnly = false;
};

// Copies every field except the three selection flags, which belong to the tree a record
// lives in.
void CopyValues(TSubsystemInfo& dest, const TSubsystemInfo& src);

// The pieces of a list separated by `separator`. An empty text has no pieces; otherwise
// every piece counts, empty ones included ("1,,2" has three).
std::vector<std::string_view> SplitList(std::string_view text, char separator);

// The numbers of a "," list, each piece trimmed and converted; a piece that is not an
// integer (an empty one too) raises EConvertError.
std::vector<int32_t> ParseNumberList(std::string_view text);

// The k-th element (from 1) of a "," list as an integer; -1 when the list is shorter or the
// element is not an integer (blanks before the digits are allowed, after them not).
int32_t NumberAt(std::string_view list, int k);

}  // namespace vlm
