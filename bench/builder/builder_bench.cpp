// The builder on large installations: `scan`, `check`, `build`, `dump` and
// `check --report` (report) of
// 1,000, 10,000 and 100,000 entries, each a run of the real uninstall-builder
// program on files made in a temporary folder. Prints the best time of each
// run, the time per entry, and the ratio of the time per entry at the largest
// size to that at each smaller one (1.00: linear; the program's start weighs
// on the smallest, so a linear command shows less than 1 there). Host only.
//
//   bench_builder [--builder PROGRAM] [ENTRIES...]
//
// PROGRAM defaults to the release build of the builder that the host build
// makes with `cmake --build --preset host --target host_builder`; `scan` merges
// into a manifest of as many entries, `build` takes a stand-in stub.
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "payload/locator.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Folder;  // the temporary folder

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// One run of the builder, its output and errors in files; seconds from its
// start until it has ended. Stops the bench when the run fails.
double Run(const std::string& builder, const std::vector<std::string>& args) {
  std::vector<std::string> all = {builder};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string out = Folder + "/run.out", err = Folder + "/run.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  double start = Now();
  pid_t child;
  int status = -1;
  bool started = posix_spawn(&child, builder.c_str(), &actions, nullptr, argv.data(), environ) == 0;
  if (started) waitpid(child, &status, 0);
  double elapsed = Now() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (!started || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string command;
    for (const std::string& arg : all) command += " " + arg;
    fprintf(stderr, "failed:%s\n%s", command.c_str(), ReadText(err).c_str());
    fs::remove_all(Folder);
    exit(1);
  }
  return elapsed;
}

double Best(int rounds, const std::string& builder, const std::vector<std::string>& args) {
  double best = 1e9;
  for (int round = 0; round < rounds; ++round) best = std::min(best, Run(builder, args));
  return best;
}

// A JSON string of a text of ASCII characters.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) out += c == '\\' ? "\\\\" : c == '"' ? "\\\"" : std::string(1, c);
  return out + "\"";
}

const char* const kMessages =
    "  \"messages\": {\n"
    "    \"caption\": \"Bench Application Uninstall\",\n"
    "    \"confirm\": \"Remove Bench Application and all of its components?\",\n"
    "    \"done\": \"Bench Application was removed from your computer.\",\n"
    "    \"button-yes\": \"&Yes\", \"button-yes-all\": \"Yes to &All\",\n"
    "    \"button-no\": \"&No\", \"button-no-all\": \"N&o to All\",\n"
    "    \"error-memory\": \"Not enough memory to read %s.\",\n"
    "    \"error-read\": \"The uninstall data in %s is damaged.\",\n"
    "    \"read-only\": \"%s is read-only. Remove it anyway?\",\n"
    "    \"shared\": \"%s may be used by other programs. Remove it anyway?\",\n"
    "    \"progress-files\": \"Removing files...\", \"progress-items\": \"Removing shortcuts...\",\n"
    "    \"progress-folders\": \"Removing folders...\",\n"
    "    \"progress-registry\": \"Removing registry entries...\",\n"
    "    \"in-use\": \"Bench Application is still running. Close it, then try again.\"\n"
    "  },\n";

const char* const kUninstallKey =
    "{\"root\": \"HKLM\", \"path\": "
    "\"Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\BenchApplication\"}";

