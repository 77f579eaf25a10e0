// Building the catalogue from the definition file: the duplicate check, the top-level
// subsystems with their children, the records and the reverse dependencies.
#include <optional>
#include <set>
#include <unordered_map>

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

// What loading asks of the definition file again and again, worked out once per load: the
// section of each "SubSystems" entry, its number, its "Parent" and its parsed "Depend".
// Searching the section list for every pair of subsystems made loading cubic in their
// number: a file of 5000 subsystems took hours. Lookups keep the file's own rules (first
// match, a-z letter case ignored); values that do not convert raise their error where the
// plain reading would have.
class LoadIndex {
 public:
  struct Entry {
    const TIDFParam* param = nullptr;
    const TIDFSection* section = nullptr;
    std::optional<int32_t> number;    // nullopt: the value is not an integer
    std::optional<int32_t> parent;    // nullopt: "Parent" is not an integer
    std::vector<int32_t> depends;     // the elements before the first invalid one
    bool invalid_depend = false;
  };

  LoadIndex(const TIDFSection& subsystems, const TIDFTextFile& file) {
    std::unordered_map<std::string, const TIDFSection*> by_name;
    for (int i = 0; i < file.SectionCount(); ++i) {
      const TIDFSection* section = file.SectionAt(i);
      by_name.emplace(UpperAZ(section->Name), section);
    }
    entries_.resize(subsystems.ParamCount());
    for (int i = 0; i < subsystems.ParamCount(); ++i) {
      Entry& e = entries_[i];
      e.param = subsystems.ParamAt(i);
      auto found = by_name.find(UpperAZ(e.param->Name));
      e.section = found == by_name.end() ? nullptr : found->second;
      e.number = Try([&] { return e.param->AsInteger(); });
      if (e.number) first_of_number_.emplace(*e.number, i);
      if (e.section == nullptr) continue;
      e.parent = Try([&] { return ReadInteger(*e.section, "Parent"); });
      const std::string depend = ReadString(*e.section, "Depend");
      for (std::string_view element : SplitList(depend, ',')) {
        std::optional<int32_t> depended = Try([&] { return StrToInt(Trim(element)); });
        if (!depended) {
          e.invalid_depend = true;
          break;
        }
        e.depends.push_back(*depended);
      }
      if (e.parent) {
        children_[*e.parent].push_back(i);
      } else if (first_bad_parent_ < 0) {
        first_bad_parent_ = i;
      }
    }
  }

  const std::vector<Entry>& entries() const { return entries_; }
  // The first entry whose "Parent" does not convert; -1 when there is none.
  int FirstBadParent() const { return first_bad_parent_; }
  // The entries whose section's "Parent" is `number`, in order.
  const std::vector<int>& ChildrenOf(int32_t number) const {
    static const std::vector<int> none;
    auto found = children_.find(number);
    return found == children_.end() ? none : found->second;
  }
  // The section of the first entry holding `number`, or none.
  const TIDFSection* SectionOfNumber(int32_t number) const {
    auto found = first_of_number_.find(number);
    return found == first_of_number_.end() ? nullptr : entries_[found->second].section;
  }
  // The entry's number or "Parent", raising the conversion error when it has none.
  static int32_t NumberOf(const Entry& e) { return e.number ? *e.number : e.param->AsInteger(); }
  static int32_t ParentOf(const Entry& e) {
    return e.parent ? *e.parent : ReadInteger(*e.section, "Parent");
  }

 private:
  template <typename F>
  static std::optional<int32_t> Try(F&& f) {
    try {
      return f();
    } catch (const EConvertError&) {
      return std::nullopt;
    }
  }

  std::vector<Entry> entries_;
  std::unordered_map<int32_t, int> first_of_number_;
  std::unordered_map<int32_t, std::vector<int>> children_;
  int first_bad_parent_ = -1;
};

