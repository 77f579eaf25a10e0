// Filling the wizard's tree view with the display hierarchy of the catalogue.
#include "setup/catalogue/tree_view.h"

#include <set>

#include "setup/catalogue/sys_tree.h"

namespace vlm {

namespace {

// A shown subsystem is selected, and its display children are shown under it. Number 0
// names the top of the view, so a subsystem numbered 0 (a child whose SubSystems entry says
// 0) has no display children; and each subsystem is shown once at most, so that no
// definition file (numbers shared by two subsystems among them) sends the walk round for
// ever.
void AddToView(TSysTree& tree, TTreeViewItems& items, TSysNode& node, int parent_item,
               std::set<const TSysNode*>& shown) {
  if (node.Info.ViewParent == -1) return;
  if (!shown.insert(&node).second) return;
  const int item = items.AddChild(parent_item, node.Info.ShortName, &node);
  node.Info.Selected = true;
  node.Info.FullySelected = true;
  if (node.Info.Number == 0) return;
  for (size_t i = 0; i < tree.AllNodes.size(); ++i) {
    TSysNode* child = tree.AllNodes[i];
    if (child->Info.ViewParent == node.Info.Number) AddToView(tree, items, *child, item, shown);
  }
}

}  // namespace

bool TSysTree::FillTreeView(TTreeViewItems& items) {
  if (AllNodes.empty()) return true;
  items.BeginUpdate();
  std::set<const TSysNode*> shown;
  try {
    for (size_t i = 0; i < AllNodes.size(); ++i) {
      TSysNode& node = *AllNodes[i];
      if (node.Info.ViewParent == 0) {
        AddToView(*this, items, node, TTreeViewItems::kNoItem, shown);
      } else if (node.Info.ViewParent == -1) {
        // Hidden subsystems are always part of the choice: no click ever reaches them.
        node.Info.Selected = true;
        node.Info.FullySelected = true;
      }
    }
  } catch (const std::exception&) {
    items.EndUpdate();
    return false;
  }
  items.EndUpdate();
  return true;
}

}  // namespace vlm
