// Selecting and deselecting a subsystem, with the propagation along parents, dependencies
// and display groups.
//
// The propagation ends because each step acts only on nodes whose Selected still has the
// other value.
#include "setup/catalogue/sys_node.h"
#include "setup/idf/idf_param.h"
#include "setup/startup/text.h"

namespace vlm {

namespace {

// Applies `act`, in list order, to the node of every number of a "," list that the tree
// holds. A piece that is not an integer raises when it is reached, after the ones before it
// have been acted on.
template <typename Act>
void ForEachListed(TSysNode& from, const std::string& list, Act act) {
  for (std::string_view piece : SplitList(list, ',')) {
    if (TSysNode* node = from.FindNode(StrToInt(Trim(piece)))) act(*node);
  }
}

}  // namespace

void TSysNode::Select() { SelectImpl(false); }

// As a parent or display parent, a subsystem is selected without its other display
// children, and it counts as fully selected only when those are too.
void TSysNode::SelectImpl(bool as_parent) {
  if (Info.Selected) return;
  Info.Selected = true;
  Info.FullySelected =
      AllChildrenFullySelected() && (!as_parent || ViewChildrenFullySelected(Info.Number));
  UpdateParent();
  SelectDependencies();
  if (!as_parent) SelectViewChildren();
  UpdateViewParentOnSelect();
}

void TSysNode::UpdateParent() {
  TSysNode* parent = ParentNode();
  if (parent == nullptr) return;
  parent->Info.FullySelected = parent->AllChildrenFullySelected() &&
                               ViewChildrenFullySelected(parent->Info.Number);
  if (!parent->Info.Selected) parent->SelectAsParent();
}

void TSysNode::SelectDependencies() {
  ForEachListed(*this, Info.Depend, [](TSysNode& node) {
    if (!node.Info.Selected) node.Select();
  });
}

void TSysNode::SelectViewChildren() {
  ForEachListed(*this, ViewChildren(Info.Number), [](TSysNode& node) {
    if (!node.Info.Selected) node.Select();
  });
}

void TSysNode::UpdateViewParentOnSelect() {
  if (Info.ViewParent <= 0) return;
  TSysNode* group = FindNode(Info.ViewParent);
  if (group == nullptr) return;
  const bool was_fully = group->Info.FullySelected;
  group->Info.FullySelected = group->AllChildrenFullySelected() &&
                              ViewChildrenFullySelected(group->Info.Number);
  if (!group->Info.Selected) group->SelectAsParent();
  if (group->Info.FullySelected != was_fully) {
    group->UpdateParent();
    group->UpdateViewParentOnSelect();
  }
}

void TSysNode::Deselect() {
  if (!Info.Selected) return;
  Info.Selected = false;
  Info.FullySelected = false;
  ClearFullyUpwards();
  UpdateViewParentOnDeselect();
  for (const auto& child : children_) {
    if (child->Info.Selected) child->Deselect();
  }
  ForEachListed(*this, Info.DependedBy, [](TSysNode& node) {
    if (node.Info.Selected) node.Deselect();
  });
  ForEachListed(*this, ViewChildren(Info.Number), [](TSysNode& node) {
    if (node.Info.Selected) node.Deselect();
  });
}

void TSysNode::ClearFullyUpwards() {
  for (TSysNode* parent = ParentNode();
       parent != nullptr && parent->Info.Selected && parent->Info.FullySelected;
       parent = parent->ParentNode()) {
    parent->Info.FullySelected = false;
  }
}

// A display group without a library of its own goes with its last selected member; a
// subsystem with a library stays selected and only stops being fully selected.
void TSysNode::UpdateViewParentOnDeselect() {
  if (Info.ViewParent <= 0) return;
  TSysNode* group = FindNode(Info.ViewParent);
  if (group == nullptr || !group->Info.Selected) return;
  if (group->Info.Library.empty() && NoViewChildSelected(group->Info.Number)) {
    group->Deselect();
    return;
  }
  if (!group->Info.FullySelected) return;
  group->Info.FullySelected = false;
  group->ClearFullyUpwards();
  group->UpdateViewParentOnDeselect();
}

}  // namespace vlm
