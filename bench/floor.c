/* The floor of the benchmarks: a static C program that only opens and reads
 * the two SMBIOS table files whole, as any reader of them must, and exits. */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static const char* const kPaths[] = {"/sys/firmware/dmi/tables/smbios_entry_point",
                                     "/sys/firmware/dmi/tables/DMI"};

/* Reads path to its end into one buffer sized from fstat; 0 on success. */
static int read_whole(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  struct stat info;
  size_t capacity = 4096;
  if (fstat(fd, &info) == 0 && info.st_size > 0) capacity = (size_t)info.st_size + 1;
  unsigned char* buffer = malloc(capacity);
  size_t size = 0;
  int status = buffer == NULL;
  while (status == 0) {
    if (size == capacity) {
      unsigned char* grown = realloc(buffer, capacity * 2);
      if (grown == NULL) {
        status = 1;
        break;
      }
      buffer = grown;
      capacity *= 2;
    }
    const ssize_t got = read(fd, buffer + size, capacity - size);
    if (got < 0) status = 1;
    if (got <= 0) break;
    size += (size_t)got;
  }
  free(buffer);
  close(fd);
  return status;
}

int main(void) {
  for (size_t i = 0; i < sizeof kPaths / sizeof kPaths[0]; ++i) {
    if (read_whole(kPaths[i]) != 0) return 1;
  }
  return 0;
}
