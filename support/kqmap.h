// kqmap.h -- read-only mapping of whole files, and directory walks.
#pragma once

// A mapped file; the caller owns the record (its layout is the library's).
// A zero-filled record is a cleared one.
struct kqMappedFile {
  alignas(8) unsigned char opaque[64];
};
static_assert(sizeof(kqMappedFile) == 64, "public size of kqMappedFile");

// Maps the whole file at path read-only. Returns 0, or:
//   1 the file cannot be opened (absent, not accessible, a directory);
//   2 it cannot be mapped: empty, 2 GiB or more (sizes are int32), or
//     not a regular file;
//   3 the mapping itself failed (or 64 files are mapped already).
// On failure the record is left cleared. Bytes past kqMapSize() must
// never be read: the test build places a file's last byte right before an
// inaccessible page.
//
// A file that shrinks while it is mapped turns reads of its lost pages into
// SIGBUS. Every mapping is therefore registered with the place that made
// it: such a fault ends the program with
//   "Error <module>(<line>): file [<path>] changed while being read\n"
// and status 1, after the temporary files of kqReplace are removed. A
// SIGBUS outside every mapping keeps its default effect.
int kqMapFileAt(const char* path, kqMappedFile* mapped, const char* module, int line);
#define kqMapFile(path, mapped) kqMapFileAt((path), (mapped), __FILE__, __LINE__)

// Maps the regular file open on fd (the descriptor stays the caller's), as
// kqMapFile does; name is what the messages call it. Codes as above, 1 for
// a descriptor that is no file.
int kqMapDescriptorAt(int fd, const char* name, kqMappedFile* mapped, const char* module, int line);
#define kqMapDescriptor(fd, name, mapped) kqMapDescriptorAt((fd), (name), (mapped), __FILE__, __LINE__)

// Test hook: when the environment variable SOLVANE_TEST_HOLD equals point,
// the program opens the FIFO that SOLVANE_TEST_FIFO names and waits there
// until its writer closes it, so a test can change files at a known point
// of a run. Holds once per process; does nothing when the variables are
// unset. kqMapFile holds at "map:<file name>" right after mapping a file.
void kqTestHold(const char* point);

// First byte of the mapped file (null when not mapped) and its size in
// bytes at the time of mapping.
const char* kqMapBase(const kqMappedFile* mapped);
int kqMapSize(const kqMappedFile* mapped);

// Releases the mapping (if any) and clears the record; returns 0. The base
// pointer must not be used afterwards.
int kqUnmapFile(kqMappedFile* mapped);

// A directory walk; the caller owns the record (its layout is the library's).
struct kqDirWalk {
  alignas(8) unsigned char opaque[1600];
};
static_assert(sizeof(kqDirWalk) == 1600, "public size of kqDirWalk");

// Returns 1 when no readable directory exists under that name (the walk is
// left untouched). Otherwise starts a walk over the entries whose final
// extension equals `extension` regardless of case ("gpx" and ".gpx"
// select alike; null or "" selects every entry) and returns 0.
int kqDirOpen(const char* directory, const char* extension, kqDirWalk* walk);

// The next matching entry name (no directory part), or null at the end;
// after null, every further call returns null. Names come in ascending
// byte order; "." and ".." never come; sub-directories with a matching
// name do. out is a 1024-byte buffer, or null for a static buffer that the
// next call overwrites. Build the entry's path with kqJoinPath.
const char* kqDirNext(kqDirWalk* walk, char* out);

// Releases a walk abandoned before kqDirNext returned null (harmless on a
// finished one). The directory is read at the first kqDirNext and the
// sorted names are held until the walk ends.
void kqDirClose(kqDirWalk* walk);
