// Registry removal against Wine's real registry.
#include <gtest/gtest.h>

#include "removal/registry.h"
#include "platform/system_api.h"

namespace {

// A root stored as 32 bits reaches the system as the predefined key, in both
// flavours: the x64 handle is the sign-extended value.
TEST(RegistryRootKey, StoredRootsAreThePredefinedKeys) {
  EXPECT_EQ(HKEY_CLASSES_ROOT, RegistryRootKey(0x80000000u));
  EXPECT_EQ(HKEY_CURRENT_USER, RegistryRootKey(0x80000001u));
  EXPECT_EQ(HKEY_LOCAL_MACHINE, RegistryRootKey(0x80000002u));
  EXPECT_EQ(HKEY_USERS, RegistryRootKey(0x80000003u));
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_SUCCESS,
            SystemApiTable.RegOpenKeyEx(RegistryRootKey(0x80000002u),
                                        L"Software\\Microsoft\\Windows\\CurrentVersion", 0,
                                        KEY_READ, &key));
  if (key) RegCloseKey(key);
}

}  // namespace
