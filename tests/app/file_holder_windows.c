// Other Windows programs at a file the program under test reads or writes, for the wine suite
// (wine keeps Windows' sharing rules among its own programs alone):
//
//   file_holder.exe hold FILE READY FOR_MS
//     opens FILE for reading as most readers do, sharing read and write but not delete, then
//     creates READY and holds FILE for FOR_MS milliseconds. Exits with 0, or 1 when FILE
//     cannot be opened.
//   file_holder.exe replace FILE FOR_MS
//     for FOR_MS milliseconds replaces FILE, every 20 ms, by a copy of itself written under
//     another name and renamed into its place, as a dump's writer does. Exits with 0 when every
//     replacement succeeded, 3 when one was refused because another program had FILE open, 1
//     on any other failure.
#define WIN32_LEAN_AND_MEAN
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static int Hold(const char* file, const char* ready, DWORD hold_for) {
  const HANDLE held = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (held == INVALID_HANDLE_VALUE) {
    return 1;
  }
  const HANDLE mark =
      CreateFileA(ready, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (mark == INVALID_HANDLE_VALUE) {
    return 1;
  }
  CloseHandle(mark);
  Sleep(hold_for);
  CloseHandle(held);
  return 0;
}

static int Replace(const char* file, DWORD run_for) {
  static char content[1 << 16];
  FILE* in = fopen(file, "rb");
  if (in == NULL) {
    return 1;
  }
  const size_t size = fread(content, 1, sizeof content, in);
  fclose(in);
  char fresh[MAX_PATH];
  if (snprintf(fresh, sizeof fresh, "%s.new", file) >= (int)sizeof fresh) {
    return 1;
  }
  int refused = 0;
  unsigned replacements = 0;
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < run_for) {
    FILE* out = fopen(fresh, "wb");
    if (out == NULL || fwrite(content, 1, size, out) != size || fclose(out) != 0) {
      return 1;
    }
    // Moved aside under a name of its own, the new one renamed in, the old one deleted: the
    // steps that work on every Windows, each refused while a reader shares no delete. (A
    // rename straight over a file that is open at all is refused by older file systems.)
    char aside[MAX_PATH];
    if (snprintf(aside, sizeof aside, "%s.%u.old", file, ++replacements) >= (int)sizeof aside) {
      return 1;
    }
    if (!MoveFileExA(file, aside, 0)) {
      const DWORD error = GetLastError();
      if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) {
        return 1;
      }
      refused = 1;
      DeleteFileA(fresh);
    } else if (!MoveFileExA(fresh, file, 0) || !DeleteFileA(aside)) {
      const DWORD error = GetLastError();
      if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) {
        return 1;
      }
      refused = 1;
    }
    Sleep(20);
  }
  DeleteFileA(fresh);
  return refused ? 3 : 0;
}

int main(int argc, char** argv) {
  if (argc == 5 && strcmp(argv[1], "hold") == 0) {
    return Hold(argv[2], argv[3], (DWORD)strtoul(argv[4], NULL, 10));
  }
  if (argc == 4 && strcmp(argv[1], "replace") == 0) {
    return Replace(argv[2], (DWORD)strtoul(argv[3], NULL, 10));
  }
  fprintf(stderr, "usage: file_holder hold FILE READY FOR_MS | replace FILE FOR_MS\n");
  return 2;
}
