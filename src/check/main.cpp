#include <iostream>

#include "check/compliance_check.hpp"
#include "check/report.hpp"

int main(int argc, char** argv) {
  // std::cout stays synchronised with C's stdout, which buffers it: unsynchronising would
  // allocate six stream buffers of its own, and each page a short run touches costs it more
  // than the writes save. Messages and report rows are written a line at a time.
  const halvecote::Arguments arguments = halvecote::ParseArguments(argc, argv);
  halvecote::ComplianceCheck check(std::cout);
  check.StatusPath = arguments.status_path;
  check.references = arguments.references;
  check.RunCheck();
  const int listed = halvecote::WriteReport(check, std::cout);
  std::cout.flush();
  return halvecote::ExitStatus(check, listed);
}
