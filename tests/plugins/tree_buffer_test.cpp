// The tree buffer: its bytes, and the reading back of a buffer a library changed.
#include "platform/codepage.h"
#include "setup/plugins/tree_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "setup/catalogue/sys_tree.h"
#include "setup/startup/text.h"

#define VLM_PLUGIN_HOST
#include "setup/plugins/vlm_plugin.h"

namespace vlm {
namespace {

// Checks the tree buffer in both directions: nodes serialised to bytes, and changed bytes carried
// back into nodes. Add builds small trees, BuildTreeBuffer turns one into a packed run of nested
// records, and the VlmTree accessors of the plug-in header walk them as a library would. For the
// way back, a Fixture edits flag or size bytes in place, then ReadBackTree moves the result into
// Selected and FullySelected. Where a buffer is shortened, the test hands over an exact-size copy.
TSysNode* Add(TCustomSysNode& parent, const std::string& short_name,
              const std::string& library = "", const std::string& parameter = "") {
  // The fields must be filled before the move, since `node` is empty afterwards. Callers get a
  // plain pointer to a node that the parent now owns, so it is usable only while the tree lives.
  auto node = std::make_unique<TSysNode>();
  node->Info.ShortName = short_name;
  node->Info.Library = library;
  node->Info.Parameter = parameter;
  return parent.AddNode(std::move(node));
}

std::vector<uint8_t> Bytes(const TTreeBuffer& buffer) {
  return {buffer.Data.get(), buffer.Data.get() + buffer.Size};
}

// Text index 2 is the short name; 0 is Library and 1 is Parameter, in the order they lie in the
// record. The texts have no terminator, so the string has to be built from the returned length.
std::string ShortNameOf(const void* record) {
  uint32_t length = 0;
  const char* text = VlmTreeText(record, 2, &length);
  return std::string(text, length);
}

// OwnSize counts the two flag bytes, three 4-byte text lengths and the texts: 2 + 12 + 5 + 0 + 1 =
// 20. RestSize counts everything after itself: 4 + 20 + 4 = 28, so the record takes 32 bytes.
TEST(TreeBuffer, ChildlessNodeWithEmptyParameterIs32Bytes) {
  TSysTree tree;
  TSysNode* node = Add(tree, "A", "x.dll");
  node->Info.Selected = false;
  auto buffer = BuildTreeBuffer(*node);
  std::vector<uint8_t> expected = {
      28, 0, 0, 0,                    // RestSize
      20, 0, 0, 0,                    // OwnSize = 14 + 5 + 0 + 1
      0,  0,                          // SelectedFlag, SelectedCopy
      5,  0, 0, 0, 'x', '.', 'd', 'l', 'l',
      0,  0, 0, 0,                    // empty Parameter
      1,  0, 0, 0, 'A',
      0,  0, 0, 0,                    // ChildCount
  };
  EXPECT_EQ(Bytes(*buffer), expected);
}

TEST(TreeBuffer, NestsChildrenInOrderAndCountsTextsInBytes) {
  TSysTree tree;
  TSysNode* top = Add(tree, "Основа", "base.dll", "p=1");
  TSysNode* first = Add(*top, "R");
  Add(*first, "G");
  Add(*top, "V");
  // New nodes start selected, as the top record's flag of 1 shows. Clearing R gives a record whose
  // flag and copy bytes, at offsets 8 and 9, must both be 0.
  first->Info.Selected = false;
  auto buffer = BuildTreeBuffer(*top);
  uint8_t* record = buffer->Data.get();

  ASSERT_EQ(VlmTreeRecordSize(record), buffer->Size);
  EXPECT_EQ(ShortNameOf(record), platform::Utf8ToCp1251("Основа"));
  EXPECT_EQ(ShortNameOf(record).size(), 6u) << "code page 1251: one byte a letter";
  EXPECT_EQ(VlmTreeGet32(record + 4), 14u + 8 + 3 + 6);
  EXPECT_EQ(*VlmTreeSelectedFlag(record), 1);
  ASSERT_EQ(VlmTreeChildCount(record), 2u);

  uint8_t* child = static_cast<uint8_t*>(VlmTreeFirstChild(record));
  EXPECT_EQ(ShortNameOf(child), "R");
  EXPECT_EQ(child[8], 0);
  EXPECT_EQ(child[9], 0);
  ASSERT_EQ(VlmTreeChildCount(child), 1u);
  uint8_t* grandchild = static_cast<uint8_t*>(VlmTreeFirstChild(child));
  EXPECT_EQ(ShortNameOf(grandchild), "G");
  // A record takes 12 bytes for RestSize, OwnSize and ChildCount, plus its OwnSize, plus its
  // children. R and G each have an OwnSize of 14 + 1 = 15, so G is 27 bytes and R is 27 + 27 = 54.
  EXPECT_EQ(VlmTreeRecordSize(child), 12u + 15 + 12 + 15) << "R holds G";

  uint8_t* second = static_cast<uint8_t*>(VlmTreeNextSibling(child));
  EXPECT_EQ(ShortNameOf(second), "V");
  // The top record's own part is 12 + 31 = 43 bytes, R takes 54 and V 27, so V starts at offset 97
  // and ends at 124, the buffer's size.
  EXPECT_EQ(second + VlmTreeRecordSize(second), record + buffer->Size)
      << "the last record ends the buffer";
}

// Writes byte by byte, lowest first, so the result doesn't depend on the host's byte order and
// `at` needs no alignment; 3 becomes 03 00 00 00.
void Put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Base (library) with Report (holding Detail) and Viewer, all still to be installed, as a
// library's buffer hands them over; the library then completes the whole subtree.
struct Fixture {
  TSysTree tree;
  TSysNode* base;
  TSysNode* report;
  TSysNode* detail;
  TSysNode* viewer;
  std::unique_ptr<TTreeBuffer> buffer;

