// Reads a message of a program's message table as Event Viewer does, for the wine suite:
//
//   event_message.exe PROGRAM ID TEXT
//     loads PROGRAM as data and writes to standard output, as UTF-8, the message ID formatted
//     with TEXT as its one insertion string (FormatMessageW from the module). Exits with 0, or
//     1 when PROGRAM cannot be loaded or holds no such message.
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

// The arguments come as UTF-16 (wmain, linked with -municode), so that any text reaches the
// message whole; standard output is binary, so that its bytes are the message's.
int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: event_message.exe PROGRAM ID TEXT\n");
    return 1;
  }
  _setmode(_fileno(stdout), _O_BINARY);
  const wchar_t* program = argv[1];
  const wchar_t* text = argv[3];
  // As data: the program's code is never run, only its resources read.
  const HMODULE module = LoadLibraryExW(program, NULL, LOAD_LIBRARY_AS_DATAFILE);
  if (module == NULL) {
    fprintf(stderr, "cannot load %ls: error %lu\n", program, GetLastError());
    return 1;
  }
  DWORD_PTR inserts[] = {(DWORD_PTR)text};
  wchar_t* message = NULL;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY,
      module, (DWORD)wcstoul(argv[2], NULL, 10), 0, (wchar_t*)&message, 0, (va_list*)inserts);
  if (length == 0) {
    fprintf(stderr, "no message %ls in %ls: error %lu\n", argv[2], program, GetLastError());
    return 1;
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, message, (int)length, NULL, 0, NULL, NULL);
  char* narrow = malloc((size_t)size);
  if (narrow == NULL) {
    return 1;
  }
  WideCharToMultiByte(CP_UTF8, 0, message, (int)length, narrow, size, NULL, NULL);
  fwrite(narrow, 1, (size_t)size, stdout);
  return fflush(stdout) == 0 ? 0 : 1;
}
