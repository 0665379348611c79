// The lint of the settings: the pre-uninstall command as the uninstaller reads
// it, and the closing page.
#include "builder/lint/lint_rules.h"

namespace builder {
namespace {

constexpr size_t kCommandLineCapacity = 525;  // 527 characters (528 with the NUL) less two quotes

// Where arguments seem to begin in an unquoted command line: after a space
// that follows a program's name (".exe", ".com", ".bat", ".cmd") or that
// comes before an option ("/x", "-x"). npos when nothing looks like one.
size_t ArgumentsOf(const std::u16string& line) {
  auto endsWith = [&line](size_t end, const char16_t* extension) {
    std::u16string ext = extension;
    return end >= ext.size() && EqualFolded(line.substr(end - ext.size(), ext.size()), ext);
  };
  for (size_t space = line.find(u' '); space != std::u16string::npos;
       space = line.find(u' ', space + 1)) {
    size_t next = line.find_first_not_of(u' ', space);
    if (next == std::u16string::npos) break;
    bool program = false;
    for (const char16_t* extension : {u".exe", u".com", u".bat", u".cmd"})
      program = program || endsWith(space, extension);
    char16_t after = next + 1 < line.size() ? line[next + 1] : u' ';
    bool option = (line[next] == u'/' || line[next] == u'-') && after != u' ' && after != u'-';
    if (program || option) return next;
  }
  return std::u16string::npos;
}

// After one opening quote and spaces, a macro has the command's macros
// expanded; anything else is joined to the installation folder. A quoted
// program takes what follows its closing quote as arguments; an unquoted line
// is all program.
void Command(Lint& lint, const std::u16string& command) {
  const std::string where = "settings.command";
  if (command.empty()) return;
  const bool quoted = command[0] == u'"';
  const size_t at = command.find_first_not_of(u' ', quoted ? 1 : 0);
  const std::u16string rest = at == std::u16string::npos ? u"" : command.substr(at);
  if (!rest.empty() && rest[0] == u'#') {
    lint.KnownMacros(where, command);
    if (ShortestExpansion(command) > kCommandLineCapacity)
      lint.Error(where, "the expanded command cannot fit the uninstaller's 527-character command "
                        "line; it would not be run");
  } else {
    if (IsAbsolute(rest) || (rest.size() > 1 && rest[1] == u':'))
      lint.Error(where, "an absolute path without a macro is joined to the installation folder, "
                        "so the program is never found; begin the command with a macro such as "
                        "#System# or #InstallDir#");
    for (const auto& token : Tokens(command))
      if (IsKnownMacro(token))
        lint.Warn(where, Narrow(token) + " is not expanded: macros are expanded only in a "
                         "command that begins with one (after an opening quote)");
    size_t length = (quoted ? 1 : 0) + kShortestFolder + rest.size();
    if (length > kPathCapacity)
      lint.Error(where, "joined to the installation folder, the command is at least " +
                            std::to_string(length) + " characters long and cannot fit the "
                            "uninstaller's 260-character path buffer; it would not be run");
  }
  if (quoted && command.find(u'"', 1) == std::u16string::npos) {
    lint.Warn(where, "the opening quote is not closed, so the whole line is taken as the "
                     "program's path, quote included");
  } else if (!quoted) {
    size_t arguments = ArgumentsOf(rest);
    if (arguments != std::u16string::npos)
      lint.Warn(where, "the command is not quoted, so the whole line is taken as the program's "
                       "path, \"" + Narrow(rest.substr(arguments)) + "\" included; put the "
                       "program in double quotes to give it arguments");
  }
}

}  // namespace

void LintCommand(Lint& lint, const Manifest& manifest) {
  if (!manifest.settings) return;
  const Settings& settings = *manifest.settings;
  Command(lint, settings.command);
  lint.PathFits("settings.page", settings.page.size(), "the page");
  if (settings.waitForCommand && settings.command.empty())
    lint.Warn("settings.wait-for-command", "has no effect without a command");
  if (settings.commandTimeout > 3600)
    lint.Warn("settings.command-timeout",
              "more than an hour: an unattended run waits that long for a command that never "
              "ends before it gives up with 1603");
}

}  // namespace builder
