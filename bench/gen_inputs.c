/* Writes the benchmark's input files into the current folder:
 *   C:\Halvecote\Vantorel.cfg   63 definition rows of all four types
 *   C:\Halvecote\Brenmoor.cfg   reference versions, with a byte order mark
 *   C:\Halvecote\Brenmoor.txt   a small status file: every defined name once, a few unknown
 *   status-<N>.txt              for each N given: N status lines of about 50 bytes, drawn
 *                               at random over the defined names, about 10% unknown names
 * The output is the same on every run (a fixed seed), so figures compare between runs. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PREFIXES 9
#define SUFFIXES 7
#define ROWS (PREFIXES * SUFFIXES)

static const char* const prefixes[PREFIXES] = {
    "Scanner", "Agent",   "Signature", "NetworkShield", "Behaviour",
    "Cloud",   "Archive", "Email",     "TamperGuard",
};

/* Each suffix fixes the type of its rows, so every prefix gets all four types. */
static const struct {
  const char* suffix;
  const char* type;
} suffixes[SUFFIXES] = {
    {"EngineVersion", "VER"}, {"CoreVersion", "VER"}, {"State", "STR"},      {"Mode", "STR"},
    {"ItemCount", "INT"},     {"AgeDays", "INT"},     {"LastUpdate", "D_T"},
};

/* Names that no row has: about one line in ten uses one of these. */
static const char* const unknown_suffixes[] = {"Label", "Vendor", "InstallPath"};
#define UNKNOWN_SUFFIXES (sizeof unknown_suffixes / sizeof unknown_suffixes[0])

static const char* const references[] = {"EngineVer", "ProductVer", "SignatureVer", "NISEngineVer"};

static unsigned long long seed = 88172645463325252ULL;

static unsigned next_random(void) {
  seed ^= seed << 13;
  seed ^= seed >> 7;
  seed ^= seed << 17;
  return (unsigned)(seed >> 32);
}

static FILE* open_or_die(const char* path) {
  FILE* file = fopen(path, "wb");
  if (file == NULL) {
    perror(path);
    exit(1);
  }
  return file;
}

static void row_name(char* out, size_t size, int row) {
  snprintf(out, size, "%s%s", prefixes[row / SUFFIXES], suffixes[row % SUFFIXES].suffix);
}

static void write_definitions(void) {
  FILE* file = open_or_die("Vantorel.cfg");
  char name[64];
  for (int row = 0; row < ROWS; ++row) {
    const char* type = suffixes[row % SUFFIXES].type;
    char desired[32];
    if (row % SUFFIXES == 0) {
      snprintf(desired, sizeof desired, "%s", references[(row / SUFFIXES) % 4]);
    } else if (strcmp(type, "VER") == 0) {
      snprintf(desired, sizeof desired, "4.18.%d", row);
    } else if (strcmp(type, "STR") == 0) {
      snprintf(desired, sizeof desired, "%s", row % 2 ? "On" : "Normal");
    } else if (strcmp(type, "INT") == 0) {
      snprintf(desired, sizeof desired, "%d", 10 * row);
    } else {
      snprintf(desired, sizeof desired, "-%d", 30 + row);
    }
    row_name(name, sizeof name, row);
    fprintf(file, "%-26s %s  %-14s %d\n", name, type, desired, row % 10 == 9);
  }
  fclose(file);

  file = open_or_die("Brenmoor.cfg");
  fputs(
      "\xEF\xBB\xBF"
      "EngineVersion 1.1.24090.11\n"
      "PlatformVersion 4.18.24090.11\n"
      "Version 1.421.512.0\n",
      file);
  fclose(file);
}

/* One status value for a row of this type; `r` varies it. */
static void row_value(char* out, size_t size, int row, unsigned r) {
  const char* type = suffixes[row % SUFFIXES].type;
  if (strcmp(type, "VER") == 0) {
    snprintf(out, size, "1.%u.240%02u.%u", 1 + r % 3, 80 + r % 20, r % 13);
  } else if (strcmp(type, "STR") == 0) {
    snprintf(out, size, "%s", r % 4 ? (row % 2 ? "On" : "Normal") : "Off");
  } else if (strcmp(type, "INT") == 0) {
    snprintf(out, size, "%u", r % 1000);
  } else {
    snprintf(out, size, "%u/%u/2026 %u:%02u:%02u %s", 1 + r % 12, 1 + r % 28, 1 + r % 12, r % 60,
             (r / 60) % 60, r % 2 ? "PM" : "AM");
  }
}

static void write_line(FILE* file, const char* name, const char* value) {
  fprintf(file, "%-40s: %s\n", name, value);
}

static void write_small_status(void) {
  FILE* file = open_or_die("Brenmoor.txt");
  char name[64];
  char value[64];
  for (int row = 0; row < ROWS; ++row) {
    if (row % 10 == 0) {
      snprintf(name, sizeof name, "%s%s", prefixes[row / SUFFIXES],
               unknown_suffixes[row % UNKNOWN_SUFFIXES]);
      write_line(file, name, "n/a");
    }
    row_name(name, sizeof name, row);
    row_value(value, sizeof value, row, next_random());
    write_line(file, name, value);
  }
  fclose(file);
}

static void write_large_status(long lines) {
  char path[64];
  snprintf(path, sizeof path, "status-%ld.txt", lines);
  FILE* file = open_or_die(path);
  char name[64];
  char value[64];
  for (long i = 0; i < lines; ++i) {
    const unsigned r = next_random();
    if (r % 10 == 0) {
      snprintf(name, sizeof name, "%s%s", prefixes[(r / 10) % PREFIXES],
               unknown_suffixes[(r / 100) % UNKNOWN_SUFFIXES]);
      write_line(file, name, "n/a");
      continue;
    }
    const int row = (int)((r / 10) % ROWS);
    row_name(name, sizeof name, row);
    row_value(value, sizeof value, row, r / 1000);
    write_line(file, name, value);
  }
  fclose(file);
}

int main(int argc, char** argv) {
  write_definitions();
  write_small_status();
  for (int i = 1; i < argc; ++i) {
    write_large_status(atol(argv[i]));
  }
  return 0;
}
