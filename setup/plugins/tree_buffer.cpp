// Writing a subtree as nested SubsystemTreeRecords, and reading the flags back.
#include "setup/plugins/tree_buffer.h"

#include <cstring>

#include "setup/plugins/plugin_text.h"
#include "setup/startup/run_state.h"

namespace vlm {
namespace {

// RestSize, OwnSize and ChildCount: the fixed part of a record outside OwnSize.
constexpr size_t kFixedSize = 12;
// The two flag bytes and the three text lengths: OwnSize of a record with empty texts.
constexpr size_t kFixedOwnSize = 14;

// The record's texts, in the code page of the plug-in interface.
struct RecordTexts {
  explicit RecordTexts(const TSubsystemInfo& info)
      : Library(ToPluginText(info.Library)),
        Parameter(ToPluginText(info.Parameter)),
        ShortName(ToPluginText(info.ShortName)) {}
  std::string Library, Parameter, ShortName;
};

size_t OwnSize(const RecordTexts& texts) {
  return kFixedOwnSize + texts.Library.size() + texts.Parameter.size() + texts.ShortName.size();
}

size_t RecordSize(const TSysNode& node) {
  size_t size = OwnSize(RecordTexts(node.Info)) + kFixedSize;
  for (int i = 0; i < node.Count(); ++i) size += RecordSize(*node.Items(i));
  return size;
}

void Put32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t Get32(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 |
         uint32_t{at[3]} << 24;
}

uint8_t* PutText(uint8_t* at, const std::string& text) {
  Put32(at, static_cast<uint32_t>(text.size()));
  if (!text.empty()) std::memcpy(at + 4, text.data(), text.size());
  return at + 4 + text.size();
}

// Writes the record of `node` at `at` and returns the position after it.
uint8_t* WriteRecord(const TSysNode& node, uint8_t* at) {
  const RecordTexts texts(node.Info);
  uint8_t* start = at;
  Put32(at + 4, static_cast<uint32_t>(OwnSize(texts)));
  at[8] = at[9] = node.Info.Selected ? 1 : 0;
  at = PutText(at + 10, texts.Library);
  at = PutText(at, texts.Parameter);
  at = PutText(at, texts.ShortName);
  Put32(at, static_cast<uint32_t>(node.Count()));
  at += 4;
  for (int i = 0; i < node.Count(); ++i) at = WriteRecord(*node.Items(i), at);
  Put32(start, static_cast<uint32_t>(at - start - 4));
  return at;
}

class Reader {
 public:
  Reader(const uint8_t* buffer, size_t size) : buffer_(buffer), size_(size) {}

  // A record can be read at `offset` when its sizes, its flag and its ChildCount all lie
  // inside the buffer. Offsets are 64-bit so that sizes near 4 GiB cannot wrap.
  bool Fits(uint64_t offset) const {
    if (offset > size_ || size_ - offset < kFixedSize) return false;
    uint64_t own = Get32(buffer_ + offset + 4);
    return offset + kFixedSize + own <= size_;
  }

  void ReadNode(TSysNode& node, uint64_t offset) const {
    const uint8_t* record = buffer_ + offset;
    uint64_t own = Get32(record + 4);
    TSubsystemInfo& info = node.Info;
    // The top-level node's mark is the loader's own verdict; below it the library decides.
    if (node.ParentNode() != nullptr) info.Selected = record[8] != 0;
    uint32_t child_count = Get32(record + 8 + own);
    if (info.WasSelected) info.Selected = true;
    info.FullySelected = info.Selected;
    if (child_count != static_cast<uint32_t>(node.Count())) return;

    uint64_t child_offset = offset + kFixedSize + own;
    bool placed = true;
    for (int i = 0; i < node.Count(); ++i) {
      TSysNode& child = *node.Items(i);
      placed = placed && Fits(child_offset);
      if (placed) {
        ReadNode(child, child_offset);
        child_offset += uint64_t{Get32(buffer_ + child_offset)} + 4;
      } else {
        LogLine(" error getting pointer");
      }
      if (!child.Info.FullySelected) info.FullySelected = false;
    }
  }

 private:
  const uint8_t* buffer_;
  size_t size_;
};

}  // namespace

std::unique_ptr<TTreeBuffer> BuildTreeBuffer(const TSysNode& node) {
  auto buffer = std::make_unique<TTreeBuffer>();
  buffer->Size = RecordSize(node);
  buffer->Data = std::make_unique<uint8_t[]>(buffer->Size);
  WriteRecord(node, buffer->Data.get());
  return buffer;
}

void ReadBackTree(TSysNode& node, const uint8_t* buffer, size_t size) {
  Reader reader(buffer, size);
  if (buffer == nullptr || !reader.Fits(0)) {
    throw ETreeBufferError("the tree record does not fit its buffer");
  }
  reader.ReadNode(node, 0);
}

}  // namespace vlm
