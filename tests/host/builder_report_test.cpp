// The removal plan page holds no markup but its own, whatever the manifest's
// texts hold (builder_report_chromium checks what a browser renders).
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "builder/lint/lint.h"
#include "builder/manifest/manifest_paths.h"
#include "builder/manifest/texts.h"
#include "builder/plan/html.h"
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
                                     "ol", "ul", "li", "b", "span", "details", "summary", "u",
                                     "br"};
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
std::string LineOf(const std::string& page, const std::string& id, const char* end = "</li>") {
  size_t at = page.find("id=\"" + id + "\"");
  if (at == std::string::npos) return "(no element " + id + ")";
  return page.substr(at, page.find(end, at) - at);
}

std::string RowOf(const std::string& page, const std::string& id) { return LineOf(page, id, "</tr>"); }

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

// The totals say what they are made of, in the words of the phases, so that
// "11 file entries" in the Files phase is the files and folder entries of the
// totals, those that an up-to adds among them.
TEST(Report, TotalsAgreeWithThePhasesAndSayWhatUpToAdds) {
  const struct {
    const char* manifest;
    const char* fileEntries;  // the totals' note, also in the Files phase
    const char* registry;     // the totals' note, also in the Registry phase
  } cases[] = {
      {R"({})", "0 files and 0 folder entries", "0 keys and 0 values"},
      {R"({"files": [{"folder": ".", "name": "a.exe"}, {"folder": ".\\data", "name": ""}],
           "folder-trees": [{"path": "#AllUsersAppData#\\V\\A\\Logs\\*.*", "up-to": "#AllUsersAppData#"}],
           "registry": [{"root": "HKLM", "path": "Software\\V\\A", "up-to": "Software"},
                        {"root": "HKCU", "path": "Software\\V\\\\Last"}]})",
       "1 file and 3 folder entries, 2 of them added by a folder tree's up-to",
       "2 keys and 1 value; 1 key added by a key's up-to"},
  };
  for (const auto& c : cases) {
    const std::string page = RemovalPlanHtml(CheckManifestText(c.manifest), "m.json", false);
    const std::string fileEntries = html::Escape(c.fileEntries), registry = html::Escape(c.registry);
    EXPECT_NE(std::string::npos, RowOf(page, "total-file-entries").find(fileEntries))
        << RowOf(page, "total-file-entries");
    EXPECT_NE(std::string::npos, LineOf(page, "phase-2").find(": " + fileEntries))
        << LineOf(page, "phase-2");
    EXPECT_NE(std::string::npos, RowOf(page, "total-registry").find(registry))
        << RowOf(page, "total-registry");
    EXPECT_NE(std::string::npos, LineOf(page, "phase-6").find(": " + registry))
        << LineOf(page, "phase-6");
  }
}

// The top of the page: who the uninstaller runs as, and every text the user
// sees as the payload carries it, stock texts filled in; a text the
// uninstaller formats with its "%s" marked and "%%" one sign, an empty
// question said to ask nothing.
TEST(Report, TheTopShowsTheScopeLanguageAndTextsAsTheUserSeesThem) {
  const std::string json = R"({"scope": "user", "application": "50% Paint", "language": "de",
    "files": [{"folder": ".", "name": "p.exe"}],
    "messages": {"read-only": "", "shared": "Datei %s (100%%) teilen?", "done": "Fertig.\nDanke!"},
    "settings": {"command": "\"#InstallDir#\\p.exe\" /bye", "wait-for-command": true,
                 "command-timeout": 90}})";
  CheckedManifest checked = CheckManifestText(json);
  const std::string page = RemovalPlanHtml(checked, "m.json", false);
  auto shows = [&](const char* id, const std::string& text) {
    EXPECT_NE(std::string::npos, RowOf(page, id).find(text)) << id << ": " << RowOf(page, id);
  };
  shows("scope", "<b>user</b>");
  shows("scope", "asks for no administrator");
  shows("language", "<b>de</b>: German (Deutsch)");
  // The confirmation as the payload carries it.
  const std::u16string confirm = PayloadMessages(checked.manifest)[1];
  shows("messages-confirm", "<span class=\"text\">" + Narrow(confirm) + "</span>");
  shows("messages-confirm", "stock text (de)");
  shows("messages-read-only", "empty: no question is asked");
  shows("messages-shared", "Datei <span class=\"fill\">");
  shows("messages-shared", "</span> (100%) teilen?");
  shows("messages-shared", "the manifest&#39;s");
  shows("messages-done", "Fertig.<br>Danke!");
  // The payload writes the name's "%" doubled in the formatted messages; shown, it is one.
  shows("messages-error-read", ">50% Paint kann nicht entfernt werden");
  shows("messages-buttons", "<span class=\"button\"><u>J</u>a</span>");
  shows("command", "the run waits until it has ended");
  shows("command", "at most 90 s");
  shows("page", "none");

  // Without an application no stock text is filled in, and a missing
  // completion message shows no box.
  const std::string bare = RemovalPlanHtml(CheckManifestText(R"({"scope": "machine"})"), "m.json", false);
  EXPECT_NE(std::string::npos, RowOf(bare, "scope").find("<b>machine</b>: the uninstaller asks for administrator rights"));
  EXPECT_NE(std::string::npos, RowOf(bare, "language").find("no stock texts"));
  EXPECT_NE(std::string::npos, RowOf(bare, "messages-done").find("empty: no completion box is shown"));
  // A finding about a message stands at its text.
  EXPECT_NE(std::string::npos, RowOf(bare, "messages-confirm").find("class=\"finding warning\""));
}

// Folders are folded: a large one starts closed, and every folder on the way
// to a finding is open, with what each holds in its summary.
TEST(Report, FoldersFoldOpenWhereAFindingStands) {
  std::string files;
  for (int i = 0; i < 40; ++i)
    files += R"({"folder": ".\\lib", "name": "l)" + std::to_string(i) + R"(.dll"}, )";
  for (int i = 0; i < 40; ++i)
    files += R"({"folder": ".\\data\\maps", "name": "m)" + std::to_string(i) + R"(.bin"}, )";
  files += R"({"folder": ".\\data\\maps", "name": "bad\u001b.bin"}, {"folder": ".\\doc", "name": "a.txt"})";
  const std::string page =
      RemovalPlanHtml(CheckManifestText(R"({"files": [)" + files + "]}"), "m.json", false);
  auto folder = [&](const std::string& name) {
    size_t at = page.find("<span class=\"folder-name\">" + name + "</span>");
    size_t open = page.rfind("<details", at);
    return at == std::string::npos ? "(no folder " + name + ")"
                                   : page.substr(open, page.find("</summary>", at) - open);
  };
  EXPECT_EQ(0u, folder("lib").find("<details>\n<summary>")) << folder("lib");
  EXPECT_NE(std::string::npos, folder("lib").find("40 files")) << folder("lib");
  for (const char* open : {".", "data", "maps"})
    EXPECT_EQ(0u, folder(open).find("<details open=\"\">")) << folder(open);
  EXPECT_NE(std::string::npos, folder("data").find("41 files here and below")) << folder("data");
  EXPECT_NE(std::string::npos, folder("maps").find("1 finding")) << folder("maps");
  EXPECT_EQ(0u, folder("doc").find("<details open=\"\">")) << "a small folder opens";
}

}  // namespace
