// A dump's writer for the wine suite, built for Windows: the program under test can see a
// writer hold the dump only if it is a Windows program too, since wine keeps Windows' sharing
// rules among its own programs alone.
//
//   dump_writer.exe DUMP HALF_PAUSE_MS FOR_MS
//
// Takes what DUMP holds, then for FOR_MS milliseconds rewrites it in place as the product
// does: opens it for writing, truncated, writes the first half of its lines, pauses
// HALF_PAUSE_MS, writes the rest and closes it, and begins again a quarter of a second later.
// A check that asks whether a writer holds the dump refuses writers for the moment it asks; an
// open refused that way is tried again. Prints how many were; exits with 0, or 1 when DUMP
// cannot be read or written.
#define WIN32_LEAN_AND_MEAN
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static int WriteAll(HANDLE file, const char* data, DWORD size) {
  DWORD written = 0;
  return WriteFile(file, data, size, &written, NULL) && written == size;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: dump_writer DUMP HALF_PAUSE_MS FOR_MS\n");
    return 2;
  }
  const char* dump = argv[1];
  const DWORD half_pause = (DWORD)strtoul(argv[2], NULL, 10);
  const DWORD run_for = (DWORD)strtoul(argv[3], NULL, 10);

  static char content[1 << 16];
  FILE* in = fopen(dump, "rb");
  if (in == NULL) {
    return 1;
  }
  const DWORD size = (DWORD)fread(content, 1, sizeof content, in);
  fclose(in);
  DWORD lines = 0;
  for (DWORD i = 0; i < size; ++i) {
    lines += content[i] == '\n';
  }
  DWORD half = 0;  // the bytes of the first half of the lines
  for (DWORD seen = 0; half < size && seen < lines / 2; ++half) {
    seen += content[half] == '\n';
  }

  unsigned refused = 0;
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < run_for) {
    const HANDLE file =
        CreateFileA(dump, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    NULL, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() != ERROR_SHARING_VIOLATION) {
        return 1;
      }
      ++refused;
      Sleep(1);
      continue;
    }
    const int wrote = WriteAll(file, content, half);
    Sleep(half_pause);
    if (!wrote || !WriteAll(file, content + half, size - half)) {
      return 1;
    }
    CloseHandle(file);
    Sleep(250);
  }
  printf("refused %u\n", refused);
  return 0;
}
