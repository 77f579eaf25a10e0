// The C registry library for plug-ins: handles over the machine's registry.
#include "platform/registry/vlm_reg.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "platform/codepage.h"
#include "platform/host_path.h"
#include "platform/registry/registry.h"

struct VlmRegKeyHandle {
  vlm::platform::RegKey key;
};

namespace {

using vlm::ERegistryError;
using vlm::platform::RegKey;
using vlm::platform::Registry;
using vlm::platform::RegRoot;
using vlm::platform::RegType;
using vlm::platform::RegValue;

// The last failure's text of each thread, as a plain array. A thread-local object with a
// destructor would make the C++ run-time of a Windows plug-in hold the plug-in's module until
// the calling thread ends, and the last FreeLibrary would then come from inside that thread's
// exit, where the loader waits for the exiting thread itself: setup would never end.
thread_local char t_error[1024];

// Plug-ins speak code page 1251, as the A calls of a Russian Windows do; the registry and the
// messages inside are UTF-8.
void SetError(std::string_view utf8) {
  const std::string message = vlm::platform::Utf8ToCp1251(utf8);
  const size_t size = std::min(message.size(), sizeof t_error - 1);
  std::memcpy(t_error, message.data(), size);
  t_error[size] = '\0';
}

int32_t Fail(int32_t code, std::string_view message) {
  SetError(message);
  return code;
}

int32_t FromError(const ERegistryError& e) {
  switch (e.reason()) {
    case ERegistryError::kDatabase: return Fail(VLM_REG_BADDB, e.Message());
    case ERegistryError::kInvalidName: return Fail(VLM_REG_INVALID_PARAMETER, e.Message());
    case ERegistryError::kKeyDeleted: return Fail(VLM_REG_KEY_DELETED, e.Message());
    case ERegistryError::kNotFound: return Fail(VLM_REG_NOT_FOUND, e.Message());
  }
  return Fail(VLM_REG_BADDB, e.Message());
}

std::optional<RegRoot> PredefinedRoot(VlmRegKey key) {
  if (key == VLM_HKEY_LOCAL_MACHINE) return RegRoot::kLocalMachine;
  if (key == VLM_HKEY_CURRENT_USER) return RegRoot::kCurrentUser;
  return std::nullopt;
}

// Runs `body` with the machine's registry, turning every failure into a code. Each call
// opens the registry afresh: calls are few, each is one change, and a process that moves
// to another machine (tests do) is followed without a cache to invalidate.
template <typename Body>
int32_t Guarded(Body&& body) {
  t_error[0] = '\0';
  try {
    return body(*vlm::platform::OpenMachineRegistry());
  } catch (const ERegistryError& e) {
    return FromError(e);
  } catch (const std::bad_alloc&) {
    return Fail(VLM_REG_BADDB, "out of memory");
  } catch (const std::exception& e) {
    return Fail(VLM_REG_BADDB, e.what());
  }
}

// The open key behind a handle, or a predefined root; std::nullopt for a null handle.
std::optional<RegKey> KeyOf(Registry& registry, VlmRegKey handle) {
  if (handle == nullptr) return std::nullopt;
  if (std::optional<RegRoot> root = PredefinedRoot(handle)) return registry.OpenKey(*root, "");
  return handle->key;
}

// A text a plug-in passed (code page 1251; null is empty), as UTF-8.
std::string FromPlugin(const char* s) { return vlm::platform::Cp1251ToUtf8(s != nullptr ? s : ""); }

bool IsText(RegType type) {
  return type == RegType::kSz || type == RegType::kExpandSz || type == RegType::kMultiSz;
}

}  // namespace

int32_t vlm_reg_open_key(VlmRegKey parent, const char* subkey, uint8_t create,
                         VlmRegKey* result) {
  if (result == nullptr) return Fail(VLM_REG_INVALID_PARAMETER, "no place for the result");
  *result = nullptr;
  return Guarded([&](Registry& registry) {
    std::optional<RegKey> base = KeyOf(registry, parent);
    if (!base) return Fail(VLM_REG_INVALID_HANDLE, "invalid key handle");
    std::optional<RegKey> key;
    if (create != 0) {
      key = registry.CreateKey(*base, FromPlugin(subkey));
    } else {
      key = registry.OpenKey(*base, FromPlugin(subkey));
    }
    if (!key) {
      return Fail(VLM_REG_NOT_FOUND,
                  "the key \"" + base->FullName() + "\\" + FromPlugin(subkey) + "\" does not exist");
    }
    *result = new VlmRegKeyHandle{std::move(*key)};
    return VLM_REG_OK;
  });
}

int32_t vlm_reg_close_key(VlmRegKey key) {
  t_error[0] = '\0';
  if (key == nullptr) return Fail(VLM_REG_INVALID_HANDLE, "invalid key handle");
  if (!PredefinedRoot(key)) delete key;
  return VLM_REG_OK;
}

