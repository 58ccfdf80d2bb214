// kqreplace.cpp -- safe replacement of a file, private work files (Linux).
#include "kqreplace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kqmap.h"
#include "kqstring.h"

namespace {

constexpr int pathSize = 1024;

// Replacements whose temporary file has a name, newest first. Changed only
// with the cleanup signals blocked, so a handler never sees a half-linked
// list; read by kqReplaceCleanup from handlers and at exit.
kqReplace* liveHead = nullptr;

const int cleanupSignals[] = {SIGHUP, SIGINT, SIGPIPE, SIGTERM, SIGXFSZ};

// Blocks the cleanup signals for the life of the object.
struct signalBlock {
  sigset_t old;
  signalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : cleanupSignals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old);
  }
  ~signalBlock() { sigprocmask(SIG_SETMASK, &old, nullptr); }
};

void track(kqReplace* r) {
  r->next = liveHead;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  liveHead = r;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void untrack(kqReplace* r) {
  for (kqReplace** p = &liveHead; *p; p = &(*p)->next) {
    if (*p == r) {
      *p = r->next;
      break;
    }
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  r->tempName[0] = '\0';
}

extern "C" void cleanupOnSignal(int sig) {
  kqReplaceCleanup();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered with its default effect once the handler returns
}

extern "C" void cleanupAtExit() { kqReplaceCleanup(); }

void installCleanup() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(cleanupAtExit);
  for (int sig : cleanupSignals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction act = {};
    act.sa_handler = cleanupOnSignal;
    sigemptyset(&act.sa_mask);
    sigaction(sig, &act, nullptr);
  }
}

// The folder part of path: "." when it has none, "/" for a file at the root.
void folderOf(const char* path, char* folder) {
  kqStrCopy(folder, -pathSize, path);
  char* slash = std::strrchr(folder, '/');
  if (slash == folder) slash[1] = '\0';
  else if (slash) *slash = '\0';
  else kqStrCopy(folder, -pathSize, ".");
}

// name = base + "." + six random letters and digits.
void randomName(const char* base, char* name) {
  static const char digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
    // No entropy yet: the pid and a counter still differ between runs, and
    // exclusive creation settles any collision.
    static std::uint64_t state = 0;
    state = state * 6364136223846793005ull + 1442695040888963407ull + std::uint64_t(getpid());
    for (int k = 0; k < 6; ++k) bytes[k] = static_cast<unsigned char>(state >> (8 * k + 16));
  }
  kqStrCopy(name, -pathSize, base);
  kqCharAppend(name, pathSize, '.');
  for (unsigned char b : bytes) kqCharAppend(name, pathSize, digits[b % 62]);
}

// An unnamed file in `folder`, or -1 with errno. `unsupported` is set when
// the failure says the file system lacks O_TMPFILE rather than that the
// folder is unusable.
int openUnnamed(const char* folder, mode_t mode, bool* unsupported) {
  int fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  *unsupported = fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL);
  return fd;
}

