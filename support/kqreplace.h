// kqreplace.h -- replacing a file safely: the new content is written into a
// private file beside the target and takes the target's name only once it
// is complete and on disk. A failed or interrupted run leaves the old file
// as it was and no temporary file behind.
//
// Use:
//   kqReplace r;
//   if (int e = kqReplaceBegin(path, 0, &r)) ... cannot create: strerror(e)
//   kqReplaceWrite(&r, bytes, n) ...            any number of times; or
//   std::fwrite(.., r.stream) and check the commit's result
//   if (int e = kqReplaceCommit(&r)) ...        nothing replaced: strerror(e)
// Every function returns 0 or an errno value. After a failure of any of
// them the caller ends the replacement with kqReplaceAbort (also harmless
// after a commit), or simply exits: the temporary file never outlives the
// process (see Cleanup).
//
// The temporary file:
//  - preferably an unnamed O_TMPFILE file in the target's folder, which
//    vanishes with the process whatever ends it, SIGKILL and power loss
//    included; it gets a name only for the instant between linkat and
//    the rename that publishes it;
//  - where the file system has no O_TMPFILE, a file created exclusively
//    (O_EXCL | O_NOFOLLOW, never following a link, never truncating) as
//    "<target>.XXXXXX" with a random suffix.
//  It has the old file's permission bits, or 0666 less the umask for a new
//  file. Two processes replacing one target each publish a whole file of
//  their own; the last rename wins.
//
// The target: a symbolic link at `path` is kept and the file it names is
// replaced. An existing directory or a regular file without write access
// is refused (EISDIR, EACCES). A device or pipe (/dev/null, /dev/stdout on
// a terminal, a FIFO) has no content to keep and a rename would put a plain
// file in its place: it is opened and written in place (`direct` is 1; no
// read-back, keep flags ignored).
//
// Reading back before the commit (a caller that verifies what it wrote):
// kqReplaceFlush, then pread(r.fd, ...) or mmap of r.fd; the descriptor
// is open for reading and writing.
//
// Many files at once (durability paid once, not per file): begin each with
// kqReplaceNoSync and write it; start the writes of all (sync_file_range),
// then fdatasync each; commit each (no fsync); kqSyncFolder once for each
// folder that holds a target, so that the renames are on disk too.
//
// Cleanup: the named temporary files of all live replacements are removed
// at exit (a fatal error's exit included) and on SIGHUP, SIGINT, SIGPIPE,
// SIGTERM and SIGXFSZ (the signal then takes its default effect; a signal
// that was ignored stays ignored). kqReplaceCleanup does the same from any
// other signal handler.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdio>

enum : unsigned {
  // Give the new file the old one's access and modification times.
  kqReplaceKeepTime = 1,
  // Keep the old file as "<target>_original" (a hard link made just before
  // the rename; EEXIST from the commit when that name is taken, and then
  // nothing is replaced).
  kqReplaceKeepOriginal = 2,
  // The commit neither fsyncs the file nor its folder: the caller makes the
  // batch durable (fdatasync of each file, kqSyncFolder after the commits).
  kqReplaceNoSync = 4,
};

// One replacement in progress; the caller owns the record, and it must stay
// at the same address from kqReplaceBegin to the commit or abort (the
// signal cleanup finds it there).
struct kqReplace {
  FILE* stream;           // buffered writes go here; null once committed or aborted
  int fd;                 // the temporary file (or the device), read-write
  int direct;             // 1: a device or pipe written in place
  unsigned flags;
  int hadTarget;          // a regular file was there to replace
  struct timespec times[2];  // its access and modification times
  char target[1024];      // the path the commit replaces (a link at `path` resolved)
  volatile char tempName[1024];  // the temporary file's current name; "" while it has none
  kqReplace* next;        // live replacements with a name, for the cleanup
};

// Prepares the replacement of `path`. Errors: ENAMETOOLONG (the path and
// its temporary name do not fit 1024 bytes), ENOENT for an empty path,
// EISDIR, EACCES, and whatever creating the temporary file gives (no
// folder, no write access to it). On failure nothing exists to clean up.
int kqReplaceBegin(const char* path, unsigned flags, kqReplace* r);

// Appends size bytes (buffered through r->stream).
int kqReplaceWrite(kqReplace* r, const void* data, std::size_t size);

// Appends size bytes straight to the file, after any buffered ones: no
// copy into the stream's buffer, one write(2) where the system takes all.
// For a caller that holds the whole content; after it, write only with
// kqReplaceWriteDirect.
int kqReplaceWriteDirect(kqReplace* r, const void* data, std::size_t size);

// Hands every buffered byte to the file, so that r->fd reads it back.
int kqReplaceFlush(kqReplace* r);

// Flushes, fsyncs (unless kqReplaceNoSync), applies the keep flags and
// renames the file over the target, then fsyncs the target's folder (unless
// kqReplaceNoSync). A device or pipe is only flushed and closed. On failure
// the target is untouched; call kqReplaceAbort.
int kqReplaceCommit(kqReplace* r);

// Closes and removes the temporary file; the target stays as it was.
void kqReplaceAbort(kqReplace* r);

// fsync of the folder that holds the file `path`, so that a rename into it
// is on disk; 0 where the file system cannot fsync a folder.
int kqSyncFolder(const char* path);

// Removes the named temporary files of every live replacement.
// Async-signal-safe; for handlers of other signals (a mapping's SIGBUS).
void kqReplaceCleanup();

// A private read-write file for a run's intermediate data, in the folder of
// `nearPath` (null: $TMPDIR, else /tmp): unnamed (O_TMPFILE), or where the
// file system lacks that, created exclusively and unlinked at once. No
// other process can open it, nothing is truncated or followed, and it
// vanishes with its descriptor, even after SIGKILL. Returns the
// descriptor, or -1 with errno.
int kqWorkFile(const char* nearPath);
