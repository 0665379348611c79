// The uninstaller's own resources, read from the built file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string>
#include <tuple>
#include <vector>

#include "tests/unit/support/test_support.h"

namespace {

using testing_support::Narrow;
using testing_support::UninstallerPath;

// The manifest of the built uninstaller, activated as the system activates it
// for the running program, makes comctl32.dll resolve to version 6 of the
// common controls. A manifest naming another architecture than the program's
// silently leaves the old controls in place.
TEST(Manifest, ActivatesVersionSixOfTheCommonControls) {
  std::wstring exe = UninstallerPath();
  ACTCTXW context;
  ZeroMemory(&context, sizeof context);
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = exe.c_str();
  context.lpResourceName = MAKEINTRESOURCEW(1);
  HANDLE handle = CreateActCtxW(&context);
  ASSERT_NE(INVALID_HANDLE_VALUE, handle) << Narrow(exe) << " error " << GetLastError();
  ULONG_PTR cookie = 0;
  ASSERT_TRUE(ActivateActCtx(handle, &cookie));

  // Version 6 lives in the side-by-side store, in the assembly of the
  // program's architecture; the system folder holds version 5.
  HMODULE controls = LoadLibraryW(L"comctl32.dll");
  ASSERT_NE(nullptr, controls);
  wchar_t loaded[MAX_PATH];
  ASSERT_NE(0u, GetModuleFileNameW(controls, loaded, MAX_PATH));
  std::string path = Narrow(loaded);
  for (char& c : path) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  const std::string assembly = std::string("\\winsxs\\") +
                               (sizeof(void*) == 8 ? "amd64_" : "x86_") +
                               "microsoft.windows.common-controls_6595b64144ccf1df_6.";
  EXPECT_NE(std::string::npos, path.find(assembly)) << path;
  FreeLibrary(controls);

  DeactivateActCtx(0, cookie);
  ReleaseActCtx(handle);
}

// As the system reads the manifest: the program asks for administrator rights
// (a build for a user's installation asks for the invoker's instead: the
// builder rewrites the level), and it is aware of the screen's DPI, so that
// its dialogs are drawn at the screen's resolution, not stretched.
TEST(Manifest, AsksForAdministratorRightsAndIsAwareOfTheScreensDpi) {
  std::wstring exe = UninstallerPath();
  ACTCTXW context;
  ZeroMemory(&context, sizeof context);
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = exe.c_str();
  context.lpResourceName = MAKEINTRESOURCEW(1);
  HANDLE handle = CreateActCtxW(&context);
  ASSERT_NE(INVALID_HANDLE_VALUE, handle) << Narrow(exe) << " error " << GetLastError();
  ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level;
  ZeroMemory(&level, sizeof level);
  SIZE_T size = 0;
  EXPECT_TRUE(QueryActCtxW(0, handle, nullptr, RunlevelInformationInActivationContext, &level,
                           sizeof level, &size));
  EXPECT_EQ(ACTCTX_RUN_LEVEL_REQUIRE_ADMIN, level.RunLevel);
  EXPECT_EQ(0u, level.UiAccess);
  wchar_t aware[16] = L"";
  EXPECT_TRUE(QueryActCtxSettingsW(0, handle,
                                   L"http://schemas.microsoft.com/SMI/2005/WindowsSettings",
                                   L"dpiAware", aware, 16, &size));
  EXPECT_EQ(std::wstring(L"true"), aware);
  ReleaseActCtx(handle);
}

// The built uninstaller loaded for its resources only.
class Resources : public testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryExW(UninstallerPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, module_) << Narrow(UninstallerPath()) << " error " << GetLastError();
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  // The bytes of a resource, empty if it is missing.
  std::vector<BYTE> Bytes(LPCWSTR type, WORD id) const {
    HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) return {};
    const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(module_, found)));
    return std::vector<BYTE>(data, data + SizeofResource(module_, found));
  }
  HMODULE module_ = nullptr;
};

