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
  int read = 0;  // characters taken from the stream, stored or not
  int c;
  while ((c = std::getc(in)) != EOF) {
    ++read;
    if (stored < size - 1) line[stored++] = char(c);
    if (c == '\n') break;
  }
  line[stored] = 0;
  if (c == EOF && std::ferror(in)) return -1;
  return c != EOF || read > 0 ? 1 : 0;
}

double kqLenientNumber(const char* text, char** end) {
  double value = std::strtod(text, end);
  return std::isfinite(value) ? value : 0.0;
}
