// Node ownership, registration with the tree, and the operations on a node's descendants.
#include "setup/catalogue/sys_node.h"

#include <algorithm>

#include "platform/errors.h"
#include "setup/catalogue/sys_tree.h"

namespace vlm {

TSysNode* TCustomSysNode::AddNode(std::unique_ptr<TSysNode> node) {
  TSysNode* added = node.get();
  added->Parent = this;
  children_.push_back(std::move(node));
  // Below the root this call climbs the Parent chain until TSysTree appends the node to AllNodes.
  // Nodes that `added` already owns are not registered with it.
  RegisterNode(added);
  return added;
}

void TCustomSysNode::DeleteNode(int index) {
  if (index < 0 || index >= Count()) return;
  UnregisterNode(children_[index].get());
  std::unique_ptr<TSysNode> doomed = std::move(children_[index]);
  children_.erase(children_.begin() + index);
  doomed.reset();  // its destructor unregisters the subtree through this node
}

TSysNode* TCustomSysNode::Items(int index) const {
  if (index < 0 || index >= Count()) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return children_[index].get();
}

void TCustomSysNode::Clear() {
  // From the end, so that no erase shifts an element still to be visited.
  for (int i = Count() - 1; i >= 0; --i) DeleteNode(i);
}

TSysNode* TCustomSysNode::FindInSubtree(int32_t number) const {
  for (const auto& child : children_) {
    if (child->Info.Number == number) return child.get();
    if (TSysNode* found = child->FindInSubtree(number)) return found;
  }
  return nullptr;
}

// The copies have the flags of a new record, Selected and FullySelected set and WasSelected clear,
// whatever the source holds, because CopyValues leaves them alone. dest must lie outside this
// subtree, or AddNode could grow a list being walked.
void TCustomSysNode::CopyChildrenTo(TCustomSysNode& dest) const {
  for (const auto& child : children_) {
    auto copy = std::make_unique<TSysNode>();
    CopyValues(copy->Info, child->Info);
    TSysNode* added = dest.AddNode(std::move(copy));
    child->CopyChildrenTo(*added);
  }
}

void TCustomSysNode::DeleteFullySelected() {
  for (int i = Count() - 1; i >= 0; --i) {
    if (children_[i]->Info.FullySelected) {
      DeleteNode(i);
    } else {
      children_[i]->DeleteFullySelected();
    }
  }
}

void TCustomSysNode::DeleteUnselected(bool recursive) {
  for (int i = Count() - 1; i >= 0; --i) {
    // An unselected child takes its whole subtree along, selected descendants included, so the
    // second pass meets only selected children.
    if (!children_[i]->Info.Selected) DeleteNode(i);
  }
  if (!recursive) return;
  for (int i = Count() - 1; i >= 0; --i) children_[i]->DeleteUnselected(true);
}

void TCustomSysNode::SelectAll() {
  ForEachPreOrder([](TSysNode& node) { node.Info.Selected = node.Info.FullySelected = true; });
}

void TCustomSysNode::DeselectAll() {
  ForEachPreOrder([](TSysNode& node) { node.Info.Selected = node.Info.FullySelected = false; });
}

void TCustomSysNode::SnapshotSelection() {
  ForEachPreOrder([](TSysNode& node) { node.Info.WasSelected = node.Info.Selected; });
}

void TCustomSysNode::RecomputeFullySelected() {
  for (const auto& child : children_) {
    // The subtree comes first, as the next line reads the flags just computed for the child's own
    // children.
    child->RecomputeFullySelected();
    child->Info.FullySelected = child->Info.Selected && child->AllChildrenFullySelected();
  }
}

bool TCustomSysNode::AllChildrenFullySelected() const {
  return std::all_of(children_.begin(), children_.end(),
                     [](const auto& child) { return child->Info.FullySelected; });
}

// The children have to go while this is still a TSysNode: in the base destructor the virtual
// UnregisterNode would be the empty base version, and freed nodes would stay in AllNodes.
TSysNode::~TSysNode() { Clear(); }

// Null when Parent is the TSysTree or unset, which ends the upward walks of selecting and
// deselecting.
TSysNode* TSysNode::ParentNode() const { return dynamic_cast<TSysNode*>(Parent); }

void TSysNode::RegisterNode(TSysNode* node) {
  if (Parent != nullptr) Parent->RegisterNode(node);
}

void TSysNode::UnregisterNode(TSysNode* node) {
  if (Parent != nullptr) Parent->UnregisterNode(node);
}

// The node and its ancestors are compared before the root's flat list, so they win when a number
// occurs twice.
TSysNode* TSysNode::FindNode(int32_t number) {
  if (Info.Number == number) return this;
  return Parent != nullptr ? Parent->FindNode(number) : nullptr;
}

std::string TSysNode::ViewChildren(int32_t number) {
  return Parent != nullptr ? Parent->ViewChildren(number) : std::string();
}

bool TSysNode::ViewChildrenFullySelected(int32_t number) {
  return Parent != nullptr ? Parent->ViewChildrenFullySelected(number) : true;
}

bool TSysNode::NoViewChildSelected(int32_t number) {
  return Parent != nullptr ? Parent->NoViewChildSelected(number) : true;
}

// AllNodes is destroyed before the base class frees children_, so the nodes are deleted here,
// while they can still be unregistered.
TSysTree::~TSysTree() { Clear(); }

void TSysTree::RegisterNode(TSysNode* node) { AllNodes.push_back(node); }

void TSysTree::UnregisterNode(TSysNode* node) {
  auto it = std::find(AllNodes.begin(), AllNodes.end(), node);
  if (it != AllNodes.end()) AllNodes.erase(it);
}

TSysNode* TSysTree::FindNode(int32_t number) {
  for (TSysNode* node : AllNodes) {
    if (node->Info.Number == number) return node;
  }
  return nullptr;
}

// Number 0 names the top of the view, not a display parent: a subsystem numbered 0 has no
// display children, or a click on it would select or deselect every top-level one.
std::string TSysTree::ViewChildren(int32_t number) {
  std::string list;
  if (number == 0) return list;
  // Subsystems 4 and 7 with ViewParent 2, added in that order, give "4,7" for number 2.
  for (TSysNode* node : AllNodes) {
    if (node->Info.ViewParent != number) continue;
    if (!list.empty()) list += ',';
    list += std::to_string(node->Info.Number);
  }
  return list;
}

// Also true when no node has `number` as its ViewParent.
bool TSysTree::ViewChildrenFullySelected(int32_t number) {
  if (number == 0) return true;
  return std::none_of(AllNodes.begin(), AllNodes.end(), [number](TSysNode* node) {
    return node->Info.ViewParent == number && !node->Info.FullySelected;
  });
}

// TSysNode::Deselect clears a member's Selected before this is asked, so the last member does not
// count itself.
bool TSysTree::NoViewChildSelected(int32_t number) {
  if (number == 0) return true;
  return std::none_of(AllNodes.begin(), AllNodes.end(), [number](TSysNode* node) {
    return node->Info.ViewParent == number && node->Info.Selected;
  });
}

}  // namespace vlm
