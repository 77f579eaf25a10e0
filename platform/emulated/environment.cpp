// The process environment of the machine, carried in VLM_ENV, and the host's own.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include "platform/environment.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/name_case.h"
#include "platform/emulated/environment_block.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/machine_setup.h"
#include "platform/files.h"
#include "platform/system_info.h"

// Keeps one environment block per process, an ordered list of name and value pairs apart from the
// host's own variables. The block is loaded on first use: decoded from VLM_ENV when the host
// environment has it, otherwise built as a logon would build it. The lookups, changes and
// expansions that follow work on that block under one mutex. HostEnvironmentFor packs a block back
// into a VLM_ENV entry, which a process given that environment decodes on its own first use.
extern char** environ;

namespace vlm::platform {
namespace {

constexpr char kHostVariable[] = "VLM_ENV";

std::mutex g_env_mutex;
// Empty means not loaded yet, which differs from a loaded block without variables. g_env_mutex
// guards it.
std::optional<EnvironmentBlock> g_env;

EnvironmentBlock::iterator FindName(EnvironmentBlock& block, const std::string& name) {
  for (auto it = block.begin(); it != block.end(); ++it) {
    if (EqualNames(it->first, name)) return it;
  }
  return block.end();
}

void Set(EnvironmentBlock& block, const std::string& name, const std::string& value) {
  auto it = FindName(block, name);
  if (it != block.end()) {
    it->second = value;
  } else {
    block.emplace_back(name, value);
  }
}

// Works in one pass, so a "%" inside a substituted value is not expanded again. With TEMP=C:\T,
// "%NOPE%TEMP%" first yields "%NOPE", then the second "%" opens "%TEMP%", giving "%NOPEC:\T". "%%"
// stays as it is.
std::string Expand(const EnvironmentBlock& block, const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t open = text.find('%', pos);
    // Without the test, npos + 1 would wrap to 0 and the search would start over at the front of
    // the text.
    size_t close = open == std::string::npos ? open : text.find('%', open + 1);
    if (close == std::string::npos) {
      out += text.substr(pos);
      break;
    }
    std::string name = text.substr(open + 1, close - open - 1);
    out += text.substr(pos, open - pos);
    const std::string* value = nullptr;
    for (const auto& [n, v] : block) {
      if (EqualNames(n, name)) value = &v;
    }
    if (value && !name.empty()) {
      out += *value;
      pos = close + 1;
    } else {
      // Unknown: keep the first "%" and look again from the second.
      out += text.substr(open, close - open);
      pos = close;
    }
  }
  return out;
}

// The loaded environment; the caller holds g_env_mutex.
EnvironmentBlock& Loaded() {
  if (!g_env) {
    const char* encoded = std::getenv(kHostVariable);
    // LogonEnvironment runs here with g_env_mutex held, and the mutex is not recursive: nothing it
    // calls may come back to the locking functions of this file.
    g_env = encoded ? DecodeEnvironment(encoded) : LogonEnvironment();
  }
  return *g_env;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  // The "\r" is what splitting a CRLF file at "\n" leaves at the end of a line.
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

}  // namespace

std::optional<std::string> FindEnvironmentVariable(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_env_mutex);
  EnvironmentBlock& block = Loaded();
  auto it = FindName(block, name);
  if (it == block.end()) return std::nullopt;
  return it->second;
}

// An absent variable and an empty one look alike here; FindEnvironmentVariable tells them apart.
std::string GetEnvironmentVariable(const std::string& name) {
  return FindEnvironmentVariable(name).value_or("");
}

// nullopt removes the variable, while an empty string keeps it with an empty value. The host's
// environ is not touched.
void SetEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
  std::lock_guard<std::mutex> lock(g_env_mutex);
  EnvironmentBlock& block = Loaded();
  if (value) {
    Set(block, name, *value);
    return;
  }
  auto it = FindName(block, name);
  if (it != block.end()) block.erase(it);
}

std::string ExpandEnvironmentStrings(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_env_mutex);
  return Expand(Loaded(), text);
}

EnvironmentBlock GetEnvironmentStrings() {
  std::lock_guard<std::mutex> lock(g_env_mutex);
  return Loaded();
}

