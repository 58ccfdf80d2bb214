// kqmap.cpp -- read-only mapped files and directory walks (POSIX).
#include "kqmap.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kqstring.h"

namespace {

// The library's view of kqMappedFile. The descriptor is closed as soon as
// the file is mapped (the mapping keeps the file's pages), so a cleared
// record is all zero and holds nothing to release.
struct mapState {
  const char* base;   // first byte of the file's content
  std::int32_t size;  // bytes, below 2 GiB
  std::int32_t unused;
  void* view;         // start of the mapped region
  size_t viewLength;  // its length in bytes
};
static_assert(sizeof(mapState) <= sizeof(kqMappedFile), "mapped-file state fits its record");
static_assert(alignof(mapState) <= alignof(kqMappedFile), "mapped-file state alignment");

// The library's view of kqDirWalk. The directory is read whole at the
// first kqDirNext; `names` is one heap block of `count` pointers followed
// by the names they point to, sorted, freed when the walk ends.
struct walkState {
  char** names;
  std::int32_t fresh;  // 1 until the first kqDirNext
  std::int32_t count;
  std::int32_t next;   // index of the name the next call returns
  std::int32_t unused;
  char extension[16];  // without its leading '.'; empty selects all
  char directory[1024];  // always ends in '/'
};
static_assert(sizeof(walkState) <= sizeof(kqDirWalk), "walk state fits its record");
static_assert(alignof(walkState) <= alignof(kqDirWalk), "walk state alignment");

mapState* stateOf(kqMappedFile* m) { return reinterpret_cast<mapState*>(m->opaque); }
const mapState* stateOf(const kqMappedFile* m) { return reinterpret_cast<const mapState*>(m->opaque); }
walkState* stateOf(kqDirWalk* w) { return reinterpret_cast<walkState*>(w->opaque); }

char dirNextBuffer[1024];  // kqDirNext without a caller buffer

#ifdef SOLVANE_GUARDED_MAPS
// Test build: the file is read into anonymous memory laid out so that its
// last byte sits right before a PROT_NONE page; a read past the end of any
// mapped file then faults instead of reading zero fill.
int mapGuarded(int fd, size_t size, mapState* s) {
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t dataLength = (size + page - 1) / page * page;
  size_t total = dataLength + page;
  void* region = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) return 3;
  char* data = static_cast<char*>(region) + (dataLength - size);
  size_t done = 0;
  while (done < size) {
    ssize_t got = pread(fd, data + done, size - done, static_cast<off_t>(done));
    if (got <= 0) {  // read error, or the file shrank since fstat
      munmap(region, total);
      return 3;
    }
    done += static_cast<size_t>(got);
  }
  if (mprotect(region, dataLength, PROT_READ) != 0 ||
      mprotect(static_cast<char*>(region) + dataLength, page, PROT_NONE) != 0) {
    munmap(region, total);
    return 3;
  }
  s->base = data;
  s->view = region;
  s->viewLength = total;
  return 0;
}
#endif

int mapOpened(int fd, const char* path, kqMappedFile* mapped) {
  (void)path;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return 1;
  // Only regular files have a size to map; 2 GiB or more does not fit the
  // int32 size and is refused before anything is allocated.
  if (!S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > INT32_MAX) return 2;
  size_t size = static_cast<size_t>(st.st_size);
  mapState s = {};
#ifdef SOLVANE_GUARDED_MAPS
  if (int rc = mapGuarded(fd, size, &s)) return rc;
#else
  void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (view == MAP_FAILED) return 3;
  s.base = static_cast<const char*>(view);
  s.view = view;
  s.viewLength = size;
#endif
  s.size = static_cast<std::int32_t>(size);
  *stateOf(mapped) = s;
  return 0;
}

// Whole final extension of name equal to ext, 'A'..'Z' folded.
bool extensionMatches(const char* name, const char* ext) {
  if (!ext[0]) return true;
  const char* dot = std::strrchr(name, '.');
  return dot && kqStrNCmp(dot + 1, ext, 0, 1) == 0;
}

