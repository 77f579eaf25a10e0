// The registry record of installed subsystems, against a registry database of a temporary
// machine.
#include "platform/registry/registry.h"
#include "setup/catalogue/installed_records.h"
#include "tests/catalogue/catalogue_fixture.h"
#include "tests/support/temp_machine.h"

namespace vlm::testing {
namespace {

using platform::RegRoot;
using platform::RegValue;

// Gives each test an empty machine, its registry and the loaded fixture tree. The base SetUp runs
// first because it installs the log and front end that loading may use, and the machine must exist
// before its registry is opened. TearDown goes the other way, closing the registry before the
// machine goes. tree_ is destroyed with this class, before the base class's file_ from which it
// was loaded.
class InstalledRecords : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    machine_ = std::make_unique<TempMachine>();
    registry_ = platform::OpenMachineRegistry();
    tree_ = LoadedFixture();
  }
  void TearDown() override {
    registry_.reset();
    machine_.reset();
    CatalogueTest::TearDown();
  }

  platform::RegKey CreateKey() {
    return registry_->CreateKey(RegRoot::kLocalMachine, kSubSystemsKey);
  }

  std::unique_ptr<TempMachine> machine_;
  std::unique_ptr<platform::Registry> registry_;
  std::unique_ptr<TSysTree> tree_;
};

TEST_F(InstalledRecords, RegisterWritesSelectedSubsystemsAndKeepsExistingValues) {
  platform::RegKey key = CreateKey();
  // Mail is node 8, selected below. Its value exists in another letter case, and registering must
  // find it and not write "Installed" over it.
  registry_->SetValue(key, "MAIL", RegValue::Sz("kept"));
  tree_->DeselectAll();
  // The order 8, 1, 2 has no effect on the result: values are written in tree order, after the
  // MAIL that was there already.
  for (int32_t number : {8, 1, 2}) tree_->FindNode(number)->Info.Selected = true;
  EXPECT_TRUE(tree_->UpdateSubsystemRegistry(*registry_, key, kRegisterSubsystems));
  // Each subsystem before its children; the existing value keeps its name and data.
  EXPECT_EQ(registry_->EnumValueNames(key),
            (std::vector<std::string>{"MAIL", "Core", "Core documents"}));
  EXPECT_EQ(registry_->QueryValue(key, "Mail")->text, "kept");
  EXPECT_EQ(*registry_->QueryValue(key, "Core"), RegValue::Sz("Installed"));
  EXPECT_EQ(ReadInstalledNames(*registry_), registry_->EnumValueNames(key));
  EXPECT_EQ(ReadInstalledNames(), registry_->EnumValueNames(key));  // the machine's own
}

// Deletion goes by the snapshot, so it has to be taken after the flags are set. Mail and Designer
// are outside it and go, Core is in it and stays, and "Other system" stays because no subsystem of
// the tree has that name.
TEST_F(InstalledRecords, UnregisterDeletesOnlySubsystemsNotInTheSnapshot) {
  platform::RegKey key = CreateKey();
  for (const char* name : {"Core", "Mail", "Designer", "Other system"}) {
    registry_->SetValue(key, name, RegValue::Sz("Installed"));
  }
  tree_->SelectAll();
  tree_->FindNode(8)->Info.Selected = false;
  tree_->FindNode(11)->Info.Selected = false;
  tree_->SnapshotSelection();
  EXPECT_TRUE(tree_->UpdateSubsystemRegistry(*registry_, key, kUnregisterSubsystems));
  EXPECT_EQ(registry_->EnumValueNames(key), (std::vector<std::string>{"Core", "Other system"}));
}

TEST_F(InstalledRecords, RegistryErrorEndsTheWalkAndIsReported) {
  platform::RegKey key = CreateKey();
  tree_->DeselectAll();
  tree_->FindNode(1)->Info.Selected = true;
  tree_->FindNode(2)->Info.Selected = true;
  // Creating the path again makes a new key, to which the old handle does not attach.
  registry_->DeleteKey(RegRoot::kLocalMachine, kSubSystemsKey);
  registry_->CreateKey(RegRoot::kLocalMachine, kSubSystemsKey);
  // The handle names a deleted key now: the first write raises, and nothing follows.
  EXPECT_FALSE(tree_->UpdateSubsystemRegistry(*registry_, key, kRegisterSubsystems));
  auto fresh = registry_->OpenKey(RegRoot::kLocalMachine, kSubSystemsKey);
  ASSERT_TRUE(fresh);
  // An empty new key shows that no write reached it by way of the path.
  EXPECT_TRUE(registry_->EnumValueNames(*fresh).empty());
}

// SetUp creates no subsystems key, so both forms of ReadInstalledNames must take a missing key as
// an empty list, not an error.
TEST_F(InstalledRecords, NoKeyMeansNothingInstalled) {
  EXPECT_TRUE(ReadInstalledNames(*registry_).empty());
  EXPECT_TRUE(ReadInstalledNames().empty());
}

}  // namespace
}  // namespace vlm::testing
