// Archive sizes read from real archives through the ZIP reader, on a temporary machine.
#include <cstdlib>

#include "platform/errors.h"
#include "setup/catalogue/archive_list.h"
#include "setup/catalogue/archive_size.h"
#include "setup/catalogue/zip_measure.h"
#include "tests/catalogue/catalogue_fixture.h"
#include "tests/support/temp_machine.h"

namespace vlm::testing {
namespace {

class ZipMeasure : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    machine_ = std::make_unique<TempMachine>();
    dir_ = machine_->Scratch("media");
  }
  void TearDown() override {
    machine_.reset();
    CatalogueTest::TearDown();
  }

  // Makes `archive` in the temporary directory from files of the given sizes (and one
  // directory member) with the zip command.
  std::string MakeZip(const std::string& archive, std::vector<size_t> sizes) {
    const std::string content = dir_ + "/content";
    std::filesystem::create_directories(content + "/sub");
    for (size_t i = 0; i < sizes.size(); ++i) {
      const std::string name = "sub/f" + std::to_string(i) + ".txt";
      WriteFileBytes(content + "/" + name, std::string(sizes[i], 'x'));
    }
    const std::string command = "cd '" + content + "' && zip -q -r '" + (dir_ + "/" + archive) +
                                "' sub && rm -r sub";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return dir_ + "/" + archive;
  }

  std::unique_ptr<TempMachine> machine_;
  std::string dir_;  // host path
};

TEST_F(ZipMeasure, SizesComeFromTheArchiveDirectory) {
  const std::string first = MakeZip("first.zip", {1000, 24});
  const std::string second = MakeZip("second.zip", {4096});
  WriteFileBytes(dir_ + "/broken.zip", "this is not a ZIP archive at all");

  TArchiveSize sizes;
  sizes.AddName(first);
  sizes.AddName(dir_ + "/missing.zip");
  sizes.AddName(second);
  sizes.ReadSizes();
  EXPECT_EQ(sizes.Items(0)->Size, 1024);
  EXPECT_EQ(sizes.Items(1)->Size, 0);
  EXPECT_EQ(sizes.Items(2)->Size, 4096);

  TSubsystemInfo info;
  TArchiveList selected;
  selected.AddArchive(first, &info);
  EXPECT_EQ(RequiredKilobytes(sizes.TotalFor(selected)), 1);

  // A path of the machine, in another letter case than the file on the disk.
  const std::string on_c = "C:\\Media\\FIRST.ZIP";
  std::filesystem::create_directories(machine_->Host("C:\\media"));
  std::filesystem::copy_file(first, machine_->Host("C:\\media") + "/first.zip");
  TArchiveSize on_machine;
  on_machine.AddName(on_c);
  on_machine.ReadSizes();
  EXPECT_EQ(on_machine.Items(0)->Size, 1024);

  sizes.AddName(dir_ + "/broken.zip");
  EXPECT_THROW(sizes.ReadSizes(), Exception);  // the reader's own error class
  EXPECT_EQ(sizes.Items(2)->Size, 4096);  // measured before the broken one
}

}  // namespace
}  // namespace vlm::testing
