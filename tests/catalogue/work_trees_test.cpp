// Work trees: copies, comparison and merging, dependency lists, saving, and the lists the
// worker reads out of a tree.
#include <initializer_list>

#include "platform/errors.h"
#include "setup/startup/text.h"
#include "tests/catalogue/catalogue_fixture.h"

namespace vlm::testing {
namespace {

class WorkTrees : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    catalogue_ = LoadedFixture();
  }

  // The work tree of the catalogue subsystems chosen by number (flags set directly, without
  // propagation), as CopySelected makes it.
  std::unique_ptr<TSysTree> CopyOfChoice(std::initializer_list<int32_t> left_out) {
    catalogue_->SelectAll();
    for (int32_t number : left_out) catalogue_->FindNode(number)->Info.Selected = false;
    auto copy = std::make_unique<TSysTree>();
    catalogue_->CopySelected(*copy);
    return copy;
  }

  std::unique_ptr<TSysTree> catalogue_;
};

TEST_F(WorkTrees, CopySelectedLeavesOutViewOnlySubsystemsWithEverythingBelowThem) {
  TSysTree dest;
  catalogue_->FindNode(2)->CopyWithAncestors(dest);  // emptied first
  catalogue_->SelectAll();
  catalogue_->FindNode(9)->Info.Selected = false;
  catalogue_->FindNode(1)->Info.WasSelected = true;
  catalogue_->CopySelected(dest);
  EXPECT_EQ(Shape(dest), "1(2 3) 4 5 6 7 8(10) 11");
  EXPECT_EQ(dest.AllNodes.size(), 10u);
  EXPECT_EQ(SelectedNumbers(dest), "1,2,3,4,5,6,7,8,10,11");
  EXPECT_EQ(NumbersWhere(dest, &TSubsystemInfo::FullySelected), "1,2,3,4,5,6,7,8,10,11");
  EXPECT_EQ(NumbersWhere(dest, &TSubsystemInfo::WasSelected), "");
  EXPECT_EQ(dest.FindNode(8)->Info.Library, "mail.dll");
  EXPECT_NE(dest.FindNode(8), catalogue_->FindNode(8));
}

TEST_F(WorkTrees, KeepCommonWithItselfThenDeleteFullySelectedEmptiesTheTree) {
  auto tree = CopyOfChoice({});
  auto same = CopyOfChoice({});
  ASSERT_TRUE(tree->KeepCommonWith(same.get()));
  EXPECT_EQ(SelectedNumbers(*tree), "1,2,3,4,5,6,7,8,9,10,11");
  tree->DeleteFullySelected();
  EXPECT_EQ(tree->Count(), 0);
  EXPECT_TRUE(tree->AllNodes.empty());
  EXPECT_FALSE(tree->KeepCommonWith(nullptr));
}

// The add/delete flow: what to add and what to remove, each hanging under the subsystems
// both trees hold, which stay selected.
TEST_F(WorkTrees, KeepCommonBothWaysLeavesWhatEachTreeLacks) {
  auto install = CopyOfChoice({2, 6, 9, 11});    // the new choice: 1(3) 4 5 7 8(10)
  auto uninstall = CopyOfChoice({3, 10});        // installed: 1(2) 4 5 6 7 8(9) 11
  ASSERT_TRUE(install->KeepCommonWith(uninstall.get()));
  ASSERT_TRUE(uninstall->KeepCommonWith(install.get()));
  install->DeleteFullySelected();
  uninstall->DeleteFullySelected();
  EXPECT_EQ(Shape(*install), "1(3) 8(10)");
  EXPECT_EQ(SelectedNumbers(*install), "1,8");
  EXPECT_EQ(Shape(*uninstall), "1(2) 6 8(9) 11");
  EXPECT_EQ(SelectedNumbers(*uninstall), "1,8");
}

