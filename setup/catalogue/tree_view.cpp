// Filling the wizard's tree view with the display hierarchy of the catalogue.
#include "setup/catalogue/tree_view.h"

#include "setup/catalogue/sys_tree.h"

namespace vlm {

namespace {

// A shown subsystem is selected, and its display children are shown under it.
void AddToView(TSysTree& tree, TTreeViewItems& items, TSysNode& node, int parent_item) {
  if (node.Info.ViewParent == -1) return;
  const int item = items.AddChild(parent_item, node.Info.ShortName, &node);
  node.Info.Selected = true;
  node.Info.FullySelected = true;
  for (size_t i = 0; i < tree.AllNodes.size(); ++i) {
    TSysNode* child = tree.AllNodes[i];
    if (child->Info.ViewParent == node.Info.Number) AddToView(tree, items, *child, item);
  }
}

}  // namespace

bool TSysTree::FillTreeView(TTreeViewItems& items) {
  if (AllNodes.empty()) return true;
  items.BeginUpdate();
  try {
    for (size_t i = 0; i < AllNodes.size(); ++i) {
      TSysNode& node = *AllNodes[i];
      if (node.Info.ViewParent == 0) {
        AddToView(*this, items, node, TTreeViewItems::kNoItem);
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
