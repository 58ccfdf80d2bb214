// kqlist.cpp -- whole list lines, name fields and seconds.
#include "kqlist.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <unistd.h>

#include "kqframe.h"

namespace {

// The space class of the "C" locale, as kqNextField takes it.
constexpr bool isBlank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool isLineEnd(int c) { return c == 0 || c == '\n' || c == '\r'; }

int byteAt(const char* p) { return static_cast<unsigned char>(*p); }

// The bytes that end a field, by class, so that the field reader looks up
// one table entry per byte instead of testing each kind in turn.
enum : unsigned char { lineEndByte = 1, blankByte = 2, commaByte = 4, doubleQuoteByte = 8, singleQuoteByte = 16 };
struct byteClasses {
  unsigned char of[256];
  constexpr byteClasses() : of() {
    for (int c = 0; c < 256; ++c)
      of[c] = static_cast<unsigned char>((isLineEnd(c) ? lineEndByte : 0) | (isBlank(c) ? blankByte : 0) |
                                         (c == ',' ? commaByte : 0) | (c == '"' ? doubleQuoteByte : 0) |
                                         (c == '\'' ? singleQuoteByte : 0));
  }
};
constexpr byteClasses classes;
int classOf(const char* p) { return classes.of[byteAt(p)]; }

const char* skipBlanksInLine(const char* p) {
  while (!isLineEnd(byteAt(p)) && isBlank(byteAt(p))) ++p;
  return p;
}

// Appends n bytes of a line, as many as fit kqListLineMax; the rest mark
// the line as too long.
void appendCapped(kqListLine* line, const char* bytes, std::size_t n) {
  const std::size_t room = kqListLineMax - line->text.size();
  if (n > room) {
    line->tooLong = true;
    n = room;
  }
  line->text.append(bytes, n);
}

}  // namespace

int kqReadListLine(FILE* in, kqListLine* line) {
  line->text.clear();
  line->tooLong = false;
  // Bytes gather in a block and join the text a block at a time, not one
  // string append each.
  char block[256];
  std::size_t n = 0, read = 0;
  int c;
  while ((c = getc_unlocked(in)) != EOF && c != '\n') {
    block[n++] = char(c);
    if (n == sizeof block) {
      appendCapped(line, block, n);
      read += n;
      n = 0;
    }
  }
  appendCapped(line, block, n);
  read += n;
  if (c == EOF && std::ferror(in)) return -1;
  if (c == EOF && read == 0) return 0;
  ++line->number;
  if (line->tooLong) line->text.clear();
  if (line->number == 1 && line->text.compare(0, 3, "\xEF\xBB\xBF") == 0) line->text.erase(0, 3);
  return 1;
}

int kqListReaderInit(FILE* in, char* block, std::size_t blockSize, kqListReader* reader) {
  if (blockSize <= kqListLineMax) return 1;
  *reader = kqListReader{};
  reader->fd = fileno(in);
  reader->block = block;
  reader->size = blockSize;
  return 0;
}

namespace {

// Reads more bytes after reader->end (there is room: a waiting partial
// line is at most kqListLineMax bytes). False at the end of the input or
// on a read error (reader->failed).
bool fillBlock(kqListReader* r) {
  while (!r->atEnd && !r->failed) {
    const ssize_t n = read(r->fd, r->block + r->end, r->size - r->end);
    if (n > 0) {
      r->end += std::size_t(n);
      return true;
    }
    if (n == 0)
      r->atEnd = true;
    else if (errno != EINTR)
      r->failed = true;
  }
  return false;
}

int handOut(kqListReader* r, char* text, std::size_t size, bool tooLong, kqListSpan* line) {
  line->number = ++r->number;
  line->tooLong = tooLong || size > kqListLineMax;
  if (line->tooLong) {
    text = r->block + r->end;  // its bytes are gone or skipped: an empty text
    size = 0;
  }
  text[size] = '\0';  // the '\n', or the spare byte after the block
  if (line->number == 1 && size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
    text += 3;
    size -= 3;
  }
  line->text = text;
  line->size = size;
  return 1;
}

}  // namespace

int kqReadListSpan(kqListReader* r, kqListSpan* line) {
  bool tooLong = false;  // this line's first bytes were dropped
  for (;;) {
    char* from = r->block + r->begin;
    const std::size_t have = r->end - r->begin;
    if (char* lineEnd = have ? static_cast<char*>(std::memchr(from, '\n', have)) : nullptr) {
      r->begin += std::size_t(lineEnd - from) + 1;
      return handOut(r, from, std::size_t(lineEnd - from), tooLong, line);
    }
    // No line end among the bytes read: the line goes on in the next read.
    if (tooLong || have > kqListLineMax) {
      tooLong = true;  // refused whatever follows: its bytes need not wait
      r->begin = r->end = 0;
    } else if (r->begin > 0) {
      std::memmove(r->block, from, have);
      r->begin = 0;
      r->end = have;
    }
    if (!fillBlock(r)) {
      if (r->failed) return -1;
      if (!tooLong && r->begin == r->end) return 0;
      // The last line, without its '\n'.
      from = r->block + r->begin;
      const std::size_t size = r->end - r->begin;
      r->begin = r->end;
      return handOut(r, from, size, tooLong, line);
    }
  }
}