void releaseNames(walkState* w) {
  std::free(w->names);
  w->names = nullptr;
  w->count = w->next = 0;
}

// Reads the whole directory into one sorted block of names; false when it
// cannot be read or nothing matches.
bool readNames(walkState* w) {
  DIR* d = opendir(w->directory);
  if (!d) return false;
  std::vector<std::string> found;
  size_t bytes = 0;
  try {
    while (const dirent* e = readdir(d)) {
      const char* n = e->d_name;
      if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
      if (!extensionMatches(n, w->extension)) continue;
      found.emplace_back(n);
      bytes += found.back().size() + 1;
    }
  } catch (const std::bad_alloc&) {
    closedir(d);
    return false;
  }
  closedir(d);
  if (found.empty() || found.size() > INT32_MAX) return false;
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    return std::strcmp(a.c_str(), b.c_str()) < 0;  // unsigned byte order
  });
  size_t table = found.size() * sizeof(char*);
  char** block = static_cast<char**>(std::malloc(table + bytes));
  if (!block) return false;
  char* text = reinterpret_cast<char*>(block) + table;
  for (size_t i = 0; i < found.size(); ++i) {
    block[i] = text;
    std::memcpy(text, found[i].c_str(), found[i].size() + 1);
    text += found[i].size() + 1;
  }
  w->names = block;
  w->count = static_cast<std::int32_t>(found.size());
  w->next = 0;
  return true;
}

}  // namespace

extern const unsigned kqMapStateSize = sizeof(mapState);
extern const unsigned kqWalkStateSize = sizeof(walkState);

int kqMapFile(const char* path, kqMappedFile* mapped) {
  if (!mapped) return 1;
  std::memset(mapped, 0, sizeof *mapped);
  if (!path) return 1;
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is then
  // refused as not a regular file.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return 1;
  int rc = mapOpened(fd, path, mapped);
  close(fd);
  return rc;
}

const char* kqMapBase(const kqMappedFile* mapped) { return mapped ? stateOf(mapped)->base : nullptr; }

int kqMapSize(const kqMappedFile* mapped) { return mapped ? stateOf(mapped)->size : 0; }

int kqUnmapFile(kqMappedFile* mapped) {
  if (!mapped) return 0;
  mapState* s = stateOf(mapped);
  if (s->view) munmap(s->view, s->viewLength);
  std::memset(mapped, 0, sizeof *mapped);
  return 0;
}

int kqDirOpen(const char* directory, const char* extension, kqDirWalk* walk) {
  struct stat st;
  if (!directory || !walk || stat(directory, &st) != 0 || !S_ISDIR(st.st_mode) ||
      access(directory, R_OK) != 0)
    return 1;
  std::memset(walk, 0, sizeof *walk);
  walkState* w = stateOf(walk);
  kqStrCopy(w->directory, -1024, directory);
  size_t len = std::strlen(w->directory);
  if (len && w->directory[len - 1] != '/') kqCharAppend(w->directory, 1024, '/');
  if (extension && extension[0]) kqStrCopy(w->extension, -16, extension[0] == '.' ? extension + 1 : extension);
  w->fresh = 1;
  return 0;
}

const char* kqDirNext(kqDirWalk* walk, char* out) {
  if (!out) out = dirNextBuffer;
  out[0] = 0;
  if (!walk) return nullptr;
  walkState* w = stateOf(walk);
  if (w->fresh) {
    w->fresh = 0;
    if (!readNames(w)) return nullptr;
  }
  if (!w->names) return nullptr;
  kqStrCopy(out, -1024, w->names[w->next++]);
  if (w->next >= w->count) releaseNames(w);  // the walk has nothing left to hold
  return out;
}

void kqDirClose(kqDirWalk* walk) {
  if (!walk) return;
  walkState* w = stateOf(walk);
  releaseNames(w);
  w->fresh = 0;
}
