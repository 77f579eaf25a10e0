// Building the catalogue from the definition file: the duplicate check, the top-level
// subsystems with their children, the records and the reverse dependencies.
#include <set>

#include "platform/errors.h"
#include "platform/message_box.h"
#include "setup/catalogue/subsystem_section.h"
#include "setup/catalogue/sys_tree.h"
#include "setup/idf/idf_text_file.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/front_end.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"

namespace vlm {

namespace {

constexpr const char* kSubSystemsSection = "SubSystems";

// True when the key name's first characters (as many as the prefix has), trimmed and
// upper-cased, are the prefix: MenuLink1, MENULINK and menulink are all program-group links.
bool KeyHasPrefix(const std::string& name, std::string_view prefix) {
  return UpperAZ(TrimView(std::string_view(name).substr(0, prefix.size()))) == prefix;
}

void AppendWith(std::string& list, std::string_view separator, std::string_view piece) {
  if (!list.empty()) list += separator;
  list += piece;
}

// The two boxes of loading show one text in both languages, with an empty title, and are
// not logged.
void ShowLoadingBox(const std::string& text, uint32_t flags) {
  Dispatcher::Instance().Call<int>(
      [&] { return CurrentFrontEnd().MessageBox(text, text, std::string(), flags); });
}

bool HasDuplicateNumbers(const TIDFSection& subsystems) {
  std::vector<int32_t> numbers;
  for (int i = 0; i < subsystems.ParamCount(); ++i) {
    numbers.push_back(subsystems.ParamAt(i)->AsInteger());
  }
  for (size_t i = 0; i < numbers.size(); ++i) {
    for (size_t j = i + 1; j < numbers.size(); ++j) {
      if (numbers[i] == numbers[j]) return true;
    }
  }
  return false;
}

}  // namespace

int32_t ReadInteger(const TIDFSection& section, std::string_view key) {
  const TIDFParam* param = section.FindParam(key);
  if (param == nullptr || param->Value.empty()) return 0;
  return param->AsInteger();
}

std::string ReadString(const TIDFSection& section, std::string_view key) {
  const TIDFParam* param = section.FindParam(key);
  return param != nullptr ? param->Value : std::string();
}

int32_t NumberOfSection(const TIDFSection& subsystems, std::string_view name) {
  for (int i = 0; i < subsystems.ParamCount(); ++i) {
    const TIDFParam* entry = subsystems.ParamAt(i);
    if (entry->Name != name) continue;
    try {
      return entry->AsInteger();
    } catch (const EConvertError&) {
      // passed over: a later entry of the same name may hold a number
    }
  }
  return 0;
}

std::string DependentsOf(const TIDFSection& subsystems, const TIDFTextFile& file,
                         int32_t number) {
  std::string result;
  for (int i = 0; i < subsystems.ParamCount(); ++i) {
    const TIDFParam* entry = subsystems.ParamAt(i);
    if (entry->AsInteger() == number) continue;
    const TIDFSection* section = file.FindSection(entry->Name);
    if (section == nullptr) continue;
    const std::string depend = ReadString(*section, "Depend");
    for (std::string_view element : SplitList(depend, ',')) {
      int32_t depended;
      try {
        depended = StrToInt(Trim(element));
      } catch (const EConvertError&) {
        ShowLoadingBox("Invalid 'depend' string in setup.idf. Section - " + section->Name,
                       platform::kMbTaskModal);
        break;
      }
      if (depended == number) {
        AppendWith(result, ",", entry->Value);
        break;
      }
    }
  }
  return result;
}

std::vector<std::string> SubsystemsWithLoopingParents(const TIDFSection& subsystems,
                                                      const TIDFTextFile& file) {
  // The section of the first entry holding `number`, or none.
  auto section_of_number = [&](int32_t number) -> const TIDFSection* {
    for (int i = 0; i < subsystems.ParamCount(); ++i) {
      const TIDFParam* entry = subsystems.ParamAt(i);
      try {
        if (entry->AsInteger() == number) return file.FindSection(entry->Name);
      } catch (const EConvertError&) {
      }
    }
    return nullptr;
  };

  std::vector<std::string> looping;
  for (int i = 0; i < subsystems.ParamCount(); ++i) {
    const TIDFParam* entry = subsystems.ParamAt(i);
    const TIDFSection* section = file.FindSection(entry->Name);
    if (section == nullptr) continue;
    try {
      std::set<int32_t> seen{entry->AsInteger()};
      for (int32_t parent = ReadInteger(*section, "Parent"); parent != 0;) {
        if (!seen.insert(parent).second) {
          looping.push_back(section->Name);
          break;
        }
        const TIDFSection* above = section_of_number(parent);
        if (above == nullptr) break;  // a parent nobody has: never loaded, not a loop
        parent = ReadInteger(*above, "Parent");
      }
    } catch (const EConvertError&) {
      // an unreadable "Parent" leaves the subsystem out without a loop to report
    }
  }
  return looping;
}

void TSysNode::ReadSection(const TIDFSection& section) {
  Info.SectionName = section.Name;
  Info.Selected = false;
  Info.FullySelected = false;
  Info.Parent = ReadInteger(section, "Parent");
  Info.Depend = ReadString(section, "Depend");
  Info.Library = ReadString(section, "Library");
  Info.Parameter = ReadString(section, "Parameter");
  Info.Archive = ReadString(section, "Archive");
  Info.ShortName = ReadString(section, "Short name");
  Info.FullName = ReadString(section, "Full name");
  Info.ViewParent = ReadInteger(section, "ViewParent");
  Info.ViewOnly = UpperAZ(Trim(ReadString(section, "ViewOnly"))) == "TRUE";

  // Several keys of one kind carry their own names; each contributes the value of the
  // first key bearing its name.
  Info.Links.clear();
  Info.CheckFiles.clear();
  Info.ReqFiles.clear();
  for (int i = 0; i < section.ParamCount(); ++i) {
    const std::string& name = section.ParamAt(i)->Name;
    if (KeyHasPrefix(name, "MENULINK")) {
      AppendWith(Info.Links, "*", ReadString(section, name) + "?menu");
    } else if (KeyHasPrefix(name, "DESKTOPLINK")) {
      AppendWith(Info.Links, "*", ReadString(section, name) + "?desktop");
    }
  }
  for (int i = 0; i < section.ParamCount(); ++i) {
    const TIDFParam* param = section.ParamAt(i);
    if (KeyHasPrefix(param->Name, "CHECKFILE")) AppendWith(Info.CheckFiles, ",", param->Value);
  }
  for (int i = 0; i < section.ParamCount(); ++i) {
    const TIDFParam* param = section.ParamAt(i);
    if (KeyHasPrefix(param->Name, "REQFILE")) AppendWith(Info.ReqFiles, ",", param->Value);
  }
}

void TSysNode::LoadChildren(const TIDFSection& subsystems, const TIDFTextFile& file) {
  for (int i = 0; i < subsystems.ParamCount(); ++i) {
    const TIDFSection* section = file.FindSection(subsystems.ParamAt(i)->Name);
    if (section == nullptr) continue;
    const int32_t parent = ReadInteger(*section, "Parent");
    if (parent == 0 || parent != Info.Number) continue;
    auto node = std::make_unique<TSysNode>();
    node->Parent = this;
    node->Info.Number = NumberOfSection(subsystems, section->Name);
    node->ReadSection(*section);
    node->Info.DependedBy = DependentsOf(subsystems, file, node->Info.Number);
    TSysNode* child = AddNode(std::move(node));
    child->LoadChildren(subsystems, file);
  }
}

bool TSysTree::LoadTree(const TIDFTextFile* file) {
  Clear();
  if (file == nullptr) return false;
  const TIDFSection* subsystems = file->FindSection(kSubSystemsSection);
  if (subsystems == nullptr) return true;

  if (HasDuplicateNumbers(*subsystems)) {
    ShowLoadingBox(Ansi("Найдены системы с одинаковыми номерами"),
                   platform::kMbOk | platform::kMbIconError);
    return false;
  }
  AllNodes.clear();

  for (int i = 0; i < subsystems->ParamCount(); ++i) {
    const TIDFParam* entry = subsystems->ParamAt(i);
    const int32_t number = entry->AsInteger();
    try {
      if (number == 0) continue;
      const TIDFSection* section = file->FindSection(entry->Name);
      if (section == nullptr || ReadInteger(*section, "Parent") != 0) continue;
      auto node = std::make_unique<TSysNode>();
      node->Parent = this;
      node->Info.Number = number;
      node->ReadSection(*section);
      node->Info.DependedBy = DependentsOf(*subsystems, *file, number);
      TSysNode* added = AddNode(std::move(node));
      added->LoadChildren(*subsystems, *file);
    } catch (const std::exception&) {
      // The subsystem is left out with what was not loaded below it; the others load.
    }
  }

  // A subsystem whose Parent chain loops never hangs under a top-level one, so the loop
  // above cannot reach it; say which ones were dropped, since nothing else would.
  for (const std::string& name : SubsystemsWithLoopingParents(*subsystems, *file)) {
    LogLine(" Subsystem left out, its Parent chain loops: " + name);
  }
  return true;
}

}  // namespace vlm
