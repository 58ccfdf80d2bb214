// kqmap.cpp -- read-only mapped files and directory walks (POSIX).
#include "kqmap.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kqreplace.h"
#include "kqstring.h"

namespace {

// The library's view of kqMappedFile. The descriptor is closed as soon as
// the file is mapped (the mapping keeps the file's pages), so a cleared
// record is all zero and holds nothing to release.
struct mapState {
  const char* base;   // first byte of the file's content
  std::int32_t size;  // bytes, below 2 GiB
  std::int32_t slot;  // 1 + its index in the SIGBUS registry; 0 when none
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

// The mapped-file state is copied in and out of its record (a zero-filled
// record reads as a cleared state); the walk state is constructed in its
// record by kqDirOpen.
mapState stateOf(const kqMappedFile* m) {
  mapState s;
  std::memcpy(&s, m->opaque, sizeof s);
  return s;
}
void setState(kqMappedFile* m, const mapState& s) {
  std::memset(m->opaque, 0, sizeof m->opaque);
  std::memcpy(m->opaque, &s, sizeof s);
}
walkState* stateOf(kqDirWalk* w) { return std::launder(reinterpret_cast<walkState*>(w->opaque)); }

// ---- SIGBUS from mapped files that shrink ----
// A fixed table, so that the handler reads only memory that exists for the
// whole run. A slot is filled before `used` is set and cleared after.
struct mapSlot {
  const char* begin;  // the mapped region
  size_t length;
  char where[320];    // "Error <module>(<line>): " of the call that mapped it
  char name[1024];
};
constexpr int slotCount = 64;
mapSlot slots[slotCount];
volatile sig_atomic_t slotUsed[slotCount];

void writeText(const char* text) {
  size_t n = std::strlen(text);
  while (n > 0) {
    ssize_t w = write(2, text, n);
    if (w <= 0) return;
    text += w;
    n -= size_t(w);
  }
}

// Only async-signal-safe calls: write, unlink (in kqReplaceCleanup), _exit.
extern "C" void onBusError(int sig, siginfo_t* info, void*) {
  const char* at = static_cast<const char*>(info->si_addr);
  for (int k = 0; k < slotCount; ++k) {
    if (!slotUsed[k] || at < slots[k].begin || size_t(at - slots[k].begin) >= slots[k].length)
      continue;
    writeText(slots[k].where);
    writeText("file [");
    writeText(slots[k].name);
    writeText("] changed while being read\n");
    kqReplaceCleanup();
    _exit(1);
  }
  // Not a mapped file's fault: the faulting access repeats and takes the
  // default effect.
  signal(sig, SIG_DFL);
}

// Returns 1 + the slot taken, or 0 when the table is full.
int registerMapping(const mapState& s, const char* name, const char* module, int line) {
  static bool installed = false;
  if (!installed) {
    installed = true;
    struct sigaction act = {};
    act.sa_sigaction = onBusError;
    act.sa_flags = SA_SIGINFO;
    sigemptyset(&act.sa_mask);
    sigaction(SIGBUS, &act, nullptr);
  }
  for (int k = 0; k < slotCount; ++k) {
    if (slotUsed[k]) continue;
    mapSlot& slot = slots[k];
    slot.begin = static_cast<const char*>(s.view);
    slot.length = s.viewLength;
    char file[256];
    std::snprintf(slot.where, sizeof slot.where, "Error %s(%d): ",
                  kqModuleFileName(module ? module : "", file), line);
    kqStrCopy(slot.name, -1024, name ? name : "");
    slotUsed[k] = 1;
    return k + 1;
  }
  return 0;
}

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

int mapOpened(int fd, const char* path, kqMappedFile* mapped, const char* module, int line) {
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
  s.slot = registerMapping(s, path, module, line);
  if (s.slot == 0) {
    munmap(s.view, s.viewLength);
    return 3;
  }
  setState(mapped, s);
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

int kqMapFileAt(const char* path, kqMappedFile* mapped, const char* module, int line) {
  if (!mapped) return 1;
  std::memset(mapped, 0, sizeof *mapped);
  if (!path) return 1;
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is then
  // refused as not a regular file.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return 1;
  int rc = mapOpened(fd, path, mapped, module, line);
  close(fd);
  if (rc == 0) {
    const char* slash = std::strrchr(path, '/');
    char point[1100] = "map:";
    kqStrCopy(point, sizeof point, slash ? slash + 1 : path);
    kqTestHold(point);
  }
  return rc;
}

int kqMapDescriptorAt(int fd, const char* name, kqMappedFile* mapped, const char* module, int line) {
  if (!mapped) return 1;
  std::memset(mapped, 0, sizeof *mapped);
  if (fd < 0) return 1;
  return mapOpened(fd, name, mapped, module, line);
}

void kqTestHold(const char* point) {
  static bool held = false;
  const char* want = std::getenv("SOLVANE_TEST_HOLD");
  const char* fifo = std::getenv("SOLVANE_TEST_FIFO");
  if (held || !want || !fifo || !point || std::strcmp(want, point) != 0) return;
  held = true;
  int fd = open(fifo, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char c;
  while (read(fd, &c, 1) > 0) {}
  close(fd);
}

const char* kqMapBase(const kqMappedFile* mapped) { return mapped ? stateOf(mapped).base : nullptr; }

int kqMapSize(const kqMappedFile* mapped) { return mapped ? stateOf(mapped).size : 0; }

int kqUnmapFile(kqMappedFile* mapped) {
  if (!mapped) return 0;
  const mapState s = stateOf(mapped);
  if (s.slot > 0 && s.slot <= slotCount) slotUsed[s.slot - 1] = 0;
  if (s.view) munmap(s.view, s.viewLength);
  std::memset(mapped, 0, sizeof *mapped);
  return 0;
}

int kqDirOpen(const char* directory, const char* extension, kqDirWalk* walk) {
  struct stat st;
  if (!directory || !walk || stat(directory, &st) != 0 || !S_ISDIR(st.st_mode) ||
      access(directory, R_OK) != 0)
    return 1;
  walkState* w = new (walk->opaque) walkState{};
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
