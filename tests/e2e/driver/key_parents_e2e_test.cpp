// A vendor's key with the product's key below it, HKCU\Software\<vendor>\Mail,
// listed with "up-to": "Software" and run by the real uninstaller: the
// product's key goes with its tree, and the vendor's key goes when that leaves
// it empty; another product's key below the vendor keeps it, and the run
// still ends 0.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "builder/manifest/manifest.h"
#include "builder/manifest/payload_writer.h"
#include "builder/stub/stub.h"
#include "tests/unit/support/test_support.h"

namespace {

using namespace testing_support;

class KeyParentsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    vendor_ = L"Software\\Tidewater-e2e-" + std::to_wstring(GetCurrentProcessId());
    Make(vendor_ + L"\\Mail\\Accounts", L"Server");
    Make(vendor_ + L"\\Mail", L"Version");
    ASSERT_TRUE(CreateDirectoryW((root_ / L"app").c_str(), nullptr));
  }

  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, vendor_.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, vendor_.c_str());
  }

  // Creates the key with one value.
  void Make(const std::wstring& key, const wchar_t* value) {
    HKEY made;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &made, nullptr));
    RegSetValueExW(made, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(L"x"), 2 * sizeof(WCHAR));
    RegCloseKey(made);
  }

  static bool Exists(const std::wstring& key) {
    HKEY open;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &open) != ERROR_SUCCESS)
      return false;
    RegCloseKey(open);
    return true;
  }

  // Builds the uninstaller with the product's key and runs it quietly.
  long Uninstall() const {
    std::string key;
    for (wchar_t c : vendor_ + L"\\Mail") key += c == L'\\' ? std::string("\\\\") : std::string(1, static_cast<char>(c));
    builder::Manifest manifest = builder::ParseManifest(
        R"({"application": "Tidewater Mail", "registry": [{"root": "HKCU", "path": ")" + key +
        R"(", "up-to": "Software"}]})");
    std::vector<uint8_t> stub = builder::ReadFileBytes(Narrow(UninstallerPath()));
    std::wstring exe = root_ / L"app\\uninstall.exe";
    builder::WriteFileBytes(
        Narrow(exe), builder::BuildUninstaller(stub, builder::WritePayload(manifest), "uninstall.exe"));
    return RunProgram(L"\"" + exe + L"\" /S");
  }

  TempFolder root_;
  std::wstring vendor_;
};

TEST_F(KeyParentsRun, AVendorKeyLeftEmptyGoes) {
  ASSERT_EQ(0, Uninstall());
  EXPECT_FALSE(Exists(vendor_ + L"\\Mail"));
  EXPECT_FALSE(Exists(vendor_));
  EXPECT_TRUE(Exists(L"Software"));
}

TEST_F(KeyParentsRun, AVendorKeyWithAnotherProductsKeyStays) {
  Make(vendor_ + L"\\Tools", L"Version");
  ASSERT_EQ(0, Uninstall());
  EXPECT_FALSE(Exists(vendor_ + L"\\Mail"));
  EXPECT_TRUE(Exists(vendor_ + L"\\Tools"));
  EXPECT_TRUE(Exists(vendor_));
}

}  // namespace
