#include "driver/run_uninstall.h"

#include "base/allocation.h"
#include "base/process_state.h"
#include "driver/pre_uninstall.h"
#include "payload/loader.h"
#include "payload/messages.h"
#include "payload/tables.h"
#include "platform/system_api.h"
#include "platform/system_libraries.h"
#include "removal/files.h"
#include "removal/folders.h"
#include "removal/registry.h"
#include "removal/run_log.h"
#include "removal/self_removal.h"
#include "ui/message_box.h"
#include "ui/owner_window.h"
#include "ui/progress.h"

namespace {

constexpr WORD kProgressTemplate = 110;
constexpr int kProgressText = 1000;
constexpr int kProgressBarControl = 1009;
// The exit codes of a run that was cancelled, and of one that left something
// it set out to remove.
constexpr int kCancelled = 1602;
constexpr int kLeftSomething = 1603;
// The exit code of a run that found another run of this uninstaller going on
// (the system's "another installation is already in progress").
constexpr int kOtherRun = 1618;
// The log's names of the phases that messages 11 to 14 announce.
const char* const kPhaseNames[] = {"files", "items", "folders", "registry"};
const WCHAR kNotConfirmed[] = L"not confirmed";

// Message 7 or 8 with the uninstaller's path, in a box without owner. Nothing
// is shown when even the text buffer cannot be had.
void ReportLoadFailure(int code) {
  WCHAR* text = nullptr;
  if (!AllocateZeroed(MESSAGE_BUFFER_CAPACITY * sizeof(WCHAR), &text)) return;
  FormatMessageText(text, code, ModulePath);
  ShowMessageBox(text, MESSAGE_BOX_OK);
  ReleaseBlock(&text);
}

// The name of a window station's or desktop's object into name (kPathCapacity
// characters); false when the system cannot say or it does not fit.
bool ObjectName(HANDLE object, WCHAR* name) {
  return object && SystemApiTable.GetUserObjectInformation(object, UOI_NAME, name,
                                                           kPathCapacity * sizeof(WCHAR), nullptr);
}

// Whether nobody sees the run's windows: the process's window station is not
// visible (the system account's, where deployment services run), or the
// thread's desktop is not the input desktop (a hidden desktop of a service or
// a scheduled task). Without window stations, or when the system cannot say,
// it is taken as seen.
bool NobodySees() {
  USEROBJECTFLAGS flags;
  HWINSTA station = SystemGetProcessWindowStation();
  if (!station) return false;
  if (SystemApiTable.GetUserObjectInformation(station, UOI_FLAGS, &flags, sizeof flags,
                                              nullptr) &&
      !(flags.dwFlags & WSF_VISIBLE))
    return true;
  // Both names come from the system, so one desktop gives the same text twice.
  WCHAR own[kPathCapacity], input[kPathCapacity];
  HDESK inputDesktop = SystemOpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
  bool hidden = ObjectName(SystemGetThreadDesktop(GetCurrentThreadId()), own) &&
                ObjectName(inputDesktop, input);
  if (hidden) {
    int i = 0;
    while (own[i] && own[i] == input[i]) ++i;
    hidden = own[i] != input[i];
  }
  if (inputDesktop) SystemCloseDesktop(inputDesktop);
  return hidden;
}

// One run of this uninstaller at a time, whatever path started it: a mutex
// named after its own file's identity (volume serial and file id), in the
// namespace every session shares, kept until the process ends. False when
// another run holds it (or holds it with rights this run lacks). Where the
// identity or the mutex cannot be had, the run goes ahead as before. A process
// holds one claim: running again in the same process gives up the earlier one.
HANDLE RunMutex = nullptr;

bool ClaimRun(HANDLE own) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(own, &info)) return true;
  char name[64];
  wsprintfA(name, "Global\\uninstall-run-%08lx-%08lx%08lx", info.dwVolumeSerialNumber,
            info.nFileIndexHigh, info.nFileIndexLow);
  if (RunMutex) CloseHandle(RunMutex);
  RunMutex = CreateMutexA(nullptr, FALSE, name);
  return RunMutex ? GetLastError() != ERROR_ALREADY_EXISTS : GetLastError() != ERROR_ACCESS_DENIED;
}

// The system's own text for another installation in progress, in a box; none
// where the system has no such text.
void ReportOtherRun() {
  WCHAR* text;
  if (!FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                          FORMAT_MESSAGE_IGNORE_INSERTS,
                      nullptr, kOtherRun, 0, reinterpret_cast<WCHAR*>(&text), 0, nullptr))
    return;
  ShowMessageBox(text, MESSAGE_BOX_OK);
  LocalFree(text);
}

