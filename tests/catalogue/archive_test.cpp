// Archive lists of a tree, archive sizes and the space a selection needs.
#include <map>
#include <optional>

#include "setup/catalogue/archive_list.h"
#include "platform/errors.h"
#include "setup/catalogue/archive_size.h"
#include "setup/startup/text.h"
#include "tests/catalogue/catalogue_fixture.h"

namespace vlm::testing {
namespace {

// Archives by name with their member sizes; a name not listed does not exist, and a
// listed name without sizes is a broken archive.
class MeasureDouble : public TArchiveMeasure {
 public:
  // The double answers from the map alone, so a test makes an archive go missing by leaving its
  // name out.
  bool Exists(const std::string& name) override { return archives.count(name) > 0; }
  // at() throws std::out_of_range for a name not in the map, so Exists has to be asked first. An
  // entry holding nullopt raises Exception, which stands for an archive that is there but can't be
  // read.
  std::vector<uint64_t> MemberSizes(const std::string& name) override {
    const auto& sizes = archives.at(name);
    if (!sizes) throw Exception("not a ZIP file: " + name);
    return *sizes;
  }
  std::map<std::string, std::optional<std::vector<uint64_t>>> archives;
};

// Keeps the list's own order, so a comparison with the result checks the order of the archives as
// well as their names.
std::vector<std::string> Names(const TArchiveList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list.ArchiveAt(i)->Name);
  return names;
}

using Strings = std::vector<std::string>;
using ArchiveLists = CatalogueTest;

// Two spellings of one name share an entry: the first spelling stays as its Name, and every call
// appends its subsystem, even one already there, hence a, b, a. An index outside the list, -1 or 3
// here, gives nullptr.
TEST_F(ArchiveLists, NamesDifferingInCaseAndBlanksAreOneArchive) {
  TSubsystemInfo a, b, c;
  TArchiveList list;
  list.AddArchive("base.zip", &a);
  list.AddArchive("BASE.ZIP ", &b);
  list.AddArchive("base.zip", &a);
  // Only a-z change case: Cyrillic letters of another case are another archive.
  list.AddArchive("архив.zip", &c);
  list.AddArchive("АРХИВ.zip", &c);
  ASSERT_EQ(Names(list), (Strings{"base.zip", "архив.zip", "АРХИВ.zip"}));
  const TArchive& base = *list.ArchiveAt(0);
  ASSERT_EQ(base.Count(), 3);
  EXPECT_EQ(base.Items(0), &a);
  EXPECT_EQ(base.Items(1), &b);
  EXPECT_EQ(base.Items(2), &a);
  EXPECT_EQ(list.ArchiveAt(3), nullptr);
  EXPECT_EQ(list.ArchiveAt(-1), nullptr);

  // The size table folds names the same way, with blanks before or after the name and the case of
  // Latin letters ignored, so both calls meet in one entry.
  TArchiveSize sizes;
  sizes.AddName("Base.ZIP");
  sizes.AddName(" base.zip ");
  EXPECT_EQ(sizes.Count(), 1);
}

// The second argument picks the flag value to collect: 1 takes selected subsystems, 0 the others.
// The flags are set directly, not through Select(), which would also select the parent of node 3;
// the walk must therefore go down through an unselected parent.
TEST_F(ArchiveLists, CollectArchivesTakesSubsystemsByTheirFlagAndVisitsAllChildren) {
  auto tree = LoadedFixture();
  tree->DeselectAll();
  tree->FindNode(3)->Info.Selected = true;   // its parent 1 stays unselected
  tree->FindNode(13)->Info.Selected = true;
  TArchiveList selected;
  tree->CollectArchives(selected, 1);
  EXPECT_EQ(Names(selected), (Strings{"tools.zip", "core.zip", "fonts.zip"}));

  // core.zip is in both lists, because the selected node 3 and the unselected node 1 both name it.
  TArchiveList unselected;
  tree->CollectArchives(unselected, 0);
  EXPECT_EQ(Names(unselected),
            (Strings{"core.zip", "docs.zip", "runtime.zip", "reports.zip", "charts.zip",
                     "mail.zip", "filters.zip", "templates.zip", "designer.zip"}));
  // The list holds the address of the Info inside the tree node, not a copy, so the tree must live
  // as long as those pointers are used.
  EXPECT_EQ(unselected.ArchiveAt(0)->Items(0), &tree->FindNode(1)->Info);
}

// The text between two commas counts even when it is empty: "a.zip,,b.zip" gives three archives.
// Both subsystems are unselected after loading, so 0 collects them.
TEST_F(ArchiveLists, EmptyPiecesGiveAnArchiveWithAnEmptyName) {
  auto file = IdfFromText("[SubSystems]\nA=1\nB=2\n[A]\nArchive=a.zip,,b.zip\n[B]\n");
  TSysTree tree;
  ASSERT_TRUE(tree.LoadTree(file.get()));
  TArchiveList list;
  tree.CollectArchives(list, 0);
  EXPECT_EQ(Names(list), (Strings{"a.zip", "", "b.zip"}));  // B names none
}

// AddArchive joins equal names itself, so two different names pass through RemoveDuplicates
// unchanged and in order.
TEST_F(ArchiveLists, RemoveDuplicatesKeepsTheFirstEntryWithItsOwnSubsystems) {
  TSubsystemInfo a, b;
  TArchiveList list;
  list.AddArchive("one.zip", &a);
  list.AddArchive("two.zip", &b);
  list.RemoveDuplicates();
  EXPECT_EQ(Names(list), (Strings{"one.zip", "two.zip"}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

class ArchiveSizes : public CatalogueTest {
 protected:
  // The shift is done in 64 bits, so sums of this constant can go beyond 32 bits.
  static constexpr uint64_t kGiB = uint64_t{1} << 30;
};

TEST_F(ArchiveSizes, ComputeArchiveSizesMeasuresEveryArchiveOfTheTreeOnce) {
  auto tree = LoadedFixture();
  tree->DeselectAll();
  tree->FindNode(1)->Info.Selected = true;
  MeasureDouble measure;
  measure.archives["core.zip"] = std::vector<uint64_t>{100, 24};
  // An archive that exists but has no members measures 0, the same as a missing one.
  measure.archives["tools.zip"] = std::vector<uint64_t>{};
  TArchiveSize sizes;
  // Node 1 is selected, yet core.zip is third: the unselected node 3 names it in the first pass,
  // and the later mention by node 1 finds the entry already made. Its size is 100 + 24 = 124.
  tree->ComputeArchiveSizes(sizes, measure);
  // Unselected subsystems first, then selected ones; core.zip, named twice, once.
  ASSERT_EQ(sizes.Count(), 11);
  EXPECT_EQ(sizes.Items(0)->Name, "docs.zip");
  EXPECT_EQ(sizes.Items(1)->Name, "tools.zip");
  EXPECT_EQ(sizes.Items(2)->Name, "core.zip");
  EXPECT_EQ(sizes.Items(10)->Name, "fonts.zip");
  for (int i = 0; i < sizes.Count(); ++i) {
    EXPECT_EQ(sizes.Items(i)->Size, i == 2 ? 124 : 0) << sizes.Items(i)->Name;  // 0: missing
  }
}

// Sizes are stored entry by entry in the order the names were added, so a.zip has its 7 before
// b.zip raises.
TEST_F(ArchiveSizes, ABrokenArchiveRaisesWithTheSizesMeasuredSoFar) {
  MeasureDouble measure;
  measure.archives["a.zip"] = std::vector<uint64_t>{7};
  measure.archives["b.zip"] = std::nullopt;
  TArchiveSize sizes;
  sizes.AddName("a.zip");
  sizes.AddName("b.zip");
  EXPECT_THROW(sizes.ReadSizes(measure), Exception);
  EXPECT_EQ(sizes.Items(0)->Size, 7);
}

// Regression: a 32-bit total wrapped at 2 GB and let the free-space check pass.
TEST_F(ArchiveSizes, SizesAndTotalsPassTwoGigabytes) {
  TSubsystemInfo a, b;
  TArchiveList list;
  list.AddArchive("big.zip", &a);
  list.AddArchive("more.zip", &b);
  list.AddArchive("absent.zip", &b);
  MeasureDouble measure;
  // 2^31 bytes is one more than a signed 32-bit integer can hold.
  measure.archives["big.zip"] = std::vector<uint64_t>{kGiB, kGiB};  // exactly 2 GB
  measure.archives["more.zip"] = std::vector<uint64_t>{kGiB / 2};
  TArchiveSize sizes;
  sizes.AddName("big.zip");
  sizes.AddName("more.zip");
  sizes.ReadSizes(measure);
  EXPECT_EQ(sizes.Items(0)->Size, int64_t{2} << 30);
  EXPECT_EQ(sizes.TotalFor(list), int64_t{5} << 29);  // 2.5 GB; absent.zip adds nothing
  EXPECT_EQ(RequiredKilobytes(sizes.TotalFor(list)), 2883584);  // 2.5 GB * 1.1 in KB
}

// The need is the bytes plus a tenth, in KB, rounded to the nearest: 465 * 1.1 = 511.5 bytes is
// just under half a KB and gives 0, 466 * 1.1 = 512.6 is just over and gives 1. 1 MB gives 1126.4,
// so 1126.
TEST_F(ArchiveSizes, RequiredKilobytes) {
  struct Case {
    int64_t bytes, kilobytes;
  } cases[] = {{0, 0}, {465, 0}, {466, 1}, {1024, 1}, {10240, 11}, {1 << 20, 1126}};
  for (const Case& c : cases) EXPECT_EQ(RequiredKilobytes(c.bytes), c.kilobytes) << c.bytes;
}

TEST_F(ArchiveSizes, RequiredSpaceOfTheSelectedSubsystems) {
  auto tree = LoadedFixture();
  MeasureDouble measure;
  measure.archives["core.zip"] = std::vector<uint64_t>{1000, 24};
  measure.archives["docs.zip"] = std::vector<uint64_t>{4096};
  TArchiveSize sizes;
  // The whole tree is measured whatever is selected, so the selection can change below without
  // measuring again.
  tree->ComputeArchiveSizes(sizes, measure);

  tree->DeselectAll();
  EXPECT_EQ(RequiredKilobytes(*tree, sizes), 0);
  tree->FindNode(3)->Info.Selected = true;  // tools.zip (missing) and core.zip
  EXPECT_EQ(RequiredKilobytes(*tree, sizes), 1);
  // The 1024 bytes of core.zip need 1.1 KB, so 1; counted twice they would need 2.2 KB and give 2.
  tree->FindNode(1)->Info.Selected = true;  // core.zip again: counted once
  EXPECT_EQ(RequiredKilobytes(*tree, sizes), 1);
  tree->FindNode(2)->Info.Selected = true;
  EXPECT_EQ(RequiredKilobytes(*tree, sizes), 6);  // 5120 bytes * 1.1 = 5.5 KB
}

}  // namespace
}  // namespace vlm::testing
