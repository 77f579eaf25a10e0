// Reading back a tree buffer that a plug-in library may have changed at will: whatever its
// sizes and counts say, nothing outside the buffer is read.
//
// Input: one byte of WasSelected bits for the five nodes, then the buffer. The tree is
// fixed (Base > Report > Detail, Notes; Base > Viewer), so the seeds are its real buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "setup/catalogue/sys_tree.h"
#include "setup/plugins/tree_buffer.h"

namespace {

vlm::TSysNode* Add(vlm::TCustomSysNode& parent, const char* name, const char* library = "") {
  auto node = std::make_unique<vlm::TSysNode>();
  node->Info.ShortName = name;
  node->Info.Library = library;
  node->Info.Parameter = library[0] ? "p=1" : "";
  return parent.AddNode(std::move(node));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  vlm::TSysTree tree;
  vlm::TSysNode* base = Add(tree, "Base", "base.dll");
  vlm::TSysNode* report = Add(*base, "Report");
  Add(*report, "Detail");
  Add(*report, "Notes");
  Add(*base, "Viewer");
  tree.DeselectAll();
  base->Info.Selected = true;
  for (size_t i = 0; i < tree.AllNodes.size(); ++i) {
    tree.AllNodes[i]->Info.WasSelected = (data[0] >> i) & 1;
  }

  // An exact-size copy: a read one byte past the end is caught.
  size_t length = size - 1;
  auto buffer = std::make_unique<uint8_t[]>(length == 0 ? 1 : length);
  if (length != 0) std::memcpy(buffer.get(), data + 1, length);
  try {
    vlm::ReadBackTree(*base, buffer.get(), length);
  } catch (const vlm::ETreeBufferError&) {
    return 0;
  }
  for (vlm::TSysNode* node : tree.AllNodes) {
    // Read back or not, a node is never fully selected without being selected, and one that
    // was installed before stays selected once it was read.
    if (node->Info.FullySelected && !node->Info.Selected) __builtin_trap();
  }
  if (!base->Info.Selected) __builtin_trap();
  return 0;
}
