// kqtext.h -- text input files read line by line into fixed buffers, and
// the lenient number reading of their fields.
//
// These return codes and never exit: each tool words its own messages.
#pragma once

#include <cstdio>

// Opens path for reading in text mode. Returns null when it cannot be
// opened, and also for a directory: fopen accepts one on POSIX systems, but
// it cannot be read as text.
FILE* kqOpenText(const char* path);

// Reads the next line into line (capacity size, at least 1): its first
// size - 1 characters, the '\n' included when it fits, terminated. The rest
// of a longer line is read and dropped, so that it never comes back as a
// line of its own. Returns 1 for a line (the last one may lack its '\n'),
// 0 at the end of the input (line ""), -1 on a read error (line holds what
// was read before it).
int kqReadLine(FILE* in, char* line, int size);

// The leading decimal number of text as strtod reads it, 0 when there is
// none. Infinities and NaN ("inf", "nan", an exponent out of range) read as
// 0 as well: no field of a point list means them. end, when given, receives
// where strtod stopped (text itself when no number was read).
double kqLenientNumber(const char* text, char** end);
