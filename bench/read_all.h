/* What the benchmarks' C floors do with every file the program would read: open it, read it
 * to its end into one block and close it. Its size, or -1 when it cannot be opened. */
#include <fcntl.h>
#include <unistd.h>

static long read_all(const char* path) {
  static char block[64 * 1024];
  const int fd = open(path, O_RDONLY);
  if (fd < 0) {
    return -1;
  }
  long total = 0;
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) > 0) {
    total += got;
  }
  close(fd);
  return total;
}
