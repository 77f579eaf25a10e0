// The root of a subsystem tree: the catalogue loaded from the definition file, or a work
// tree derived from it (install tree, uninstall tree, snapshots).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "setup/catalogue/sys_node.h"

namespace vlm {

namespace platform {
class Registry;
struct RegKey;
}  // namespace platform

class TArchiveList;
class TArchiveSize;
class TArchiveMeasure;
class TTreeViewItems;

class TSysTree : public TCustomSysNode {
 public:
  TSysTree() = default;
  ~TSysTree() override;

  // Every subsystem node of the tree in the order it was added; not owning.
  std::vector<TSysNode*> AllNodes;

  void RegisterNode(TSysNode* node) override;
  void UnregisterNode(TSysNode* node) override;
  TSysNode* FindNode(int32_t number) override;
  std::string ViewChildren(int32_t number) override;
  bool ViewChildrenFullySelected(int32_t number) override;
  bool NoViewChildSelected(int32_t number) override;

  // Builds the catalogue from a definition file. False without a file, or when two
  // subsystems share a number (the tree is then empty). A "SubSystems" value that is not an
  // integer raises EConvertError.
  bool LoadTree(const TIDFTextFile* file);
  // Shows the subsystems in a tree view and selects every shown and every hidden one.
  bool FillTreeView(TTreeViewItems& items);

  // Work trees.
  // Writes "SubSystems" and one section per subsystem, in pre-order, readable by LoadTree.
  bool SaveTree(TIDFTextFile& file) const;
  // Empties dest and copies the selected, not view-only subsystems into it.
  void CopySelected(TSysTree& dest) const;
  void CopyUnselectedTo(TSysTree& dest) const;
  void MergeInto(TSysTree& dest) const;
  // Clears Selected on every node that `other` does not hold at the same place.
  bool KeepCommonWith(const TSysTree* other);
  // The distinct numbers of every node's DependedBy, joined by ",".
  std::string DependentsText() const;
  // Limits Depend and DependedBy of every node to subsystems present in this tree.
  void RestrictDependencies();
  // Deselects every selected, not view-only subsystem whose short name is not installed.
  void DeselectNotInstalled(const std::vector<std::string>& names);

  // Lists of the subsystems whose Selected is clear (the ones still to process).
  void CollectUnselectedNames(std::vector<std::string>& names) const;
  // kind 0: program-group links, kind 1: desktop links.
  void CollectLinks(std::vector<std::string>& list, int kind) const;
  void CollectCheckFiles(std::vector<std::string>& list) const;
  void CollectReqFiles(std::vector<std::string>& list) const;

  // mode 1 registers every selected subsystem, mode 2 unregisters every subsystem whose
  // WasSelected is clear, in the key of installed subsystems already opened as `key`.
  // A registry error ends the walk (what was written before it stays) and gives false.
  bool UpdateSubsystemRegistry(platform::Registry& registry, const platform::RegKey& key,
                               int mode) const;

  // Archives of the subsystems whose Selected equals `value` (0 clear, 1 set).
  void CollectArchives(TArchiveList& list, int value) const;
  // The size of every archive named anywhere in the tree, measured through `measure`.
  void ComputeArchiveSizes(TArchiveSize& sizes, TArchiveMeasure& measure) const;
  // The same with the ZIP reader (zip_measure.h).
  void ComputeArchiveSizes(TArchiveSize& sizes) const;
};

}  // namespace vlm