int32_t vlm_reg_set_value(VlmRegKey key, const char* name, uint32_t type, const void* data,
                          uint32_t size) {
  if (data == nullptr && size != 0) return Fail(VLM_REG_INVALID_PARAMETER, "no data");
  std::string bytes(static_cast<const char*>(data), data != nullptr ? size : 0);
  if (IsText(static_cast<RegType>(type))) bytes = vlm::platform::Cp1251ToUtf8(bytes);
  std::optional<RegValue> value = RegValue::FromBytes(static_cast<RegType>(type), bytes);
  if (!value) return Fail(VLM_REG_INVALID_PARAMETER, "a REG_DWORD value needs 4 bytes");
  return Guarded([&](Registry& registry) {
    std::optional<RegKey> k = KeyOf(registry, key);
    if (!k) return Fail(VLM_REG_INVALID_HANDLE, "invalid key handle");
    registry.SetValue(*k, FromPlugin(name), *value);
    return VLM_REG_OK;
  });
}

int32_t vlm_reg_query_value(VlmRegKey key, const char* name, uint32_t* type, void* data,
                            uint32_t* size) {
  if (data != nullptr && size == nullptr)
    return Fail(VLM_REG_INVALID_PARAMETER, "a buffer without its size");
  return Guarded([&](Registry& registry) {
    std::optional<RegKey> k = KeyOf(registry, key);
    if (!k) return Fail(VLM_REG_INVALID_HANDLE, "invalid key handle");
    std::optional<RegValue> value = registry.QueryValue(*k, FromPlugin(name));
    if (!value) {
      return Fail(VLM_REG_NOT_FOUND, "the value \"" + std::string(FromPlugin(name)) +
                                         "\" does not exist in \"" + k->FullName() + "\"");
    }
    if (type != nullptr) *type = static_cast<uint32_t>(value->type);
    std::string bytes = value->ToBytes();
    // A letter code page 1251 cannot hold reaches the plug-in as '?', as RegQueryValueExA
    // gives it.
    if (IsText(value->type)) bytes = vlm::platform::Utf8ToCp1251(bytes);
    if (size == nullptr) return VLM_REG_OK;
    const uint32_t capacity = *size;
    *size = static_cast<uint32_t>(bytes.size());
    if (data == nullptr) return VLM_REG_OK;
    if (capacity < bytes.size()) return Fail(VLM_REG_MORE_DATA, "the buffer is too small");
    std::memcpy(data, bytes.data(), bytes.size());
    return VLM_REG_OK;
  });
}

int32_t vlm_reg_delete_value(VlmRegKey key, const char* name) {
  return Guarded([&](Registry& registry) {
    std::optional<RegKey> k = KeyOf(registry, key);
    if (!k) return Fail(VLM_REG_INVALID_HANDLE, "invalid key handle");
    if (!registry.DeleteValue(*k, FromPlugin(name))) {
      return Fail(VLM_REG_NOT_FOUND,
                  "the value \"" + std::string(FromPlugin(name)) + "\" does not exist");
    }
    return VLM_REG_OK;
  });
}

int32_t vlm_reg_delete_key(VlmRegKey parent, const char* subkey) {
  return Guarded([&](Registry& registry) {
    std::optional<RegKey> base = KeyOf(registry, parent);
    if (!base) return Fail(VLM_REG_INVALID_HANDLE, "invalid key handle");
    if (!registry.KeyAlive(*base)) {
      return Fail(VLM_REG_KEY_DELETED, "the key \"" + base->FullName() + "\" has been deleted");
    }
    std::string path = base->path;
    const std::string sub_text = FromPlugin(subkey);
    std::string_view sub = sub_text;
    if (!sub.empty() && sub.front() == '\\') sub.remove_prefix(1);
    if (!sub.empty()) path = path.empty() ? std::string(sub) : path + "\\" + std::string(sub);
    if (!registry.DeleteKey(base->root, path))
      return Fail(VLM_REG_NOT_FOUND, "the key \"" + path + "\" does not exist");
    return VLM_REG_OK;
  });
}

const char* vlm_reg_error_text(void) { return t_error; }

int32_t vlm_machine_host_path(const char* machine_path, char* buffer, uint32_t* size) {
  t_error[0] = '\0';
  if (machine_path == nullptr || size == nullptr)
    return Fail(VLM_REG_INVALID_PARAMETER, "no path or no size");
  std::string host;
  try {
    host = vlm::platform::HostPath(FromPlugin(machine_path));
  } catch (const std::exception& e) {
    return Fail(VLM_REG_NOT_FOUND, e.what());
  }
  if (host.empty()) {
    return Fail(VLM_REG_NOT_FOUND,
                "the path \"" + FromPlugin(machine_path) + "\" lies on no drive of the machine");
  }
  const uint32_t capacity = *size;
  *size = static_cast<uint32_t>(host.size() + 1);
  if (buffer == nullptr || capacity < host.size() + 1)
    return Fail(VLM_REG_MORE_DATA, "the buffer is too small");
  std::memcpy(buffer, host.c_str(), host.size() + 1);
  return VLM_REG_OK;
}
