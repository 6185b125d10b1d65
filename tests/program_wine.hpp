// What only the wine suite can do: run the Windows program the ways Windows alone runs it
// (program_wine.cpp, beside the functions of test_util.hpp).
#pragma once

#include <string>

#include "test_util.hpp"

namespace halvecote::test {

// Runs the program in `folder` through cmd /c, with `line` after the program's name on its
// command line exactly as written (a batch file's line), so that the program splits it and
// not wine; otherwise as RunProgram does.
ProgramResult RunCommandLine(const std::string& folder, const std::string& line);

}  // namespace halvecote::test
