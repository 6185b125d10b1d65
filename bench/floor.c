/* The floor that the check is measured against: a static C program that does the least the
 * check must do. It opens and reads the same three files (the status file named by its first
 * argument, as the check takes it; the others in the folder its second argument names, which
 * ends in a separator, or in the working folder) and writes a few hundred bytes, and does
 * nothing else. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "read_all.h"

int main(int argc, char** argv) {
  const char* folder = argc > 2 ? argv[2] : "";
  char references[4096];
  char definitions[4096];
  char dump[4096];
  snprintf(references, sizeof references, "%sBrenmoor.cfg", folder);
  snprintf(definitions, sizeof definitions, "%sVantorel.cfg", folder);
  snprintf(dump, sizeof dump, "%sBrenmoor.txt", folder);
  const char* status = argc > 1 && argv[1][0] != '\0' ? argv[1] : dump;
  const long bytes = read_all(references) + read_all(definitions) + read_all(status);
  char report[512];
  int length = snprintf(report, sizeof report, "%32s %25s %25s\n", "Attribute Name",
                        "Desired Value", "Actual Value");
  for (int row = 0; row < 3; ++row) {
    length += snprintf(report + length, sizeof report - (size_t)length, "%32s %25ld %25d\n",
                       "BytesRead", bytes, row);
  }
  if (write(STDOUT_FILENO, report, (size_t)length) != length) {
    return 1;
  }
  return 0;
}