template <typename T>
T Read(const std::vector<BYTE>& bytes, size_t offset) {
  T value{};
  if (offset + sizeof value <= bytes.size()) memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// Icon group 800 names exactly the three images the owner window's class icon
// offers (width, height, bits per pixel), and each image is what its entry says,
// is whole and makes an icon.
TEST_F(Resources, IconGroupHoldsTheThreeImages) {
  std::vector<BYTE> group = Bytes(RT_GROUP_ICON, 800);
  ASSERT_GE(group.size(), 6u);
  const WORD count = Read<WORD>(group, 4);
  ASSERT_EQ(6u + 14u * count, group.size());
  std::vector<std::tuple<int, int, int>> images;
  for (WORD i = 0; i < count; ++i) {
    const size_t entry = 6 + 14 * i;  // GRPICONDIRENTRY
    const int width = group[entry], height = group[entry + 1];
    const int bits = Read<WORD>(group, entry + 6);
    images.emplace_back(width, height, bits);

    std::vector<BYTE> image = Bytes(RT_ICON, Read<WORD>(group, entry + 12));
    ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER)) << "image " << i;
    EXPECT_EQ(Read<DWORD>(group, entry + 8), image.size()) << "image " << i;
    const BITMAPINFOHEADER header = Read<BITMAPINFOHEADER>(image, 0);
    EXPECT_EQ(std::make_tuple(width, height * 2, bits),
              std::make_tuple(static_cast<int>(header.biWidth), static_cast<int>(header.biHeight),
                              static_cast<int>(header.biBitCount)))
        << "image " << i;
    // Header, palette (biClrUsed colours, or all that the depth allows), colour
    // rows and mask rows, each row padded to 4 bytes: nothing more, nothing less.
    const size_t colours = header.biClrUsed != 0 ? header.biClrUsed : size_t{1} << bits;
    const size_t rows = ((width * bits + 31) / 32 + (width + 31) / 32) * 4 * height;
    EXPECT_EQ(header.biSize + colours * 4 + rows, image.size()) << "image " << i;
    HICON icon = CreateIconFromResourceEx(image.data(), static_cast<DWORD>(image.size()), TRUE,
                                          0x00030000, width, height, 0);
    EXPECT_NE(nullptr, icon) << "image " << i;
    if (icon != nullptr) DestroyIcon(icon);
  }
  std::sort(images.begin(), images.end());
  const std::vector<std::tuple<int, int, int>> expected = {
      {16, 16, 8}, {32, 32, 8}};
  EXPECT_EQ(expected, images);
}

// One dialog template or control, as text, for readable comparisons.
std::string Describe(unsigned id, const std::wstring& type, int x, int y, int cx, int cy,
                     DWORD style, const std::wstring& text) {
  char line[160];
  snprintf(line, sizeof line, "%u %s (%d, %d) %d x %d style 0x%08lX \"%s\"", id,
           Narrow(type).c_str(), x, y, cx, cy, static_cast<unsigned long>(style),
           Narrow(text).c_str());
  return line;
}

// A name or ordinal field of a template, read at offset, which moves past it.
// The class atoms 0x80 and 0x82 read as "button" and "static".
std::wstring NameOrOrdinal(const std::vector<BYTE>& bytes, size_t& offset) {
  WORD first = Read<WORD>(bytes, offset);
  if (first == 0xFFFF) {
    const WORD ordinal = Read<WORD>(bytes, offset + 2);
    offset += 4;
    if (ordinal == 0x80) return L"button";
    if (ordinal == 0x82) return L"static";
    return L"#" + std::to_wstring(ordinal);
  }
  std::wstring name;
  for (WCHAR c; offset + 2 <= bytes.size() && (c = Read<WCHAR>(bytes, offset)) != 0; offset += 2)
    name += static_cast<wchar_t>(c);
  offset += 2;
  return name;
}

