// Selection in the catalogue: the tree view's filling and the propagation of clicks along
// parents, dependencies and display groups.
#include "platform/errors.h"
#include "setup/catalogue/tree_view.h"
#include "tests/catalogue/catalogue_fixture.h"

namespace vlm::testing {
namespace {

// Records the items a view would show, as "parent>text" lines. A filling that runs away
// fails at the thousandth item rather than taking the machine's memory.
class ViewDouble : public TTreeViewItems {
 public:
  void BeginUpdate() override { ++begins; }
  void EndUpdate() override { ++ends; }
  int AddChild(int parent, const std::string& text, TSysNode* node) override {
    if (fail_at >= 0 && static_cast<int>(items.size()) == fail_at) throw Exception("view full");
    if (items.size() == 1000) throw Exception("runaway filling");
    items.push_back((parent == kNoItem ? std::string("-") : items[parent]) + ">" + text);
    nodes.push_back(node);
    return static_cast<int>(items.size()) - 1;
  }
  std::vector<std::string> items;
  std::vector<TSysNode*> nodes;
  int begins = 0, ends = 0, fail_at = -1;
};

using FillTreeView = CatalogueTest;

TEST_F(FillTreeView, ShowsTheDisplayHierarchyAndSelectsShownAndHiddenSubsystems) {
  auto file = IdfFromText(
      "[SubSystems]\nA=1\nB=2\nH=3\nU=4\nX=5\n"
      "[A]\nShort name=a\n[B]\nParent=1\nViewParent=1\nShort name=b\n[H]\nViewParent=-1\n"
      "[U]\nViewParent=3\n[X]\nViewParent=99\n");
  TSysTree tree;
  ASSERT_TRUE(tree.LoadTree(file.get()));
  ViewDouble view;
  ASSERT_TRUE(tree.FillTreeView(view));
  EXPECT_EQ(view.items, (std::vector<std::string>{"->a", "->a>b"}));
  EXPECT_EQ(view.nodes[1], tree.FindNode(2));
  // Under a hidden or a missing display parent a subsystem is neither shown nor changed.
  EXPECT_EQ(SelectedNumbers(tree), "1,2,3");
  EXPECT_EQ(NumbersWhere(tree, &TSubsystemInfo::FullySelected), "1,2,3");
  EXPECT_EQ(view.begins, 1);
  EXPECT_EQ(view.ends, 1);
}

TEST_F(FillTreeView, DisplayChildrenHangUnderTheirDisplayParent) {
  auto tree = LoadedFixture();
  ViewDouble view;
  ASSERT_TRUE(tree->FillTreeView(view));
  EXPECT_EQ(view.items, (std::vector<std::string>{
                            "->Core", "->Core>Core documents", "->Core>Core tools", "->Clients",
                            "->Clients>Reports", "->Clients>Charts", "->Mail",
                            "->Mail>Mail filters", "->Designer", "->Designer>Templates",
                            "->Extras", "->Extras>Fonts"}));
  EXPECT_EQ(SelectedNumbers(*tree), "1,2,3,4,5,6,7,8,9,10,11,12,13");
}

TEST_F(FillTreeView, AnErrorOfTheViewEndsTheBatchAndFails) {
  auto tree = LoadedFixture();
  ViewDouble view;
  view.fail_at = 2;
  EXPECT_FALSE(tree->FillTreeView(view));
  EXPECT_EQ(view.ends, 1);

  TSysTree empty;
  ViewDouble untouched;
  EXPECT_TRUE(empty.FillTreeView(untouched));
  EXPECT_EQ(untouched.begins, 0);
}

// Regression: a child whose SubSystems entry differs in letter case from its section header
// ("tools=4" under "[Tools]"), or says 0, got number 0; the view then took every subsystem
// at the top of the view for its display children, itself included, and recursed until the
// stack overflowed. Clicks on such a child acted on every top-level subsystem.
TEST_F(FillTreeView, ChildrenNumberedByTheirOwnEntryAndZeroShowOnce) {
  auto file = IdfFromText(
      "[SubSystems]\nBase=1\ntools=4\nKid=0\nDocs=6\nOther=5\n"
      "[Base]\nShort name=Base\n"
      "[Tools]\nParent=1\nViewParent=1\nShort name=Tools\n"
      "[Kid]\nParent=1\nShort name=Kid\n"
      "[Docs]\nParent=1\nViewParent=4\nShort name=Docs\n"
      "[Other]\nShort name=Other\n");
  TSysTree tree;
  ASSERT_TRUE(tree.LoadTree(file.get()));
  EXPECT_EQ(Shape(tree), "1(4 0 6) 5");

  ViewDouble view;
  ASSERT_TRUE(tree.FillTreeView(view));
  EXPECT_EQ(view.items, (std::vector<std::string>{"->Base", "->Base>Tools", "->Base>Tools>Docs",
                                                  "->Kid", "->Other"}));
  EXPECT_EQ(SelectedNumbers(tree), "1,4,0,6,5");

  TSysNode* kid = tree.FindNode(0);
  ASSERT_NE(kid, nullptr);
  kid->Deselect();
  EXPECT_EQ(SelectedNumbers(tree), "1,4,6,5");
  tree.FindNode(5)->Deselect();
  kid->Select();
  EXPECT_EQ(SelectedNumbers(tree), "1,4,0,6");
}

// Clicks on the fixture catalogue. Fixture: 1 Core (children 2, 3 shown under it; 3
// depends on 4), 4 hidden Runtime, 5 Clients: a display group without a library holding
// 6 Reports (depends on 1 and 7) and 7 Charts, 8 Mail (children 9, depending on 7, shown
// under Mail, and 10, shown under 11 Designer, which has a library), 12 view-only Extras
// with child 13.
struct Scenario {
  const char* name;
  bool start_filled;   // after FillTreeView (all selected); otherwise nothing selected
  std::vector<int> clicks;  // n selects subsystem n, -n deselects it
  const char* selected;
  const char* fully_selected;
};

const Scenario kScenarios[] = {
    {"ChildSelectsItsParentButNotItsSiblings", false, {2}, "1,2", "2"},
    {"DependencyIsSelected", false, {3}, "1,3,4", "3,4"},
    {"DependenciesSelectTheirDisplayChildrenAndTheGroup", false, {6}, "1,2,3,4,5,6,7",
     "1,2,3,4,5,6,7"},
    {"GroupWithoutLibraryFollowsItsFirstMember", false, {7}, "5,7", "7"},
    {"GroupWithoutLibraryGoesWithItsLastMember", false, {7, -7}, "", ""},
    {"GroupKeepsItsOtherMember", false, {6, -6}, "1,2,3,4,5,7", "1,2,3,4,7"},
    {"DisplayParentWithLibraryIsSelected", false, {10}, "8,10,11", "10,11"},
    {"DisplayParentWithLibraryStaysSelected", false, {10, -10}, "8,11", ""},
    {"DisplayChildrenSelectTheirDependencies", false, {8}, "5,7,8,9", "7,9"},
    {"DeselectingADependencyDeselectsItsDependents", true, {-7},
     "1,2,3,4,8,10,11,12,13", "1,2,3,4,10,11,12,13"},
    {"DeselectingAParentDeselectsChildrenAndDependents", true, {-1},
     "4,5,7,8,9,10,11,12,13", "4,7,8,9,10,11,12,13"},
    {"ReselectingAParentLeavesItsDependentsOut", true, {-1, 1},
     "1,2,3,4,5,7,8,9,10,11,12,13", "1,2,3,4,7,8,9,10,11,12,13"},
    {"DeselectingTheLastChildKeepsTheParent", true, {-2, -3}, "1,4,5,6,7,8,9,10,11,12,13",
     "4,5,6,7,8,9,10,11,12,13"},
    {"RepeatedClicksChangeNothing", true, {1, 4}, "1,2,3,4,5,6,7,8,9,10,11,12,13",
     "1,2,3,4,5,6,7,8,9,10,11,12,13"},
};

class Selection : public CatalogueTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(Selection, Propagates) {
  const Scenario& scenario = GetParam();
  auto tree = LoadedFixture();
  if (scenario.start_filled) {
    ViewDouble view;
    ASSERT_TRUE(tree->FillTreeView(view));
  } else {
    tree->DeselectAll();
  }
  for (int click : scenario.clicks) {
    TSysNode* node = tree->FindNode(click > 0 ? click : -click);
    ASSERT_NE(node, nullptr);
    if (click > 0) {
      node->Select();
    } else {
      node->Deselect();
    }
  }
  EXPECT_EQ(SelectedNumbers(*tree), scenario.selected);
  EXPECT_EQ(NumbersWhere(*tree, &TSubsystemInfo::FullySelected), scenario.fully_selected);
}

INSTANTIATE_TEST_SUITE_P(Fixture, Selection, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

using SelectionErrors = CatalogueTest;

TEST_F(SelectionErrors, ANonIntegerDependRaisesAfterTheNumbersBeforeIt) {
  auto file = IdfFromText("[SubSystems]\nA=1\nB=2\n[A]\nDepend=2,x\n[B]\n");
  TSysTree tree;
  ASSERT_TRUE(tree.LoadTree(file.get()));
  EXPECT_THROW(tree.FindNode(1)->Select(), EConvertError);
  EXPECT_EQ(SelectedNumbers(tree), "1,2");
}

}  // namespace
}  // namespace vlm::testing
