// kqread.h -- a file read in parts, for readers that need only some of
// its bytes (the EXIF data of a photo lies in its first kilobytes): no
// mapping to set up and tear down and no page faults, only reads.
#pragma once

// An open file; the caller owns the record.
struct kqReadFile {
  int fd;    // -1 when closed
  int size;  // bytes at the time of opening, below 2 GiB
};

// Opens the file at path for reading and takes its size. Returns 0, or
// the codes of kqMapFile, so that a tool may use either:
//   1 the file cannot be opened (absent, not accessible, a directory);
//   2 empty, 2 GiB or more (sizes are int32), or not a regular file.
// On failure the record is closed and nothing is held. The test hold
// point of kqMapFile ("map:<file name>") follows a successful open, so a
// test can cut the file before it is read.
int kqOpenRead(const char* path, kqReadFile* file);

// Reads exactly n bytes at offset into buf. Returns 0, or
//   3 they cannot be read: a read error, or a range outside [0, size);
//   4 the file shrank since it was opened (a tool reports it as a mapped
//     file cut while read: "file [%s] changed while being read").
int kqReadAt(const kqReadFile* file, int offset, char* buf, int n);

// Closes the file; harmless on a closed record.
void kqCloseRead(kqReadFile* file);