// Creates "<base>.XXXXXX" exclusively, never through a link. Returns the
// descriptor and leaves the name in `name`, or -1 with errno.
int openNamed(const char* base, mode_t mode, char* name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    randomName(base, name);
    int fd = open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives the unnamed file fd the name "<base>.XXXXXX", left in `name`.
int linkUnnamed(int fd, const char* base, char* name) {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    randomName(base, name);
    if (linkat(AT_FDCWD, proc, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno == EEXIST) continue;
    // Without /proc: AT_EMPTY_PATH, which some systems reserve to privileged users.
    if (linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0) return 0;
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

}  // namespace

int kqSyncFolder(const char* path) {
  char folder[pathSize];
  folderOf(path, folder);
  int dfd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return errno;
  int rc = fsync(dfd) == 0 ? 0 : errno;
  close(dfd);
  // Some file systems cannot fsync a folder; the rename stands all the same.
  return rc == EINVAL ? 0 : rc;
}

namespace {

mode_t newFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

int kqReplaceBegin(const char* path, unsigned flags, kqReplace* r) {
  std::memset(static_cast<void*>(r), 0, sizeof *r);
  r->fd = -1;
  r->flags = flags;
  if (!path || !path[0]) return ENOENT;
  if (kqStrCopy(r->target, -pathSize, path) != 0) return ENAMETOOLONG;
  struct stat st;
  // The target's status: lstat's own, unless the name is a link (a name
  // that lstat cannot see, stat cannot either).
  bool exists = lstat(path, &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path, resolved) && std::strlen(resolved) < pathSize)
      kqStrCopy(r->target, -pathSize, resolved);
    exists = stat(r->target, &st) == 0;
  }
  mode_t mode = 0;
  if (!exists) {
    mode = newFileMode();
  } else {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) {
      r->fd = open(r->target, O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (r->fd < 0) return errno;
      r->stream = fdopen(r->fd, "wb");
      if (!r->stream) {
        int e = errno;
        close(r->fd);
        r->fd = -1;
        return e;
      }
      r->direct = 1;
      return 0;
    }
    // Writing into a read-only file would fail in place: it must fail
    // here too, not be replaced by the rename.
    if (access(r->target, W_OK) != 0) return EACCES;
    mode = st.st_mode & 07777;
    r->hadTarget = 1;
    r->times[0] = st.st_atim;
    r->times[1] = st.st_mtim;
  }
  // Room for the ".XXXXXX" of the temporary name and the "_original" of
  // the kept one.
  if (std::strlen(r->target) + 10 >= size_t(pathSize)) return ENAMETOOLONG;
  installCleanup();

  char folder[pathSize];
  folderOf(r->target, folder);
  bool unsupported = false;
  r->fd = openUnnamed(folder, mode, &unsupported);
  if (r->fd < 0 && unsupported) {
    signalBlock block;
    char name[pathSize];
    r->fd = openNamed(r->target, mode, name);
    if (r->fd >= 0) {
      kqStrCopy(const_cast<char*>(r->tempName), -pathSize, name);
      track(r);
    }
  }
  if (r->fd < 0) return errno;
  // The creation mode went through the umask; the old file's bits are kept
  // exactly.
  if (fchmod(r->fd, mode) != 0 || (r->stream = fdopen(r->fd, "w+b")) == nullptr) {
    int e = errno;
    kqReplaceAbort(r);
    return e;
  }
  return 0;
}

int kqReplaceWrite(kqReplace* r, const void* data, std::size_t size) {
  if (!r->stream) return EBADF;
  errno = 0;
  if (size != 0 && std::fwrite(data, 1, size, r->stream) != size) return errno ? errno : EIO;
  return 0;
}

int kqReplaceWriteDirect(kqReplace* r, const void* data, std::size_t size) {
  if (int e = kqReplaceFlush(r)) return e;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(r->fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    p += n;
    size -= std::size_t(n);
  }
  return 0;
}

int kqReplaceFlush(kqReplace* r) {
  if (!r->stream) return EBADF;
  errno = 0;
  if (std::fflush(r->stream) != 0 || std::ferror(r->stream)) return errno ? errno : EIO;
  return 0;
}

int kqReplaceCommit(kqReplace* r) {
  if (int e = kqReplaceFlush(r)) return e;
  if (r->direct) {
    int rc = std::fclose(r->stream) == 0 ? 0 : errno;
    r->stream = nullptr;
    r->fd = -1;
    return rc;
  }
  const bool sync = !(r->flags & kqReplaceNoSync);
  if (sync && fsync(r->fd) != 0) return errno;
  if ((r->flags & kqReplaceKeepTime) && r->hadTarget && futimens(r->fd, r->times) != 0) return errno;
  kqTestHold("commit");
  signalBlock block;
  if (!r->tempName[0]) {
    char name[pathSize];
    if (int e = linkUnnamed(r->fd, r->target, name)) return e;
    kqStrCopy(const_cast<char*>(r->tempName), -pathSize, name);
    track(r);
  }
  if (std::fclose(r->stream) != 0) {
    r->stream = nullptr;
    r->fd = -1;
    return errno;
  }
  r->stream = nullptr;
  r->fd = -1;
  if ((r->flags & kqReplaceKeepOriginal) && r->hadTarget) {
    char original[pathSize];
    kqStrCopy(original, -pathSize, r->target);
    kqStrCopy(original, pathSize, "_original");
    if (link(r->target, original) != 0) return errno;
  }
  if (rename(const_cast<const char*>(r->tempName), r->target) != 0) return errno;
  untrack(r);
  return sync ? kqSyncFolder(r->target) : 0;
}

void kqReplaceAbort(kqReplace* r) {
  if (r->stream) std::fclose(r->stream);
  else if (r->fd >= 0) close(r->fd);
  r->stream = nullptr;
  r->fd = -1;
  signalBlock block;
  if (r->tempName[0]) {
    unlink(const_cast<const char*>(r->tempName));
    untrack(r);
  }
}

void kqReplaceCleanup() {
  for (kqReplace* r = liveHead; r; r = r->next)
    if (r->tempName[0]) unlink(const_cast<const char*>(r->tempName));
}

int kqWorkFile(const char* nearPath) {
  char folder[pathSize];
  if (nearPath) {
    folderOf(nearPath, folder);
  } else {
    const char* tmp = std::getenv("TMPDIR");
    if (kqStrCopy(folder, -pathSize, tmp && *tmp ? tmp : "/tmp") != 0) return errno = ENAMETOOLONG, -1;
  }
  bool unsupported = false;
  int fd = openUnnamed(folder, 0600, &unsupported);
  if (fd >= 0 || !unsupported) return fd;
  char base[pathSize], name[pathSize];
  if (kqStrCopy(base, -pathSize, folder) != 0 || kqStrCopy(base, pathSize, "/.work") != 0)
    return errno = ENAMETOOLONG, -1;
  signalBlock block;
  fd = openNamed(base, 0600, name);
  if (fd >= 0) unlink(name);
  return fd;
}