void ShowPhaseText(int message) {
  LogPhase = kPhaseNames[message - MESSAGE_PROGRESS_FILES];
  if (ProgressDialog)
    SystemApiTable.SetDlgItemText(ProgressDialog, kProgressText, MessageText(0, message));
}

void OpenProgressDialog() {
  ResetProgressPercent();
  ProgressDialog = SystemApiTable.CreateDialogParam(InstanceHandle,
                                                    MAKEINTRESOURCEW(kProgressTemplate),
                                                    OwnerWindow, ProgressDialogProc, 0);
  if (!ProgressDialog) return;
  ProgressBar = GetDlgItem(ProgressDialog, kProgressBarControl);
  ProgressTotal = RegistryEntryCount + 2 * FileEntryCount + FolderItemEntryCount;
}

void CloseProgressDialog() {
  SetProgressPercent(100);  // the bar ends full before the completion message
  if (ProgressDialog) DestroyWindow(ProgressDialog);
  ProgressDialog = nullptr;
  ProgressBar = nullptr;
  ProgressTotal = 0;
}

// Confirmation, the in-use loop, the pre-uninstall command, the phases, the
// completion message and the closing page. Returns the confirmation result: IDOK, or the id of the answer that ended
// the run early.
int Uninstall() {
  if (!QuietMode) {
    EndReason = kNotConfirmed;
    int answer = ShowMessageBox(MessageText(0, MESSAGE_CONFIRM), MESSAGE_BOX_OK_CANCEL);
    if (answer != IDOK) return answer;
    // The in-use file given up on is in WorkPath.
    EndReason = kEndInUse;
    while (AnyListedFileInUse())
      if (ShowMessageBox(MessageText(0, MESSAGE_IN_USE), MESSAGE_BOX_RETRY_CANCEL) == IDCANCEL)
        return IDCANCEL;
    EndReason = nullptr;
  }
  LogPhase = "command";
  if (SettingsCommand() && (!OptionX || OptionS)) RunPreUninstallCommand();
  // A command still running at the limit of a run nobody watches: nothing is
  // removed, and the run ends as one that left everything.
  if (RunLeftSomething) return IDOK;

  if (!QuietMode) OpenProgressDialog();
  ShowPhaseText(MESSAGE_PROGRESS_FILES);
  RemoveListedFiles();
  LogPhase = "trees";
  RemoveFolderTrees();
  ShowPhaseText(MESSAGE_PROGRESS_ITEMS);
  RemoveItemFiles();
  RemoveItemFolders();
  ShowPhaseText(MESSAGE_PROGRESS_FOLDERS);
  PruneEmptyFolders();
  ShowPhaseText(MESSAGE_PROGRESS_REGISTRY);
  RemoveRegistryEntries();
  GiveBackSharedCounts();
  CloseProgressDialog();

  const WCHAR* done = MessageText(0, MESSAGE_DONE);
  if (!QuietMode && done[0]) ShowMessageBox(done, MESSAGE_BOX_OK);
  const WCHAR* page = SettingsPage();
  if (page && !OptionS && !OptionX && !Unattended) OpenPage(page);
  return IDOK;
}

}  // namespace

int RunUninstall() {
  // Nobody could confirm a run that asks first; a quiet one goes unattended.
  if (NobodySees()) {
    EndReason = kNotConfirmed;
    if (!QuietMode) return kCancelled;
    EndReason = nullptr;
    Unattended = true;
  }
  int loaded = LoadPayload(ClaimRun);
  if (loaded == LOAD_REFUSED) {
    EndReason = L"another run in progress";
    ReportOtherRun();
    return kOtherRun;
  }
  if (loaded != LOAD_OK) {
    EndReason = loaded == LOAD_NO_PAYLOAD  ? L"no payload"
                : loaded == LOAD_ERROR_READ ? L"damaged payload"
                                            : nullptr;
    if (loaded == LOAD_ERROR_MEMORY || loaded == LOAD_ERROR_READ) ReportLoadFailure(loaded);
    ReleasePayloadTables();
    return -1;
  }
  // Without a settings record the flag word reads 0: classic controls.
  if (!(SettingsFlags() & SETTINGS_THEMED_CONTROLS)) UseClassicControls();
  // A run that cannot make its owner window has done nothing: -1, whichever of
  // the two steps failed.
  if (!RegisterOwnerClass() || !CreateOwnerWindow()) {
    ReleasePayloadTables();
    return -1;
  }
  int result = Uninstall();
  DestroyOwnerWindow();
  ReleasePayloadTables();
  // A run that left something keeps the uninstaller, to be run again.
  if (result == IDOK && !OptionS && !OptionX && !RunLeftSomething) RemoveSelf();
  return result != IDOK ? kCancelled : RunLeftSomething ? kLeftSomething : 0;
}
