// Reading, writing and clearing the mark of an action in progress.
#include "setup/catalogue/pending_action.h"

#include <exception>

#include "platform/registry/registry.h"
#include "setup/startup/text.h"

namespace vlm {
namespace {

using platform::RegRoot;
using platform::RegValue;

std::string Text(platform::Registry& registry, const platform::RegKey& key, const char* name) {
  auto value = registry.QueryValue(key, name);
  return value ? value->text : std::string();
}

}  // namespace

const char* PendingKindName(TPendingKind kind) {
  switch (kind) {
    case TPendingKind::kInstall: return "Install";
    case TPendingKind::kUninstall: return "Uninstall";
  }
  return "";
}

std::optional<TPendingAction> ReadPendingAction() {
  try {
    const auto opened_registry = platform::OpenMachineRegistry();
    platform::Registry& registry = *opened_registry;
    auto key = registry.OpenKey(RegRoot::kLocalMachine, kPendingActionKey);
    if (!key) return std::nullopt;
    TPendingAction action;
    const std::string kind = UpperAZ(Trim(Text(registry, *key, "Action")));
    if (kind == UpperAZ(PendingKindName(TPendingKind::kInstall))) {
      action.Action = TPendingKind::kInstall;
    } else if (kind == UpperAZ(PendingKindName(TPendingKind::kUninstall))) {
      action.Action = TPendingKind::kUninstall;
    } else {
      return std::nullopt;
    }
    action.Path = Text(registry, *key, "Path");
    while (!action.Path.empty() && action.Path.back() == '\\') action.Path.pop_back();
    action.ProgramGroup = Text(registry, *key, "Program Group");
    action.SystemName = Text(registry, *key, "System name");
    return action;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool WritePendingAction(const TPendingAction& action) {
  try {
    const auto opened_registry = platform::OpenMachineRegistry();
    platform::Registry& registry = *opened_registry;
    // One transaction: a mark is never seen with the action of one run and the directory
    // of another.
    platform::Registry::Transaction transaction(registry);
    const platform::RegKey key = registry.CreateKey(RegRoot::kLocalMachine, kPendingActionKey);
    registry.SetValue(key, "Action", RegValue::Sz(PendingKindName(action.Action)));
    registry.SetValue(key, "Path", RegValue::Sz(action.Path));
    registry.SetValue(key, "Program Group", RegValue::Sz(action.ProgramGroup));
    registry.SetValue(key, "System name", RegValue::Sz(action.SystemName));
    transaction.Commit();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ClearPendingAction() {
  try {
    const auto opened_registry = platform::OpenMachineRegistry();
    platform::Registry& registry = *opened_registry;
    registry.DeleteKey(RegRoot::kLocalMachine, kPendingActionKey);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vlm
