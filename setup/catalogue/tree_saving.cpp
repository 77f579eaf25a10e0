// Writing a tree into a definition file that LoadTree reads back into the same tree (the
// saved state that carries the install tree over a restart).
#include "setup/catalogue/sys_tree.h"
#include "setup/idf/idf_text_file.h"

namespace vlm {

namespace {

void AddValue(TIDFSection& section, const std::string& name, const std::string& value) {
  section.AddParam(name)->SetString(value);
}

// The view keys (ViewParent, ViewOnly) are not written: a saved tree shows every subsystem
// at the top of the view.
void WriteSubsystem(const TSysNode& node, TIDFSection& subsystems, TIDFTextFile& file) {
  const TSubsystemInfo& info = node.Info;
  subsystems.AddParam(info.SectionName)->SetInteger(info.Number);
  TIDFSection& section = *file.AddSection(info.SectionName);
  section.AddParam("Parent")->SetInteger(info.Parent);
  AddValue(section, "Depend", info.Depend);
  AddValue(section, "Library", info.Library);
  AddValue(section, "Parameter", info.Parameter);
  AddValue(section, "Archive", info.Archive);
  AddValue(section, "Short Name", info.ShortName);
  AddValue(section, "Full Name", info.FullName);
  AddValue(section, "CheckFile", info.CheckFiles);
  AddValue(section, "ReqFile", info.ReqFiles);
  // Each link key is numbered by its piece's position, so that no two share a name (the
  // reader takes the value of the first key of a name).
  int position = 0;
  for (std::string_view piece : SplitList(info.Links, '*')) {
    ++position;
    if (piece.ends_with(kMenuLinkSuffix)) {
      AddValue(section, "MenuLink" + std::to_string(position),
               std::string(piece.substr(0, piece.size() - kMenuLinkSuffix.size())));
    } else if (piece.ends_with(kDesktopLinkSuffix)) {
      AddValue(section, "DesktopLink" + std::to_string(position),
               std::string(piece.substr(0, piece.size() - kDesktopLinkSuffix.size())));
    }
  }
  for (int i = 0; i < node.Count(); ++i) WriteSubsystem(*node.Items(i), subsystems, file);
}

}  // namespace

bool TSysTree::SaveTree(TIDFTextFile& file) const {
  try {
    TIDFSection& subsystems = *file.AddSection("SubSystems");
    for (int i = 0; i < Count(); ++i) WriteSubsystem(*Items(i), subsystems, file);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace vlm
