/* The floor that --fleet is measured against: a static C program that does the least a fleet
 * check must do on one thread. It reads every file of the folder that its argument names (the
 * entries that are no regular file are left out; the names are not sorted), or with
 * --files-from=LIST every path of LIST, one a line, each by its path with open, read and close,
 * as the fleet opens a dump, and writes one line: the files and bytes read. */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "read_all.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fleet_floor FOLDER | fleet_floor --files-from=LIST\n");
    return 64;
  }
  long files = 0;
  long bytes = 0;
  const char* list_option = "--files-from=";
  if (strncmp(argv[1], list_option, strlen(list_option)) == 0) {
    FILE* list = fopen(argv[1] + strlen(list_option), "r");
    if (list == NULL) {
      return 66;
    }
    char path[4096];
    while (fgets(path, sizeof path, list) != NULL) {
      path[strcspn(path, "\n")] = '\0';
      const long got = read_all(path);
      files += got >= 0;
      bytes += got > 0 ? got : 0;
    }
    fclose(list);
  } else {
    DIR* folder = opendir(argv[1]);
    if (folder == NULL) {
      return 66;
    }
    const struct dirent* entry;
    while ((entry = readdir(folder)) != NULL) {
      if (entry->d_type != DT_REG) {
        continue;
      }
      char path[4096];
      snprintf(path, sizeof path, "%s/%s", argv[1], entry->d_name);
      const long got = read_all(path);
      files += got >= 0;
      bytes += got > 0 ? got : 0;
    }
    closedir(folder);
  }
  printf("%ld files, %ld bytes\n", files, bytes);
  return 0;
}
