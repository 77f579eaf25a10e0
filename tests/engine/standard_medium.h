// The test medium most engine tests install from: five subsystems, two of which share an
// archive, with links, and a dependency of Charts on Tools.
#pragma once

#include "tests/engine/engine_fixture.h"

namespace vlm::testing {

// Base (1) with its children Report (2), Viewer (3) and Charts (4); Tools (5) at the top.
// Report and Viewer share shared.zip; Charts needs Tools.
inline constexpr const char* kStandardCatalogue = R"([Params]
System name=Velmora test
[SubSystems]
Base=1
Report=2
Viewer=3
Charts=4
Tools=5
[Base]
Parent=0
Archive=base.zip
Short name=Base
MenuLink1=EXE\base.exe|||Base|The base program
DesktopLink1=EXE\base.exe|||Base
[Report]
Parent=1
Archive=report.zip, shared.zip
Short name=Report
[Viewer]
Parent=1
Archive=viewer.zip,shared.zip
Short name=Viewer
MenuLink1=EXE\viewer.exe|||Viewer
[Charts]
Parent=1
Depend=5
Archive=charts.zip
Short name=Charts
[Tools]
Parent=0
Archive=tools.zip
Short name=Tools
)";

class StandardMediumTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    MakeStandardMedium();
  }

  void MakeStandardMedium() {
    MakeZip("base.zip", {{"EXE/base.exe", "base program"}, {"SYSTEM/base.dll", "base library"}});
    MakeZip("report.zip", {{"USER/report.txt", "report"}});
    MakeZip("viewer.zip", {{"USER/viewer.txt", "viewer"}, {"EXE/viewer.exe", "viewer program"}});
    MakeZip("shared.zip", {{"SYSTEM/shared.dll", "shared library"}, {"DATA/common.dat", "common"}});
    MakeZip("charts.zip", {{"DATA/charts.dat", "charts"}});
    MakeZip("tools.zip", {{"EXE/tools.exe", "tools"}});
    LoadCatalogue(kStandardCatalogue);
  }

  // A full installation of these subsystems from the standard medium.
  void Install(const std::set<int32_t>& numbers) {
    PlanInstall(numbers);
    RunWorker();
    ASSERT_TRUE(wizard_->Completed);
  }
};

}  // namespace vlm::testing
