// phototag -- writes the positions of a .zeru track database into the EXIF
// GPS tags of JPEG photos.
//
// Each photo's DateTimeOriginal is turned into UTC (the photo's own
// OffsetTimeOriginal, else the -z zone, else taken as UTC; then -d added),
// located exactly as geostamp locates it, and written into the photo. One
// line per photo in geostamp's format goes to standard output, so that
// pinmap maps the result; warnings and the closing counts go to standard
// error. A photo is only ever replaced whole, by a complete new file whose
// position has been read back; a photo that fails stays as it was.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "camerazone.h"
#include "exif.h"
#include "gpstags.h"
#include "kqframe.h"
#include "kqinput.h"
#include "kqlist.h"
#include "kqmap.h"
#include "kqreplace.h"
#include "kqstring.h"
#include "pointtext.h"
#include "terranum.h"
#include "zerudb.h"
#include "zerulocate.h"
#include "zerutime.h"

namespace {

constexpr int pathSize = 1024;

const char usageText[] =
    "Usage: %s [options] photoFileDir [options]\n"
    "  photoFileDir: a photo, or a directory with a collection of photos: .jpg and .jpeg\n"
    "                (written), RAW files .cr2 .nef .nrw .arw .orf .rw2 .raf .pef .srw .dng\n"
    "                (never written: their positions go into XMP sidecars)\n"
    "Options:\n"
    " -x=\"filename.zeru\" Zeru Database\n"
    " -d=nnn time delta (camera time + nnn seconds = UTC time)\n"
    " -z=ZONE zone of the camera clock: an offset (+02:00, -0530) or a zone name (Europe/Ljubljana)\n"
    " -n dry run: print the positions, change no photo\n"
    " -f replace a position that a photo already has\n"
    " -p keep each photo's modification time\n"
    " -k keep the original photo beside it as name_original\n"
    " -s write XMP sidecars for JPEGs too, and change no photo file\n"
    " -b name new sidecars name.xmp (default: name.ext.xmp)\n"
    "\n"
    KQ_USAGE_HELP KQ_USAGE_VERSION;

// Name, author and build date to standard output; library lines to
// standard error, as photoinfo's.
const kqToolInfo tool = {__FILE__, __DATE__, 0, 10, usageText,
                         kqLinesOfTool, tzPlatformCheck(nullptr)};

struct tagSettings {
  std::int64_t delta;      // seconds added to the UTC time
  const cameraZone* zone;  // -z, or null
  bool dryRun, replace, keepTime, keepOriginal;
  bool sidecarsOnly;  // -s: JPEGs get sidecars too
  bool baseSidecar;   // -b: new sidecars are name.xmp, not name.ext.xmp
};

struct tagCounts {
  int written, tagged, notLocated, refused, writeFailed;
};

// What became of one photo.
enum photoOutcome { photoStaged, photoWritten, photoTagged, photoNotLocated, photoRefused, photoWriteFailed };

// The photo's name as the lists carry it: the file name with its extension.
const char* listedName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// geostamp's lines. A name with a line end cannot stand in a list.
void printLine(const char* name, const zeruLocation& where, const char* reason) {
  std::string line;
  if (std::strpbrk(name, "\r\n")) {
    std::fprintf(stderr, "Warning [%s]: the name holds a line end: no list line\n", name);
    return;
  }
  zeruResultLine(name, where, 0, reason, &line);
  std::fwrite(line.data(), 1, line.size(), stdout);
}

void printUnknown(const char* name, const char* why) { printLine(name, zeruLocation{}, why); }
void printLocated(const char* name, const zeruLocation& where) { printLine(name, where, nullptr); }

void refuse(const char* path, const char* why) {
  std::fprintf(stderr, "Warning [%s]: %s\n", path, why);
}

// New photos wait in a batch, complete and read back, for their renames.
// At the end of the batch the disk writes of all are started together
// (sync_file_range), then waited for (fdatasync of each); the renames
// follow, and one fsync of the folder makes them durable. Started back to
// back, the writes reach the disk with a fraction of the device
// notifications that starting each as soon as it was written took (a
// quarter less system time for 2,000 photos). A sync of the whole file
// system (syncfs) would also wait for every other program's writes: on a
// busy machine it cost three times the run. A batch holds open
// descriptors, so it stays well below the usual limit of 1024.
constexpr int batchSize = 64;
// A position read back agrees with the one meant to within the written
// precision: 3e-10 degrees in EXIF rationals, 2e-8 in a sidecar's decimal
// minutes; both far below the 1e-6 degrees of a printed position.
constexpr double readBackDegrees = 1e-7;
// The altitude is written in whole centimetres: half of one, and a little
// for the arithmetic.
constexpr double readBackMetres = 0.006;
struct photoBatch {
  kqReplace files[batchSize];  // stay in place while live (the cleanup finds them there)
  int count;
};

// Writes `bytes` into a new file beside the photo at path and reads it
// back: the same bytes, holding the position meant. Returns true with the
// replacement live in *r, or false with *why set and nothing left behind.
bool stagePhoto(const char* path, const std::vector<char>& bytes, const gpsFix& fix, unsigned flags,
                bool sidecar, kqReplace* r, std::string* why) {
  int e = kqReplaceBegin(path, flags | kqReplaceNoSync, r);
  if (e) {
    *why = std::string("cannot create its new file: ") + std::strerror(e);
    return false;
  }
  if (r->direct) {
    kqReplaceAbort(r);
    *why = "not a regular file";
    return false;
  }
  e = kqReplaceWriteDirect(r, bytes.data(), bytes.size());
  if (e) {
    kqReplaceAbort(r);
    *why = std::string("write error: ") + std::strerror(e);
    return false;
  }
  std::vector<char> back(bytes.size());
  gpsFix read = fix;
  const bool same = ::pread(r->fd, back.data(), back.size(), 0) == ssize_t(back.size()) && back == bytes &&
                    (sidecar ? gpsReadSidecarPosition(back.data(), back.size(), &read)
                             : gpsReadPosition(back.data(), back.size(), &read)) == 0 &&
                    std::fabs(read.latLon[0] - fix.latLon[0]) < readBackDegrees &&
                    std::fabs(read.latLon[1] - fix.latLon[1]) < readBackDegrees &&
                    std::fabs(read.altitudeMetres - fix.altitudeMetres) < readBackMetres;
  if (!same) {
    kqReplaceAbort(r);
    *why = "the new file read back is not the one written";
    return false;
  }
  return true;
}

// Makes the batch's new files durable and puts each in its photo's place.
// A photo whose commit fails keeps its old content.
void commitBatch(photoBatch* batch, tagCounts* c) {
  if (batch->count == 0) return;
  // A hint: its failure costs only time (fdatasync writes what it did not).
  for (int i = 0; i < batch->count; ++i) ::sync_file_range(batch->files[i].fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  int synced = 0;
  for (int i = 0; i < batch->count && synced == 0; ++i)
    if (::fdatasync(batch->files[i].fd) != 0) synced = errno;
  for (int i = 0; i < batch->count; ++i) {
    kqReplace* r = &batch->files[i];
    if (int e = synced ? synced : kqReplaceCommit(r); e != 0) {
      kqReplaceAbort(r);
      char why[64];
      std::snprintf(why, sizeof why, "not replaced: %s", std::strerror(e));
      refuse(r->target, why);
      ++c->refused;
      ++c->writeFailed;
    } else {
      ++c->written;
    }
  }
  // The renames are on disk once their folders are: each folder once. A
  // photo reached through a link is replaced in its own folder, which may
  // not be the one given.
  std::vector<std::string> folders;
  int e = 0;
  for (int i = 0; i < batch->count; ++i) {
    const char* target = batch->files[i].target;
    const char* slash = std::strrchr(target, '/');
    std::string folder(target, slash ? std::size_t(slash - target) + 1 : 0);
    if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
    folders.push_back(std::move(folder));
    if (int rc = kqSyncFolder(target); rc != 0 && e == 0) e = rc;
  }
  if (e != 0) std::fprintf(stderr, "Warning: the renamed photos may not be on disk yet: %s\n", std::strerror(e));
  batch->count = 0;
}

// The UTC time of a photo's DateTimeOriginal and OffsetTimeOriginal texts,
// or false with *why set.
bool photoTime(const char* path, const char* text, const char* offsetText, const tagSettings& s,
               std::uint32_t* utc, std::string* why) {
  if (!text[0]) { *why = "no picture-taken time (DateTimeOriginal)"; return false; }
  char scratch[64];
  if (kqStrCopy(scratch, -int(sizeof scratch), text) != 0) {
    *why = std::string("unreadable picture-taken time [") + text + "]";
    return false;
  }
  const std::uint32_t local = gpxTimeToSecs(scratch);
  if (local == zeruBadTime) { *why = std::string("unreadable picture-taken time [") + text + "]"; return false; }
  int own = 0;
  const char* end = readUtcOffset(offsetText, &own);
  const bool hasOwn = end && *end == '\0';
  // Cameras that do not know their zone write blanks ("      "); any other
  // text that is no offset would leave the time hours off without a word.
  if (!hasOwn && !s.zone && std::strspn(offsetText, " :") != std::strlen(offsetText)) {
    *why = std::string("unreadable OffsetTimeOriginal [") + offsetText + "] (-z gives the zone)";
    return false;
  }
  std::uint32_t u;
  int rc = cameraTimeToUtc(local, hasOwn ? &own : nullptr, s.zone, &u);
  if (rc == zoneOutOfRange) { *why = "the time lies outside 1990..2125 in UTC"; return false; }
  if (rc == zoneAmbiguous)
    std::fprintf(stderr, "Warning [%s]: %s happened twice in %s (clocks set back): the earlier taken\n",
                 path, text, s.zone->name);
  if (rc == zoneSkipped)
    std::fprintf(stderr, "Warning [%s]: %s did not happen in %s (clocks set forward): read as before the change\n",
                 path, text, s.zone->name);
  const std::int64_t shifted = std::int64_t(u) + s.delta;
  if (shifted < 0 || shifted >= std::int64_t(zeruBadTime)) { *why = "the time plus the delta lies outside 1990..2125"; return false; }
  *utc = std::uint32_t(shifted);
  return true;
}

bool isJpeg(const char* path) {
  const char* dot = std::strrchr(listedName(path), '.');
  return dot && (kqStrNCmp(dot, ".jpg", 0, 1) == 0 || kqStrNCmp(dot, ".jpeg", 0, 1) == 0);
}

// The sidecar of the photo at path: an existing "name.ext.xmp" or
// "name.xmp" (either in lower or upper case), else the name a new one
// gets. *exists tells which.
std::string sidecarPath(const char* path, bool baseName, bool* exists) {
  const std::string full = path;
  const char* dot = std::strrchr(listedName(path), '.');
  const std::string base = dot ? full.substr(0, std::size_t(dot - path)) : full;
  const std::string candidates[] = {full + ".xmp", full + ".XMP", base + ".xmp", base + ".XMP"};
  struct stat st;
  for (const std::string& c : candidates)
    if (::stat(c.c_str(), &st) == 0) {
      *exists = true;
      return c;
    }
  *exists = false;
  return baseName ? base + ".xmp" : full + ".xmp";
}

// The new bytes of the photo, or of its sidecar (*target then names it).
int newBytes(const char* path, const char* base, int size, bool sidecar, bool photoHasPosition,
             const gpsFix& fix, const tagSettings& s, std::string* target, std::vector<char>* bytes,
             std::string* why) {
  if (!sidecar) {
    *target = path;
    // A photo that has a position is left without a parse by the library.
    if (!s.replace && (exifGpsHasTag(base, size, exifGpsLatitude) || exifGpsHasTag(base, size, exifGpsLongitude)))
      return gpsTagHasPosition;
    return gpsTagPhoto(base, size_t(size), fix, s.replace, bytes, why);
  }
  if (photoHasPosition && !s.replace) return gpsTagHasPosition;
  bool exists = false;
  *target = sidecarPath(path, s.baseSidecar, &exists);
  if (!exists) return gpsTagSidecar(nullptr, 0, fix, s.replace, bytes, why);
  kqMappedFile old;
  if (int rc = kqMapFile(target->c_str(), &old); rc != 0) {
    *why = "sidecar [" + *target + "]: " + kqMapReason(target->c_str(), rc);
    return gpsTagFailed;
  }
  const int rc = gpsTagSidecar(kqMapBase(&old), size_t(kqMapSize(&old)), fix, s.replace, bytes, why);
  kqUnmapFile(&old);
  if (rc == gpsTagFailed) *why = "sidecar [" + *target + "]: " + *why;
  return rc;
}

// Locates one photo and, unless it is a dry run, stages its new file in
// the batch (photoStaged: counted when the batch is committed).
photoOutcome tagPhoto(const char* path, const zeruLocator& locator, const tagSettings& s, photoBatch* batch) {
  const char* name = listedName(path);
  kqMappedFile photo;
  if (int rc = kqMapFile(path, &photo); rc != 0) {
    refuse(path, kqMapReason(path, rc));
    printUnknown(name, "unknown (Unreadable photo)");
    return photoRefused;
  }
  const char* base = kqMapBase(&photo);
  const int size = kqMapSize(&photo);
  // A JPEG's times come from the suite's reader, so that they are the ones
  // photoinfo lists; a RAW file's from the library, which reads its format.
  const bool jpeg = isJpeg(path);
  const bool sidecar = !jpeg || s.sidecarsOnly;
  std::string why, dateTime, offset;
  bool hasPosition = false;
  if (jpeg) {
    char text[256];
    dateTime = exifGetString(base, size, exifTagDateTimeOriginal, text, sizeof text);
    offset = exifGetString(base, size, exifTagOffsetTimeOriginal, text, sizeof text);
  }
  if ((!jpeg || sidecar) && gpsPhotoTime(base, size_t(size), jpeg ? nullptr : &dateTime,
                                         jpeg ? nullptr : &offset, &hasPosition, &why) != 0) {
    kqUnmapFile(&photo);
    refuse(path, ("cannot be read: " + why).c_str());
    printUnknown(name, "unknown (Unreadable photo)");
    return photoRefused;
  }
  std::uint32_t utc = 0;
  if (!photoTime(path, dateTime.c_str(), offset.c_str(), s, &utc, &why)) {
    kqUnmapFile(&photo);
    refuse(path, why.c_str());
    printUnknown(name, "unknown (No picture-taken time)");
    return photoRefused;
  }
  const zeruLocation where = zeruLocate(&locator, utc);
  if (!zeruLocated(where)) {
    kqUnmapFile(&photo);
    printUnknown(name, where.reason);
    return photoNotLocated;
  }
  printLocated(name, where);

  gpsFix fix;
  fix.latLon[0] = where.latLon[0] * tzDegreesPerRadian;
  fix.latLon[1] = where.latLon[1] * tzDegreesPerRadian;
  fix.altitudeMetres = where.elevation / 100.0;
  fix.utc = utc;
  fix.errorMetres = where.error;
  std::vector<char> bytes;
  std::string target;
  const int rc = newBytes(path, base, size, sidecar, hasPosition, fix, s, &target, &bytes, &why);
  kqUnmapFile(&photo);
  if (rc == gpsTagHasPosition) return photoTagged;
  if (rc != gpsTagOk) {
    refuse(path, ("cannot be tagged: " + why).c_str());
    return photoRefused;
  }
  if (s.dryRun) return photoWritten;
  const unsigned flags = (s.keepTime ? unsigned(kqReplaceKeepTime) : 0u) |
                         (s.keepOriginal ? unsigned(kqReplaceKeepOriginal) : 0u);
  if (!stagePhoto(target.c_str(), bytes, fix, flags, sidecar, &batch->files[batch->count], &why)) {
    refuse(target.c_str(), why.c_str());
    return photoWriteFailed;
  }
  ++batch->count;
  return photoStaged;
}

void count(photoOutcome outcome, tagCounts* c) {
  switch (outcome) {
    case photoStaged: break;
    case photoWritten: ++c->written; break;
    case photoTagged: ++c->tagged; break;
    case photoNotLocated: ++c->notLocated; break;
    case photoRefused: ++c->refused; break;
    case photoWriteFailed: ++c->refused; ++c->writeFailed; break;
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  // Each photo's buffers (the library's copies of the file, the new file)
  // are freed before the next photo takes as much again: kept in the heap
  // rather than handed back to the system and faulted in anew each time
  // (2.4 brk calls and their page faults per photo at the defaults).
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  // Past a file-size limit a write fails (EFBIG) instead of ending the run
  // with a half-written temporary file beside the photo.
  std::signal(SIGXFSZ, SIG_IGN);
  static char dbPath[pathSize];
  const char* dbLong = nullptr;
  tagSettings s{};
  int delta = 0;
  cameraZone zone;
  const char* value;
  for (int letter; (letter = kqGetOption(argc, argv, &value)) != -1;) {
    switch (letter) {
      case 'x': dbLong = kqStrCopy(dbPath, -pathSize, value) != 0 ? value : nullptr; break;
      case 'd': delta = kqDeltaOption(tool, value); break;
      case 'z':
        if (int rc = cameraZoneRead(value, &zone); rc != zoneOk)
          KQ_FATAL(rc == zoneUnknown ? "Unknown time zone [%s]\n" : "Invalid zone [%s] (+hh:mm or a zone name)\n", value);
        s.zone = &zone;
        break;
      case 'n': s.dryRun = true; break;
      case 'f': s.replace = true; break;
      case 'p': s.keepTime = true; break;
      case 'k': s.keepOriginal = true; break;
      case 's': s.sidecarsOnly = true; break;
      case 'b': s.baseSidecar = true; break;
      default: kqToolOption(tool, letter);
    }
  }
  if (dbPath[0] == '\0') KQ_FATAL("No .zeru database name (-x=...?) given\n");
  s.delta = delta;
  tzEllipsoid ellipsoid;
  tzEllipsoidInit(tzSuiteA, tzSuiteB, &ellipsoid);
  if (s.delta != 0) std::fprintf(stderr, "Photo times + %lld seconds are UTC times\n", (long long)s.delta);

  const char* arg = kqNextArgument(argc, argv);
  if (!arg) KQ_FATAL("No input file or directory name given\n");
  // CR3 is taken too, so that a format the library cannot read is named in
  // a warning instead of passed over in silence.
  static const char* const photoFiles[] = {"jpg", "jpeg", "cr2", "cr3", "nef", "nrw", "arw", "orf", "rw2",
                                           "raf", "pef", "srw", "dng", nullptr};
  kqInput in;
  KQ_INPUT_START(arg, photoFiles, &in);

  kqMappedFile mapped;
  zeruView db;
  ZERU_OPEN_OR_DIE(dbLong ? dbLong : dbPath, &mapped, &db);
  zeruLocator locator;
  if (zeruLocatorInit(&db, &ellipsoid, &locator) != 0) KQ_FATAL("file [%s] is too large to search\n", dbPath);

  tagCounts counts{};
  static photoBatch batch;
  while (KQ_INPUT_NEXT_PATH(&in)) {
    count(tagPhoto(in.path, locator, s, &batch), &counts);
    if (batch.count == batchSize) commitBatch(&batch, &counts);
    if (std::ferror(stdout)) KQ_CHECK_OUTPUT();
  }
  commitBatch(&batch, &counts);
  kqUnmapFile(&mapped);
  kqInputReportSkips(&in);
  KQ_CHECK_OUTPUT();
  std::fprintf(stderr, "Finished%s, written: %d, already tagged: %d, not located: %d, refused: %d\n",
               s.dryRun ? " (dry run, no photo changed)" : "", counts.written, counts.tagged,
               counts.notLocated, counts.refused);
  return counts.writeFailed ? 1 : 0;
}