// The staged application that `scan` lists: `entries` files, a hundred to a
// folder, a folder of files it leaves out and a tenth of a percent of empty
// folders. Its files' folder and name, as scan writes them, in `scanned`.
void MakeStaging(const std::string& root, unsigned entries,
                 std::vector<std::pair<std::string, std::string>>& scanned) {
  static const char* const tops[] = {"bin", "lib", "plugins", "resources", "share"};
  static const char* const stems[] = {"module", "Translations_", "qt_plugin_image", "index"};
  static const char* const extensions[] = {".dll", ".exe", ".dat", ".ttf"};
  for (unsigned i = 0; i < entries; ++i) {
    std::string folder = std::string(tops[i % 5]) + "/part" + std::to_string(i / 500);
    std::string name = stems[i % 4] + std::to_string(i) + extensions[(i / 4) % 4];
    if (i % 100 < 5) fs::create_directories(root + "/" + folder);
    int file = open((root + "/" + folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) {
      perror("cannot make the staging folder's files");
      exit(1);
    }
    close(file);
    std::replace(folder.begin(), folder.end(), '/', '\\');
    scanned.push_back({".\\" + folder, name});
  }
  fs::create_directories(root + "/cache");
  for (unsigned i = 0; i < entries / 100; ++i) WriteText(root + "/cache/c" + std::to_string(i), "");
  for (unsigned i = 0; i < entries / 1000; ++i)
    fs::create_directories(root + "/empty/e" + std::to_string(i));
}

// The manifest that scan merges into: `entries` files, half of them among the
// staged ones (their names in upper case, as written by hand), half not.
std::string MergeManifest(unsigned entries,
                          const std::vector<std::pair<std::string, std::string>>& scanned) {
  std::string json = "{\n";
  json += kMessages;
  json += "  \"files\": [\n";
  for (unsigned i = 0; i < entries; ++i) {
    std::string folder, name;
    if (i < entries / 2) {
      folder = scanned[2 * i].first;
      name = scanned[2 * i].second;
      std::transform(name.begin(), name.end(), name.begin(), ::toupper);
    } else {
      folder = ".\\legacy\\part" + std::to_string(i / 100);
      name = "old" + std::to_string(i) + ".dll";
    }
    json += "    {\"folder\": " + Quoted(folder) + ", \"name\": " + Quoted(name) +
            ", \"flags\": []}" + (i + 1 < entries ? ",\n" : "\n");
  }
  json += "  ],\n  \"registry\": [";
  json += kUninstallKey;
  json += "]\n}\n";
  return json;
}

// A manifest of `entries` entries that check finds nothing in: 85% files,
// the rest folder items, registry entries and folder trees in equal parts.
std::string Manifest(unsigned entries) {
  unsigned items = entries / 20, registry = entries / 20, trees = entries / 20;
  unsigned files = entries - items - registry - trees;
  unsigned parts = (files + 99) / 100;
  std::string json = "{\n";
  json += kMessages;
  json += "  \"files\": [\n";
  for (unsigned i = 0; i < files; ++i) {
    std::string folder = ".\\lib\\part" + std::to_string(i / 100), name, flags;
    if (i % 100 == 99) {
      name = "";  // the folder itself
    } else if (i % 50 == 7) {
      folder = "#System#";
      name = "benchrt" + std::to_string(i) + ".dll";
      flags = "\"shared\"";
    } else {
      name = "module" + std::to_string(i) + (i % 10 == 3 ? ".ocx" : ".dll");
      if (i % 10 == 3) flags = "\"com\"";
      if (i % 100 == 0) flags = "\"check-in-use\"";
    }
    json += "    {\"folder\": " + Quoted(folder) + ", \"name\": " + Quoted(name) + ", \"flags\": [" +
            flags + "]}" + (i + 1 < files ? ",\n" : "\n");
  }
  json += "  ],\n  \"folder-items\": [\n";
  for (unsigned i = 0; i < items; ++i)
    json += "    {\"depth\": 1, \"folder\": " +
            Quoted("#AllUsersPrograms#\\Bench\\Group" + std::to_string(i)) +
            ", \"second-folder\": \"\", \"item\": " + Quoted("Tool " + std::to_string(i) + ".lnk") +
            "}" + (i + 1 < items ? ",\n" : "\n");
  json += "  ],\n  \"registry\": [\n    ";
  json += kUninstallKey;
  for (unsigned i = 1; i < registry; ++i)
    json += ",\n    {\"root\": \"" + std::string(i % 2 ? "HKLM" : "HKCU") + "\", \"path\": " +
            Quoted(i % 2 ? "Software\\Bench\\Key" + std::to_string(i)
                         : "Software\\Bench\\Settings\\\\Value" + std::to_string(i)) +
            (i % 2 ? ", \"up-to\": \"Software\"}" : "}");
  json += "\n  ],\n  \"folder-trees\": [\n";
  // Trees in folders the files list, so that check looks each one up among them.
  // The profile's trees take their emptied parents up to the macro's folder.
  for (unsigned i = 0; i < trees; ++i)
    json += "    " +
            (i % 2 ? Quoted("lib\\part" + std::to_string((i * 37) % parts) + "\\*.log")
                   : "{\"path\": " + Quoted("#AppData#\\Bench\\Cache" + std::to_string(i) + "\\*.*") +
                         ", \"up-to\": \"#AppData#\"}") +
            (i + 1 < trees ? ",\n" : "\n");
  json += "  ],\n  \"settings\": {\"wait-for-command\": true, \"themed-controls\": true,\n";
  json += "    \"command\": \"\\\"#InstallDir#\\\\bench.exe\\\" /uninstall\",\n";
  json += "    \"page\": \"https://example.com/bench/goodbye\"}\n}\n";
  return json;
}

// A stand-in for uninstall.exe, as large: "MZ", filler and the locator's
// marker. `stamp` writes its length.
void MakeStub(const std::string& path) {
  std::string stub(48 * 1024, '\0');
  for (size_t i = 0; i < stub.size(); ++i) stub[i] = static_cast<char>(i * 7 + 3);
  stub[0] = 'M';
  stub[1] = 'Z';
  for (unsigned i = 0; i < PAYLOAD_LOCATOR_SIZE; ++i)
    stub[1000 + i] = i < PAYLOAD_MARKER_SIZE ? static_cast<char>(PayloadMarkerBytes[i]) : '\0';
  WriteText(path, stub);
}

}  // namespace

