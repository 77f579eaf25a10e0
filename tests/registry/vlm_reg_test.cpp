// The plug-ins' C registry library, called as a plug-in calls it.
#include "platform/registry/vlm_reg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

// One machine for the whole program: the library keeps its connection for the process.
class Machine : public ::testing::Environment {
 public:
  // gtest runs this before the first test, so the variable is set before any library call is made.
  // The final 1 replaces a value inherited from the caller's environment.
  void SetUp() override { ::setenv("VLM_MACHINE", (dir_ / "machine").c_str(), 1); }
  vlm::testing::TempDir dir_;
};
::testing::Environment* const machine = ::testing::AddGlobalTestEnvironment(new Machine);

// A key handle closed at the end of the scope.
struct Key {
  // A failed open leaves the handle null, so there is nothing to close then.
  ~Key() {
    if (handle) vlm_reg_close_key(handle);
  }
  VlmRegKey handle = nullptr;
};

TEST(VlmReg, ValuesInTheLayoutOfTheWindowsCalls) {
  Key key;
  ASSERT_EQ(vlm_reg_open_key(VLM_HKEY_LOCAL_MACHINE, "Software\\Plugin", 1, &key.handle),
            VLM_REG_OK)
      << vlm_reg_error_text();
  const uint32_t dword = 0x12345678;
  // The eight written bytes and the literal's own NUL make 9, and sizeof passes all of them.
  const char multi[] = "one\0two\0";  // with the literal's own NUL: the list's end
  // The size counts the terminator: three bytes for "C:\", three single-byte letters of code page
  // 1251 and the NUL make 7.
  ASSERT_EQ(vlm_reg_set_value(key.handle, "Dir", VLM_REG_SZ, "C:\\\xC2\xE5\xEB", 7), VLM_REG_OK);
  ASSERT_EQ(vlm_reg_set_value(key.handle, "N", VLM_REG_DWORD, &dword, 4), VLM_REG_OK);
  ASSERT_EQ(vlm_reg_set_value(key.handle, "M", VLM_REG_MULTI_SZ, multi, sizeof multi), VLM_REG_OK);
  // A null name sets the default value, which is read back further down under the empty name.
  ASSERT_EQ(vlm_reg_set_value(key.handle, nullptr, VLM_REG_BINARY, "\0\1", 2), VLM_REG_OK);
  EXPECT_EQ(vlm_reg_set_value(key.handle, "bad", VLM_REG_DWORD, &dword, 3),
            VLM_REG_INVALID_PARAMETER);

  // Size first, then the data; a short buffer gets the size it needs.
  uint32_t type = 0, size = 0;
  // A null buffer asks for the type and size only. The lower-case "dir" must find the value
  // written as "Dir".
  ASSERT_EQ(vlm_reg_query_value(key.handle, "dir", &type, nullptr, &size), VLM_REG_OK);
  EXPECT_EQ(type, VLM_REG_SZ);
  EXPECT_EQ(size, 7u);
  char buffer[16] = {};
  uint32_t small = 3;
  EXPECT_EQ(vlm_reg_query_value(key.handle, "Dir", &type, buffer, &small), VLM_REG_MORE_DATA);
  EXPECT_EQ(small, 7u);
  // The size is both input and output: the buffer's capacity going in, the data's length coming
  // out. It has to be set again before each query, or the next call would see the previous length
  // as its capacity.
  size = sizeof buffer;
  ASSERT_EQ(vlm_reg_query_value(key.handle, "Dir", &type, buffer, &size), VLM_REG_OK);
  EXPECT_STREQ(buffer, "C:\\\xC2\xE5\xEB");

  uint32_t read = 0;
  size = 4;
  ASSERT_EQ(vlm_reg_query_value(key.handle, "N", &type, &read, &size), VLM_REG_OK);
  EXPECT_EQ(type, VLM_REG_DWORD);
  EXPECT_EQ(read, dword);
  size = sizeof buffer;
  ASSERT_EQ(vlm_reg_query_value(key.handle, "M", &type, buffer, &size), VLM_REG_OK);
  EXPECT_EQ(std::string(buffer, size), std::string(multi, sizeof multi));
  size = sizeof buffer;
  ASSERT_EQ(vlm_reg_query_value(key.handle, "", &type, buffer, &size), VLM_REG_OK);
  EXPECT_EQ(type, VLM_REG_BINARY);
  EXPECT_EQ(std::string(buffer, size), std::string("\0\1", 2));

  EXPECT_EQ(vlm_reg_delete_value(key.handle, "N"), VLM_REG_OK);
  // With all output pointers null, the call only asks whether the value exists.
  EXPECT_EQ(vlm_reg_query_value(key.handle, "N", nullptr, nullptr, nullptr), VLM_REG_NOT_FOUND);
  EXPECT_EQ(vlm_reg_delete_value(key.handle, "N"), VLM_REG_NOT_FOUND);
  EXPECT_NE(std::strlen(vlm_reg_error_text()), 0u);
}

