// geostamp -- locates a list of time-stamped objects (typically photographs)
// through a .zeru track database.
//
// Each line of the input names an object and its time. The time, shifted by
// the camera's clock offset (-d), is found in the database: inside a track
// the position is blended between the two points around it; in a gap
// between two tracks only when the gap is short and its end points close.
// One result line per object goes to standard output; progress and the
// closing counts go to standard error.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "camerazone.h"
#include "kqframe.h"
#include "kqinput.h"
#include "kqlist.h"
#include "kqmap.h"
#include "kqstring.h"
#include "pointtext.h"
#include "terranum.h"
#include "zerudb.h"
#include "zerulocate.h"
#include "zerutime.h"

namespace {

constexpr int pathSize = 1024;
constexpr int stampSize = 64;   // a longer time-stamp is no time-stamp
// A file whose first this many object lines hold no valid time-stamp is
// not an object list at all (a photo or a database given by mistake).
constexpr int listProbeLines = 100;

const char usageText[] =
    "Usage: %s [options] inputFile [options]\n"
    "  inputFile:  text file of objects and their timestamps\n"
    "Options:\n"
    " -d=nnn time delta (camera time + nnn seconds = UTC time)\n"
    " -m to format output in dec. minutes (instead of dec. degrees)\n"
    " -x=\"filename.zeru\" Zeru Database\n"
    " -z=ZONE zone of the camera clock: an offset (+02:00, -0530) or a zone name (Europe/Ljubljana)\n"
    "\n"
    KQ_USAGE_HELP KQ_USAGE_VERSION;

const kqToolInfo tool = {__FILE__, __DATE__, 0, 20, usageText, kqLineKq, tzPlatformCheck(nullptr)};

// The bytes of a time-stamp's forms: digits and "-:. TZ+".
struct stampBytes {
  bool in[256];
  constexpr stampBytes() : in() {
    for (int c = '0'; c <= '9'; ++c) in[c] = true;
    for (const char c : "-:. TZ+") in[static_cast<unsigned char>(c)] = c != '\0';
  }
};
constexpr stampBytes stampByte;

// A time-stamp field as a list writes it, valid or not: empty (a photo
// without the tag), or digits and the separators of the GPX and EXIF
// forms ("0000:00:00 00:00:00" of a camera whose clock was never set).
bool stampShaped(const char* stamp, std::size_t size) {
  if (size >= stampSize) return false;
  for (std::size_t k = 0; k < size; ++k)
    if (!stampByte.in[static_cast<unsigned char>(stamp[k])]) return false;
  return true;
}

// A list field read in place when it stands in the line as it is, else
// into *copy.
const char* nextField(const char* text, const char** field, std::size_t* size, std::string* copy) {
  const char* next = kqNextListSpan(text, field, size);
  if (!*field) {
    kqNextListField(text, copy);
    *field = copy->data();
    *size = copy->size();
  }
  return next;
}

void appendUnknown(std::string* out, const std::string& name, const char* why) {
  zeruResultLine(name.c_str(), zeruLocation{}, 0, why, out);
}

// Object lines wait here, in input order, until a batch of them is located
// together (zeruLocateBatch: in time order, the point searches side by
// side) and printed: a list in random time order then walks the database
// in order instead of missing the cache at every probe. At most
// batchObjects objects and about batchBytes of names and texts wait,
// however long the list.
constexpr int batchObjects = 1 << 16;
constexpr int batchLines = 1 << 17;  // objects and the lines of undated ones
constexpr std::size_t batchBytes = 1 << 20;
// Result lines leave in blocks of about this size; a block has room for
// one more line of the longest kind (a name of kqListLineMax quotes,
// doubled).
constexpr std::size_t outBlock = 1 << 16;
constexpr std::size_t outRoom = outBlock + 2 * kqListLineMax + 2 + zeruPlaceTextSize;

// Offsets in texts (less than batchBytes plus one line, so 32 bits).
struct pendingLine {
  int object;  // its time in the batch's times, or -1 for a line whose texts are ready
  std::uint32_t textAt, textSize;        // the object's quoted name, or the ready result line
  std::uint32_t warningAt, warningSize;  // the line's warning, written to standard error before it
};

// The tables grow to the size the list needs, at most the batch's, and
// are filled up to their counts.
struct resultBatch {
  std::vector<pendingLine> lines;
  std::vector<std::uint32_t> times;
  std::vector<std::uint64_t> keys;
  std::vector<zeruLocation> places;   // in time order
  std::vector<std::uint32_t> rank;    // of each object's time in places
  int lineCount = 0, objectCount = 0;
  std::vector<char> texts;  // filled up to textSize
  std::size_t textSize = 0;
  std::vector<char> out = std::vector<char>(outRoom);  // result lines on their way to standard output
  std::size_t outSize = 0;
};

bool batchFull(const resultBatch& b) {
  return b.objectCount == batchObjects || b.lineCount == batchLines || b.textSize >= batchBytes;
}

// Room for one more line (and object) in the tables.
void makeRoom(resultBatch* b) {
  if (std::size_t(b->lineCount) == b->lines.size())
    b->lines.resize(std::min<std::size_t>(batchLines, std::max<std::size_t>(1024, 2 * b->lines.size())));
  if (std::size_t(b->objectCount) == b->times.size()) {
    const std::size_t n = std::min<std::size_t>(batchObjects, std::max<std::size_t>(1024, 2 * b->times.size()));
    b->times.resize(n);
    b->keys.resize(2 * n);
    b->places.resize(n);
    b->rank.resize(n);
  }
}

// Room for n more bytes of texts.
char* textRoom(resultBatch* b, std::size_t n) {
  if (b->texts.size() - b->textSize < n) b->texts.resize(std::max(2 * b->texts.size(), b->textSize + n));
  return b->texts.data() + b->textSize;
}

// The name waits as the list field that starts its result line, after
// the line's warning (empty for most).
void queueObject(resultBatch* b, const char* name, std::size_t size, std::uint32_t t, const std::string& warning) {
  makeRoom(b);
  const std::size_t warningAt = b->textSize;
  if (!warning.empty()) {
    std::memcpy(textRoom(b, warning.size()), warning.data(), warning.size());
    b->textSize += warning.size();
  }
  const std::size_t at = b->textSize;
  // A name from a list field always fits a list: it holds no line break.
  b->textSize += kqListFieldText(name, size, true, textRoom(b, 2 * size + 2));
  b->lines[std::size_t(b->lineCount++)] = {b->objectCount, std::uint32_t(at), std::uint32_t(b->textSize - at),
                                           std::uint32_t(warningAt), std::uint32_t(warning.size())};
  b->times[std::size_t(b->objectCount++)] = t;
}

void queueReady(resultBatch* b, const char* warning, const std::string& result) {
  makeRoom(b);
  const std::size_t at = b->textSize, warningSize = std::strlen(warning);
  char* text = textRoom(b, warningSize + result.size());
  std::memcpy(text, warning, warningSize);
  std::memcpy(text + warningSize, result.data(), result.size());
  b->textSize += warningSize + result.size();
  b->lines[std::size_t(b->lineCount++)] = {-1, std::uint32_t(at + warningSize), std::uint32_t(result.size()),
                                           std::uint32_t(at), std::uint32_t(warningSize)};
}

// Hands the waiting result lines to standard output. A full disk or a
// closed pipe ends the run at once, not after the list.
void flushOut(resultBatch* b) {
  std::fwrite(b->out.data(), 1, b->outSize, stdout);
  b->outSize = 0;
  if (std::ferror(stdout)) KQ_CHECK_OUTPUT();
}

// Appends n bytes (the room for them is there: see outRoom).
char* putOut(resultBatch* b, const char* bytes, std::size_t n) {
  char* at = b->out.data() + b->outSize;
  std::memcpy(at, bytes, n);
  b->outSize += n;
  return at + n;
}

void putReason(resultBatch* b, const char* reason) {
  putOut(b, " \"", 2);
  putOut(b, reason, std::strlen(reason));
  putOut(b, "\"\n", 2);
}

// Locates the batch's objects and prints every waiting line in order.
void printBatch(resultBatch* b, const zeruLocator* locator, int minutes, long long* located,
                long long* notLocated) {
  const int count = b->objectCount;
  zeruLocateBatch(locator, b->times.data(), count, b->keys.data(), b->places.data());
  for (int a = 0; a < count; ++a) b->rank[std::uint32_t(b->keys[std::size_t(a)])] = std::uint32_t(a);
  // The results are read in input order, from all over places: each is
  // asked for from memory this many objects ahead of its line.
  constexpr int ahead = 16;
  for (int k = 0; k < count && k < ahead; ++k) __builtin_prefetch(&b->places[b->rank[std::size_t(k)]]);
  for (int n = 0; n < b->lineCount; ++n) {
    const pendingLine& line = b->lines[std::size_t(n)];
    const char* text = b->texts.data() + line.textAt;
    if (line.object < 0) {
      flushOut(b);  // the lines before it leave first
      std::fwrite(b->texts.data() + line.warningAt, 1, line.warningSize, stderr);
      std::fwrite(text, 1, line.textSize, stdout);
      continue;
    }
    if (line.warningSize != 0) {
      flushOut(b);  // the lines before it leave first
      std::fwrite(b->texts.data() + line.warningAt, 1, line.warningSize, stderr);
    }
    putOut(b, text, line.textSize);
    if (line.object + ahead < count) __builtin_prefetch(&b->places[b->rank[std::size_t(line.object + ahead)]]);
    const zeruLocation& where = b->places[b->rank[std::size_t(line.object)]];
    switch (where.kind) {
      case zeruLocInTrack:
      case zeruLocAcrossGap:
        b->outSize += std::size_t(zeruPlaceText(where, minutes, b->out.data() + b->outSize));
        ++*located;
        break;
      case zeruLocLargeGap:
        putReason(b, where.reason);
        ++*notLocated;
        break;
      case zeruLocBadPoints: flushOut(b); KQ_FATAL("Unexpected track search error, %d\n", where.point);
      case zeruLocBadBlend:
        flushOut(b);
        KQ_FATAL("Unexpected in-track location error, track:%d point:%d\n", where.track, where.point);
      default: putReason(b, where.reason);  // before or after the database: counted in neither
    }
    if (b->outSize >= outBlock) flushOut(b);
  }
  flushOut(b);
  b->lineCount = b->objectCount = 0;
  b->textSize = 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Result lines leave in 64 KB blocks when standard output is a file or a
  // pipe, not in the C library's 4 KB (a terminal keeps its line buffering).
  static char outBuffer[1 << 16];
  if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
  int delta = 0;
  int minutes = 0;
  static char dbPath[pathSize];
  // A name cut to fit its buffer would open some other file: a -x value too
  // long for its buffer is refused where the database is mapped.
  const char* dbLong = nullptr;
  // -z: object times are camera times in this zone; a time-stamp's own
  // offset gives way to it.
  cameraZone zoneText;
  const cameraZone* zone = nullptr;
  const char* value;
  for (int letter; (letter = kqGetOption(argc, argv, &value)) != -1;) {
    switch (letter) {
      case 'd': delta = kqDeltaOption(tool, value); break;
      case 'm': minutes = 1; break;
      case 'z':
        if (int rc = cameraZoneRead(value, &zoneText); rc != zoneOk)
          KQ_FATAL(rc == zoneUnknown ? "Unknown time zone [%s]\n" : "Invalid zone [%s] (+hh:mm or a zone name)\n", value);
        zone = &zoneText;
        break;
      case 'x': dbLong = kqStrCopy(dbPath, -pathSize, value) != 0 ? value : nullptr; break;
      default: kqToolOption(tool, letter);
    }
  }
  if (dbPath[0] == '\0') KQ_FATAL("No .zeru database name (-x=...?) given\n");
  tzEllipsoid ellipsoid;
  tzEllipsoidInit(tzSuiteA, tzSuiteB, &ellipsoid);
  if (delta != 0) std::fprintf(stderr, "Object times + %d seconds are UTC times\n", delta);

  const char* arg = kqNextArgument(argc, argv);
  if (!arg) KQ_FATAL("No input file name given\n");
  const char* inputPath = arg;
  FILE* input = KQ_OPEN_TEXT_OR_DIE(inputPath);
  std::fprintf(stderr, "Object names and time-stamps from [%s]\n", inputPath);

  kqMappedFile mapped;
  zeruView db;
  ZERU_OPEN_OR_DIE(dbLong ? dbLong : dbPath, &mapped, &db);
  zeruLocator locator;
  if (zeruLocatorInit(&db, &ellipsoid, &locator) != 0) KQ_FATAL("file [%s] is too large to search\n", dbPath);

  // Until the first line shaped like an object line, results and warnings
  // are held back: a file that turns out to be no list at all stops
  // without a screenful of them.
  bool listSeen = false;
  int probes = 0;
  std::string heldOut, heldErr;
  // A line's name and time-stamp, in place or copied (nameCopy, stampField)
  // when a doubled quote stands in them; name and stamp for the messages.
  std::string name, stamp, result, nameCopy, stampField, zoneWarning;
  const char* nameAt = "";
  std::size_t nameSize = 0;
  // The list is read in blocks of 64 KB and its lines used in place.
  static char block[(1 << 16) + 1];
  kqListReader reader;
  kqListReaderInit(input, block, sizeof block - 1, &reader);
  kqListSpan line;
  long long located = 0, notLocated = 0;  // counts of input lines: 64-bit
  resultBatch batch;
  while (int rc = kqReadListSpan(&reader, &line)) {
    if (rc < 0) {
      printBatch(&batch, &locator, minutes, &located, &notLocated);  // the lines before it
      KQ_FATAL("Input file [%s] read error\n", inputPath);
    }
    const char* text = line.text;
    std::uint32_t objectTime = zeruBadTime;
    bool objectLine = false;
    char warning[160];
    if (line.tooLong) {
      std::snprintf(warning, sizeof warning, "Warning: line %lld skipped, longer than %d characters\n",
                    line.number, int(kqListLineMax));
      result.clear();
    } else {
      const int first = kqFirstGraphic(text, int(line.size));
      if (first == 0 || first == '#') continue;
      // Both fields hold no zero byte (the field reader stops at it).
      const char* rest = nextField(text, &nameAt, &nameSize, &nameCopy);
      const char* stampAt;
      std::size_t stampLength;
      nextField(rest, &stampAt, &stampLength, &stampField);
      objectLine = !listSeen && rest && stampShaped(stampAt, stampLength);  // asked only until the list is seen
      char stampCopy[stampSize];
      zoneWarning.clear();
      if (zone) {
        name.assign(nameAt, nameSize);
        stamp.assign(stampAt, stampLength);
        const int rc = cameraStampToUtc(stamp.c_str(), zone, &objectTime);
        if (rc == zoneAmbiguous || rc == zoneSkipped) {
          // It waits with its line, so that warnings keep the list's order.
          zoneWarning = "Warning [" + name + "]: " + stamp + " " +
                        (rc == zoneAmbiguous ? "happened twice (clocks set back): the earlier taken"
                                             : "did not happen (clocks set forward): read as before the change") +
                        " in " + zone->name + ", at line " + std::to_string(line.number) + "\n";
        }
      } else if (stampLength < std::size_t(stampSize)) {
        objectTime = gpxTimeToSecsN(stampAt, int(stampLength));
        if (objectTime == zeruBadTime) {
          // An EXIF-form stamp with the photo's offset appended (a copy: the
          // reader cuts its text in place).
          std::memcpy(stampCopy, stampAt, stampLength);
          stampCopy[stampLength] = '\0';
          cameraStampToUtc(stampCopy, nullptr, &objectTime);
        }
      }
      if (objectTime == zeruBadTime) {
        name.assign(nameAt, nameSize);
        stamp.assign(stampAt, stampLength);
        // An undated photo is listed as unknown and the run goes on.
        std::snprintf(warning, sizeof warning, "Warning: invalid object timestamp [%.64s%s], at line %lld\n",
                      stamp.c_str(), stamp.size() > 64 ? "..." : "", line.number);
        appendUnknown(&result, name, "unknown (Invalid time)");
      }
    }
    if (!listSeen) {
      // No text list holds a zero byte: a photo or a database given by mistake.
      if (std::memchr(line.text, '\0', line.size) ||
          (objectTime == zeruBadTime && !objectLine && ++probes == listProbeLines))
        KQ_FATAL("Input file [%s] is not a list of objects and time-stamps\n", inputPath);
      if (objectTime == zeruBadTime && !objectLine) {
        heldErr += warning;
        heldOut += result;
        ++notLocated;
        continue;
      }
      listSeen = true;
      std::fputs(heldErr.c_str(), stderr);
      std::fwrite(heldOut.data(), 1, heldOut.size(), stdout);
      heldErr.clear();
      heldOut.clear();
    }
    if (objectTime == zeruBadTime) {
      queueReady(&batch, warning, result);
      ++notLocated;
      if (batchFull(batch)) printBatch(&batch, &locator, minutes, &located, &notLocated);
      continue;
    }
    queueObject(&batch, nameAt, nameSize, objectTime + static_cast<std::uint32_t>(delta), zoneWarning);
    if (batchFull(batch)) printBatch(&batch, &locator, minutes, &located, &notLocated);
  }
  printBatch(&batch, &locator, minutes, &located, &notLocated);
  std::fputs(heldErr.c_str(), stderr);  // a short file without any object line
  std::fwrite(heldOut.data(), 1, heldOut.size(), stdout);
  kqUnmapFile(&mapped);
  std::fclose(input);
  KQ_CHECK_OUTPUT();
  std::fprintf(stderr, "Finished, located: %lld, not located: %lld\n", located, notLocated);
  return 0;
}