// Class and font names compare without regard to case, as the system compares them.
std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
  return text;
}

struct Control {
  WORD id;
  const wchar_t* type;
  short x, y, cx, cy;
  DWORD style;
  const wchar_t* text;
};

struct DialogCase {
  WORD id;
  DWORD style;
  std::vector<Control> controls;
};

// Both templates: 257 x 73 at (0, 0) in "Tahoma" at 8 points, no menu, the
// standard class, an empty caption, and their controls in tab order.
TEST_F(Resources, DialogTemplatesHoldExactlyTheirControls) {
  const DialogCase cases[] = {
      {109,
       0x80C800C0,
       {{6, L"button", 20, 52, 50, 14, 0x50010001, L""},
        {1001, L"button", 75, 52, 50, 14, 0x50010000, L""},
        {1000, L"static", 7, 7, 243, 36, 0x50020000, L""},
        {7, L"button", 130, 52, 50, 14, 0x50010000, L""},
        {1002, L"button", 186, 52, 50, 14, 0x50010000, L""}}},
      {110,
       0x90C800C0,
       {{1000, L"static", 7, 24, 243, 8, 0x50020080, L""},
        {1009, L"msctls_progress32", 7, 38, 243, 12, 0x50000000, L"Progress1"}}},
  };
  for (const DialogCase& dialog : cases) {
    SCOPED_TRACE(dialog.id);
    std::vector<BYTE> bytes = Bytes(RT_DIALOG, dialog.id);
    ASSERT_GE(bytes.size(), 18u);
    ASSERT_NE(0xFFFF0001u, Read<DWORD>(bytes, 0)) << "an extended template";
    const DWORD style = Read<DWORD>(bytes, 0);
    const WORD count = Read<WORD>(bytes, 8);
    size_t offset = 18;
    const std::wstring menu = NameOrOrdinal(bytes, offset);
    const std::wstring type = Lower(NameOrOrdinal(bytes, offset));
    const std::wstring caption = NameOrOrdinal(bytes, offset);
    EXPECT_EQ(Describe(dialog.id, L"", 0, 0, 257, 73, dialog.style, L""),
              Describe(dialog.id, type, Read<short>(bytes, 10), Read<short>(bytes, 12),
                       Read<short>(bytes, 14), Read<short>(bytes, 16), style, caption));
    EXPECT_EQ(0u, Read<DWORD>(bytes, 4)) << "extended style";
    EXPECT_EQ(L"", menu);
    ASSERT_TRUE(style & DS_SETFONT);
    EXPECT_EQ(8, Read<WORD>(bytes, offset));
    offset += 2;
    EXPECT_EQ(L"tahoma", Lower(NameOrOrdinal(bytes, offset)));

    ASSERT_EQ(dialog.controls.size(), count);
    for (const Control& control : dialog.controls) {
      offset = (offset + 3) & ~size_t{3};  // DLGITEMTEMPLATE: DWORD-aligned
      const size_t item = offset;
      offset += 18;
      const std::wstring item_type = Lower(NameOrOrdinal(bytes, offset));
      const std::wstring text = NameOrOrdinal(bytes, offset);
      const WORD extra = Read<WORD>(bytes, offset);
      offset += 2 + extra;
      EXPECT_EQ(Describe(control.id, control.type, control.x, control.y, control.cx, control.cy,
                         control.style, control.text),
                Describe(Read<WORD>(bytes, item + 16), item_type, Read<short>(bytes, item + 8),
                         Read<short>(bytes, item + 10), Read<short>(bytes, item + 12),
                         Read<short>(bytes, item + 14), Read<DWORD>(bytes, item), text));
      EXPECT_EQ(0u, Read<DWORD>(bytes, item + 4)) << control.id << " extended style";
      EXPECT_EQ(0u, extra) << control.id << " creation data";
    }
    EXPECT_LE(offset, bytes.size());
  }
}

}  // namespace
