#include "removal/com_server.h"

#include "base/process_state.h"
#include "base/backslash.h"
#include "base/allocation.h"
#include "paths/path_text.h"
#include "platform/library_search.h"
#include "platform/system_api.h"
#include "ui/progress.h"

DWORD RegistrationToolBound = 30000;

namespace {

constexpr UINT kQuietErrorMode = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
constexpr unsigned kCommandCapacity = 520;
constexpr DWORD kEndBound = 5000;    // ms for an ended tool to be gone

// Builds "\"<system folder>\regsvr32.exe\" /u /s \"<path>\"". False when it
// does not fit: a cut command would name another file.
bool BuildToolCommand(const WCHAR* path, WCHAR* command) {
  WCHAR tool[MAX_PATH];
  if (!SystemFolderPath(L"regsvr32.exe", tool)) return false;
  unsigned length = 0;
  return AppendText(command, kCommandCapacity, &length, L"\"") &&
         AppendText(command, kCommandCapacity, &length, tool) &&
         AppendText(command, kCommandCapacity, &length, L"\" /u /s \"") &&
         AppendText(command, kCommandCapacity, &length, path) &&
         AppendText(command, kCommandCapacity, &length, L"\"");
}

// Runs the registration tool and waits for it to end: 0 when it could not be
// started, 1 when it ended, -1 when it had to be ended.
int RunRegistrationTool(const WCHAR* path) {
  WCHAR* command = nullptr;
  if (!AllocateZeroed(kCommandCapacity * sizeof(WCHAR), &command)) return false;
  int started = 0;
  if (BuildToolCommand(path, command)) {
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);
    // The tool inherits none of the uninstaller's handles.
    started = SystemApiTable.CreateProcess(nullptr, command, nullptr, nullptr, FALSE,
                                           NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup,
                                           &process) != 0 ? 1 : 0;
    if (started && process.hProcess) {
      // Waits on the process itself: an exit code proves nothing, since a tool
      // may end with the code that also means "still running". The code is
      // not examined. The server may broadcast to every top-level window,
      // the owner window included, so messages are answered meanwhile. A
      // tool that has not ended within the bound is stuck (a broadcast to
      // another program's hung window never returns) and is ended, so that
      // it lets go of the server's file.
      if (!WaitPumpingMessages(process.hProcess, RegistrationToolBound)) {
        started = -1;
        TerminateProcess(process.hProcess, ERROR_TIMEOUT);
        WaitPumpingMessages(process.hProcess, kEndBound);
      }
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }
  ReleaseBlock(&command);
  return started;
}

using ServerEntry = HRESULT(WINAPI*)();

#if defined(__i386__)
// A registration record on the thread's exception handler chain, around the
// call into a foreign server. A structured fault that the server does not
// handle itself reaches GuardHandler, which unwinds the frames above the record
// and resumes behind the call. Frame-based rather than vectored, so that a
// server's own handlers still see its exceptions first.
struct GuardFrame {
  GuardFrame* previous;  // the system's record layout: link, then handler
  void* handler;
  void* resume[5];  // __builtin_setjmp buffer
};

GuardFrame* HandlerChainHead() {
  GuardFrame* head;
  asm volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}

void SetHandlerChainHead(GuardFrame* head) {
  asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory");
}

extern "C" EXCEPTION_DISPOSITION __cdecl GuardHandler(EXCEPTION_RECORD* record, void* frame,
                                                       CONTEXT*, void*) {
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
    return ExceptionContinueSearch;
  // Runs the server's own unwind handlers and leaves this record at the head.
  RtlUnwind(frame, nullptr, record, nullptr);
  __builtin_longjmp(static_cast<GuardFrame*>(frame)->resume, 1);
}

__attribute__((noinline)) void CallGuarded(ServerEntry entry) {
  GuardFrame frame;
  frame.handler = reinterpret_cast<void*>(GuardHandler);
  frame.previous = HandlerChainHead();
  SetHandlerChainHead(&frame);
  if (__builtin_setjmp(frame.resume) == 0) entry();
  SetHandlerChainHead(frame.previous);
}
#elif defined(__x86_64__)
}  // namespace

