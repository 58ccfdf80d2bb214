// kqlist.h -- the text lists the tools pass to each other: whole lines of
// any length, the quoted fields that carry object names, and a signed
// number of seconds given on a command line.
//
// A list line is a sequence of fields separated by blanks or one comma
// (kqstring.h's kqNextField). A name that holds blanks, commas or quotes,
// or that begins with a quote or '#', is written quoted so that it comes
// back whole as the first field of its line.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Lines longer than this many bytes are too long to be a list line of any
// tool (photo names are at most 255 bytes): they are dropped, not cut.
constexpr std::size_t kqListLineMax = 4096;

// The line last read by kqReadListLine.
struct kqListLine {
  std::string text;  // the line without its '\n'; empty when tooLong
  long long number = 0;  // 1-based number of the line in its file (64-bit: lists are unbounded)
  bool tooLong = false;  // longer than kqListLineMax: refused, its bytes dropped
};

// Reads the next line of in whole, whatever its length, into *line. A UTF-8
// byte-order mark (EF BB BF) that opens line 1 is dropped. Returns 1 for a
// line (the last one may lack its '\n'), 0 at the end of the input, -1 on
// a read error.
int kqReadListLine(FILE* in, kqListLine* line);

// The lines of kqReadListLine, read in large blocks instead of a call per
// byte and handed out in place instead of copied: for lists of millions of
// lines. The same lines in the same cases (numbering, the kqListLineMax
// limit, the byte-order mark of line 1, CR and zero bytes kept, a last
// line without its '\n'); a read error is reported at the line it cuts.
struct kqListReader {
  int fd = -1;
  char* block = nullptr;    // the caller's size + 1 bytes: a line's terminating zero always fits
  std::size_t size = 0;
  std::size_t begin = 0, end = 0;  // the bytes read but not yet handed out
  long long number = 0;     // lines handed out
  bool atEnd = false, failed = false;
};

// A line handed out by kqReadListSpan: valid until the next call.
struct kqListSpan {
  const char* text;   // size bytes, then a zero byte; "" when tooLong
  std::size_t size;
  long long number;   // 1-based, as kqListLine's
  bool tooLong;
};

// Starts reading in, which must not have been read through its FILE
// buffer: the reader takes its descriptor. block holds blockSize + 1
// bytes, blockSize more than kqListLineMax (a smaller one is refused:
// returns 1); it is the size of one read. Returns 0.
int kqListReaderInit(FILE* in, char* block, std::size_t blockSize, kqListReader* reader);

// The next line, as kqReadListLine: returns 1 with *line filled, 0 at the
// end of the input, -1 on a read error.
int kqReadListSpan(kqListReader* reader, kqListSpan* line);

// kqNextField without a capacity: reads one field of text into *field and
// returns where the next one starts, or null after the last field of the
// line. Inside a quoted field a doubled quote character stands for one
// (the form kqListField writes for names that hold both quote kinds).
const char* kqNextListField(const char* text, std::string* field);

// The same without a copy, for a field that stands in the line as it is
// read (no doubled quote in it): *begin and *size give its bytes in text
// (size 0 for an empty or missing field). For a field with a doubled
// quote *begin is null: read it with kqNextListField. Returns what
// kqNextListField returns.
const char* kqNextListSpan(const char* text, const char** begin, std::size_t* size);

// Appends name to *out as a list field that kqNextListField reads back
// whole. With always == false a name that can stand unquoted is written as
// it is; otherwise, and for names that hold blanks (any space character),
// commas, begin with a quote or whose first graphic character is '#' or
// missing, it is written in double quotes, in single quotes when it holds
// '"' but no '\'', and in double quotes with each '"' doubled when it holds
// both. Returns false, appending nothing, for a name that no list line can
// carry: one that holds '\n' or '\r', which end a line.
bool kqListField(const char* name, bool always, std::string* out);

// The same for the size bytes at name, written to out (room for 2 * size
// + 2 bytes). Returns the length written, or 0 (out unwritten) for a name
// that holds '\n', '\r' or a zero byte.
std::size_t kqListFieldText(const char* name, std::size_t size, bool always, char* out);

// Reads an optionally signed whole number of seconds ("3600", "-7243",
// "+60") into *seconds. Returns 0, or 1 (*seconds unwritten) for anything
// else: an empty text, blanks, units or fractions ("-2h", "+2:00", "1.5"),
// or a value outside the int range.
int kqParseSeconds(const char* text, int* seconds);

struct kqToolInfo;
// The value of a tool's time-delta option (-d): the seconds kqParseSeconds
// reads, or the usage error "time delta [<value>] is not a whole number of
// seconds" (exit status 1).
int kqDeltaOption(const kqToolInfo& tool, const char* value);
