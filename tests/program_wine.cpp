// The program under test is the Windows one, run under wine in a scratch prefix. The prefix's
// C:\Halvecote is a link to the folder of the running test, so each test gets fresh files at
// the program's real default folder; tests therefore never run two at a time (the CMake file
// locks them).
#include "program_wine.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "test_util.hpp"

namespace halvecote::test {

namespace {

constexpr char kPrefix[] = HALVECOTE_WINE_PREFIX;

// `text` with each CR LF made LF; a line feed without its CR fails the test.
std::string WindowsLines(const std::string& text, const char* stream) {
  std::string lines;
  bool lone_line_feed = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;
    }
    lone_line_feed = lone_line_feed || (c == '\n' && (i == 0 || text[i - 1] != '\r'));
    lines.push_back(c);
  }
  EXPECT_FALSE(lone_line_feed) << "a line of " << stream << " ends in LF alone:\n" << text;
  return lines;
}

// Makes the prefix's C:\Halvecote the test's folder.
void LinkDataFolder(const std::string& folder) {
  const std::filesystem::path link = std::string(kPrefix) + "/drive_c/Halvecote";
  std::filesystem::remove_all(link);  // a link does not take its target with it
  std::filesystem::create_directory_symlink(folder, link);
}

// The tests' environment for wine, before `environment`. Wine reads the command line and
// file names in the locale's encoding: UTF-8, as the tests write them; it writes to a
// terminal in it too.
std::vector<std::string> WineEnvironment(std::vector<std::string> environment) {
  environment.insert(environment.begin(),
                     {"WINEPREFIX=" + std::string(kPrefix), "WINEDEBUG=-all", "LC_ALL=C.UTF-8"});
  return environment;
}

ProgramResult RunUnderWine(const std::string& folder, std::vector<std::string> command,
                           const std::vector<std::string>& args,
                           std::vector<std::string> environment,
                           Output output = Output::kCaptured) {
  LinkDataFolder(folder);
  command.push_back(HALVECOTE_WINE);
  command.push_back(HALVECOTE_CHECK_BINARY);
  command.insert(command.end(), args.begin(), args.end());
  ProgramResult result =
      RunCommand(folder, command, WineEnvironment(std::move(environment)), output);
  result.out = WindowsLines(result.out, "standard output");
  result.err = WindowsLines(result.err, "standard error");
  return result;
}

// `text` as one word of the shell.
std::string ShellWord(const std::string& text) {
  std::string word = "'";
  for (const char c : text) {
    word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return word + "'";
}

// What a terminal was sent, less its control sequences (ESC [ ... and ESC ] ... BEL) and
// carriage returns: the text it shows.
std::string TerminalText(const std::string& sent) {
  std::string text;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '\x1B' && i + 1 < sent.size() && sent[i + 1] == '[') {
      i += 2;
      // Parameters and intermediates up to the final byte, which the loop's step passes.
      while (i < sent.size() && (static_cast<unsigned char>(sent[i]) < 0x40 ||
                                 static_cast<unsigned char>(sent[i]) > 0x7E)) {
        ++i;
      }
    } else if (sent[i] == '\x1B' && i + 1 < sent.size() && sent[i + 1] == ']') {
      while (i < sent.size() && sent[i] != '\a') {
        ++i;
      }
    } else if (sent[i] != '\r') {
      text += sent[i];
    }
  }
  return text;
}

}  // namespace

const bool kWindowsProgram = true;

ProgramResult RunProgram(const std::string& folder, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment, Output output) {
  return RunUnderWine(folder, {}, args, environment, output);
}

ProgramResult RunProgramAt(const std::string& folder, const std::vector<std::string>& args,
                           const char* zone, std::int64_t now) {
  // faketime reads the moment as seconds since the epoch, so the zone plays no part in it,
  // and stops the clock there, so a slow start cannot move the thresholds. It would also show
  // the files' times on that stopped clock, as written that very moment: a status file that
  // never grows old enough to have held still. Their real times are kept.
  return RunUnderWine(folder, {HALVECOTE_FAKETIME, "-f", std::to_string(now)}, args,
                      {"FAKETIME_FMT=%s", "NO_FAKE_STAT=1", std::string("TZ=") + zone});
}