// On x64 handlers are found through each function's unwind data, not through a
// chain in the thread block. ComServerGuardedCall is a small function whose
// unwind data names ComServerGuardHandler as its exception handler: a fault
// the server does not handle itself reaches the handler, which unwinds the
// server's frames (running their unwind handlers) and resumes at the label
// behind the call, with 1 in eax. A server's own handlers still see its
// exceptions first.
extern "C" int ComServerGuardedCall(ServerEntry entry);
extern "C" void ComServerGuardResume();

extern "C" EXCEPTION_DISPOSITION ComServerGuardHandler(EXCEPTION_RECORD* record, void* frame,
                                                       CONTEXT* context,
                                                       DISPATCHER_CONTEXT* dispatch) {
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
    return ExceptionContinueSearch;
  RtlUnwindEx(frame, reinterpret_cast<void*>(ComServerGuardResume), record,
              reinterpret_cast<void*>(1), context, dispatch->HistoryTable);
  return ExceptionContinueSearch;  // not reached
}

asm(R"(
  .text
  .p2align 4
  .globl ComServerGuardedCall
  .def ComServerGuardedCall; .scl 2; .type 32; .endef
  .seh_proc ComServerGuardedCall
ComServerGuardedCall:
  pushq %rbp
  .seh_pushreg %rbp
  movq %rsp, %rbp
  .seh_setframe %rbp, 0
  subq $32, %rsp
  .seh_stackalloc 32
  .seh_endprologue
  .seh_handler ComServerGuardHandler, @except
  call *%rcx
  xorl %eax, %eax
  .globl ComServerGuardResume
ComServerGuardResume:
  movq %rbp, %rsp
  popq %rbp
  ret
  .seh_endproc
)");

namespace {

void CallGuarded(ServerEntry entry) { ComServerGuardedCall(entry); }
#else
#error "the COM server guard knows x86 and x64 only"
#endif

// Loads the server into this process and calls its DllUnregisterServer, from
// the server's own folder.
void UnregisterInProcess(const WCHAR* path) {
  UINT savedMode = SetErrorMode(kQuietErrorMode);

  WCHAR savedFolder[MAX_PATH];
  savedFolder[0] = 0;
  DWORD saved = GetCurrentDir(savedFolder);
  if (saved == 0 || saved >= MAX_PATH) savedFolder[0] = 0;  // not had whole: not restored
  RemoveTrailingBackslash(savedFolder);

  WCHAR folder[MAX_PATH];
  int length = 0, cut = -1;
  for (; path[length] && length < MAX_PATH; ++length) {
    folder[length] = path[length];
    if (path[length] == L'\\') cut = length;
  }
  // A path longer than the buffer keeps the current folder rather than a cut one.
  if (!path[length] && cut >= 0) {
    folder[cut] = 0;
    SetCurrentDir(folder);
  }

  HMODULE library = LoadLibraryWithItsFolder(path);
  if (reinterpret_cast<UINT_PTR>(library) >= 32) {
    auto entry = reinterpret_cast<ServerEntry>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "DllUnregisterServer")));
    if (entry) CallGuarded(entry);
    FreeLibrary(library);
  }

  if (savedFolder[0]) SetCurrentDir(savedFolder);
  SetErrorMode(savedMode);
}

}  // namespace

int UnregisterComServer(const WCHAR* path) {
  UINT savedMode = SetErrorMode(kQuietErrorMode);
  int tool = NtMajorAbove5 ? RunRegistrationTool(path) : 0;
  if (!tool) UnregisterInProcess(path);
  SetErrorMode(savedMode);
  return tool >= 0 ? 1 : 0;
}
