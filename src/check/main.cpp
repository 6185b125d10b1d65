#include <iostream>

#include "check/compliance_check.hpp"
#include "check/report.hpp"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const halvecote::Arguments arguments = halvecote::ParseArguments(argc, argv);
  halvecote::ComplianceCheck check(std::cout);
  check.StatusPath = arguments.status_path;
  check.references = arguments.references;
  check.RunCheck();
  const int listed = halvecote::WriteReport(check, std::cout);
  std::cout.flush();
  return halvecote::ExitStatus(check, listed);
}
