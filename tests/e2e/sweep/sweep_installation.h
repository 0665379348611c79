// A representative installation for runs of the whole uninstall in this
// process, made afresh before every run from a template, with a snapshot of
// everything it holds (files, folders, the link, registry keys and values)
// taken before and after the run and compared against what the payload lists.
//
// It holds every entry kind: listed files (one checked for being in use, two
// read-only ones, a font, a COM server, two shared DLLs counted under
// SharedDLLs), a listed empty folder, two folder trees (one holding a link to a
// folder outside, one holding the protected temporary folder), folder items
// with their folders, registry keys and values, an uninstall entry and
// (optionally) a closing page; and things that must stay (a user's file,
// unlisted values, the link's target and, optionally, a listed file and a
// folder item reached through the link).
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/unit/support/test_support.h"

namespace sweep {

// path -> what it is and holds; the keys name files ("F "), folders ("D "),
// links ("L "), registry keys ("K ") and values ("V ").
using Snapshot = std::map<std::wstring, std::wstring>;

struct RunResult {
  int code = -2;             // the exit code RunUninstall gave, or -2 without a run
  bool crashed = false;      // a fault inside the program's own code
  std::vector<std::wstring> messages;  // texts of the message boxes shown
  std::vector<std::wstring> unlisted;  // changes outside the payload's lists
  bool untouched = false;    // nothing changed at all
  long blocksLeft = 0;       // allocations not released when the run ended
  Snapshot after;            // the installation after the run
  bool entryKept = false;    // the uninstall entry is as it was
};

// The table entries that make a run in this process a run of the built
// uninstaller: GetModuleFileName names its file, message boxes are answered OK
// and recorded, and programs and pages are recorded instead of started (the
// copy that would delete the uninstaller is the end-to-end tests' business).
// Made before a caller's fault, so that the fault sits in front of them.
class RunHooks {
 public:
  RunHooks();

 private:
  testing_support::ScopedApi<&SystemOperations::GetModuleFileName> name_;
  testing_support::ScopedApi<&SystemOperations::MessageBoxW> boxes_;
  testing_support::ScopedApi<&SystemOperations::ShellExecute> starts_;
};

class SweepInstallation {
 public:
  // Makes the template and builds the uninstaller once. The run folder is a
  // fixed folder of the build, where the build put the link. page: the
  // payload names a closing page (for runs in this process, which record it
  // instead of opening it). throughLink: the payload lists a file and a folder
  // item reached through the link, which every run refuses and so leaves.
  SweepInstallation(bool page, bool throughLink);
  ~SweepInstallation();
  SweepInstallation(const SweepInstallation&) = delete;
  SweepInstallation& operator=(const SweepInstallation&) = delete;

  bool ready() const { return ready_; }
  // The exit code of every run that gets through its phases: 1603 when the
  // payload lists the entries reached through the link, else 0.
  int wholeRunCode() const { return throughLink_ ? 1603 : 0; }
  const std::wstring& uninstaller() const { return uninstaller_; }
  // The uninstaller that asks (see Run).
  const std::wstring& askingUninstaller() const { return asking_; }
  // The temporary folder of runs in and from this process: a protected folder
  // inside one of the installation's trees.
  const std::wstring& temporaryFolder() const { return tmp_; }
  // Message i of the payload with its "%s" filled with the uninstaller's path,
  // or with argument.
  std::wstring Message(int index) const { return Formatted(index, uninstaller_); }
  std::wstring Formatted(int index, const std::wstring& argument) const;
  // The shared libraries: counted once (goes) and twice (stays).
  std::wstring sharedFile() const { return run_ + L"\\common\\shared.dll"; }
  std::wstring keptFile() const { return run_ + L"\\common\\kept.dll"; }

  // Makes the installation afresh and takes the snapshot before a run.
  bool Prepare();
  // The whole uninstall in this process with the command line "<path> <options>":
  // start-up, command line, run, teardown, under RunHooks the caller made. A
  // fault inside the program's own code ends the run, not the process. asked:
  // the uninstaller whose payload asks about read-only and shared files (its
  // other texts are the same); a thread answers each read-only question Yes.
  void Run(const wchar_t* options, RunResult* result, bool asked = false);
  // Removes what the run left for later (the temporary copy, the restart
  // list's new entries), takes the snapshot after and compares. removedItself:
  // the run was the real program's, whose copy deletes the uninstaller.
  void Finish(RunResult* result, bool removedItself = false);

  // The snapshot of everything the installation holds now.
  Snapshot Current() const { return Take(); }
  // Waits up to 30 s for the uninstaller's file to go (its temporary copy
  // deletes it once the run has ended); false when it stays.
  bool WaitUntilRemoved() const;

 private:
  void MakeTemplate(bool page, bool throughLink);
  void MakeRegistry() const;
  void DeleteRegistry() const;
  Snapshot Take() const;
  bool Allowed(const std::wstring& entry) const;

  bool ready_ = false;
  bool throughLink_;
  std::wstring root_, template_, run_, app_, outside_, tmp_, uninstaller_, asking_;
  std::wstring key_, uninstallEntry_, fontValue_;
  std::wstring messages_[16];
  uint32_t stubLength_ = 0;
  std::vector<uint8_t> restartList_;
  bool restartListPresent_ = false;
  std::wstring savedTmp_, savedTemp_;
  Snapshot before_;
};

// Allocation bookkeeping of the uninstaller's own blocks in this program.
long BlocksHeld();

}  // namespace sweep
