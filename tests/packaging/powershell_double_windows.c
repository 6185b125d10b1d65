/* Stands in for powershell.exe in check.cmd's test, where wine's own prints nothing: appends its
 * command line, as the process got it, to the file that HALVECOTE_POWERSHELL_LOG names. Asked
 * for a -Command, it prints the moment in HALVECOTE_POWERSHELL_MOMENT; asked to run a -File, it
 * writes HALVECOTE_POWERSHELL_ERROR, if set, to standard error and exits with
 * HALVECOTE_POWERSHELL_EXIT (0 when unset). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

int main(void) {
  const char* line = GetCommandLineA();
  const char* log = getenv("HALVECOTE_POWERSHELL_LOG");
  if (log != NULL) {
    FILE* file = fopen(log, "ab");
    if (file == NULL || fprintf(file, "%s\n", line) < 0 || fclose(file) != 0) {
      return 100;
    }
  }
  if (strstr(line, " -Command ") != NULL) {
    const char* moment = getenv("HALVECOTE_POWERSHELL_MOMENT");
    printf("%s\n", moment != NULL ? moment : "");
    return 0;
  }
  const char* error = getenv("HALVECOTE_POWERSHELL_ERROR");
  if (error != NULL) {
    fprintf(stderr, "%s\n", error);
  }
  const char* status = getenv("HALVECOTE_POWERSHELL_EXIT");
  return status != NULL ? atoi(status) : 0;
}
