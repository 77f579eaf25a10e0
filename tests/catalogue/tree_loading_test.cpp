// Loading the catalogue from a definition file.
#include "platform/errors.h"
#include "platform/message_box.h"
#include "setup/catalogue/subsystem_section.h"
#include "setup/startup/text.h"
#include "tests/catalogue/catalogue_fixture.h"

namespace vlm::testing {
namespace {

using TreeLoading = CatalogueTest;

// Shape writes each number with its children in brackets after it, so 8(9 10) means 9 and 10 hang
// under 8. AllNodes holds the same nodes flat, in SubSystems order; in this fixture its index i
// holds number i + 1.
TEST_F(TreeLoading, FixtureFollowsTheInstallationHierarchyInSubSystemsOrder) {
  auto tree = LoadedFixture();
  EXPECT_EQ(Shape(*tree), "1(2 3) 4 5 6 7 8(9 10) 11 12(13)");
  ASSERT_EQ(tree->AllNodes.size(), 13u);
  for (size_t i = 0; i < tree->AllNodes.size(); ++i) {
    EXPECT_EQ(tree->AllNodes[i]->Info.Number, static_cast<int32_t>(i + 1));
  }
  EXPECT_EQ(NumbersWhere(*tree, &TSubsystemInfo::Selected), "");
  EXPECT_EQ(NumbersWhere(*tree, &TSubsystemInfo::FullySelected), "");
  // The flag belongs to 12 alone: 13 hangs under it but is not marked itself.
  EXPECT_EQ(NumbersWhere(*tree, &TSubsystemInfo::ViewOnly), "12");
  EXPECT_TRUE(boxes().empty());
}

TEST_F(TreeLoading, ReadsTheRecordOfASection) {
  auto tree = LoadedFixture();
  const TSubsystemInfo& core = tree->FindNode(1)->Info;
  EXPECT_EQ(core.SectionName, "Core");
  EXPECT_EQ(core.ShortName, "Core");
  EXPECT_EQ(core.FullName, "The core of the system");
  EXPECT_EQ(core.Library, "core.dll");
  EXPECT_EQ(core.Archive, "core.zip");
  EXPECT_EQ(core.Links, "Core|core.exe?menu*Core desktop|core.exe?desktop");
  EXPECT_EQ(core.CheckFiles, "core.exe, corelib.dll");
  EXPECT_EQ(core.ReqFiles, "disk1.id");
  EXPECT_EQ(tree->FindNode(4)->Info.ViewParent, -1);
  // Parent and ViewParent are separate hierarchies. Subsystem 10 is installed under 8 but
  // displayed under 11, and Shape places it by Parent.
  EXPECT_EQ(tree->FindNode(10)->Info.Parent, 8);
  EXPECT_EQ(tree->FindNode(10)->Info.ViewParent, 11);
}

TEST_F(TreeLoading, ReverseDependenciesFollowSubSystemsOrder) {
  auto tree = LoadedFixture();
  EXPECT_EQ(tree->FindNode(1)->Info.DependedBy, "6");  // Depend=1, 7 with a blank
  EXPECT_EQ(tree->FindNode(4)->Info.DependedBy, "3");
  EXPECT_EQ(tree->FindNode(7)->Info.DependedBy, "6,9");
  EXPECT_EQ(tree->FindNode(8)->Info.DependedBy, "");

  // Whatever the position of the number inside the lists.
  auto file = IdfFromText(
      "[SubSystems]\nA=1\nB=5\nC=6\n[A]\n[B]\nDepend=3,1\n[C]\nDepend=1\n");
  // DependentsOf reads the file directly, with no tree. B (5) has 1 as its second element and C
  // (6) as its first, and both are found.
  EXPECT_EQ(DependentsOf(*file->FindSection("SubSystems"), *file, 1), "5,6");
}

TEST_F(TreeLoading, PrefixedKeysCountByTheirFirstCharactersAndTakeTheFirstValueOfAName) {
  auto file = IdfFromText(
      "[SubSystems]\nA=1\n[A]\nmenulink=m1\nDESKTOPLINK7=d7\nMenuLinkX=m2\nmenulink=again\n"
      "CheckFileA=c1\nCHECKFILE=c2\nReqFile1=r1\nReq File=no\nMenu Link=no\n");
  TSysTree tree;
  ASSERT_TRUE(tree.LoadTree(file.get()));
  const TSubsystemInfo& info = tree.FindNode(1)->Info;
  // Keys match by prefix, whatever their letter case, and keep file order. The value is looked up
  // by the key's name and the first one wins, so the second menulink yields m1 once more and
  // "again" never appears. A blank inside the key, as in "Menu Link", breaks the prefix.
  EXPECT_EQ(info.Links, "m1?menu*d7?desktop*m2?menu*m1?menu");
  EXPECT_EQ(info.CheckFiles, "c1,c2");
  EXPECT_EQ(info.ReqFiles, "r1");
}

TEST_F(TreeLoading, EntriesThatLoadNothing) {
  auto file = IdfFromText(
      "[SubSystems]\nZero=0\nMissing=2\nTop=3\nOrphan=4\nChild=5\nBadParent=6\nBadView=7\n"
      "[Zero]\n[Top]\n[Orphan]\nParent=99\n[Child]\nParent=3\n"
      "[BadParent]\nParent=x\n[BadView]\nViewParent=top\n");
  TSysTree tree;
  ASSERT_TRUE(tree.LoadTree(file.get()));
  // Only Top and its Child load. Zero has number 0, Missing has no section, Orphan names a parent
  // that does not exist, and BadParent and BadView hold text where a number belongs. The load
  // still succeeds, with neither box nor log line.
  EXPECT_EQ(Shape(tree), "3(5)");
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(TreeLoading, EmptyAndMissingFiles) {
  auto tree = LoadedFixture();
  ASSERT_EQ(tree->AllNodes.size(), 13u);
  auto empty = IdfFromText("[Params]\n");
  // A file without a SubSystems section is a successful load of nothing, whereas a null file
  // returns false.
  EXPECT_TRUE(tree->LoadTree(empty.get()));  // loading starts by emptying
  EXPECT_EQ(tree->Count(), 0);
  EXPECT_TRUE(tree->AllNodes.empty());
  EXPECT_FALSE(tree->LoadTree(nullptr));
}

TEST_F(TreeLoading, DuplicateNumbersShowTheRussianBoxAndLeaveTheCatalogueEmpty) {
  auto tree = LoadedFixture();
  // The blank before C's 1 does not hide the duplicate. The tree starts out filled, so the checks
  // below also show that a failed load does not keep the old catalogue.
  auto file = IdfFromText("[SubSystems]\nA=1\nB=2\nC= 1\n[A]\n[B]\n[C]\n");
  EXPECT_FALSE(tree->LoadTree(file.get()));
  EXPECT_EQ(tree->Count(), 0);
  EXPECT_TRUE(tree->AllNodes.empty());
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].russian, "Найдены системы с одинаковыми номерами");
  EXPECT_EQ(boxes()[0].english, boxes()[0].russian);
  EXPECT_EQ(boxes()[0].title, "");
  EXPECT_EQ(boxes()[0].flags, platform::kMbOk | platform::kMbIconError);
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(TreeLoading, ANonIntegerSubSystemsValueRaises) {
  auto file = IdfFromText("[SubSystems]\nA=1\nB=two\n[A]\n[B]\n");
  TSysTree tree;
  // Unlike a bad Parent or ViewParent, which only drops its own subsystem, a bad number in
  // SubSystems escapes from LoadTree as an exception.
  EXPECT_THROW(tree.LoadTree(file.get()), EConvertError);
}

TEST_F(TreeLoading, AnInvalidDependShowsItsBoxWhileOtherSubsystemsLoad) {
  // A trailing comma leaves an empty element, which is not a number.
  auto file = IdfFromText(
      "[SubSystems]\nA=1\nB=2\nC=3\n[A]\n[B]\nDepend=1,\n[C]\nDepend=2, 1\n");
  TSysTree tree;
  ASSERT_TRUE(tree.LoadTree(file.get()));
  EXPECT_EQ(Shape(tree), "1 2 3");
  EXPECT_EQ(tree.FindNode(1)->Info.DependedBy, "2,3");  // "1" comes before the bad element
  EXPECT_EQ(tree.FindNode(2)->Info.DependedBy, "3");
  // Shown while loading 3, the one subsystem whose scan reaches the bad element.
  ASSERT_EQ(boxes().size(), 1u);
  // The box names B, whose list is malformed, not C, which was being loaded when the scan met it.
  EXPECT_EQ(boxes()[0].english, "Invalid 'depend' string in setup.idf. Section - B");
  EXPECT_EQ(boxes()[0].russian, boxes()[0].english);
  EXPECT_EQ(boxes()[0].flags, platform::kMbTaskModal);
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(TreeLoading, NumberListHelpers) {
  struct Case {
    const char* list;
    int k;
    int32_t expected;
  } cases[] = {
      {"4,5,6", 2, 5}, {" 7", 1, 7}, {"7 ", 1, -1}, {"1,,3", 2, -1},
      {"1,2", 3, -1},  {"", 1, -1},  {"x,2", 2, 2}, {"1,2", 0, -1},
  };
  // Positions count from 1, and an empty or non-numeric element still takes up a position: "x,2"
  // gives 2 at position 2. A leading blank is accepted, a trailing one is not. The result -1
  // stands alike for a bad element, a position past the end and position 0.
  for (const Case& c : cases) {
    EXPECT_EQ(NumberAt(c.list, c.k), c.expected) << c.list << " #" << c.k;
  }
  auto file = IdfFromText("[SubSystems]\na=1\nA=x\nA=3\n");
  const TIDFSection& subsystems = *file->FindSection("SubSystems");
  EXPECT_EQ(NumberOfSection(subsystems, "A"), 3);  // exact case; non-numbers passed over
  // An unknown name gives 0, a number under which no subsystem loads.
  EXPECT_EQ(NumberOfSection(subsystems, "b"), 0);
}

// Regression: a node left the tree's flat list by its number, so deleting the second of
// two nodes sharing one left the freed node listed and took the live one out.
TEST_F(TreeLoading, DeletingOneOfTwoNodesWithOneNumberKeepsTheOtherListed) {
  // One section named twice in "SubSystems": both children take the first entry's number.
  auto file = IdfFromText("[SubSystems]\nTop=1\nTwin=2\nTwin=3\n[Top]\n[Twin]\nParent=1\n");
  TSysTree tree;
  ASSERT_TRUE(tree.LoadTree(file.get()));
  // The load is not refused for duplicates because the SubSystems values, 2 and 3, differ; the
  // nodes share 2 only because their number is looked up by section name.
  ASSERT_EQ(Shape(tree), "1(2 2)");
  TSysNode* top = tree.FindNode(1);
  TSysNode* first = top->Items(0);
  // The argument is a child index, not a subsystem number, so this deletes the second twin.
  top->DeleteNode(1);
  // Pointers are compared because the twins' numbers could not tell which of them survived.
  EXPECT_EQ(tree.AllNodes, (std::vector<TSysNode*>{top, first}));
  EXPECT_EQ(tree.FindNode(2), first);
}

// Regression: subsystems whose Parent numbers form a loop were dropped without a word.
TEST_F(TreeLoading, ParentLoopsAreLeftOutAndNamedInTheLog) {
  auto file = IdfFromText(
      "[SubSystems]\nTop=1\nSelf=2\nPing=3\nPong=4\nBelowLoop=5\nChild=6\n"
      "[Top]\n[Self]\nParent=2\n[Ping]\nParent=4\n[Pong]\nParent=3\n[BelowLoop]\nParent=3\n"
      "[Child]\nParent=1\n");
  TSysTree tree;
  ASSERT_TRUE(tree.LoadTree(file.get()));
  // BelowLoop is not part of a loop, but its chain runs into Ping and Pong and never reaches a
  // top-level subsystem, so it is left out too. The load still returns true, and the log names the
  // sections in SubSystems order.
  EXPECT_EQ(Shape(tree), "1(6)");
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             " Subsystem left out, its Parent chain loops: Self",
                             " Subsystem left out, its Parent chain loops: Ping",
                             " Subsystem left out, its Parent chain loops: Pong",
                             " Subsystem left out, its Parent chain loops: BelowLoop",
                         }));
}

}  // namespace
}  // namespace vlm::testing
