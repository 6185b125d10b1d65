// What only the wine suite can do: run the Windows program the ways Windows alone runs it
// (program_wine.cpp, beside the functions of test_util.hpp).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "test_util.hpp"

namespace halvecote::test {

// Runs the program in `folder` through cmd /c, with `line` after the program's name on its
// command line exactly as written (a batch file's line), so that the program splits it and
// not wine; otherwise as RunProgram does.
ProgramResult RunCommandLine(const std::string& folder, const std::string& line);

// Runs the program as RunProgram does, but with standard output and standard error on a
// terminal, which wine gives the program as its console. `out` is what the terminal shows,
// both streams in the order written, without control sequences and carriage returns, and
// `err` is empty. Nothing when `script`, which makes the terminal, is not installed.
std::optional<ProgramResult> RunOnConsole(const std::string& folder,
                                          const std::vector<std::string>& args);

// Starts the Windows program `exe` (a path on this system) under wine with these arguments, in
// the background, with its output discarded; its process id, or -1. The caller waits for it.
pid_t StartUnderWine(const std::string& exe, const std::vector<std::string>& args);

// `path` (absolute, on this system) as a Windows program names it: on wine's drive Z:.
std::string WinePath(const std::string& path);

}  // namespace halvecote::test
