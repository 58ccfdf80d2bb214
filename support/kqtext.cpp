// kqtext.cpp -- text input files read line by line.
#include "kqtext.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

FILE* kqOpenText(const char* path) {
  FILE* in = std::fopen(path, "r");
  struct stat st;
  if (in && fstat(fileno(in), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(in);
    errno = EISDIR;
    return nullptr;
  }
  return in;
}

int kqReadLine(FILE* in, char* line, int size) {
  int stored = 0;
  // Whether the stream gave anything: a flag, not a count, since a line
  // may be longer than any int (a 2 GiB line overflowed the count).
  bool any = false;
  int c;
  while ((c = std::getc(in)) != EOF) {
    any = true;
    if (stored < size - 1) line[stored++] = char(c);
    if (c == '\n') break;
  }
  line[stored] = 0;
  if (c == EOF && std::ferror(in)) return -1;
  return c != EOF || any ? 1 : 0;
}

double kqLenientNumber(const char* text, char** end) {
  double value = std::strtod(text, end);
  return std::isfinite(value) ? value : 0.0;
}