  Fixture() {
    base = Add(tree, "Base", "base.dll");
    report = Add(*base, "Report");
    detail = Add(*report, "Detail");
    viewer = Add(*base, "Viewer");
    // Deselecting before the buffer is built leaves the nodes themselves clear while the loop
    // below sets only record bytes. A child found selected after the read-back therefore got it
    // from the buffer.
    tree.DeselectAll();
    buffer = BuildTreeBuffer(*base);
    for (uint8_t* record : {Record(report), Record(detail), Record(viewer)}) record[8] = 1;
    base->Info.Selected = true;  // the loader's own verdict for the top node
  }
  // Finds the record by walking the live size fields on each call. Take the address before
  // damaging a size it depends on: Viewer, for instance, is reached through Report's RestSize.
  uint8_t* Record(TSysNode* node) {
    uint8_t* top = buffer->Data.get();
    uint8_t* first = static_cast<uint8_t*>(VlmTreeFirstChild(top));
    if (node == base) return top;
    if (node == report) return first;
    if (node == detail) return static_cast<uint8_t*>(VlmTreeFirstChild(first));
    return static_cast<uint8_t*>(VlmTreeNextSibling(first));
  }
};

struct ReadBackCase {
  const char* what;
  std::function<void(Fixture&)> change;  // what the library did to its buffer
  // Selected / FullySelected of Base, Report, Detail, Viewer afterwards
  std::vector<bool> selected, fully;
};

TEST(TreeBuffer, ReadsBackWhatTheLibraryLeft) {
  const std::vector<bool> all = {true, true, true, true};
  // Base has an OwnSize of 14 + 8 + 0 + 4 = 26, so its ChildCount lies at offset 8 + 26 = 34;
  // writing 3 there contradicts the node's two children. A child that can't be placed stays
  // unselected and costs Base its FullySelected, whereas with a wrong ChildCount Base keeps it.
  std::vector<ReadBackCase> cases = {
      {"every child completed", [](Fixture&) {}, all, all},
      {"a grandchild left undone clears FullySelected up to the top",
       [](Fixture& f) { f.Record(f.detail)[8] = 0; },
       {true, true, false, true}, {false, false, false, true}},
      {"an undone child that was installed before stays set",
       [](Fixture& f) {
         f.Record(f.viewer)[8] = 0;
         // The flag in the buffer is 0, so the expected true for Viewer can come only from
         // WasSelected.
         f.viewer->Info.WasSelected = true;
       },
       all, all},
      {"any non-zero flag reads as set", [](Fixture& f) { f.Record(f.viewer)[8] = 0x80; },
       all, all},
      {"the top record's flag has no effect", [](Fixture& f) { f.Record(f.base)[8] = 0; },
       all, all},
      {"the copy byte is never read", [](Fixture& f) { f.Record(f.report)[9] = 0; }, all, all},
      {"a changed ChildCount: the children are not read",
       [](Fixture& f) { Put32(f.Record(f.base) + 8 + VlmTreeGet32(f.Record(f.base) + 4), 3); },
       {true, false, false, false}, {true, false, false, false}},
      {"a child's RestSize pointing past the end: later children are not placed",
       [](Fixture& f) { Put32(f.Record(f.report), 0xFFFFFFF0u); },
       {true, true, true, false}, {false, true, true, false}},
      {"a child's OwnSize pointing past the end: that child is not placed",
       [](Fixture& f) { Put32(f.Record(f.viewer) + 4, 0x7FFFFFFFu); },
       {true, true, true, false}, {false, true, true, false}},
  };
  for (const ReadBackCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A change may touch the nodes as well as the bytes, so each case needs a new tree and buffer.
    Fixture f;
    c.change(f);
    ReadBackTree(*f.base, f.buffer->Data.get(), f.buffer->Size);
    std::vector<bool> selected, fully;
    for (TSysNode* node : {f.base, f.report, f.detail, f.viewer}) {
      selected.push_back(node->Info.Selected);
      fully.push_back(node->Info.FullySelected);
    }
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(fully, c.fully);
  }
}

TEST(TreeBuffer, RefusesATopRecordThatDoesNotFit) {
  for (int damage = 0; damage < 3; ++damage) {
    SCOPED_TRACE(damage);
    Fixture f;
    size_t size = f.buffer->Size;
    // In 32-bit arithmetic 8 + 0xFFFFFFFF wraps to 7, which would look as if it fitted; the bounds
    // check must not be fooled by that.
    if (damage == 0) Put32(f.Record(f.base) + 4, 0xFFFFFFFFu);  // OwnSize
    if (damage == 1) size = 11;                                  // shorter than the sizes
    if (damage == 2) size = 0;
    // An exact-size copy, so that any read past its end is caught.
    auto copy = std::make_unique<uint8_t[]>(size == 0 ? 1 : size);
    std::memcpy(copy.get(), f.buffer->Data.get(), size);
    EXPECT_THROW(ReadBackTree(*f.base, copy.get(), size), ETreeBufferError);
    // Report's flag byte is 1 in the fixture, so a false here proves that the refusal came before
    // any child was applied.
    EXPECT_FALSE(f.report->Info.Selected) << "nothing is read";
  }
}

TEST(TreeBuffer, ATruncatedBufferReadsOnlyTheRecordsInside) {
  Fixture f;
  // Cut inside Viewer's record: Report and Detail are whole, Viewer is not.
  size_t size = f.Record(f.viewer) - f.buffer->Data.get() + 10;
  // Viewer starts at 38 + 64 = 102, so 112 of the 134 bytes are kept. Its sizes and its flag byte
  // of 1 are inside the cut, but its texts are not, and the flag must not count. The top RestSize
  // now points past the end too, yet that alone is no reason to throw.
  auto copy = std::make_unique<uint8_t[]>(size);
  std::memcpy(copy.get(), f.buffer->Data.get(), size);
  ReadBackTree(*f.base, copy.get(), size);
  EXPECT_TRUE(f.report->Info.Selected);
  EXPECT_TRUE(f.detail->Info.Selected);
  EXPECT_FALSE(f.viewer->Info.Selected);
  EXPECT_FALSE(f.base->Info.FullySelected);
}

}  // namespace
}  // namespace vlm
