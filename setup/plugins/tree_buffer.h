// The binary form of a subtree handed to a plug-in library, and the reading back of what the
// library left in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/errors.h"
#include "setup/catalogue/sys_node.h"

namespace vlm {

// A subtree in its binary form, as handed to one library.
struct TTreeBuffer {
  std::unique_ptr<uint8_t[]> Data;
  size_t Size = 0;
};

// A record whose own fields do not lie inside the buffer.
class ETreeBufferError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "ETreeBufferError"; }
};

// The record of `node` with its whole subtree, in a buffer of exactly RestSize + 4 bytes.
// Both flag bytes carry the node's current Selected.
std::unique_ptr<TTreeBuffer> BuildTreeBuffer(const TSysNode& node);

// Reads a library's results back into `node` (the node the buffer was built from) and its
// subtree. For every node below the top level Selected takes the record's SelectedFlag;
// WasSelected keeps a node set; FullySelected becomes Selected and that of every child
// read. The children are read only while the record's ChildCount matches the node's.
//
// The library may have changed any byte, so nothing is read outside [buffer, buffer+size):
// a top record whose fields do not fit raises ETreeBufferError; a child record that cannot
// be placed logs " error getting pointer" and is not read.
void ReadBackTree(TSysNode& node, const uint8_t* buffer, size_t size);

}  // namespace vlm
