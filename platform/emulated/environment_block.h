// How the machine's processes carry their Windows environment, and the logon environment.
//
// The environment travels between processes in one host variable, VLM_ENV (NAME=VALUE
// lines, UTF-8); every other host variable passes through untouched and is never shown to
// the machine. A process started without VLM_ENV gets the logon environment.
//
// Emulated backend: only platform/emulated, the tools of the machine and the tests of the
// emulated machine include this header.
#pragma once

#include <string>
#include <vector>

#include "platform/environment.h"

namespace vlm::platform {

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

// How many times BroadcastEnvironmentChange was called in this process: the machine has no
// other programs to tell, so the broadcast is only counted, for tests.
int EnvironmentBroadcastCount();

}  // namespace vlm::platform
