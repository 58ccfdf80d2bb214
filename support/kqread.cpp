// kqread.cpp -- files read in parts with pread (POSIX).
#include "kqread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "kqmap.h"
#include "kqstring.h"

int kqOpenRead(const char* path, kqReadFile* file) {
  if (!file) return 1;
  file->fd = -1;
  file->size = 0;
  if (!path) return 1;
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is then
  // refused as not a regular file.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return 1;
  struct stat st;
  int rc = 0;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))
    rc = 1;
  else if (!S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > INT32_MAX)
    rc = 2;
  if (rc != 0) {
    close(fd);
    return rc;
  }
  file->fd = fd;
  file->size = static_cast<int>(st.st_size);
  const char* slash = std::strrchr(path, '/');
  char point[1100] = "map:";
  kqStrCopy(point, sizeof point, slash ? slash + 1 : path);
  kqTestHold(point);
  return 0;
}

int kqReadAt(const kqReadFile* file, int offset, char* buf, int n) {
  if (!file || file->fd < 0 || offset < 0 || n < 0 || offset > file->size || n > file->size - offset)
    return 3;
  while (n > 0) {
    ssize_t got = pread(file->fd, buf, static_cast<size_t>(n), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return 3;
    if (got == 0) return 4;  // the end of the file came early: it shrank
    buf += got;
    offset += static_cast<int>(got);
    n -= static_cast<int>(got);
  }
  return 0;
}

void kqCloseRead(kqReadFile* file) {
  if (!file || file->fd < 0) return;
  close(file->fd);
  file->fd = -1;
}
