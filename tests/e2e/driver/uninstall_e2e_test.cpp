// The real uninstaller's normal run under Wine, driven as a user would: a
// sample installation is made, its uninstaller built with the builder's code,
// started with CreateProcessW, answered through its windows, and the disk and
// the registry checked after its exit code.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "builder/stub/stub.h"
#include "tests/e2e/driver/run_log_reader.h"
#include "tests/e2e/driver/sample_installation.h"
#include "tests/e2e/driver/window_driver.h"
#include "tests/unit/support/test_support.h"

namespace {

using namespace e2e;
using testing_support::Narrow;

constexpr DWORD kMinusOne = 0xFFFFFFFF;
constexpr DWORD kCancelled = 1602;

// A message box of the run: its caption is message 0, its text the expected
// one, and it has the buttons given.
void ExpectBox(const SampleInstallation& app, HWND box, const std::wstring& text,
               std::initializer_list<int> buttons) {
  ASSERT_NE(nullptr, box);
  EXPECT_EQ(Narrow(app.message(0)), Narrow(Caption(box)));
  EXPECT_EQ(Narrow(text), Narrow(MessageBoxText(box)));
  for (int id : buttons) EXPECT_NE(nullptr, GetDlgItem(box, id)) << "button " << id;
}

// ---------------------------------------------------------------------------
// The confirmation

struct CancelRow {
  const char* name;
  void (*press)(HWND box);
};

class CancelAtConfirmation : public ::testing::TestWithParam<CancelRow> {};

TEST_P(CancelAtConfirmation, RemovesNothingAndEndsWithCancelled) {
  SampleInstallation app;
  const std::wstring log = app.root() + L"\\uninstall.log";
  UninstallerProcess run(app.uninstaller(), L"/L\"" + log + L"\"");
  ASSERT_TRUE(run.started()) << "error " << run.start_error();
  HWND box = run.WaitFor(DialogKind::kMessageBox);
  ExpectBox(app, box, app.message(1), {IDOK, IDCANCEL});
  GetParam().press(box);
  ASSERT_TRUE(WaitGone(box));
  std::vector<SeenDialog> after;
  EXPECT_EQ(kCancelled, RunWithoutWindows(run, &after));
  EXPECT_TRUE(after.empty()) << Describe(after);
  app.ExpectUntouched();
  // The log's one line says why the run ended.
  const std::vector<LogLine> lines = ReadRunLog(log);
  ASSERT_EQ(1u, lines.size()) << Describe(lines);
  EXPECT_EQ("not confirmed", lines[0].what);
  EXPECT_EQ("exit code 1602", lines[0].result);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CancelAtConfirmation,
    ::testing::Values(CancelRow{"CancelButton", [](HWND box) { Click(box, IDCANCEL); }},
                      CancelRow{"EscKey", [](HWND box) { PressKey(box, VK_ESCAPE); }},
                      CancelRow{"CloseBox", [](HWND box) { PressCloseBox(box); }}),
    [](const ::testing::TestParamInfo<CancelRow>& info) { return std::string(info.param.name); });

// OK, then every question answered Yes: everything listed goes, nothing else.
TEST(NormalRun, OkRemovesEverythingListedAndNothingElse) {
  SampleInstallation app;
  UninstallerProcess run(app.uninstaller(), L"");
  ASSERT_TRUE(run.started()) << "error " << run.start_error();

  HWND confirm = run.WaitFor(DialogKind::kMessageBox);
  ExpectBox(app, confirm, app.message(1), {IDOK, IDCANCEL});
  ASSERT_TRUE(Answer(confirm, IDOK));

  // Files go last first: the shared DLL counted down to 0, then the read-only file.
  HWND shared = run.WaitFor(DialogKind::kMessageBox);
  ExpectBox(app, shared, app.Formatted(10, app.sharedFile()), {IDYES, IDNO});
  ASSERT_TRUE(Answer(shared, IDYES));
  HWND question = run.WaitFor(DialogKind::kQuestion);
  ASSERT_NE(nullptr, question);
  EXPECT_EQ(Narrow(app.Formatted(9, app.readOnlyFile(0))), Narrow(ItemText(question, 1000)));
  ASSERT_TRUE(Answer(question, IDYES));

  HWND done = run.WaitFor(DialogKind::kMessageBox);
  ExpectBox(app, done, app.message(2), {IDOK});
  ASSERT_TRUE(Answer(done, IDOK));
  EXPECT_EQ(0u, run.Wait());
  app.ExpectUninstalled();
  app.ExpectAllReadOnlyRemoved();
}

// ---------------------------------------------------------------------------
// Files in use

// The check-in-use file held open without sharing, as a running program would.
class HeldFile {
 public:
  explicit HeldFile(const std::wstring& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr)) {}
  ~HeldFile() { Release(); }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Release() {
    if (held()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

InstallationOptions NoQuestions() {
  InstallationOptions options;
  options.askReadOnly = false;
  options.askShared = false;
  return options;
}

TEST(InUse, RetryAsksAgainWhileHeldAndGoesOnOnceReleased) {
  SampleInstallation app(NoQuestions());
  HeldFile held(app.inUseFile());
  ASSERT_TRUE(held.held());
  UninstallerProcess run(app.uninstaller(), L"");
  ASSERT_TRUE(run.started()) << "error " << run.start_error();
  ASSERT_TRUE(Answer(run.WaitFor(DialogKind::kMessageBox), IDOK));

  HWND inUse = run.WaitFor(DialogKind::kMessageBox);
  ExpectBox(app, inUse, app.message(15), {IDRETRY, IDCANCEL});
  ASSERT_TRUE(Answer(inUse, IDRETRY));
  inUse = run.WaitFor(DialogKind::kMessageBox);
  ExpectBox(app, inUse, app.message(15), {IDRETRY, IDCANCEL});
  EXPECT_TRUE(testing_support::FileExists(app.inUseFile())) << "nothing goes while asking";

  held.Release();
  ASSERT_TRUE(Answer(inUse, IDRETRY));
  HWND done = run.WaitFor(DialogKind::kMessageBox);
  ExpectBox(app, done, app.message(2), {IDOK});
  ASSERT_TRUE(Answer(done, IDOK));
  EXPECT_EQ(0u, run.Wait());
  app.ExpectUninstalled();
  app.ExpectAllReadOnlyRemoved();
}

TEST(InUse, CancelEndsWithNothingRemovedAndNoCommand) {
  SampleInstallation app(WithMarkedCommandAndPage(NoQuestions()));
  HeldFile held(app.inUseFile());
  ASSERT_TRUE(held.held());
  const std::wstring log = app.root() + L"\\uninstall.log";
  UninstallerProcess run(app.uninstaller(), L"/L\"" + log + L"\"");
  ASSERT_TRUE(run.started()) << "error " << run.start_error();
  ASSERT_TRUE(Answer(run.WaitFor(DialogKind::kMessageBox), IDOK));
  HWND inUse = run.WaitFor(DialogKind::kMessageBox);
  ExpectBox(app, inUse, app.message(15), {IDRETRY, IDCANCEL});
  ASSERT_TRUE(Answer(inUse, IDCANCEL));
  std::vector<SeenDialog> after;
  EXPECT_EQ(kCancelled, RunWithoutWindows(run, &after));
  EXPECT_TRUE(after.empty()) << Describe(after);
  held.Release();
  app.ExpectUntouched();
  EXPECT_EQ("(not run)", RecordedCommandLine(app));
  EXPECT_FALSE(testing_support::FileExists(app.pageMark()));
  const std::vector<LogLine> lines = ReadRunLog(log);
  ASSERT_EQ(1u, lines.size()) << Describe(lines);
  EXPECT_EQ(testing_support::Narrow(L"file in use: " + app.inUseFile()), lines[0].what);
}

// ---------------------------------------------------------------------------
// The progress dialog

// What the progress dialog showed when the uninstaller's thread answered.
struct ProgressSample {
  std::wstring text;
  int position;
};

// The run is held in the files phase by the read-only question; the keys go
// to the progress dialog there and, after the answer, into the uninstaller's
// own message pump during every later phase. Enough entries make each phase
// take many progress steps, each of which answers the sampling.
TEST(Progress, ShowsEachPhaseMovesAndIgnoresEscEnterAltF4AndTheCloseBox) {
  InstallationOptions options;
  options.askShared = false;
  options.bulkFiles = 600;
  options.bulkItems = 600;
  options.bulkValues = 4000;  // a registry phase long enough for the pump every 100 ms
  SampleInstallation app(options);
  UninstallerProcess run(app.uninstaller(), L"");
  ASSERT_TRUE(run.started()) << "error " << run.start_error();
  ASSERT_TRUE(Answer(run.WaitFor(DialogKind::kMessageBox), IDOK));

  HWND question = run.WaitFor(DialogKind::kQuestion);
  ASSERT_NE(nullptr, question);
  HWND progress = run.WaitFor(DialogKind::kProgress, 0);
  ASSERT_NE(nullptr, progress) << "no progress dialog during the files phase";
  EXPECT_EQ(Narrow(app.message(0)), Narrow(Caption(progress)));
  HWND text = GetDlgItem(progress, 1000);
  HWND bar = GetDlgItem(progress, 1009);
  ASSERT_NE(nullptr, text);
  ASSERT_NE(nullptr, bar);
  std::vector<ProgressSample> samples;
  DWORD_PTR first = 0;
  SendMessageTimeoutW(bar, PBM_GETPOS, 0, 0, SMTO_NORMAL, kDeadlineMs, &first);
  samples.push_back({Text(text), static_cast<int>(first)});
  EXPECT_EQ(Narrow(app.message(11)), Narrow(samples[0].text));

  // The close box and Alt+F4 reach the dialog through the question's loop;
  // Esc and Enter need the dialog's own pump, so they are posted right behind
  // the answer, which ends the question's loop before they are taken.
  PressCloseBox(progress);
  PressAltF4(progress);
  ASSERT_TRUE(Click(question, IDYES));
  PressKey(progress, VK_ESCAPE);
  PressKey(progress, VK_RETURN);
  PressAltF4(progress);
  PressCloseBox(progress);

  // Each answered message was taken by the pump of a new percentage (or, once
  // the bar stands at its highest, by the pump every 100 ms); the keys posted
  // before it were handled in that pump, so a dialog still visible at the next
  // answer has outlived them.
  void (*const keys[])(HWND) = {[](HWND d) { PressKey(d, VK_ESCAPE); },
                                [](HWND d) { PressKey(d, VK_RETURN); }, PressAltF4, PressCloseBox};
  size_t round = 0;
  bool alwaysVisible = true;
  // Every phase text read whole. A read that meets a change of text can take
  // the new text cut at the old one's length: only the phases' texts count
  // here, and the samples below, read twice alike, must all be one of them.
  std::vector<std::wstring> phaseTexts, shown;
  for (int i = 11; i <= 14; ++i) phaseTexts.push_back(app.message(i));
  auto Shown = [&](const std::wstring& read) {
    if (std::find(phaseTexts.begin(), phaseTexts.end(), read) != phaseTexts.end())
      shown.push_back(read);
  };
  Shown(samples[0].text);
  DWORD start = GetTickCount();
  while (IsWindow(progress) && GetTickCount() - start < kDeadlineMs) {
    // Text, position, text: each is answered at a later pump, so the position
    // belongs to the text only when the text did not change around it.
    ProgressSample sample;
    std::wstring after;
    DWORD_PTR position = 0;
    if (!TryText(text, 2000, &sample.text)) continue;
    Shown(sample.text);
    if (!SendMessageTimeoutW(bar, PBM_GETPOS, 0, 0, SMTO_NORMAL, 2000, &position) ||
        !TryText(text, 2000, &after))
      continue;
    Shown(after);
    if (after != sample.text) continue;
    sample.position = static_cast<int>(position);
    // Hidden while it is destroyed: only a dialog still there, hidden, a moment
    // later was hidden during the phases.
    if (!IsWindowVisible(progress)) {
      Sleep(200);
      if (IsWindow(progress) && !IsWindowVisible(progress)) alwaysVisible = false;
    }
    samples.push_back(sample);
    keys[round++ % 4](progress);
  }
  EXPECT_FALSE(IsWindow(progress)) << "the progress dialog outlived the phases";
  EXPECT_TRUE(alwaysVisible);

  // The phase texts in order, none missed, none other.
  std::vector<std::string> texts;
  for (const auto& one : shown)
    if (texts.empty() || texts.back() != Narrow(one)) texts.push_back(Narrow(one));
  std::vector<std::string> phases;
  for (int i = 11; i <= 14; ++i) phases.push_back(Narrow(app.message(i)));
  EXPECT_EQ(phases, texts) << samples.size() << " samples";
  // The bar moves, forward within the files, pruning and registry phases.
  std::set<int> positions;
  for (size_t i = 0; i < samples.size(); ++i) {
    EXPECT_NE(phaseTexts.end(), std::find(phaseTexts.begin(), phaseTexts.end(), samples[i].text))
        << Narrow(samples[i].text);
    positions.insert(samples[i].position);
    if (i > 0 && samples[i].text == samples[i - 1].text && samples[i].text != app.message(12)) {
      EXPECT_GE(samples[i].position, samples[i - 1].position)
          << Narrow(samples[i].text) << " at sample " << i;
    }
  }
  EXPECT_GE(positions.size(), 5u);
  // Each of the four keys at least once in the running phases (a loaded
  // machine samples less often: 7 rounds were seen once).
  EXPECT_GE(round, 4u) << "too few keys reached the running phases";

  HWND done = run.WaitFor(DialogKind::kMessageBox);
  ExpectBox(app, done, app.message(2), {IDOK});
  ASSERT_TRUE(Answer(done, IDOK));
  EXPECT_EQ(0u, run.Wait());
  app.ExpectUninstalled();
  app.ExpectAllReadOnlyRemoved();
}

// ---------------------------------------------------------------------------
// The read-only question

enum class Input { kYes, kYesToAll, kNo, kNoToAll, kEsc, kCloseBox };

struct ReadOnlyRow {
  const char* name;
  std::vector<Input> answers;  // one per question, asked for ro2, ro1, ro0 in turn
  std::vector<bool> removed;   // ro0, ro1, ro2
};

class ReadOnlyQuestion : public ::testing::TestWithParam<ReadOnlyRow> {};

// Button ids from left to right, with their labels.
void ExpectQuestionDialog(const SampleInstallation& app, HWND question, const std::wstring& path) {
  EXPECT_EQ(Narrow(app.message(0)), Narrow(Caption(question)));
  EXPECT_EQ(Narrow(app.Formatted(9, path)), Narrow(ItemText(question, 1000)));
  const int ids[] = {IDYES, 1001, IDNO, 1002};
  const int labels[] = {3, 4, 5, 6};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Narrow(app.message(labels[i])), Narrow(ItemText(question, ids[i]))) << ids[i];
    if (i > 0) {
      EXPECT_LT(ScreenLeft(question, ids[i - 1]), ScreenLeft(question, ids[i]))
          << ids[i - 1] << " left of " << ids[i];
    }
  }
}

TEST_P(ReadOnlyQuestion, EachAnswerHasItsEffect) {
  const ReadOnlyRow& row = GetParam();
  InstallationOptions options;
  options.askShared = false;
  options.readOnlyFiles = 3;
  SampleInstallation app(options);
  // Option S: no confirmation and no progress dialog; the question stays.
  UninstallerProcess run(app.uninstaller(), L"/S");
  ASSERT_TRUE(run.started()) << "error " << run.start_error();
  for (size_t i = 0; i < row.answers.size(); ++i) {
    HWND question = run.WaitFor(DialogKind::kQuestion);
    ASSERT_NE(nullptr, question) << "question " << i << " did not come";
    ExpectQuestionDialog(app, question, app.readOnlyFile(2 - static_cast<int>(i)));
    switch (row.answers[i]) {
      case Input::kYes: Click(question, IDYES); break;
      case Input::kYesToAll: Click(question, 1001); break;
      case Input::kNo: Click(question, IDNO); break;
      case Input::kNoToAll: Click(question, 1002); break;
      case Input::kEsc: PressKey(question, VK_ESCAPE); break;
      case Input::kCloseBox: PressCloseBox(question); break;
    }
    ASSERT_TRUE(WaitGone(question));
  }
  std::vector<SeenDialog> after;
  EXPECT_EQ(0u, RunWithoutWindows(run, &after));
  EXPECT_TRUE(after.empty()) << "no more questions expected: " << Describe(after);
  app.ExpectUninstalled();
  app.ExpectReadOnly(row.removed);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ReadOnlyQuestion,
    ::testing::Values(
        ReadOnlyRow{"YesRemovesThatFileOnly", {Input::kYes, Input::kNo, Input::kNo},
                    {false, false, true}},
        ReadOnlyRow{"NoKeepsThatFileOnly", {Input::kNo, Input::kYes, Input::kYes},
                    {true, true, false}},
        ReadOnlyRow{"YesToAllRemovesTheRestWithoutAsking", {Input::kNo, Input::kYesToAll},
                    {true, true, false}},
        ReadOnlyRow{"NoToAllKeepsTheRestWithoutAsking", {Input::kYes, Input::kNoToAll},
                    {false, false, true}},
        ReadOnlyRow{"EscIsNo", {Input::kEsc, Input::kEsc, Input::kYes}, {true, false, false}},
        ReadOnlyRow{"CloseBoxIsNo", {Input::kCloseBox, Input::kYesToAll}, {true, true, false}}),
    [](const ::testing::TestParamInfo<ReadOnlyRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Options

struct OptionsRow {
  const char* name;
  const wchar_t* arguments;
};

class QuietOptions : public ::testing::TestWithParam<OptionsRow> {};

// No confirmation, no progress dialog, no completion message: only the
// questions of the files phase, which are still asked.
TEST_P(QuietOptions, RemoveEverythingAskingOnlyTheFileQuestions) {
  SampleInstallation app;
  UninstallerProcess run(app.uninstaller(), GetParam().arguments);
  ASSERT_TRUE(run.started()) << "error " << run.start_error();
  const std::wstring sharedText = app.Formatted(10, app.sharedFile());
  std::vector<SeenDialog> seen;
  DWORD code = DriveToEnd(run, &seen, [&](HWND dialog, DialogKind kind) {
    if (kind == DialogKind::kQuestion) return Click(dialog, IDYES);
    if (kind == DialogKind::kMessageBox && MessageBoxText(dialog) == sharedText)
      return Click(dialog, IDYES);
    return false;
  });
  EXPECT_EQ(0u, code) << "dialogs: " << Describe(seen);
  ASSERT_EQ(2u, seen.size()) << Describe(seen);
  EXPECT_EQ(DialogKind::kMessageBox, seen[0].kind);
  EXPECT_EQ(DialogKind::kQuestion, seen[1].kind);
  app.ExpectUninstalled();
  app.ExpectAllReadOnlyRemoved();
}

INSTANTIATE_TEST_SUITE_P(Flags, QuietOptions,
                         ::testing::Values(OptionsRow{"Q", L"/Q"}, OptionsRow{"S", L"/S"},
                                           OptionsRow{"X", L"/X"}, OptionsRow{"SAndX", L"/S /X"},
                                           OptionsRow{"LowerCaseDashQ", L"-q"},
                                           OptionsRow{"MixedSAndX", L"-s /x"}),
                         [](const ::testing::TestParamInfo<OptionsRow>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Payloads that do not load

struct DamageRow {
  const char* name;
  // Damages the built file; stub is where the payload starts.
  void (*damage)(std::vector<uint8_t>& file, size_t stub);
};

class DamagedPayload : public ::testing::TestWithParam<DamageRow> {};

TEST_P(DamagedPayload, ShowsMessage8WithItsPathAndEndsWithMinusOne) {
  SampleInstallation app;
  std::vector<uint8_t> file = app.built();
  GetParam().damage(file, app.stubLength());
  ASSERT_TRUE(app.WriteUninstaller(file));
  UninstallerProcess run(app.uninstaller(), L"");
  ASSERT_TRUE(run.started()) << "error " << run.start_error();
  HWND box = run.WaitFor(DialogKind::kMessageBox);
  ExpectBox(app, box, app.Formatted(8, app.uninstaller()), {IDOK});
  ASSERT_TRUE(Answer(box, IDOK));
  std::vector<SeenDialog> after;
  EXPECT_EQ(kMinusOne, RunWithoutWindows(run, &after));
  EXPECT_TRUE(after.empty()) << Describe(after);
  app.ExpectUntouched();
}

// A record header: type (2 bytes), flags, reserved, body length (8 bytes).
uint32_t BodyLength(const std::vector<uint8_t>& file, size_t header) {
  return file[header + 4] | file[header + 5] << 8 | file[header + 6] << 16 |
         static_cast<uint32_t>(file[header + 7]) << 24;
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedPayload,
    ::testing::Values(
        DamageRow{"EndRecordCutOff",
                  [](std::vector<uint8_t>& file, size_t) { file.resize(file.size() - 12); }},
        DamageRow{"EndRecordOfAnotherType",
                  [](std::vector<uint8_t>& file, size_t) { file[file.size() - 12] ^= 0x01; }},
        DamageRow{"SecondRecordRunsPastTheEnd",
                  [](std::vector<uint8_t>& file, size_t stub) {
                    size_t second = stub + 12 + BodyLength(file, stub);  // after the messages
                    file[second + 7] = 0x7F;
                  }}),
    [](const ::testing::TestParamInfo<DamageRow>& info) { return std::string(info.param.name); });

// The stub as shipped carries its own length as the payload offset: with
// nothing behind it, the stream ends before its first header, so the load
// fails before any message exists and the box has neither text nor caption.
TEST(NoPayload, StubAsShippedShowsAnEmptyBoxAndEndsWithMinusOne) {
  SampleInstallation app;
  ASSERT_TRUE(app.WriteUninstaller(SampleInstallation::Stub()));
  UninstallerProcess run(app.uninstaller(), L"");
  ASSERT_TRUE(run.started()) << "error " << run.start_error();
  HWND box = run.WaitFor(DialogKind::kMessageBox);
  ASSERT_NE(nullptr, box);
  EXPECT_EQ("", Narrow(Caption(box)));
  EXPECT_EQ("", Narrow(MessageBoxText(box)));
  ASSERT_TRUE(Answer(box, IDOK));
  std::vector<SeenDialog> after;
  EXPECT_EQ(kMinusOne, RunWithoutWindows(run, &after));
  EXPECT_TRUE(after.empty()) << Describe(after);
  app.ExpectUntouched();
}

// A locator offset of 0 says that there is no payload: nothing is shown.
TEST(NoPayload, OffsetZeroEndsWithMinusOneAndShowsNothing) {
  SampleInstallation app;
  std::vector<uint8_t> stub = SampleInstallation::Stub();
  size_t locator = builder::FindLocator(stub, "stub");
  for (int i = 0; i < 4; ++i) stub[locator + 6 + i] = 0;
  ASSERT_TRUE(app.WriteUninstaller(stub));
  for (const wchar_t* arguments : {L"", L"/S"}) {
    UninstallerProcess run(app.uninstaller(), arguments);
    ASSERT_TRUE(run.started()) << "error " << run.start_error();
    std::vector<SeenDialog> seen;
    EXPECT_EQ(kMinusOne, RunWithoutWindows(run, &seen)) << Narrow(arguments);
    EXPECT_TRUE(seen.empty()) << Describe(seen);
  }
  app.ExpectUntouched();
}

}  // namespace