int main(int argc, char** argv) {
  std::string builder = UNINST_BENCH_BUILDER;
  std::vector<unsigned> sizes;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--builder" && i + 1 < argc) {
      builder = argv[++i];
    } else if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos &&
               std::stoul(arg) > 0) {
      sizes.push_back(static_cast<unsigned>(std::stoul(arg)));
    } else {
      fprintf(stderr, "usage: %s [--builder PROGRAM] [ENTRIES...]\n", argv[0]);
      return 2;
    }
  }
  if (sizes.empty()) sizes = {1000, 10000, 100000};
  if (access(builder.c_str(), X_OK) != 0) {
    fprintf(stderr,
            "%s: no builder program; make the release build with\n"
            "  cmake --build --preset host --target host_builder\n"
            "or name one with --builder\n",
            builder.c_str());
    return 2;
  }
  std::string pattern = (fs::temp_directory_path() / "builder-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    perror("cannot make a temporary folder");
    return 1;
  }
  Folder = pattern;

  const std::string stub = Folder + "/uninstall.exe";
  MakeStub(stub);
  Run(builder, {"stamp", stub});
  double idle = Best(10, builder, {"--version"});
  std::string version = ReadText(Folder + "/run.out");
  while (!version.empty() && version.back() == '\n') version.pop_back();
  printf("builder: %s (%s)\n", builder.c_str(), version.c_str());
  fflush(stdout);

  const char* const commands[] = {"scan", "check", "build", "dump", "report"};
  constexpr int kCommands = 5;
  std::vector<std::vector<double>> seconds(kCommands);
  for (unsigned entries : sizes) {
    const std::string at = Folder + "/" + std::to_string(entries);
    const std::string staging = at + "/Bench Application", merge = at + "/texts.json",
                      manifest = at + "/manifest.json", built = at + "/app-uninstall.exe",
                      scanned = at + "/scanned.json", dumped = at + "/dumped.json",
                      report = at + "/plan.html";
    std::vector<std::pair<std::string, std::string>> stagedFiles;
    MakeStaging(staging, entries, stagedFiles);
    WriteText(merge, MergeManifest(entries, stagedFiles));
    WriteText(manifest, Manifest(entries));
    const int rounds = entries >= 100000 ? 3 : 5;

    seconds[0].push_back(Best(rounds, builder,
                              {"scan", staging, "--shared", "bin/*.dll", "--font", "*.ttf", "--com",
                               "plugins/*.dll", "--exclude", "cache", "--merge", merge, "-o",
                               scanned}) / entries);
    seconds[1].push_back(Best(rounds, builder, {"check", "--strict", manifest}) / entries);
    seconds[2].push_back(Best(rounds, builder, {"build", stub, manifest, "-o", built}) / entries);
    seconds[3].push_back(Best(rounds, builder, {"dump", built, "-o", dumped}) / entries);
    seconds[4].push_back(Best(rounds, builder, {"check", manifest, "--report", report}) / entries);

    // What the runs made is what the bench meant: scan added the half of the
    // staged files that the merged manifest lacks, and the empty folders;
    // dump gave back every file entry and the parent the trees' up-to takes.
    unsigned emptyFolders = entries / 1000 ? entries / 1000 + 1 : 0;
    size_t listed = Count(ReadText(scanned), "\"name\":");
    size_t expected = entries + (entries - entries / 2) + emptyFolders;
    size_t dumpedFiles = Count(ReadText(dumped), "\"name\":");
    size_t files = entries - 3 * (entries / 20) + (entries / 20 ? 1 : 0);  // and #AppData#\Bench
    if (listed != expected || dumpedFiles != files)
      fprintf(stderr, "unexpected: scan listed %zu files (meant %zu), dump %zu (meant %zu)\n",
              listed, expected, dumpedFiles, files);
    if (Count(ReadText(report), "</li>") < files)
      fprintf(stderr, "unexpected: the report shows fewer than %zu entries\n", files);
    fs::remove_all(at);
  }

  printf("best of 5 runs (3 from 100,000 entries); a run that does nothing (--version): %.1f ms\n",
         idle * 1e3);
  auto header = [&sizes](const char* title, const char* last) {
    printf("\n%s\n%-8s", title, "entries");
    for (unsigned entries : sizes) printf(" %10u", entries);
    printf("%s\n", last);
  };
  header("seconds per run", "");
  for (int c = 0; c < kCommands; ++c) {
    printf("%-8s", commands[c]);
    for (size_t s = 0; s < sizes.size(); ++s) printf(" %10.3f", seconds[c][s] * sizes[s]);
    printf("\n");
  }
  // The ratios: the time per entry at the last size over that at each other.
  std::string ratios;
  for (size_t s = 0; s + 1 < sizes.size(); ++s)
    ratios += "   " + std::to_string(sizes.back()) + "/" + std::to_string(sizes[s]);
  header("microseconds per entry, and the ratios of the last size's to the others'", ratios.c_str());
  for (int c = 0; c < kCommands; ++c) {
    printf("%-8s", commands[c]);
    for (size_t s = 0; s < sizes.size(); ++s) printf(" %10.2f", seconds[c][s] * 1e6);
    for (size_t s = 0; s + 1 < sizes.size(); ++s)
      printf("%*.2f", static_cast<int>(std::to_string(sizes.back()).size() +
                                        std::to_string(sizes[s]).size() + 4),
             seconds[c].back() / seconds[c][s]);
    printf("\n");
  }
  fs::remove_all(Folder);
  return 0;
}