TEST_F(WorkTrees, MergeIntoAddsMissingNodesAndClearsByUnselectedSource) {
  auto install = CopyOfChoice({2, 6, 9, 11});
  auto installed = CopyOfChoice({3, 10});
  install->KeepCommonWith(installed.get());
  install->DeleteFullySelected();  // 1(3) 8(10), 3 and 10 unselected

  install->MergeInto(*installed);
  EXPECT_EQ(Shape(*installed), "1(2 3) 4 5 6 7 8(9 10) 11");
  EXPECT_EQ(SelectedNumbers(*installed), "1,2,4,5,6,7,8,9,11");
  EXPECT_EQ(installed->FindNode(10)->Info.ShortName, "Templates");

  auto snapshot = CopyOfChoice({});
  snapshot->FindNode(9)->Info.Selected = false;
  snapshot->MergeInto(*installed);
  EXPECT_EQ(SelectedNumbers(*installed), "1,2,4,5,6,7,8,11");
}

TEST_F(WorkTrees, CopyWithAncestorsHangsTheCopyUnderItsAncestorsOnly) {
  TSysTree dest;
  catalogue_->DeselectAll();
  TSysNode* copy = catalogue_->FindNode(10)->CopyWithAncestors(dest);
  catalogue_->FindNode(1)->CopyWithAncestors(dest);
  EXPECT_EQ(Shape(dest), "8(10) 1(2 3)");
  EXPECT_EQ(copy, dest.FindNode(10));
  EXPECT_EQ(copy->ParentNode(), dest.FindNode(8));
  EXPECT_EQ(SelectedNumbers(dest), "8,10,1,2,3");
  EXPECT_EQ(NumbersWhere(dest, &TSubsystemInfo::FullySelected), "8,10,1,2,3");
}

TEST_F(WorkTrees, CopyUnselectedToTakesEachUnselectedNodeWithItsWholeSubtree) {
  catalogue_->SelectAll();
  catalogue_->FindNode(3)->Info.Selected = false;
  catalogue_->FindNode(8)->Info.Selected = false;
  catalogue_->FindNode(9)->Info.Selected = false;  // inside a copied subtree
  TSysTree dest;
  catalogue_->CopyUnselectedTo(dest);
  EXPECT_EQ(Shape(dest), "3 8(9 10)");
  EXPECT_EQ(SelectedNumbers(dest), "9,10");
}

TEST_F(WorkTrees, DeleteUnselectedGoesDownOnlyWhenAskedTo) {
  catalogue_->SelectAll();
  for (int32_t number : {2, 8, 13}) catalogue_->FindNode(number)->Info.Selected = false;
  catalogue_->DeleteUnselected(false);
  EXPECT_EQ(Shape(*catalogue_), "1(2 3) 4 5 6 7 11 12(13)");
  catalogue_->DeleteUnselected(true);
  EXPECT_EQ(Shape(*catalogue_), "1(3) 4 5 6 7 11 12");
  EXPECT_EQ(catalogue_->AllNodes.size(), 8u);
}

TEST_F(WorkTrees, DependentsTextListsEveryNumberOnce) {
  // 1 is depended on by 6, 4 by 3, 7 by 6 and 9.
  EXPECT_EQ(catalogue_->DependentsText(), "6,3,9");
  TSysTree empty;
  EXPECT_EQ(empty.DependentsText(), "");
}

TEST_F(WorkTrees, RestrictDependenciesKeepsOnlyNumbersInTheTree) {
  auto tree = CopyOfChoice({2, 4, 5, 8, 9, 10, 11});
  ASSERT_EQ(Shape(*tree), "1(3) 6 7");
  tree->RestrictDependencies();
  EXPECT_EQ(tree->FindNode(3)->Info.Depend, "");
  EXPECT_EQ(tree->FindNode(6)->Info.Depend, "1,7");
  EXPECT_EQ(tree->FindNode(7)->Info.DependedBy, "6");
  EXPECT_EQ(tree->FindNode(1)->Info.DependedBy, "6");

  tree->FindNode(6)->Info.Depend = "1,seven";
  EXPECT_THROW(tree->RestrictDependencies(), EConvertError);
}

