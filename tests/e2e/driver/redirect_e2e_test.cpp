// Removal that no rename or swap can redirect: the real uninstaller, and a
// neighbour that renames a folder on the way while the run is inside it and
// puts another folder, whose files nobody listed, in its place. The run must
// remove what it was given and nothing of the other folder: the folders it
// holds cannot be renamed, and a renamed folder would lead nowhere new.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/e2e/driver/run_log_reader.h"
#include "tests/e2e/driver/sample_installation.h"
#include "tests/e2e/driver/window_driver.h"
#include "tests/unit/support/test_support.h"

namespace {

using namespace e2e;
using testing_support::FileExists;
using testing_support::WriteTextFile;

constexpr int kListed = 300;

std::wstring Name(int i) { return L"f" + std::to_wstring(1000 + i) + L".dat"; }

// The swap: data goes to data.old and `other` takes its name. Done once, from
// inside the run (the uninstaller waits for this process to answer).
struct Swap {
  std::wstring data, other;
  bool tried = false, done = false;
  DWORD error = 0;
  void Now() {
    if (tried) return;
    tried = true;
    if (!MoveFileW(data.c_str(), (data + L".old").c_str())) {
      error = GetLastError();
      return;
    }
    done = MoveFileW(other.c_str(), data.c_str()) != 0;
  }
};
Swap* swap;

// A top-level window, as any program has: the uninstaller tells every one of
// them that the fonts changed when it unregisters a font, and waits for each
// answer (a second at most). This one swaps the folder before it answers.
LRESULT CALLBACK Neighbour(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_FONTCHANGE && swap) swap->Now();
  return DefWindowProcW(window, message, w, l);
}

HWND MakeNeighbour() {
  WNDCLASSW c = {};
  c.lpfnWndProc = Neighbour;
  c.hInstance = GetModuleHandleW(nullptr);
  c.lpszClassName = L"UninstRedirectNeighbour";
  RegisterClassW(&c);
  return CreateWindowExW(0, c.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                         c.hInstance, nullptr);
}

// Waits for the run to end while answering this thread's windows.
DWORD WaitAnswering(UninstallerProcess& run) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < kDeadlineMs) {
    HANDLE process = run.process();
    if (MsgWaitForMultipleObjects(1, &process, FALSE, 100, QS_ALLINPUT) == WAIT_OBJECT_0) break;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  return run.Wait(0);
}

class Redirect : public OwnPayload {
 protected:
  void SetUp() override {
    data_ = folder_ / L"data";
    other_ = folder_ / L"other";
    ASSERT_TRUE(CreateDirectoryW(data_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(other_.c_str(), nullptr));
    for (int i = 0; i < kListed; ++i) {
      ASSERT_TRUE(WriteTextFile(data_ + L"\\" + Name(i), "listed"));
      ASSERT_TRUE(WriteTextFile(other_ + L"\\" + Name(i), "nobody listed this"));
    }
  }
  // The payload lists data's files; the last one listed is the first
  // removed (a font, when `font`).
  std::string Manifest(bool font, const std::string& messages = "") const {
    std::string files;
    for (int i = 0; i < kListed; ++i) {
      std::wstring name = Name(i);
      files += std::string(i ? ",\n" : "") + R"({"folder": ".\\data", "name": ")" +
               std::string(name.begin(), name.end()) + R"(", "flags": [)" +
               (font && i == kListed - 1 ? R"("font")" : "") + "]}";
    }
    return R"({"messages": {"caption": "Redirect", "confirm": "Remove?", "done": "Removed.")" +
           messages + R"(}, "files": [)" + files + "]}";
  }
  // Every listed file went, and every file of the other folder stayed, under
  // whichever name it has now.
  void ExpectNothingRedirected(const Swap& s) {
    const std::wstring otherNow = s.done ? data_ : other_;
    const std::wstring dataNow = s.done ? data_ + L".old" : data_;
    int lost = 0, left = 0;
    for (int i = 0; i < kListed; ++i) {
      lost += !FileExists(otherNow + L"\\" + Name(i));
      left += FileExists(dataNow + L"\\" + Name(i));
    }
    EXPECT_EQ(0, lost) << "files nobody listed were deleted (the swap "
                       << (s.done ? "happened" : "was refused, error " + std::to_string(s.error)) << ")";
    EXPECT_EQ(0, left) << "listed files stayed";
  }

  std::wstring data_, other_;
};

// Unattended: the swap comes while the first entry (the font) is removed.
TEST_F(Redirect, FolderSwappedAfterTheFirstEntryUnattended) {
  Build(Manifest(true));
  Swap s{data_, other_};
  swap = &s;
  HWND neighbour = MakeNeighbour();
  ASSERT_NE(nullptr, neighbour);
  UninstallerProcess run(uninstaller(), L"/U");
  ASSERT_TRUE(run.started()) << "error " << run.start_error();
  const DWORD code = WaitAnswering(run);
  swap = nullptr;
  DestroyWindow(neighbour);
  EXPECT_TRUE(s.tried) << "the uninstaller never told the neighbour";
  EXPECT_EQ(0u, code);
  ExpectNothingRedirected(s);
}

// A person's run: the swap comes while the read-only question about the
// first entry is open.
TEST_F(Redirect, FolderSwappedWhileTheReadOnlyQuestionIsOpen) {
  const std::wstring first = data_ + L"\\" + Name(kListed - 1);
  ASSERT_TRUE(SetFileAttributesW(first.c_str(), FILE_ATTRIBUTE_READONLY));
  Build(Manifest(false, R"(, "read-only": "%s is read-only. Remove it?")"));
  Swap s{data_, other_};
  UninstallerProcess run(uninstaller(), L"");
  ASSERT_TRUE(run.started()) << "error " << run.start_error();
  std::vector<SeenDialog> seen;
  const DWORD code = DriveToEnd(run, &seen, [&](HWND dialog, DialogKind kind) {
    if (kind == DialogKind::kQuestion) {
      s.Now();
      return Click(dialog, IDYES);
    }
    if (kind == DialogKind::kProgress) return true;
    if (kind != DialogKind::kMessageBox) return false;
    return Click(dialog, IDOK) || Click(dialog, IDYES);
  });
  EXPECT_EQ(0u, code) << Describe(seen);
  EXPECT_TRUE(s.tried) << "the question never came: " << Describe(seen);
  ExpectNothingRedirected(s);
}

}  // namespace