EnvironmentBlock LogonEnvironment() {
  const Machine& machine = Machine::Current();
  std::string windows = GetWindowsDirectory();
  std::string temp = windows + "\\TEMP";
  EnvironmentBlock block{{"SystemRoot", windows}, {"windir", windows}, {"TMP", temp},
                         {"TEMP", temp}};
  std::string path;
  if (machine.family() == PlatformFamily::kNT) {
    path = ReadSystemPath(machine);
  } else {
    std::string text;
    // When the file cannot be read, Path is still added, with an empty value.
    if (ReadWholeFile("C:\\autoexec.bat", &text)) path = PathFromAutoexec(text);
  }
  block.emplace_back("Path", path);
  return block;
}

std::string EncodeEnvironment(const EnvironmentBlock& block) {
  std::string out;
  for (const auto& [name, value] : block) {
    // A line break inside a value would split it; Windows values have none in practice.
    std::string line = name + "=" + value;
    for (char& c : line) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    out += line + "\n";
  }
  return out;
}

EnvironmentBlock DecodeEnvironment(const std::string& encoded) {
  EnvironmentBlock block;
  size_t pos = 0;
  while (pos < encoded.size()) {
    size_t end = encoded.find('\n', pos);
    if (end == std::string::npos) end = encoded.size();
    std::string line = encoded.substr(pos, end - pos);
    pos = end + 1;
    // "=C:=C:\DIR" style names start with "="; the name ends at the next "=".
    size_t eq = line.find('=', 1);
    if (line.empty() || eq == std::string::npos) continue;
    // Set rather than an append, so a repeated name keeps its first position and takes the last
    // value.
    Set(block, line.substr(0, eq), line.substr(eq + 1));
  }
  return block;
}

std::vector<std::string> HostEnvironmentFor(const EnvironmentBlock& block) {
  std::vector<std::string> out;
  size_t prefix = std::strlen(kHostVariable) + 1;
  for (char** p = environ; p && *p; ++p) {
    // The "=" is checked too, so that "VLM_ENVX=1" is passed on. The inherited VLM_ENV is dropped
    // because the new one is appended below.
    if (std::strncmp(*p, kHostVariable, prefix - 1) == 0 && (*p)[prefix - 1] == '=') continue;
    out.emplace_back(*p);
  }
  out.push_back(std::string(kHostVariable) + "=" + EncodeEnvironment(block));
  return out;
}

std::string PathFromAutoexec(const std::string& text) {
  // Holds PATH alone, so a line can build on the one before: "PATH C:\DOS", then "SET
  // PATH=%PATH%;C:\WIN" gives "C:\DOS;C:\WIN". References to other variables stay as written.
  EnvironmentBlock block{{"PATH", ""}};
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    std::string upper = UpperName(line);
    if (upper.rfind("SET ", 0) == 0) {
      line = Trim(line.substr(4));
      upper = UpperName(line);
    }
    // The length test also makes line[4] below a real character; a bare "PATH" changes nothing.
    if (upper.rfind("PATH", 0) != 0 || line.size() < 5) continue;
    char sep = line[4];
    // Turns away longer names such as PATHEXT.
    if (sep != '=' && sep != ' ' && sep != '\t') continue;
    std::string value = Trim(line.substr(5));
    // For "PATH = C:\DOS" the separator is the space, so the "=" is still at the front of the
    // value.
    if (sep != '=' && !value.empty() && value[0] == '=') value = Trim(value.substr(1));
    block[0].second = Expand(block, value);
  }
  return block[0].second;
}

// Drops every change made to the block; the next use loads it afresh from VLM_ENV or the logon
// values.
void ResetEnvironment() {
  std::lock_guard<std::mutex> lock(g_env_mutex);
  g_env.reset();
}

std::optional<std::string> GetHostVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

// Replaces an existing value. Setting VLM_ENV this way does not alter a block already loaded until
// ResetEnvironment is called.
void SetHostVariable(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

namespace {
std::atomic<int> g_broadcasts{0};
}  // namespace

// A broadcast notifies nobody here; it only raises the count that EnvironmentBroadcastCount
// returns.
void BroadcastEnvironmentChange() { g_broadcasts.fetch_add(1); }

int EnvironmentBroadcastCount() { return g_broadcasts.load(); }

}  // namespace vlm::platform