ProgramResult RunCommandLine(const std::string& folder, const std::string& line) {
  LinkDataFolder(folder);
  // cmd hands a batch file's line to the program as it stands; `wine cmd /c LINE` would first
  // quote LINE as one argument of cmd.
  // A name of each call's own, so that no call meets the batch file of the one before: on a
  // name just removed and made again, cmd once in a while ran nothing (exit 1, no output).
  const std::string name =
      "halvecote-command-line-" +
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".cmd";
  const std::string batch = std::string(kPrefix) + "/drive_c/" + name;
  std::string program = "Z:" + std::string(HALVECOTE_CHECK_BINARY);
  for (char& c : program) {
    c = c == '/' ? '\\' : c;
  }
  {
    std::ofstream file(batch, std::ios::binary | std::ios::trunc);
    file << "@\"" << program << "\" " << line << "\r\n";
    if (!file.flush()) {
      throw std::runtime_error("cannot write " + batch);
    }
  }
  ProgramResult result =
      RunCommand(folder, {HALVECOTE_WINE, "cmd", "/c", "C:\\" + name}, WineEnvironment({}));
  std::filesystem::remove(batch);
  result.out = WindowsLines(result.out, "standard output");
  result.err = WindowsLines(result.err, "standard error");
  return result;
}

std::optional<ProgramResult> RunOnConsole(const std::string& folder,
                                          const std::vector<std::string>& args) {
  const std::optional<std::string> script = FindProgram("script");
  if (!script) {
    return std::nullopt;
  }
  LinkDataFolder(folder);
  // Wide enough that the console breaks no line of the report.
  std::string command = "stty cols 300 && exec " + ShellWord(HALVECOTE_WINE) + " " +
                        ShellWord(HALVECOTE_CHECK_BINARY);
  for (const std::string& arg : args) {
    command += " " + ShellWord(arg);
  }
  ProgramResult result =
      RunCommand(folder, {*script, "--quiet", "--return", "--command", command, "/dev/null"},
                 WineEnvironment({}));
  result.out = TerminalText(result.out);
  return result;
}

pid_t StartUnderWine(const std::string& exe, const std::vector<std::string>& args) {
  std::vector<std::string> command = {HALVECOTE_WINE, exe};
  command.insert(command.end(), args.begin(), args.end());
  const std::vector<std::string> environment = WineEnvironment({});
  const pid_t child = fork();
  if (child != 0) {
    return child;
  }
  std::vector<char*> argv;
  for (const std::string& arg : command) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  for (const std::string& entry : environment) {
    putenv(const_cast<char*>(entry.c_str()));
  }
  const int nowhere = open("/dev/null", O_RDWR);
  if (nowhere < 0 || dup2(nowhere, 0) < 0 || dup2(nowhere, 1) < 0 || dup2(nowhere, 2) < 0) {
    _exit(127);
  }
  execv(argv[0], argv.data());
  _exit(127);
}

std::string WinePath(const std::string& path) {
  std::string windows = "Z:" + path;
  for (char& c : windows) {
    c = c == '/' ? '\\' : c;
  }
  return windows;
}

const char* ProgramZone(const char* /*database_name*/, const char* windows_form) {
  return windows_form;
}

std::string DefaultFilePath(const std::string& folder, const std::string& name) {
  return folder + "/" + name;
}

std::string ProgramPath(const std::string& /*folder*/, const std::string& name) {
  std::string path = "C:\\Halvecote\\" + name;
  for (char& c : path) {
    c = c == '/' ? '\\' : c;
  }
  return path;
}

std::string ExpectedHostName() {
  // Wine gives the DNS host name of Windows as the Linux host name up to its first dot.
  char name[256 + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) {
    return "";
  }
  const std::string full = name;
  return full.substr(0, full.find('.'));
}

}  // namespace halvecote::test
