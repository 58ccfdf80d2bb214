// gpxitems.cpp -- logscan's item scan and line makers (see gpxitems.h).
//
// All positions are int offsets into the span handed in, so that a span
// shorter than its own end tag (possible for direct callers) never forms a
// pointer before its start. Every keyword compare first checks that the
// keyword fits before the span's end.
#include "gpxitems.h"

#include <cstdarg>
#include <cstdlib>

#include "gpxscan.h"
#include "kqstring.h"

namespace {

// GPX values are short; a longer text is cut (field reads: refused).
const int valueSize = 64;

struct kindInfo {
  const char* title;
  const char* startTag;
  int startLength;
  const char* endTag;
  int endLength;
  int (*makeLine)(const char*, int, std::string*);
};

const kindInfo kinds[gpxKindCount] = {
    {"Tracks (inventory lines)", "<trk>", 5, "</trk>", 6, trackToInventory},
    {"Track points as \"clean lines\"", "<trkpt ", 7, "</trkpt>", 8, itemToCleanLine},
    {"Track points (gpx-like lines)", "<trkpt ", 7, "</trkpt>", 8, itemToGpxLine},
    {"Waypoints as \"clean lines\"", "<wpt ", 5, "</wpt>", 6, itemToCleanLine},
    {"Waypoints (gpx-like lines)", "<wpt ", 5, "</wpt>", 6, itemToGpxLine},
};

// True when the n bytes of `keyword` stand at offset `at` of text[0..length)
// (byte-exact: logscan does not fold case).
bool startsAt(const char* text, int length, int at, const char* keyword, int n) {
  return at >= 0 && at < length && gpxKeywordAt(text + at, text + length, keyword, n, 0);
}

// First offset q with from <= q < limit where `keyword` begins (and fits
// inside text[0..length)), or -1.
int findFrom(const char* text, int length, int from, int limit, const char* keyword, int n) {
  if (from < 0 || from >= length) return -1;
  const char* q = gpxFindKeyword(text + from, text + length, keyword, n, 0);
  return q && q - text < limit ? int(q - text) : -1;
}

// Appends printf-style text to *line: one number or one value of at most
// 63 characters at a time.
void append(std::string* line, const char* format, ...) {
  char piece[1024];  // "%f" of the largest double is 317 characters
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  if (n > 0) line->append(piece, n < int(sizeof piece) ? size_t(n) : sizeof piece - 1);
}

// Copies text[from..to) into dst (capacity valueSize), cut to fit.
void copyValue(char* dst, const char* text, int from, int to) {
  int n = 0;
  for (int k = from; k < to && n < valueSize - 1; ++k) dst[n++] = text[k];
  dst[n] = '\0';
}

// Reads the element text of <tag>...</tag> whose opening tag ends at
// offset `from`; the closing tag must begin before `limit`. Returns the
// offset just past the closing tag, or -1 when it is not found.
int takeElement(const char* item, int length, int from, int limit,
                const char* closeTag, int closeLength, char* dst) {
  int q = findFrom(item, length, from, limit, closeTag, closeLength);
  if (q < 0) return -1;
  copyValue(dst, item, from, q);
  return q + closeLength;
}

// Reads the attribute value after "lat=" or "lon=" at offset `at`; the field
// ends, at the latest, at the span's end as at a line end. Returns the offset
// of the next field, or -1 when the field ended its line (or the span, or
// was too long).
int takeField(const char* item, int length, int at, char* dst) {
  const char* next = kqNextFieldN(item + at, item + length, dst, valueSize);
  return next ? int(next - item) : -1;
}

// Length of an empty element "<wpt .../>" that starts at text (the span up
// to the "/>" that closes its start tag), or 0 when the start tag does not
// close with "/>". Such an element has no end tag: searching one would run
// the item on into the next element and give it the wrong position or
// time, and lose that next element.
int emptyElementSpan(const char* text, int length) {
  for (int q = 1; q < length; ++q)
    if (text[q] == '>') return text[q - 1] == '/' ? q + 1 : 0;
  return 0;
}

// Length of the tag that closes an item: its kind's end tag, or the "/>"
// of an empty element.
int closingLength(const char* item, int length, const char* endTag, int endLength) {
  if (!startsAt(item, length, length - endLength, endTag, endLength) &&
      startsAt(item, length, length - 2, "/>", 2))
    return 2;
  return endLength;
}

// Hands one item to the kind's line maker and reports a refused one; the
// quoted text stops at the end of the file.
void emit(const kindInfo& k, const char* bytes, int length, int p, int span, FILE* out,
          FILE* warn, std::string* line, int* items) {
  int code = k.makeLine(bytes + p, span, line);
  if (code == 0) {
    std::fwrite(line->data(), 1, line->size(), out);
    ++*items;
    return;
  }
  std::fprintf(warn, "Warning: error (%d) in gpx file at character %d [%.*s...]\n", code, p,
               length - p < 20 ? length - p : 20, bytes + p);
}

}  // namespace

const char* gpxItemTitle(int kind) {
  return kind >= 0 && kind < gpxKindCount ? kinds[kind].title : nullptr;
}

