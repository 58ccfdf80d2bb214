// kqlist.cpp -- whole list lines, name fields and seconds.
#include "kqlist.h"

#include <climits>
#include <cstring>

#include "kqframe.h"

namespace {

// The space class of the "C" locale, as kqNextField takes it.
constexpr bool isBlank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool isLineEnd(int c) { return c == 0 || c == '\n' || c == '\r'; }

int byteAt(const char* p) { return static_cast<unsigned char>(*p); }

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

const char* kqNextListField(const char* text, std::string* field) {
  field->clear();
  if (!text) return nullptr;
  const char* p = text;
  while (byteAt(p) != 0 && isBlank(byteAt(p))) ++p;
  const int quote = *p == '"' || *p == '\'' ? *p++ : 0;
  for (;;) {
    // The run of ordinary characters up to the next one that matters,
    // copied at once.
    const char* run = p;
    while (!isLineEnd(byteAt(p)) && (quote ? byteAt(p) != quote : !isBlank(byteAt(p)) && *p != ',')) ++p;
    field->append(run, std::size_t(p - run));
    const int c = byteAt(p);
    if (isLineEnd(c)) return nullptr;  // an unclosed quote ends with the line
    if (quote && p[1] == quote) {
      field->push_back(char(c));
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

bool kqListField(const char* name, bool always, std::string* out) {
  if (std::strpbrk(name, "\n\r")) return false;
  const bool hasDouble = std::strchr(name, '"') != nullptr;
  const bool hasSingle = std::strchr(name, '\'') != nullptr;
  bool quote = always || name[0] == '"' || name[0] == '\'';
  const char* firstGraphic = name;
  while (*firstGraphic && !(byteAt(firstGraphic) > ' ' && byteAt(firstGraphic) < 0x7F)) ++firstGraphic;
  if (*firstGraphic == 0 || *firstGraphic == '#') quote = true;  // blank or comment to a reader
  for (const char* p = name; *p && !quote; ++p) quote = isBlank(byteAt(p)) || *p == ',';
  if (!quote) {
    out->append(name);
    return true;
  }
  const char mark = hasDouble && !hasSingle ? '\'' : '"';
  out->push_back(mark);
  for (const char* p = name;;) {
    const char* next = std::strchr(p, mark);  // only when both kinds are present
    if (!next) {
      out->append(p);
      break;
    }
    out->append(p, std::size_t(next + 1 - p));
    out->push_back(mark);  // doubled
    p = next + 1;
  }
  out->push_back(mark);
  return true;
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