TEST(VlmReg, OpenWithoutCreateDeleteTreeAndDeletedHandles) {
  Key missing;
  EXPECT_EQ(vlm_reg_open_key(VLM_HKEY_CURRENT_USER, "Software\\Nope", 0, &missing.handle),
            VLM_REG_NOT_FOUND);
  // The failed open must leave the handle null, otherwise the destructor would close something
  // that was never opened.
  EXPECT_EQ(missing.handle, nullptr);

  Key parent, child;
  ASSERT_EQ(vlm_reg_open_key(VLM_HKEY_CURRENT_USER, "Software\\Tree", 1, &parent.handle),
            VLM_REG_OK);
  // The path is relative to the parent handle, and both "A" and "B" are created on the way.
  ASSERT_EQ(vlm_reg_open_key(parent.handle, "A\\B", 1, &child.handle), VLM_REG_OK);
  ASSERT_EQ(vlm_reg_set_value(child.handle, "v", VLM_REG_SZ, "x", 2), VLM_REG_OK);
  Key reopened;
  EXPECT_EQ(vlm_reg_open_key(VLM_HKEY_CURRENT_USER, "SOFTWARE\\TREE\\a\\b", 0, &reopened.handle),
            VLM_REG_OK);

  EXPECT_EQ(vlm_reg_delete_key(parent.handle, "A"), VLM_REG_OK);
  // The child handle was opened before its tree was deleted. Using it gives a distinct code, while
  // deleting the same path again by name merely finds nothing.
  EXPECT_EQ(vlm_reg_set_value(child.handle, "v", VLM_REG_SZ, "x", 2), VLM_REG_KEY_DELETED);
  EXPECT_EQ(vlm_reg_delete_key(parent.handle, "A"), VLM_REG_NOT_FOUND);
  EXPECT_EQ(vlm_reg_open_key(VLM_HKEY_CURRENT_USER, "a\\\\b", 1, &missing.handle),
            VLM_REG_INVALID_PARAMETER);
  EXPECT_EQ(vlm_reg_open_key(nullptr, "x", 1, &missing.handle), VLM_REG_INVALID_HANDLE);
  // An empty path would mean the root itself, which cannot be deleted.
  EXPECT_EQ(vlm_reg_delete_key(VLM_HKEY_CURRENT_USER, ""), VLM_REG_INVALID_PARAMETER);
}

TEST(VlmReg, MachinePathsMapToHostPaths) {
  char buffer[512];
  uint32_t size = sizeof buffer;
  ASSERT_EQ(vlm_machine_host_path("C:\\WINDOWS", buffer, &size), VLM_REG_OK)
      << vlm_reg_error_text();
  const std::string expected = std::string(std::getenv("VLM_MACHINE"));
  // Searching backwards from position 0 can match only at the start, so this checks that the host
  // path begins with the machine's directory.
  EXPECT_EQ(std::string(buffer).rfind(expected, 0), 0u) << buffer;
  EXPECT_EQ(size, std::strlen(buffer) + 1);

  uint32_t small = 2;
  EXPECT_EQ(vlm_machine_host_path("C:\\WINDOWS", buffer, &small), VLM_REG_MORE_DATA);
  // The short call reports the full size including the terminator, the same number the successful
  // call returned.
  EXPECT_EQ(small, size);
  size = sizeof buffer;
  EXPECT_EQ(vlm_machine_host_path("Q:\\nothing", buffer, &size), VLM_REG_NOT_FOUND);
}

}  // namespace
