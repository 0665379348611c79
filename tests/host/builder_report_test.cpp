// The removal plan page holds no markup but its own, whatever the manifest's
// texts hold (builder_report_chromium checks what a browser renders).
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "builder/lint/lint.h"
#include "builder/plan/report.h"

using namespace builder;

namespace {

TEST(Report, TextsFromTheManifestNeverBecomeMarkup) {
  const std::string hostile = R"(<img src=x onerror=alert(1)>\"'&amp;)";
  const std::string json = R"({
    "application": "A<script>alert(1)</script>",
    "files": [{"folder": ".\\<b>bin</b>", "name": "<i>a</i>.exe"},
              {"folder": "#System#\\<u>x</u>", "name": "b.dll", "flags": ["shared"]},
              {"folder": "bin", "name": "<em>skipped</em>"}],
    "folder-items": [{"folder": "C:\\<s>menu</s>", "item": "<a href=x>l</a>.lnk"}],
    "registry": [{"root": "HKCU", "path": "Software\\<p>x</p>"}],
    "folder-trees": ["#AppData#\\<q>x</q>\\<q>y</q>\\*.*", "<br>\\*.*"],
    "settings": {"command": "\"#InstallDir#\\<x>.exe\"", "page": "<iframe src=x>"},
    "messages": {"confirm": ")" + hostile + R"("}
  })";
  CheckedManifest checked = CheckManifestText(json);
  ASSERT_FALSE(checked.findings.empty());
  const std::string page = RemovalPlanHtml(checked, "<h6>manifest.json", false);

  const std::set<std::string> own = {"html", "head", "meta", "title", "style", "body", "header",
                                     "h1", "h2", "h3", "p", "section", "table", "tr", "th", "td",
                                     "ol", "ul", "li", "b", "span"};
  const std::regex tag("<(/?)([A-Za-z][A-Za-z0-9]*)");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), tag); it != std::sregex_iterator();
       ++it)
    EXPECT_TRUE(own.count((*it)[2].str())) << "markup <" << (*it)[2].str() << "> on the page";
  for (const char* shown : {"A&lt;script&gt;alert(1)&lt;/script&gt;", "&lt;i&gt;a&lt;/i&gt;.exe",
                            "&lt;a href=x&gt;l&lt;/a&gt;.lnk", "&lt;h6&gt;manifest.json",
                            "&lt;em&gt;skipped&lt;/em&gt;"})
    EXPECT_NE(std::string::npos, page.find(shown)) << shown;
  EXPECT_EQ(std::string::npos, page.find("<script")) << page;
}

// A name that turns the line around or drives the terminal shows what it holds.
TEST(Report, InvisibleCharactersInNamesAreShownEscaped) {
  CheckedManifest checked = CheckManifestText(
      R"({"files": [{"folder": ".", "name": "evil\u202Etxt.exe"}, {"folder": ".", "name": "a\u001b[2J"}]})");
  const std::string page = RemovalPlanHtml(checked, "m.json", false);
  EXPECT_NE(std::string::npos, page.find("evil\\u202Etxt.exe")) << page;
  EXPECT_NE(std::string::npos, page.find("a\\x1B[2J")) << page;
  EXPECT_EQ(std::string::npos, page.find("\u202E"));
  EXPECT_EQ(std::string::npos, page.find('\x1b'));
}

// The line of the page's element with that id, up to its end.
std::string LineOf(const std::string& page, const std::string& id) {
  size_t at = page.find("id=\"" + id + "\"");
  if (at == std::string::npos) return "(no element " + id + ")";
  return page.substr(at, page.find("</li>", at) - at);
}

// Folders the uninstaller never removes are marked so wherever the plan
// meets them: written with their own macro, below another one or as an
// absolute path; a folder entry or folder item there removes no folder.
TEST(Report, ProtectedFoldersAreNeverRemoved) {
  CheckedManifest checked = CheckManifestText(R"({
    "files": [{"folder": "#Windows#\\Fonts", "name": ""},
              {"folder": "#AppData#\\Northwind", "name": ""}],
    "folder-items": [{"folder": "C:\\Users\\Public\\Desktop", "item": "N.lnk"},
                     {"folder": "#UserDir#\\AppData\\Local\\Temp", "item": "t.lnk"}]
  })");
  const std::string page = RemovalPlanHtml(checked, "m.json", false);
  for (const char* id : {"files-0", "folder-items-0-folder", "folder-items-1-folder"})
    EXPECT_NE(std::string::npos, LineOf(page, id).find("protected: never removed")) << LineOf(page, id);
  EXPECT_NE(std::string::npos, LineOf(page, "files-1").find("removed when empty"));
  for (const char* folder : {"Fonts", "Desktop", "Temp"})
    EXPECT_NE(std::string::npos,
              page.find(std::string("<span class=\"folder-name protected\">") + folder +
                        "</span><span class=\"mark protected\">protected: never removed</span>"))
        << folder;
}

}  // namespace
