// kqinput.h -- the input named on a tool's command line: one file, or a
// directory whose files of some extensions are read one after the other;
// and the reasons, in words, why a file could not be mapped or opened.
#pragma once

#include <cstdio>

#include "kqmap.h"
#include "kqread.h"

// Why kqMapFile(path) returned code (1..3), in words for a message:
// "no such file", "dangling link", "permission denied", "is a directory:
// a folder name ends with '/'", "empty file", "2 GiB or more", "not a
// regular file", ... Looks at the path again, so call it right after the
// failure. The text is a constant.
const char* kqMapReason(const char* path, int code);

// Why an open() or fopen() failed, in words, from its errno.
const char* kqOpenReason(int error);

// Maps the whole file at path; on failure stops the tool with
// "file [%s] mapping error %d (%s)\n" (path, kqMapFile code, reason). A
// path longer than 1023 characters is refused (code 1): cut, it could name
// some other file.
void kqMapOrDie(const char* module, int line, const char* path, kqMappedFile* mapped);
#define KQ_MAP_OR_DIE(path, mapped) kqMapOrDie(__FILE__, __LINE__, path, mapped)

// Opens the text file at path for reading (kqOpenText). A path longer than
// 1023 characters, or a file that cannot be opened, stops the tool with
// "Input file [%s] open error (%s)\n".
FILE* kqOpenTextOrDie(const char* module, int line, const char* path);
#define KQ_OPEN_TEXT_OR_DIE(path) kqOpenTextOrDie(__FILE__, __LINE__, path)

// A command-line input. A name that ends with a path separator (its name
// part is empty) is a directory; any other name is one file. The caller
// owns the record; kqInputStart fills it.
struct kqInput {
  char path[1024];        // the current file: the name given, or directory + '/' + entry
  char directory[1024];   // the directory as given; "" for a single file
  const char* const* extensions;  // null-terminated list the walk selects ("jpg", "jpeg")
  kqDirWalk walk;
  int state;              // 0 not started, 1 walking or file pending, 2 finished
  int skipped;            // directory entries that could not be read
};

// Classifies the name. Stops the tool on a name that cannot be split
// ("Invalid input file or directory name [%s]\n") or that is longer than
// 1023 characters (the same message, with "(name longer than 1023 characters)").
// Returns true for a directory.
bool kqInputStart(const char* module, int line, const char* name,
                  const char* const* extensions, kqInput* in);
#define KQ_INPUT_START(name, extensions, in) kqInputStart(__FILE__, __LINE__, name, extensions, in)

// The next file's path into in->path, without opening it: the single file
// once, or the directory's next entry whose extension is one of the list
// (case-insensitive, ascending byte order). False at the end. A directory
// that cannot be walked stops the tool ("directory [%s] traverse init
// error: 1 (%s)\n"); an entry whose path would exceed 1023 characters is
// skipped with a warning.
bool kqInputNextPath(const char* module, int line, kqInput* in);
#define KQ_INPUT_NEXT_PATH(in) kqInputNextPath(__FILE__, __LINE__, in)

// The next file, mapped. A single file that cannot be mapped stops the tool
// (KQ_MAP_OR_DIE's message). In a directory an entry that cannot be read
// (empty, not a regular file, unreadable, a dangling link) is skipped with
// "Warning [%s]: skipped, %s\n" (path, reason) and counted. False at the end.
bool kqInputNextFile(const char* module, int line, kqInput* in, kqMappedFile* mapped);
#define KQ_INPUT_NEXT_FILE(in, mapped) kqInputNextFile(__FILE__, __LINE__, in, mapped)

// The next file, opened for reading in parts (kqOpenRead), with the
// refusals, messages and skips of kqInputNextFile.
bool kqInputNextRead(const char* module, int line, kqInput* in, kqReadFile* file);
#define KQ_INPUT_NEXT_READ(in, file) kqInputNextRead(__FILE__, __LINE__, in, file)

// Starts the walk (or the single file) over again, with no skip counted.
void kqInputRewind(kqInput* in);

// Ends a walk that stopped before its end (releases what it holds); the
// skip count is kept for kqInputReportSkips.
void kqInputEnd(kqInput* in);

// The closing line of the skips, "%d unreadable file(s) skipped\n" on
// standard error; nothing when none was skipped.
void kqInputReportSkips(const kqInput* in);
