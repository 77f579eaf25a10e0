// The nodes of a subsystem tree: the common node with its owned children, and the
// subsystem node holding one TSubsystemInfo.
//
// Every node reaches the root of its tree (a TSysTree) through its Parent chain; the root
// keeps AllNodes, a flat list of every subsystem node of the tree. A subsystem node is
// therefore added to a node that already hangs in a tree before nodes are added to it:
// registration walks up the chain at the moment of adding.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "setup/catalogue/subsystem_info.h"

namespace vlm {

class TIDFSection;
class TIDFTextFile;
class TSysNode;
class TSysTree;

class TCustomSysNode {
 public:
  TCustomSysNode() = default;
  virtual ~TCustomSysNode() = default;
  TCustomSysNode(const TCustomSysNode&) = delete;
  TCustomSysNode& operator=(const TCustomSysNode&) = delete;

  // The node this one was added to; none for a tree root.
  TCustomSysNode* Parent = nullptr;

  // Takes the node over, hangs it last under this node and registers it with the tree.
  virtual TSysNode* AddNode(std::unique_ptr<TSysNode> node);
  virtual void RegisterNode(TSysNode* node) {}
  // Unregisters the child and frees it with its subtree.
  virtual void DeleteNode(int index);
  // Takes the node out of the tree's flat list. The node itself is named rather than its
  // number, so that two nodes with one number can never leave a freed node listed.
  virtual void UnregisterNode(TSysNode* node) {}
  virtual TSysNode* FindNode(int32_t number) { return nullptr; }
  // The numbers of the subsystems shown under subsystem `number`, joined by ",".
  virtual std::string ViewChildren(int32_t number) { return {}; }
  virtual bool ViewChildrenFullySelected(int32_t number) { return true; }
  virtual bool NoViewChildSelected(int32_t number) { return true; }

  int Count() const { return static_cast<int>(children_.size()); }
  // Raises EListError for an index outside the list.
  TSysNode* Items(int index) const;

  // Every operation below works on the descendants, not on this node itself.
  void Clear();
  // Depth first: each child, then its subtree, then the next child.
  TSysNode* FindInSubtree(int32_t number) const;
  // Copies the children with their subtrees under dest, which must hang in a tree.
  void CopyChildrenTo(TCustomSysNode& dest) const;
  void DeleteFullySelected();
  void DeleteUnselected(bool recursive);
  void SelectAll();
  void DeselectAll();
  void SnapshotSelection();
  // Bottom up: FullySelected := Selected and every child fully selected. Display children
  // are not considered.
  void RecomputeFullySelected();
  bool AllChildrenFullySelected() const;

  // Calls visit(node) for every descendant, each before its children, children in order.
  template <typename Visit>
  void ForEachPreOrder(Visit&& visit) const;

 protected:
  std::vector<std::unique_ptr<TSysNode>> children_;
};

class TSysNode : public TCustomSysNode {
 public:
  TSysNode() = default;
  ~TSysNode() override;

  TSubsystemInfo Info;

  void RegisterNode(TSysNode* node) override;
  void UnregisterNode(TSysNode* node) override;
  TSysNode* FindNode(int32_t number) override;
  std::string ViewChildren(int32_t number) override;
  bool ViewChildrenFullySelected(int32_t number) override;
  bool NoViewChildSelected(int32_t number) override;

  // The subsystem node this one hangs under; none at the top level.
  TSysNode* ParentNode() const;

  // Reads the subsystem's record from its section of the definition file.
  void ReadSection(const TIDFSection& section);
  // Loads, recursively, the subsystems whose "Parent" is this node's number, in the order
  // of "SubSystems". Errors pass to the caller.
  void LoadChildren(const TIDFSection& subsystems, const TIDFTextFile& file);

  // A click on an unchecked subsystem: selects it with its parents, display parents,
  // dependencies and display children. A non-integer in a list raises EConvertError.
  void Select();
  // A click on a checked subsystem: deselects it with its children, display children and
  // the subsystems that depend on it, and a display group left without a selected member.
  void Deselect();

  // Adds to destTree a copy of this node with its whole subtree, hanging under copies of its
  // ancestors (each holding only the one child on the path). Returns the copy of this node.
  TSysNode* CopyWithAncestors(TSysTree& destTree) const;

 private:
  void SelectImpl(bool as_parent);
  void SelectAsParent() { SelectImpl(true); }
  void UpdateParent();
  void SelectDependencies();
  void SelectViewChildren();
  void UpdateViewParentOnSelect();
  void ClearFullyUpwards();
  void UpdateViewParentOnDeselect();
};

template <typename Visit>
void TCustomSysNode::ForEachPreOrder(Visit&& visit) const {
  for (const auto& child : children_) {
    visit(*child);
    child->ForEachPreOrder(visit);
  }
}

}  // namespace vlm
