#include "check/compliance_check.hpp"
#include "check/report.hpp"
#include "check/text_output.hpp"

#ifdef _WIN32
#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

int RunProgram(int argc, const char* const* argv) {
  const halvecote::Arguments arguments = halvecote::ParseArguments(argc, argv);
  halvecote::TextOutput out(1);  // the standard output
  halvecote::ComplianceCheck check(out);
  check.StatusPath = arguments.status_path;
  check.references = arguments.references;
  check.RunCheck();
  const int listed = halvecote::WriteReport(check, out);
  out.Flush();
  return halvecote::ExitStatus(check, listed);
}

#ifdef _WIN32
std::string ToUtf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) {
    return {};
  }
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
  utf8.pop_back();  // the terminating NUL that the size counted
  return utf8;
}
#endif

}  // namespace

#ifdef _WIN32
// A narrow main would get its arguments in the ANSI code page, which cannot hold every file
// name; the wide command line can, and the rest of the program takes it as UTF-8.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  std::vector<const char*> pointers;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    arguments.push_back(ToUtf8(argv[i]));
    pointers.push_back(arguments.back().c_str());
  }
  return RunProgram(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return RunProgram(argc, argv); }
#endif
