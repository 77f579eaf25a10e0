// The items of the wizard's subsystem tree view, as the catalogue fills them. The view
// (Qt, or a test's double) implements it.
#pragma once

#include <string>

namespace vlm {

class TSysNode;

class TTreeViewItems {
 public:
  static constexpr int kNoItem = -1;

  virtual ~TTreeViewItems() = default;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  // Adds an item with `text` under `parent` (kNoItem: at the top level) carrying `node` as
  // its data; returns the new item's id.
  virtual int AddChild(int parent, const std::string& text, TSysNode* node) = 0;
};

}  // namespace vlm
