// The engine-step seam that runs the real program-group, continuation and file-check steps.
#include <memory>

#include "setup/engine/continuation.h"
#include "setup/engine/engine_steps.h"
#include "setup/engine/file_checks.h"
#include "setup/engine/program_group.h"

namespace vlm {
namespace {

// Hands the worker, and for the holder steps the desktop and menu lists, straight to the vlm
// function of the same name and returns its result unchanged; the class adds no state of its own.
class TStandardEngineSteps : public TEngineSteps {
 public:
  // The vlm:: qualifier matters in these overrides: unqualified, the name would find the member
  // itself and recurse without end.
  bool SearchFiles(TProgressThread& worker) override { return vlm::SearchFiles(worker); }
  bool FindReqFiles(TProgressThread& worker) override { return vlm::FindReqFiles(worker); }
  bool MakePrgGrpHolder(TProgressThread& worker, const std::vector<std::string>& desktop,
                        const std::vector<std::string>& menu) override {
    return vlm::MakePrgGrpHolder(worker, desktop, menu);
  }
  bool DelPrgGrpHolder(TProgressThread& worker, const std::vector<std::string>& desktop,
                       const std::vector<std::string>& menu) override {
    return vlm::DelPrgGrpHolder(worker, desktop, menu);
  }
  void DeleteProgramGroup(TProgressThread& worker) override { vlm::DeleteProgramGroup(worker); }
  bool MakeSaveInt(TProgressThread& worker) override { return vlm::MakeSaveInt(worker); }
  void AnnounceReboot(TProgressThread& worker) override { vlm::AnnounceReboot(worker); }
  void ReadSavedInformation(TProgressThread& worker) override {
    vlm::ReadSavedInformation(worker);
  }
};

}  // namespace

// The class is local to this file, so other files get one only here. The caller owns the new
// object and destroys it through TEngineSteps, which therefore needs a virtual destructor.
std::unique_ptr<TEngineSteps> MakeStandardEngineSteps() {
  return std::make_unique<TStandardEngineSteps>();
}

}  // namespace vlm
