// A sample installation under a fresh temporary folder, with its uninstaller
// built in-process from a manifest: listed files (one checked for being in
// use, read-only ones, two shared DLLs counted under SharedDLLs, a listed empty
// folder), a folder tree, folder items with their folders, registry keys and
// values, an uninstall entry, and things the uninstaller must leave alone (a
// user's file beside it, unlisted values and files next to listed ones).
// Everything it made outside its temporary folder and key is removed again
// when it goes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/support/test_support.h"

namespace e2e {

struct InstallationOptions {
  bool askReadOnly = true;  // message 9 is a question (else empty: no question)
  bool askShared = true;    // message 10 is a question (else empty: no question)
  int readOnlyFiles = 1;    // listed read-only files data\ro<k>.dat, asked about last first
  // Extra entries that make the phases last: listed files, folder items and
  // registry values, all present before the run.
  int bulkFiles = 0;
  int bulkItems = 0;
  int bulkValues = 0;
  const wchar_t* captionSuffix = L"";  // follows message 0 and the tag
  bool emptyCompletion = false;       // message 2 is empty
  bool themedControls = false;        // the settings flag that keeps visual styles
  // The pre-uninstall command as the payload holds it (empty: none).
  std::wstring command;
  bool waitForCommand = true;
  unsigned commandTimeout = 0;  // seconds; 0 leaves the field out
  // A closing page: a .cmd file beside the installation that writes pageMark()
  // when opened.
  bool closingPage = false;
  // Programs of the build copied into the installation folder under a name of
  // their own, listed with the flags given when listed.
  struct Copied {
    std::wstring source;  // relative to the build folder
    std::wstring name;
    bool listed;
    std::vector<std::string> flags;
  };
  std::vector<Copied> copies;
};

class SampleInstallation {
 public:
  explicit SampleInstallation(const InstallationOptions& options = {});
  ~SampleInstallation();
  SampleInstallation(const SampleInstallation&) = delete;
  SampleInstallation& operator=(const SampleInstallation&) = delete;

  const std::wstring& uninstaller() const { return uninstaller_; }
  const std::wstring& folder() const { return app_; }
  std::wstring pageMark() const { return root_ / L"page-opened.txt"; }
  // The temporary folder that holds the installation and everything it made.
  const std::wstring& root() const { return root_.path(); }
  // The registry key below HKEY_CURRENT_USER that holds the listed keys and values.
  const std::wstring& key() const { return key_.path(); }
  // Message i of the payload, and a message with its "%s" filled in.
  const std::wstring& message(int index) const { return messages_[index]; }
  std::wstring Formatted(int index, const std::wstring& argument) const;

  // The uninstall entry below HKEY_CURRENT_USER, listed for removal.
  const std::wstring& uninstallEntry() const { return uninstallEntry_; }
  std::wstring inUseFile() const { return app_ + L"\\app.exe"; }  // flagged check-in-use
  std::wstring sharedFile() const { return common_ + L"\\shared.dll"; }  // count 1
  std::wstring readOnlyFile(int k) const;
  int readOnlyFiles() const { return options_.readOnlyFiles; }

  // The built uninstaller's bytes; the payload starts at stubLength().
  const std::vector<uint8_t>& built() const { return built_; }
  size_t stubLength() const { return stubLength_; }
  // Replaces the uninstaller file with these bytes.
  bool WriteUninstaller(const std::vector<uint8_t>& bytes) const;
  // The plain stub as shipped, without payload.
  static std::vector<uint8_t> Stub();

  // Everything is as it was made.
  void ExpectUntouched() const;
  // Everything listed is gone (the read-only files aside: see below), and
  // everything unlisted stays. runIncomplete: the run ended 1603, which keeps
  // the uninstall entry and gives back the shared count it lowered.
  void ExpectUninstalled(bool runIncomplete = false) const;
  // removed[k]: whether read-only file k should be gone; the others stay
  // read-only. Their folder goes when all are gone.
  void ExpectReadOnly(const std::vector<bool>& removed) const;
  void ExpectAllReadOnlyRemoved() const {
    ExpectReadOnly(std::vector<bool>(options_.readOnlyFiles, true));
  }

 private:
  void Make();
  std::wstring ClosingPage() const { return root_ / L"closing page.cmd"; }
  std::string Manifest() const;
  void Build();

  InstallationOptions options_;
  std::wstring tag_;
  testing_support::TempFolder root_;
  testing_support::TempRegistryKey key_;
  std::wstring app_, common_, uninstaller_, uninstallEntry_;
  std::wstring messages_[16];
  std::vector<uint8_t> built_;
  size_t stubLength_ = 0;
};

// The pre-uninstall command is the record tool, copied into the installation
// folder under a name with a space and named quoted, without arguments; there
// is a closing page.
InstallationOptions WithMarkedCommandAndPage(InstallationOptions options = {});
// The first line of what the record tool wrote there (its command line), or
// "(not run)".
std::string RecordedCommandLine(const SampleInstallation& app);

// A fixture for a payload of a test's own, built from manifest text with the
// stub as shipped and written as uninstall.exe into a fresh folder.
class OwnPayload : public ::testing::Test {
 protected:
  void Build(const std::string& manifestText);
  std::wstring uninstaller() const { return folder_ / L"uninstall.exe"; }

  testing_support::TempFolder folder_;
};

// Counts under HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs, in
// the program's own registry view or the one given (KEY_WOW64_32KEY, _64KEY).
bool SetSharedCount(const std::wstring& path, DWORD count, REGSAM view = 0);
// The count, or -1 when the value is missing.
long SharedCount(const std::wstring& path, REGSAM view = 0);

}  // namespace e2e
