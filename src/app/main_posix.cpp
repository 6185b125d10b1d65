#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/program.hpp"
#include "halvecote_config.hpp"
#include "platform/system.hpp"
#include "platform/text_output.hpp"

int main(int argc, char** argv) {
  std::set_terminate(halvecote::EndOnUncaughtException);
  try {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    halvecote::FileOutput out(halvecote::platform::kStandardOutput);
    halvecote::FileOutput err(halvecote::platform::kStandardError);
    return halvecote::RunProgram(
        args,
        {halvecote::platform::Now(), halvecote::kDataFolder, halvecote::platform::SystemTimeZone()},
        out, err);
  } catch (const std::bad_alloc&) {
    return halvecote::ReportOutOfMemory();
  }
}