TEST_F(WorkTrees, SaveTreeLoadsBackIntoTheSameTree) {
  TIDFTextFile saved;
  ASSERT_TRUE(catalogue_->SaveTree(saved));
  TempDir dir;
  ASSERT_TRUE(saved.SaveToFile(dir / "temp.inf"));
  TIDFTextFile reread;
  ASSERT_TRUE(reread.LoadFromFile(dir / "temp.inf"));
  TSysTree loaded;
  ASSERT_TRUE(loaded.LoadTree(&reread));

  EXPECT_EQ(Shape(loaded), Shape(*catalogue_));
  ASSERT_EQ(loaded.AllNodes.size(), catalogue_->AllNodes.size());
  for (size_t i = 0; i < loaded.AllNodes.size(); ++i) {
    const TSubsystemInfo& a = catalogue_->AllNodes[i]->Info;
    const TSubsystemInfo& b = loaded.AllNodes[i]->Info;
    SCOPED_TRACE(a.SectionName);
    EXPECT_EQ(b.Number, a.Number);
    EXPECT_EQ(b.Parent, a.Parent);
    EXPECT_EQ(b.SectionName, a.SectionName);
    EXPECT_EQ(b.ShortName, a.ShortName);
    EXPECT_EQ(b.FullName, a.FullName);
    EXPECT_EQ(b.Library, a.Library);
    EXPECT_EQ(b.Parameter, a.Parameter);
    EXPECT_EQ(b.Archive, a.Archive);
    EXPECT_EQ(b.Depend, a.Depend);
    EXPECT_EQ(b.DependedBy, a.DependedBy);
    EXPECT_EQ(b.CheckFiles, a.CheckFiles);
    EXPECT_EQ(b.ReqFiles, a.ReqFiles);
    EXPECT_EQ(b.Links, a.Links);
    // The view keys are not saved.
    EXPECT_EQ(b.ViewParent, 0);
    EXPECT_FALSE(b.ViewOnly);
  }
  EXPECT_EQ(loaded.FindNode(8)->Info.Parameter, "-silent");
}

TEST_F(WorkTrees, ListsComeFromTheSubsystemsStillToProcess) {
  catalogue_->SelectAll();
  catalogue_->FindNode(1)->Info.Selected = false;
  catalogue_->FindNode(8)->Info.Selected = false;
  catalogue_->FindNode(9)->Info.Selected = false;
  using Strings = std::vector<std::string>;
  Strings names, menu, desktop, check, req;
  catalogue_->CollectUnselectedNames(names);
  catalogue_->CollectLinks(menu, 0);
  catalogue_->CollectLinks(desktop, 1);
  catalogue_->CollectCheckFiles(check);
  catalogue_->CollectReqFiles(req);
  EXPECT_EQ(names, (Strings{"Core", "Mail", "Mail filters"}));
  EXPECT_EQ(menu, (Strings{"Core|core.exe", "Mail|mail.exe"}));
  EXPECT_EQ(desktop, (Strings{"Core desktop|core.exe"}));
  EXPECT_EQ(check, (Strings{"core.exe", "corelib.dll"}));
  EXPECT_EQ(req, (Strings{"disk1.id"}));
}

TEST_F(WorkTrees, DeselectNotInstalledComparesNamesWithoutCase) {
  catalogue_->FindNode(8)->Info.ShortName = "Почта";
  catalogue_->SelectAll();
  catalogue_->DeselectNotInstalled(
      {"CORE", "core documents", "Core tools", "Runtime", "Clients", "Charts",
       "ПОЧТА", "Mail filters", "Templates", "Designer"});
  // Reports and Fonts are not installed; Extras, view-only, is not looked at but goes with
  // Fonts, its last selected display child.
  EXPECT_EQ(SelectedNumbers(*catalogue_), "1,2,3,4,5,7,8,9,10,11");
}

// A subsystem whose dependency was left out (its library failed, the run went on) is
// recorded as installed: deselecting the dependency took it along, and the uninstallation
// never handed it to its library, whose records and shortcut stayed.
TEST_F(WorkTrees, AnInstalledSubsystemStaysSelectedWhenWhatItDependsOnIsNot) {
  catalogue_->SelectAll();
  std::vector<std::string> installed;
  for (const TSysNode* node : catalogue_->AllNodes) {
    if (node->Info.Number != 7) installed.push_back(node->Info.ShortName);
  }
  // Charts is not installed; Reports and Mail filters, which depend on it, are, and Reports
  // keeps its display group Clients.
  catalogue_->DeselectNotInstalled(installed);
  EXPECT_EQ(SelectedNumbers(*catalogue_), "1,2,3,4,5,6,8,9,10,11,12,13");
}

}  // namespace
}  // namespace vlm::testing