int trackToInventory(const char* item, int length, std::string* line) {
  line->clear();
  const int limit = length - 6;  // the track's own "</trk>" is not searched
  char firstLat[valueSize] = "", lastLat[valueSize] = "";
  char firstLon[valueSize] = "", lastLon[valueSize] = "";
  char firstTime[valueSize] = "", lastTime[valueSize] = "";
  char name[valueSize] = "";
  int segments = 0, points = 0;
  int r = 0;
  while (r < limit) {
    if (startsAt(item, length, r, "lat=", 4)) {
      r = takeField(item, length, r + 4, lastLat);
      if (!firstLat[0]) kqStrCopy(firstLat, -valueSize, lastLat);
    } else if (startsAt(item, length, r, "lon=", 4)) {
      r = takeField(item, length, r + 4, lastLon);
      if (!firstLon[0]) kqStrCopy(firstLon, -valueSize, lastLon);
    } else if (startsAt(item, length, r, "<time>", 6)) {
      r = takeElement(item, length, r + 6, limit, "</time>", 7, lastTime);
      if (r >= 0 && !firstTime[0]) kqStrCopy(firstTime, -valueSize, lastTime);
    } else if (!name[0] && startsAt(item, length, r, "<name>", 6)) {
      r = takeElement(item, length, r + 6, limit, "</name>", 7, name);
    } else if (startsAt(item, length, r, "<trkseg>", 8)) {
      ++segments;
      r += 8;
    } else if (startsAt(item, length, r, "<trkpt ", 7)) {
      ++points;
      r += 7;
    } else {
      ++r;
    }
    if (r < 0) break;
  }
  append(line, "%10.6f %11.6f", std::atof(firstLat), std::atof(firstLon));
  append(line, " to %10.6f %11.6f", std::atof(lastLat), std::atof(lastLon));
  if (firstTime[0]) append(line, " \"%s\"", firstTime);
  else line->append(" UNKNOWN");
  line->append(" to");
  if (lastTime[0]) append(line, " \"%s\"", lastTime);
  else line->append(" UNKNOWN");
  append(line, " %d/%d", segments, points);
  if (name[0]) append(line, " \"%s\"", name);
  line->push_back('\n');
  return 0;
}

int itemToCleanLine(const char* item, int length, std::string* line) {
  line->clear();
  int closeLength;
  if (startsAt(item, length, 0, "<wpt ", 5)) closeLength = closingLength(item, length, "</wpt>", 6);
  else if (startsAt(item, length, 0, "<trkpt ", 7)) closeLength = closingLength(item, length, "</trkpt>", 8);
  else return 9;
  const int limit = length - closeLength;  // the item's own end tag is not searched
  char lat[valueSize] = "", lon[valueSize] = "", ele[valueSize] = "";
  char time[valueSize] = "", name[valueSize] = "";
  int r = 0;
  while (r >= 0 && r < limit) {
    if (!lat[0] && startsAt(item, length, r, "lat=", 4))
      r = takeField(item, length, r + 4, lat);
    else if (!lon[0] && startsAt(item, length, r, "lon=", 4))
      r = takeField(item, length, r + 4, lon);
    else if (!ele[0] && startsAt(item, length, r, "<ele>", 5))
      r = takeElement(item, length, r + 5, limit, "</ele>", 6, ele);
    else if (!time[0] && startsAt(item, length, r, "<time>", 6))
      r = takeElement(item, length, r + 6, limit, "</time>", 7, time);
    else if (!name[0] && startsAt(item, length, r, "<name>", 6))
      r = takeElement(item, length, r + 6, limit, "</name>", 7, name);
    else
      ++r;
  }
  if (!lat[0] || !lon[0]) return 1;
  append(line, "%10.6f %11.6f", std::atof(lat), std::atof(lon));
  if (ele[0]) append(line, " %7.1f", std::atof(ele));
  else line->append(" UNKNOWN");
  if (time[0]) append(line, " \"%s\"", time);
  else line->append(" UNKNOWN");
  if (name[0]) append(line, " \"%s\"", name);
  line->push_back('\n');
  return 0;
}

int itemToGpxLine(const char* item, int length, std::string* line) {
  line->clear();
  bool inside = true;  // an item starts at its '<'
  for (int k = 0; k < length; ++k) {
    char ch = item[k];
    if (ch == '<') inside = true;
    else if (ch == '>') inside = false;
    if (ch == '\r' || ch == '\n' || (ch == ' ' && !inside)) continue;
    line->push_back(ch);
  }
  line->push_back('\n');
  return 0;
}

int scanGpxItems(const char* bytes, int length, int kind, FILE* out, FILE* warn) {
  if (kind < 0 || kind >= gpxKindCount || !bytes) return 0;
  const kindInfo& k = kinds[kind];
  std::string line;
  int items = 0;
  int p = 0;
  while (p < length - 4) {
    p = findFrom(bytes, length, p, length, k.startTag, k.startLength);
    if (p < 0) break;
    const int rest = length - p;
    int span = emptyElementSpan(bytes + p, rest);
    if (span == 0) {
      int end = findFrom(bytes, length, p + k.startLength, length, k.endTag, k.endLength);
      if (end < 0) {
        // Also the report of a file that ends inside an item.
        std::fprintf(warn, "Warning: can't find closing XML tag of [%.*s]\n",
                     rest < 6 ? rest : 6, bytes + p);
        break;
      }
      span = end + k.endLength - p;
    }
    emit(k, bytes, length, p, span, out, warn, &line, &items);
    p += span;
  }
  return items;
}
