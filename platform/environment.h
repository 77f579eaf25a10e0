// The Windows environment of a process of the machine.
//
// It travels between processes in one host variable, VLM_ENV (NAME=VALUE lines, UTF-8);
// every other host variable passes through untouched and is never shown to the machine.
// A process started without VLM_ENV gets the logon environment. Names compare without
// regard to case and keep the case they were first written in.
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

// The environment a user gets at logon: SystemRoot, windir, TMP, TEMP and Path (from the
// registry on NT, from c:\autoexec.bat on 9x).
EnvironmentBlock LogonEnvironment();

// The host environment for a child process carrying `block` in VLM_ENV.
std::vector<std::string> HostEnvironmentFor(const EnvironmentBlock& block);

// Encoding of a block in VLM_ENV, and back.
std::string EncodeEnvironment(const EnvironmentBlock& block);
EnvironmentBlock DecodeEnvironment(const std::string& encoded);

// The Path that the PATH and SET PATH lines of an autoexec.bat build, run in order with
// %PATH% expanded (the 9x logon).
std::string PathFromAutoexec(const std::string& text);

// Forgets the loaded environment, so that it is read from VLM_ENV again (for tests).
void ResetEnvironment();

}  // namespace vlm::platform
