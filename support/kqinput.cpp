// kqinput.cpp -- command-line inputs: one file or a directory walk.
#include "kqinput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kqframe.h"
#include "kqstring.h"
#include "kqtext.h"

namespace {

// An input name that names a directory but lacks the trailing separator
// that makes it one is mapped as a file: the hint says what to write.
const char isDirectory[] = "is a directory: a folder name ends with '/'";

// Whole final extension of name equal to one of the list, 'A'..'Z' folded.
bool extensionListed(const char* name, const char* const* extensions) {
  if (!extensions) return true;
  const char* dot = std::strrchr(name, '.');
  if (!dot) return false;
  for (const char* const* e = extensions; *e; ++e)
    if (kqStrNCmp(dot + 1, *e, 0, 1) == 0) return true;
  return false;
}

}  // namespace

const char* kqOpenReason(int error) {
  switch (error) {
    case ENOENT: return "no such file";
    case EACCES: case EPERM: return "permission denied";
    case EISDIR: return "is a directory";
    case 0: return "cannot be opened";
    case ENOTDIR: return "a part of the path is not a directory";
    case ENAMETOOLONG: return "name too long";
    case ELOOP: return "too many symbolic links";
    case EROFS: return "read-only file system";
    case ENOSPC: return "no space left on the device";
    default: return std::strerror(error);
  }
}

const char* kqMapReason(const char* path, int code) {
  struct stat st;
  if (!path || lstat(path, &st) != 0) return kqOpenReason(ENOENT);
  if (S_ISLNK(st.st_mode) && stat(path, &st) != 0) return "dangling link";
  if (S_ISDIR(st.st_mode)) return isDirectory;
  if (code == 1) return access(path, R_OK) != 0 ? kqOpenReason(EACCES) : "cannot be opened";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (st.st_size == 0) return "empty file";
  if (st.st_size > INT32_MAX) return "2 GiB or more";
  return "cannot be mapped";
}

namespace {
const char tooLong[] = "name longer than 1023 characters";
}  // namespace

void kqMapOrDie(const char* module, int line, const char* path, kqMappedFile* mapped) {
  if (path && std::strlen(path) > 1023)
    kqFatal(module, line, "file [%s] mapping error %d (%s)\n", path, 1, tooLong);
  if (int rc = kqMapFileAt(path, mapped, module, line); rc != 0)
    kqFatal(module, line, "file [%s] mapping error %d (%s)\n", path, rc, kqMapReason(path, rc));
}

FILE* kqOpenTextOrDie(const char* module, int line, const char* path) {
  if (path && std::strlen(path) > 1023)
    kqFatal(module, line, "Input file [%s] open error (%s)\n", path, tooLong);
  errno = 0;
  FILE* in = path ? kqOpenText(path) : nullptr;
  if (!in) kqFatal(module, line, "Input file [%s] open error (%s)\n", path ? path : "", kqOpenReason(errno));
  return in;
}

bool kqInputStart(const char* module, int line, const char* name,
                  const char* const* extensions, kqInput* in) {
  std::memset(in, 0, sizeof *in);
  in->extensions = extensions;
  if (!name || !name[0]) kqFatal(module, line, "Invalid input file or directory name [%s]\n", "");
  // A cut name could name some other file, and the split sees only 1023
  // characters: a longer directory name would lose its trailing separator.
  if (std::strlen(name) > 1023)
    kqFatal(module, line, "Invalid input file or directory name [%s] (%s)\n", name, tooLong);
  char part[256], extension[16];
  if (kqPathParts(name, nullptr, nullptr, part, extension) != 0 || (!part[0] && extension[0]))
    kqFatal(module, line, "Invalid input file or directory name [%s]\n", name);
  kqStrCopy(part[0] ? in->path : in->directory, -1024, name);
  return !part[0];
}

bool kqInputNextPath(const char* module, int line, kqInput* in) {
  if (in->state == 2) return false;
  if (!in->directory[0]) {
    in->state = in->state == 0 ? 1 : 2;
    return in->state == 1;
  }
  if (in->state == 0) {
    if (kqDirOpen(in->directory, nullptr, &in->walk) != 0) {
      struct stat st;
      const char* why = stat(in->directory, &st) != 0 ? kqOpenReason(errno)
                        : !S_ISDIR(st.st_mode)        ? "not a directory"
                                                      : kqOpenReason(EACCES);
      kqFatal(module, line, "directory [%s] traverse init error: %d (%s)\n", in->directory, 1, why);
    }
    in->state = 1;
  }
  char entry[1024];
  while (kqDirNext(&in->walk, entry)) {
    if (!extensionListed(entry, in->extensions)) continue;
    if (kqJoinPath(in->path, in->directory, entry) == 0) return true;
    std::fprintf(stderr, "Warning [%s/%s]: skipped, path longer than 1023 characters\n",
                 in->directory, entry);
    ++in->skipped;
  }
  in->state = 2;
  in->path[0] = 0;
  return false;
}

namespace {

// After opening in->path gave code rc (kqMapFile's codes): true when it
// opened. A single file that did not stops the tool; a directory entry is
// skipped with a warning and counted.
bool openedOrSkipped(const char* module, int line, kqInput* in, int rc) {
  if (rc == 0) return true;
  const char* why = kqMapReason(in->path, rc);
  if (!in->directory[0]) kqFatal(module, line, "file [%s] mapping error %d (%s)\n", in->path, rc, why);
  // A sub-directory among the entries needs no hint about the name.
  std::fprintf(stderr, "Warning [%s]: skipped, %s\n", in->path, why == isDirectory ? kqOpenReason(EISDIR) : why);
  ++in->skipped;
  return false;
}

}  // namespace

bool kqInputNextFile(const char* module, int line, kqInput* in, kqMappedFile* mapped) {
  while (kqInputNextPath(module, line, in))
    if (openedOrSkipped(module, line, in, kqMapFileAt(in->path, mapped, module, line))) return true;
  return false;
}

bool kqInputNextRead(const char* module, int line, kqInput* in, kqReadFile* file) {
  while (kqInputNextPath(module, line, in))
    if (openedOrSkipped(module, line, in, kqOpenRead(in->path, file))) return true;
  return false;
}

void kqInputRewind(kqInput* in) {
  if (in->state == 1 && in->directory[0]) kqDirClose(&in->walk);
  in->state = 0;
  in->skipped = 0;
  if (in->directory[0]) in->path[0] = 0;
}

void kqInputEnd(kqInput* in) {
  if (in->state == 1 && in->directory[0]) kqDirClose(&in->walk);
  in->state = 2;
}

void kqInputReportSkips(const kqInput* in) {
  if (in->skipped) std::fprintf(stderr, "%d unreadable file(s) skipped\n", in->skipped);
}