std::string DependentsOf(const LoadIndex& index, int32_t number) {
  std::string result;
  for (const LoadIndex::Entry& e : index.entries()) {
    if (LoadIndex::NumberOf(e) == number) continue;
    if (e.section == nullptr) continue;
    bool named = false;
    for (int32_t depended : e.depends) {
      if (depended == number) {
        AppendWith(result, ",", e.param->Value);
        named = true;
        break;
      }
    }
    if (!named && e.invalid_depend) {
      ShowLoadingBox("Invalid 'depend' string in setup.idf. Section - " + e.section->Name,
                     platform::kMbTaskModal);
    }
  }
  return result;
}

// The children in the order of "SubSystems". A "Parent" that does not convert stops the
// loading below every subsystem at that entry, as a scan of the whole list would.
void LoadChildrenOf(TSysNode& parent, const TIDFSection& subsystems, const LoadIndex& index) {
  const int bad = index.FirstBadParent();
  for (int i : parent.Info.Number == 0 ? std::vector<int>() : index.ChildrenOf(parent.Info.Number)) {
    if (bad >= 0 && i > bad) break;
    const TIDFSection* section = index.entries()[i].section;
    auto node = std::make_unique<TSysNode>();
    node->Parent = &parent;
    // The header's own spelling finds no entry when it differs from the entry's letter case
    // ("tools=4" under "[Tools]"): the entry is what the user meant.
    node->Info.Number = NumberOfSection(subsystems, section->Name);
    if (node->Info.Number == 0) {
      node->Info.Number = LoadIndex::NumberOf(index.entries()[i]);
    }
    node->ReadSection(*section);
    node->Info.DependedBy = DependentsOf(index, node->Info.Number);
    TSysNode* child = parent.AddNode(std::move(node));
    LoadChildrenOf(*child, subsystems, index);
  }
  if (bad >= 0) LoadIndex::ParentOf(index.entries()[bad]);  // raises the conversion error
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
  return DependentsOf(LoadIndex(subsystems, file), number);
}

std::vector<std::string> SubsystemsWithLoopingParents(const TIDFSection& subsystems,
                                                      const TIDFTextFile& file) {
  const LoadIndex index(subsystems, file);
  // Whether the chain from a number loops, once known: every number met on a chain shares
  // its outcome, so a long chain is walked once rather than once per subsystem on it.
  std::unordered_map<int32_t, bool> loops_from;
  std::vector<std::string> looping;
  for (const LoadIndex::Entry& e : index.entries()) {
    if (e.section == nullptr) continue;
    try {
      const int32_t start = LoadIndex::NumberOf(e);
      std::set<int32_t> seen{start};
      std::vector<int32_t> path{start};
      bool loops = false;
      for (int32_t parent = LoadIndex::ParentOf(e); parent != 0;) {
        if (auto known = loops_from.find(parent); known != loops_from.end()) {
          loops = known->second;
          break;
        }
        if (!seen.insert(parent).second) {
          loops = true;
          break;
        }
        const TIDFSection* above = index.SectionOfNumber(parent);
        if (above == nullptr) break;  // a parent nobody has: never loaded, not a loop
        path.push_back(parent);
        parent = ReadInteger(*above, "Parent");
      }
      for (int32_t number : path) loops_from.emplace(number, loops);
      if (loops) looping.push_back(e.section->Name);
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
      AppendWith(Info.Links, "*", ReadString(section, name) + std::string(kMenuLinkSuffix));
    } else if (KeyHasPrefix(name, "DESKTOPLINK")) {
      AppendWith(Info.Links, "*", ReadString(section, name) + std::string(kDesktopLinkSuffix));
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
  LoadChildrenOf(*this, subsystems, LoadIndex(subsystems, file));
}

bool TSysTree::LoadTree(const TIDFTextFile* file) {
  Clear();
  if (file == nullptr) return false;
  const TIDFSection* subsystems = file->FindSection(kSubSystemsSection);
  if (subsystems == nullptr) return true;

  if (HasDuplicateNumbers(*subsystems)) {
    ShowLoadingBox("Найдены системы с одинаковыми номерами",
                   platform::kMbOk | platform::kMbIconError);
    return false;
  }
  AllNodes.clear();

  const LoadIndex index(*subsystems, *file);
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
      node->Info.DependedBy = DependentsOf(index, number);
      TSysNode* added = AddNode(std::move(node));
      LoadChildrenOf(*added, *subsystems, index);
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
