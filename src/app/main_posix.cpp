/*
 * Passes on the arguments without the program name, if there is one.
 */
#include <string>
#include <vector>

#include "cli/program.hpp"

int main(int argc, char** argv) {
  return halvecote::RunFromEntryPoint(
      [&] { return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc); });
}
