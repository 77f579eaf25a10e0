// The Windows environment of this process. Names compare without regard to case and keep
// the case they were first written in.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vlm::platform {

using EnvironmentBlock = std::vector<std::pair<std::string, std::string>>;

// The value of `name`, or "" when it is not set.
std::string GetEnvironmentVariable(const std::string& name);
std::optional<std::string> FindEnvironmentVariable(const std::string& name);
// Sets `name`; std::nullopt removes it.
void SetEnvironmentVariable(const std::string& name, const std::optional<std::string>& value);
// "%NAME%" replaced by the value of NAME; unknown names stay as written.
std::string ExpandEnvironmentStrings(const std::string& text);

// This process's environment, in the order the names were first set.
EnvironmentBlock GetEnvironmentStrings();

// The host's own environment (names and values UTF-8): settings of this system that reach
// its plug-ins and tools outside the Windows environment above, such as VLM_ANSWERS. On
// Windows the two are one.
std::optional<std::string> GetHostVariable(const std::string& name);
void SetHostVariable(const std::string& name, const std::string& value);

// Tells the running programs that the environment in the registry has changed, so that
// what they start next sees the new Path. It never waits for a program that does not
// answer.
void BroadcastEnvironmentChange();

}  // namespace vlm::platform