namespace {

// The field reader, handing the field's bytes to sink: runs of the line,
// and single quote characters for doubled ones.
template <class Sink>
const char* nextListField(const char* text, Sink* sink) {
  if (!text) return nullptr;
  const char* p = text;
  while (byteAt(p) != 0 && isBlank(byteAt(p))) ++p;
  const int quote = *p == '"' || *p == '\'' ? *p++ : 0;
  for (;;) {
    // The run of ordinary characters up to the next one that matters,
    // handed over at once.
    const char* run = p;
    if (quote) {
      const int stop = lineEndByte | (quote == '"' ? doubleQuoteByte : singleQuoteByte);
      while (!(classOf(p) & stop)) ++p;
    } else {
      while (!(classOf(p) & (lineEndByte | blankByte | commaByte))) ++p;
    }
    sink->run(run, std::size_t(p - run));
    const int c = byteAt(p);
    if (isLineEnd(c)) return nullptr;  // an unclosed quote ends with the line
    if (quote && p[1] == quote) {
      sink->doubled(char(c));
      p += 2;
      continue;
    }
    // The field's end: its closing quote, or a blank or comma.
    ++p;
    if (quote) {
      if (isLineEnd(byteAt(p))) return nullptr;
      if (*p == ',') ++p;
    }
    p = skipBlanksInLine(p);
    return isLineEnd(byteAt(p)) ? nullptr : p;
  }
}

struct stringSink {
  std::string* field;
  void run(const char* bytes, std::size_t n) { field->append(bytes, n); }
  void doubled(char c) { field->push_back(c); }
};

// A field that is one run of the line; a doubled quote makes it none.
struct spanSink {
  const char* begin = "";
  std::size_t size = 0;
  bool whole = true;
  void run(const char* bytes, std::size_t n) {
    if (size == 0) begin = bytes;
    else whole = false;
    size += n;
  }
  void doubled(char) { whole = false; }
};

}  // namespace

const char* kqNextListField(const char* text, std::string* field) {
  field->clear();
  stringSink sink{field};
  return nextListField(text, &sink);
}

const char* kqNextListSpan(const char* text, const char** begin, std::size_t* size) {
  spanSink sink;
  const char* next = nextListField(text, &sink);
  *begin = sink.whole ? sink.begin : nullptr;
  *size = sink.size;
  return next;
}

std::size_t kqListFieldText(const char* name, std::size_t size, bool always, char* out) {
  // One pass gathers the classes of all bytes: line breaks (and zero
  // bytes), blanks, commas and the two quote kinds.
  int seen = 0;
  for (std::size_t k = 0; k < size; ++k) seen |= classOf(name + k);
  if (seen & lineEndByte) return 0;
  const bool hasDouble = (seen & doubleQuoteByte) != 0, hasSingle = (seen & singleQuoteByte) != 0;
  bool quote = always || size == 0 || name[0] == '"' || name[0] == '\'' || (seen & (blankByte | commaByte));
  if (!quote) {
    std::size_t first = 0;
    while (first < size && !(byteAt(name + first) > ' ' && byteAt(name + first) < 0x7F)) ++first;
    quote = first == size || name[first] == '#';  // blank or comment to a reader
  }
  if (!quote) {
    std::memcpy(out, name, size);
    return size;
  }
  const char mark = hasDouble && !hasSingle ? '\'' : '"';
  char* p = out;
  *p++ = mark;
  if (!(hasDouble && hasSingle)) {  // the mark is not in it
    std::memcpy(p, name, size);
    p += size;
  } else {
    for (std::size_t k = 0; k < size; ++k) {
      *p++ = name[k];
      if (name[k] == mark) *p++ = mark;  // doubled
    }
  }
  *p++ = mark;
  return std::size_t(p - out);
}

bool kqListField(const char* name, bool always, std::string* out) {
  const std::size_t size = std::strlen(name), at = out->size();
  out->resize(at + 2 * size + 2);
  const std::size_t n = kqListFieldText(name, size, always, &(*out)[at]);
  out->resize(at + n);
  return n > 0;  // a name that stands as it is holds a byte
}

int kqParseSeconds(const char* text, int* seconds) {
  const char* p = text;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (*p == 0) return 1;
  long long value = 0;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return 1;
    value = value * 10 + (*p - '0');
    if (value > 1LL + INT_MAX) return 1;
  }
  if (negative) value = -value;
  if (value < INT_MIN || value > INT_MAX) return 1;
  *seconds = int(value);
  return 0;
}

int kqDeltaOption(const kqToolInfo& tool, const char* value) {
  int seconds = 0;
  if (kqParseSeconds(value, &seconds) == 0) return seconds;
  static char message[128];
  std::snprintf(message, sizeof message, "time delta [%.64s] is not a whole number of seconds", value);
  kqPrintUsage(tool, message);
}
