// uninstall-builder: builds, reads back, lints, stamps and registers uninstallers.
// Exit codes: 0 ok, 1 error, 2 usage.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "builder/dump.h"
#include "builder/lint/lint.h"
#include "builder/lint/lint_output.h"
#include "builder/manifest/manifest.h"
#include "builder/manifest/manifest_paths.h"
#include "builder/manifest/payload_writer.h"
#include "builder/register.h"
#include "builder/plan/report.h"
#include "builder/scan.h"
#include "builder/stub/stub.h"
#include "builder/manifest/texts.h"

#ifdef _WIN32
#include <utf8cpp/utf8.h>

#include "platform/wide.h"
#endif

namespace {

using namespace builder;

// The Run functions return one of these, and Run hands it to main unchanged. kExitUsage stands
// both for a command line that does not parse and for option combinations that only RunRegister
// can judge; a BuilderError that reaches Run ends as kExitError.
constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

// The bytes are copied as they are, with no decoding and no change of line ends, so the parsers
// see exactly what ReadFileBytes returned.
std::string ReadText(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Errors about the manifest name its file (once: those of reading it do already).
template <typename Read>
auto NamingTheFile(const std::string& path, Read read) {
  // Kept outside the try: an exception from here passes on as it is, while one from read() gets
  // the path put in front.
  std::string text = ReadText(path);
  try {
    return read(text);
  } catch (const BuilderError& error) {
    std::string what = error.what();
    // The path takes the place of the general prefix, whose length is 10: "manifest: bad value"
    // read from app.json becomes "app.json: bad value". A message without the prefix is kept
    // whole.
    if (what.rfind("manifest: ", 0) == 0) what = what.substr(10);
    throw BuilderError(path + ": " + what);
  }
}

// For commands that only need the manifest's content (scan --merge and register): no findings are
// reported on this way, and only text that cannot be parsed stops the command.
Manifest LoadManifest(const std::string& path) {
  return NamingTheFile(path, [](const std::string& text) { return ParseManifest(text); });
}

// For build and check: the result carries the findings beside the manifest, and the caller decides
// through Report whether they stop it.
CheckedManifest LoadChecked(const std::string& path) {
  return NamingTheFile(path, [](const std::string& text) { return CheckManifestText(text); });
}

// Counts as reported, not as found: under strict a warning is added to errors, so callers need to
// test errors alone.
struct Counts {
  int errors = 0, warnings = 0;
};

// Prints each finding as "MANIFEST: error|warning: FIELD: text". With strict,
// every warning is reported and counted as an error.
// The lines go out in one write: standard error is unbuffered.
Counts Report(const std::string& path, const std::vector<Finding>& findings, bool strict,
              std::ostream& to = std::cerr) {
  Counts counts;
  std::string lines;
  for (const Finding& f : findings) {
    bool error = strict || f.severity == Finding::kError;
    (error ? counts.errors : counts.warnings)++;
    lines += path + ": " + (error ? "error" : "warning") + ": " +
             (f.location.empty() ? "" : f.location + ": ") + f.text + "\n";
  }
  to << lines;
  return counts;
}

std::string CountLine(const std::string& path, const Counts& counts) {
  return path + ": " + std::to_string(counts.errors) + " error(s), " +
         std::to_string(counts.warnings) + " warning(s)";
}

// An option that was not given arrives as an empty path, so it means standard output just as "-"
// does.
void WriteOutput(const std::string& path, const std::string& text) {
  if (path.empty() || path == "-") {
    std::cout << text;
    std::cout.flush();
  } else {
    WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
  }
}

// Checks the manifest as `check` does: warnings are printed, errors stop the build.
int RunBuild(const std::string& stubPath, const std::string& manifestPath, const std::string& out) {
  // The manifest is judged before the stub is read, so a manifest with errors is reported even
  // when the stub is missing, and nothing is written.
  CheckedManifest checked = LoadChecked(manifestPath);
  Counts counts = Report(manifestPath, checked.findings, false);
  if (counts.errors) {
    std::cerr << CountLine(manifestPath, counts) << ": nothing built\n";
    return kExitError;
  }
  if (counts.warnings) std::cerr << CountLine(manifestPath, counts) << "\n";
  std::vector<uint8_t> stub = ReadFileBytes(stubPath);
  // The whole uninstaller is put together in memory before the output is touched: an exception
  // here leaves neither a new folder nor a changed file. A manifest that does not say its scope is
  // built as a machine one.
  std::vector<uint8_t> file = BuildUninstaller(stub, WritePayload(checked.manifest), stubPath,
                                               checked.manifest.scope.value_or(Scope::kMachine));
  // Paths are held as UTF-8 here, and a filesystem::path made from a plain string would be read in
  // the ANSI code page on Windows, hence u8path.
  std::filesystem::path folder = std::filesystem::u8path(out).parent_path();
  std::error_code error;
  // A bare file name has an empty parent and needs no folder. A folder that exists already is no
  // error, and the error code stays clear when the call is skipped, so the test below holds for
  // each case.
  if (!folder.empty()) std::filesystem::create_directories(folder, error);
  if (error) throw BuilderError(out + ": cannot create its folder: " + error.message());
  WriteFileBytes(out, file);
  return kExitOk;
}

// digits is a minimum width filled with zeros: Hex(2, 4) gives "0x0002", and a larger value takes
// more digits instead of being cut. The buffer holds the longest result, "0x" with 16 digits and
// the terminator.
std::string Hex(uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

// Without records the payload is turned back into a manifest; with them it is listed record by
// record, and a listing that met a problem is still printed.
int RunDump(const std::string& path, bool records, const std::string& out) {
  if (!records) {
    WriteOutput(out, ManifestToJson(DumpManifest(path)));
    return kExitOk;
  }
  RecordListing listing = ListRecords(path);
  std::string text = "payload offset " + std::to_string(listing.payloadOffset) + ", file size " +
                     std::to_string(listing.fileSize) + "\n";
  // The headings are spaced to match the row format below: 10 columns and 2 spaces for the offset,
  // 6 and 2 for a type of four digits, 12 and 2 for the name. A change to one needs the same
  // change to the other.
  text += "offset      type    name          flags  length\n";
  for (const RecordInfo& r : listing.records) {
    // Null for a type that has no name; the row then says "(skipped)", so the record still appears
    // with its offset and length.
    const char* name = RecordTypeName(r.type);
    char line[128];
    std::snprintf(line, sizeof line, "%-10llu  %s  %-12s  %s   %llu\n",
                  static_cast<unsigned long long>(r.offset), Hex(r.type, 4).c_str(),
                  name ? name : "(skipped)", Hex(r.flags, 2).c_str(),
                  static_cast<unsigned long long>(r.length));
    text += line;
  }
  // The table goes out before the problem is looked at, so the records in the listing are shown
  // even when the command then exits with 1.
  WriteOutput(out, text);
  if (listing.problem.empty()) return kExitOk;
  std::cerr << path << ": " << listing.problem << "\n";
  return kExitError;
}

// With a report, the removal plan is written as a page too, findings and all.
// The findings and their count are the command's output: standard output.
int RunCheck(const std::string& path, bool strict, const std::string& report,
             const std::string& format) {
  CheckedManifest checked = LoadChecked(path);
  Counts counts;
  if (format == "text") {
    counts = Report(path, checked.findings, strict, std::cout);
    std::cout << CountLine(path, counts) << "\n";
  } else {
    for (const Finding& f : checked.findings)
      (strict || f.severity == Finding::kError ? counts.errors : counts.warnings)++;
    std::cout << (format == "json" ? FindingsJson(path, checked.findings, strict)
                                   : FindingsSarif(path, checked.findings, strict, UNINST_VERSION));
  }
  std::cout.flush();
  if (!report.empty()) {
    std::string page = RemovalPlanHtml(checked, path, strict);
    WriteFileBytes(report, std::vector<uint8_t>(page.begin(), page.end()));
  }
  return counts.errors ? kExitError : kExitOk;
}

// "#System#=stage/system32" or "#Windows#\Fonts=stage/fonts" split at its
// first '=': the folder on the user's machine, its macro as the uninstaller's
// list spells it, and the staged folder. False when the text before '=' is
// not a folder macro, alone or followed by a backslash and names (none of
// them empty, "." or "..", which would climb out of the macro's folder).
bool SplitRoot(const std::string& root, std::string& macroFolder, std::string& staged) {
  // Splitting at the first '=' lets the staged folder hold more of them: "#System#=out/a=b" gives
  // "out/a=b". An empty staged folder is refused.
  size_t cut = root.find('=');
  if (cut == std::string::npos || cut + 1 == root.size()) return false;
  std::u16string written = ToUtf16(root.substr(0, cut), "--root");
  // macro has to be declared before rest, which starts where the macro ends: "#Windows#\Fonts"
  // gives "#Windows#" and "\Fonts". A '#' left in rest would mean a second macro, and text not led
  // by a backslash would run into the macro's folder name.
  std::u16string macro = LeadingMacro(written), rest = written.substr(macro.size());
  if (!IsFolderMacro(macro) || rest.find(u'#') != std::u16string::npos ||
      (!rest.empty() && rest[0] != u'\\'))
    return false;
  while (!rest.empty() && rest.back() == u'\\') rest.pop_back();
  // Walks the names between backslashes, from 1 to pass the leading one. min turns "not found"
  // into the end of the text, so the last name is checked too: for "\a\b" the names are 1 to 2 and
  // 3 to 4, then start is 5 and the loop ends. In "\a\\b" the second name is empty and the root is
  // refused. After a bare macro rest is empty and the loop does not run.
  for (size_t start = 1; start <= rest.size();) {
    size_t end = std::min(rest.find(u'\\', start), rest.size());
    std::u16string name = rest.substr(start, end - start);
    if (name.empty() || name == u"." || name == u"..") return false;
    start = end + 1;
  }
  // Only the macro takes the list's spelling; the folders after it keep the case they were written
  // in.
  for (const std::u16string& known : FolderMacros())
    if (EqualFolded(known, macro)) macroFolder = ToUtf8(known + rest, "--root");
  staged = root.substr(cut + 1);
  return true;
}

// Works as an option check: an empty result accepts the value, any other text is the message
// shown. Conversion errors are caught here because they would otherwise leave the parser as a
// BuilderError.
std::string RootProblem(const std::string& root) {
  std::string macro, folder;
  try {
    if (SplitRoot(root, macro, folder)) return "";
  } catch (const BuilderError&) {
    return "the macro is not UTF-8";
  }
  return "expected MACRO=FOLDER, MACRO a folder macro such as #System# or #AllUsersPrograms#, "
         "alone or with folders below it (#Windows#\\Fonts, no . or ..); #InstallDir# is scan's "
         "FOLDER itself";
}

// The application's name, language and scope, when given, win over those of the merged manifest.
int RunScan(const std::string& folder, const std::vector<std::string>& roots,
            const ScanOptions& options, const std::string& merge, const std::string& application,
            const std::string& language, const std::string& scope, const std::string& out) {
  // The settings are replaced before any files are merged; an option left empty keeps the merged
  // manifest's value, and without --merge everything starts from an empty manifest.
  Manifest manifest = merge.empty() ? Manifest{} : LoadManifest(merge);
  if (!application.empty()) manifest.application = ToUtf16(application, "--application");
  if (!language.empty()) manifest.language = language;
  // Anything but "user" would count as machine; the option's check lets only the two words
  // through.
  if (!scope.empty()) manifest.scope = scope == "user" ? Scope::kUser : Scope::kMachine;
  std::vector<std::string> warnings;
  MergeFiles(manifest, ScanFolder(folder, options, &warnings));
  for (const std::string& warning : warnings) std::cerr << folder << ": warning: " << warning << "\n";
  for (const std::string& root : roots) {
    std::string macro, staged;
    // The result can be ignored because RootProblem ran the same split on each value while the
    // options were parsed.
    SplitRoot(root, macro, staged);
    // The list is shared by all roots; without clearing it, the warnings of one folder would be
    // printed again under the name of the next.
    warnings.clear();
    MergeFiles(manifest, ScanRoot(macro, staged, options, &warnings));
    for (const std::string& warning : warnings) std::cerr << staged << ": warning: " << warning << "\n";
  }
  WriteOutput(out, ManifestToJson(manifest));
  return kExitOk;
}

int RunLanguages() {
  std::string text;
  for (const StockLanguage& language : StockLanguages()) {
    std::string tag = language.tag;
    // Pads the tag to seven columns: two letters get five spaces. A tag of seven characters or
    // more still gets one space, and the test keeps the unsigned subtraction from wrapping.
    text += tag + std::string(tag.size() < 7 ? 7 - tag.size() : 1, ' ') + language.nativeName;
    // Made a std::string so that the texts are compared, not the pointers. The second name is left
    // out when it would only repeat the first.
    if (std::string(language.name) != language.nativeName)
      text += std::string(" \u2014 ") + language.name;
    text += "\n";
  }
  WriteOutput("", text);
  return kExitOk;
}

// The stub is stamped in memory and then written over its own file; if StampStub throws, the file
// stays as it was.
int RunStamp(const std::string& path) {
  std::vector<uint8_t> stub = ReadFileBytes(path);
  StampStub(stub, path);
  WriteFileBytes(path, stub);
  return kExitOk;
}

struct RegisterArgs {
  UninstallEntry entry;
  std::string manifest, estimatedSize, staged, out, format = "reg";
  bool addToManifest = false;
};

int RunRegister(RegisterArgs& args) {
  UninstallEntry& entry = args.entry;
  bool autoSize =
      args.estimatedSize == "auto" || (args.estimatedSize.empty() && !args.staged.empty());
  if (autoSize && args.staged.empty()) {
    std::cerr << "--estimated-size auto needs --staged FOLDER: the files are measured there\n";
    return kExitUsage;
  }
  if (!autoSize && !args.staged.empty()) {
    std::cerr << "--staged and --estimated-size " << args.estimatedSize
              << " contradict each other: give one\n";
    return kExitUsage;
  }
  if (args.format == "reg" && IsLocalAppDataDir(entry.installDir)) {
    std::cerr << "--install-dir " << entry.installDir << ": a .reg file cannot find the folder "
                 "on the user's machine; write the entry with --format ps1 (a script the "
                 "installer runs) or --format json (for an installer that writes it itself)\n";
    return kExitUsage;
  }
  std::string out = args.out.empty() ? entry.key + "." + args.format : args.out;
  if (args.out.empty() && !FileNameProblem(out).empty()) {
    std::cerr << "--key " << entry.key << " cannot name a file; give -o FILE\n";
    return kExitUsage;
  }

  Manifest manifest = LoadManifest(args.manifest);
  // The entry goes where the uninstaller runs: HKCU for a user's installation.
  // --per-user says so of a manifest that does not say its scope.
  if (entry.perUser && manifest.scope == Scope::kMachine)
    throw BuilderError(args.manifest + ": --per-user contradicts the manifest's \"scope\": "
                                       "\"machine\" (its uninstaller asks for administrator "
                                       "rights); give the manifest \"scope\": \"user\" for an "
                                       "installation for one user");
  if (manifest.scope == Scope::kUser) entry.perUser = true;
  if (entry.perUser && !manifest.scope)
    std::cerr << args.manifest << ": warning: --per-user writes the entry under HKCU, but the "
                 "manifest does not say its scope, so its uninstaller asks for administrator "
                 "rights and runs in that administrator's profile, not the user's; give the "
                 "manifest \"scope\": \"user\"\n";
  if (entry.displayName.empty()) {
    entry.displayName = ToUtf8(manifest.application, "application");
    if (entry.displayName.empty())
      throw BuilderError(args.manifest + ": no application name for DisplayName: give the "
                                         "manifest an \"application\" or use --display-name");
    if (std::string problem = PlainTextProblem(entry.displayName); !problem.empty())
      throw BuilderError(args.manifest + ": application: " + problem);
  }
  if (autoSize) {
    std::vector<std::string> notes;
    entry.estimatedSizeKiB = StagedSizeKiB(manifest, args.staged, &notes);
    for (const std::string& note : notes) std::cerr << args.manifest << ": note: " << note << "\n";
  } else if (!args.estimatedSize.empty()) {
    entry.estimatedSizeKiB = static_cast<uint32_t>(std::stoull(args.estimatedSize));
  }
  if (IsLocalAppDataDir(entry.installDir) && !entry.perUser)
    throw BuilderError(args.manifest + ": --install-dir " + entry.installDir + " is a folder of "
                       "one user, but the entry goes under HKLM for every user: give the "
                       "manifest \"scope\": \"user\" or --per-user");
  if (args.format == "reg") {
    WriteFileBytes(out, RegFileBytes(entry));
  } else {
    // A script as UTF-8 with its byte-order mark, which Windows PowerShell needs.
    std::string text = args.format == "ps1" ? "\xEF\xBB\xBF" + EntryScript(entry) : EntryJson(entry);
    WriteFileBytes(out, std::vector<uint8_t>(text.begin(), text.end()));
  }
  if (args.addToManifest && AddUninstallKey(manifest, entry.perUser, entry.key))
    WriteOutput(args.manifest, ManifestToJson(manifest));
  return kExitOk;
}

// An option value checked by one of register's input checks.
CLI::Validator Checked(std::string (*problem)(const std::string&)) {
  // The parser takes an empty result as accepted and any other as the error text, which is what
  // the problem functions return. The empty second argument is the description, so the help gains
  // no extra text.
  return CLI::Validator([problem](std::string& value) { return problem(value); }, "");
}

std::string SizeProblem(const std::string& value) {
  // Compares plain characters because std::isdigit is undefined for the negative values that bytes
  // above 127 can have.
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // The limit of 10 digits comes before the conversion: 9999999999 still fits the 64-bit number
  // and is then refused as too large, while a much longer text would make stoull throw.
  bool digits = !value.empty() && value.size() <= 10 &&
                std::all_of(value.begin(), value.end(), isDigit);
  if (value == "auto" || (digits && std::stoull(value) <= 0xFFFFFFFFu)) return "";
  return "expected auto or a number of KiB from 0 to 4294967295";
}

std::string IconProblem(const std::string& value) {
  if (value.find('"') != std::string::npos) return "holds a quote";
  return PlainTextProblem(value);
}

int Run(std::vector<std::string> args) {
  CLI::App app{"Builds uninstallers from a stub and a JSON manifest, reads them back, lints "
               "manifests, stamps stubs and writes their uninstall entries.",
               "uninstall-builder"};
  app.set_version_flag("--version", std::string("uninstall-builder ") + UNINST_VERSION);
  app.require_subcommand(1);

  std::string stub, manifest, out, file;
  bool records = false, strict = false;

  CLI::App* build = app.add_subcommand(
      "build", "Check MANIFEST as check does, then append its payload to STUB; write OUT");
  build->add_option("STUB", stub, "the stamped uninstall.exe")->required();
  build->add_option("MANIFEST", manifest, "the JSON manifest")->required();
  build->add_option("-o,--output", out, "the uninstaller to write")->required();

  CLI::App* dump = app.add_subcommand("dump", "Print the payload of UNINSTALLER as a manifest");
  dump->add_option("UNINSTALLER", file, "an uninstaller made by build")->required();
  dump->add_flag("--records", records, "list the raw records instead: offset, type, flags, length");
  dump->add_option("-o,--output", out, "write to this file instead of standard output");

  CLI::App* check = app.add_subcommand(
      "check", "Lint MANIFEST: warnings and errors with their field; exit 1 on errors");
  check->add_option("MANIFEST", manifest, "the JSON manifest")->required();
  check->add_flag("--strict", strict, "report warnings as errors: exit 1 on any finding");
  std::string report;
  check->add_option("--report", report,
                    "write the removal plan as a self-contained HTML page, findings at their "
                    "entries")
      ->type_name("FILE.html");
  std::string format = "text";
  check->add_option("--format", format,
                    "text: one line a finding and a count; json: one JSON document; sarif: a "
                    "SARIF 2.1.0 log, each finding at its line, for code-hosting tools")
      ->check(CLI::IsMember({"text", "json", "sarif"}));

  CLI::App* stamp = app.add_subcommand(
      "stamp", "Write the length of STUB into its payload locator (the post-link step)");
  stamp->add_option("STUB", stub, "the freshly linked uninstall.exe")->required();

  ScanOptions scanOptions;
  std::string folder, merge;
  CLI::App* scan = app.add_subcommand(
      "scan", "Print the files below FOLDER as a manifest's file entries, relative to it");
  scan->add_option("FOLDER", folder, "the installed or staged application folder")->required();
  auto patterns = [scan](const char* name, std::vector<std::string>& into, const char* what) {
    // One value per occurrence (FOLDER is never taken for a pattern), any number of occurrences.
    scan->add_option(name, into, what)
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  };
  patterns("--shared", scanOptions.shared, "PATTERN: files counted under SharedDLLs (repeatable)");
  patterns("--font", scanOptions.fonts, "PATTERN: fonts to unregister (repeatable)");
  patterns("--com", scanOptions.com, "PATTERN: self-registering COM servers (repeatable)");
  patterns("--check-in-use", scanOptions.checkInUse,
           "PATTERN: files the uninstaller waits for while they are in use (repeatable)");
  patterns("--exclude", scanOptions.exclude,
           "PATTERN: files or folders to leave out, such as user data (repeatable)");
  std::vector<std::string> roots;
  scan->add_option("--root", roots,
                   "MACRO=FOLDER: the staged copy of what the installer puts in a macro's folder, "
                   "listed below the macro, such as \"#System#=stage/system32\" (repeatable)")
      ->type_name("MACRO=FOLDER")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->check(Checked(RootProblem));
  std::string application, language, scope;
  scan->add_option("--scope", scope,
                   "machine|user: the manifest's scope (user: an installation for one user, "
                   "whose uninstaller runs with that user's rights)")
      ->check(CLI::IsMember({"machine", "user"}));
  scan->add_option("--application", application,
                   "NAME: the application's name, for the stock texts of every message not given")
      ->check(CLI::Validator(
          [](std::string& name) { return name.empty() ? std::string("an empty name") : ""; }, ""));
  scan->add_option("--language", language, "TAG: the stock texts' language (see languages)")
      ->check(CLI::Validator(
          [](std::string& tag) {
            return FindStockLanguage(tag) ? std::string() : UnknownLanguage(tag);
          },
          ""));
  scan->add_option("--merge", merge,
                   "a manifest to add the entries to; its own entries win, and its application "
                   "and language unless given");
  scan->add_option("-o,--output", out, "write to this file instead of standard output");

  CLI::App* languages = app.add_subcommand(
      "languages", "List the languages of the stock texts: tag and name, one per line");
  RegisterArgs reg;
  CLI::App* registerApp = app.add_subcommand(
      "register", "Write the uninstall entry that lists the application in the system's list "
                  "of programs, as a .reg file");
  registerApp->add_option("MANIFEST", reg.manifest, "the JSON manifest")->required();
  registerApp->add_option("--install-dir", reg.entry.installDir,
                          "the installation folder on the user's machine, X:\\... or "
                          "\\\\server\\share\\...; with --format ps1 or json also "
                          "%LOCALAPPDATA%\\..., found on the user's machine")
      ->type_name("DIR")
      ->required()
      ->check(Checked(+[](const std::string& dir) {
        return IsLocalAppDataDir(dir) ? InstallDirProblem("C:\\" + dir.substr(15))
                                      : InstallDirProblem(dir);
      }));
  registerApp->add_option("--format", reg.format,
                          "reg: a .reg file (per-machine installations); ps1: a PowerShell "
                          "script the installer runs on the user's machine; json: the key and "
                          "values for an installer that writes them itself")
      ->check(CLI::IsMember({"reg", "ps1", "json"}));
  registerApp->add_option("--key", reg.entry.key, "the entry's key name below ...\\Uninstall")
      ->type_name("NAME")
      ->required()
      ->check(Checked(KeyNameProblem));
  registerApp->add_flag("--per-user", reg.entry.perUser,
                        "under HKEY_CURRENT_USER instead of HKEY_LOCAL_MACHINE (the default for "
                        "a manifest of scope user; an error for one of scope machine)");
  auto text = [registerApp](const char* name, std::string& into, const char* type,
                            const char* what, std::string (*problem)(const std::string&)) {
    registerApp->add_option(name, into, what)->type_name(type)->check(Checked(problem));
  };
  text("--display-name", reg.entry.displayName, "NAME",
       "DisplayName (default: the manifest's application)", PlainTextProblem);
  text("--display-version", reg.entry.displayVersion, "VERSION", "DisplayVersion",
       PlainTextProblem);
  text("--publisher", reg.entry.publisher, "NAME", "Publisher", PlainTextProblem);
  text("--uninstaller", reg.entry.uninstaller, "FILE",
       "the uninstaller's file name in DIR (default: uninstall.exe)", FileNameProblem);
  text("--icon", reg.entry.icon, "FILE[,INDEX]",
       "DisplayIcon, relative to DIR or absolute (default: the uninstaller's own icon)",
       IconProblem);
  text("--estimated-size", reg.estimatedSize, "auto|KIB",
       "EstimatedSize in KiB; auto measures the listed files in --staged", SizeProblem);
  registerApp->add_option("--staged", reg.staged,
                          "the staged installation that EstimatedSize is measured in")
      ->type_name("FOLDER");
  registerApp->add_flag("--add-to-manifest", reg.addToManifest,
                        "add an entry removing the key to MANIFEST's registry when it has none");
  registerApp->add_option("-o,--output", reg.out, "the file to write (default: KEY.reg, KEY.ps1 or KEY.json)")
      ->type_name("FILE");

  try {
    std::reverse(args.begin(), args.end());
    app.parse(args);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kExitUsage;
  }

  try {
    if (*build) return RunBuild(stub, manifest, out);
    if (*dump) return RunDump(file, records, out);
    if (*check) return RunCheck(manifest, strict, report, format);
    if (*scan) return RunScan(folder, roots, scanOptions, merge, application, language, scope, out);
    if (*languages) return RunLanguages();
    if (*registerApp) return RunRegister(reg);
    return RunStamp(stub);
  } catch (const BuilderError& error) {
    std::cerr << "uninstall-builder: " << error.what() << "\n";
    return kExitError;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
#ifdef _WIN32
  // The arguments as UTF-8, whatever the console's code page.
  (void)argc;
  (void)argv;
  int count = 0;
  // Null on failure, with count still 0: the loop then adds nothing, and Run answers the empty
  // command line with the usage code.
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // Starts at 1 to leave out the program's name, as the other branch does with argv + 1.
  for (int i = 1; wide && i < count; ++i) {
    // wchar_t has 16 bits on Windows, so the text can be read as UTF-16 units without conversion.
    std::u16string text(reinterpret_cast<const char16_t*>(wide[i]));
    args.push_back(utf8::utf16to8(text));
  }
  // The array and its strings are one block, freed by this one call; freeing null does nothing.
  LocalFree(wide);
#else
  args.assign(argv + 1, argv + argc);
#endif
  return Run(std::move(args));
}
