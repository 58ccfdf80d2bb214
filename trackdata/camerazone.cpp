// trackdata/camerazone.cpp -- camera zones: fixed offsets, and zones of the
// system's time zone data read through the C library's local time.
#include "camerazone.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "zerutime.h"

namespace {

// 1990-01-01 00:00:00 UTC in POSIX seconds (7305 days after 1970-01-01).
constexpr long long posixEpochOffset = 631152000LL;

// The widest span between a local time and its UTC time, and so the
// distance either side of a local time within which its zone's offset can
// change: a day covers every offset that civil time uses.
constexpr long long zoneSearchSeconds = 86400;

// Names of the time zone data are paths below its folder: letters, digits
// and "_+-" in parts joined by '/'. A leading '/', an empty part or a ".."
// would reach outside it.
bool plausibleZoneName(const char* text) {
  const size_t n = std::strlen(text);
  if (n == 0 || n >= sizeof(cameraZone::name) || text[0] == '/' || text[n - 1] == '/') return false;
  if (std::strstr(text, "//") || std::strstr(text, "..")) return false;
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '+' || c == '-' || c == '/';
    if (!ok) return false;
  }
  return (text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z');
}

// True when the time zone data holds the zone: a file that starts with the
// "TZif" magic. The C library would take a name it cannot find as UTC
// without a word, so the name is checked here first.
bool zoneDataHolds(const char* name) {
  const char* dir = std::getenv("TZDIR");
  char path[1200];
  std::snprintf(path, sizeof path, "%s/%s", dir && *dir ? dir : "/usr/share/zoneinfo", name);
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char magic[4] = {0, 0, 0, 0};
  const bool ok = std::fread(magic, 1, 4, f) == 4 && std::memcmp(magic, "TZif", 4) == 0;
  std::fclose(f);
  return ok;
}

// Makes the named zone the process's local zone, unless it already is.
void useZone(const char* name) {
  const char* now = std::getenv("TZ");
  if (now && std::strcmp(now, name) == 0) return;
  setenv("TZ", name, 1);
  tzset();
}

// The zone's offset (seconds east) at the UTC instant utc (time scale
// seconds, which may lie a day outside the scale).
int offsetAt(const cameraZone* zone, long long utc) {
  if (!zone->name[0]) return zone->offset;
  std::time_t t = std::time_t(utc + posixEpochOffset);
  std::tm local;
  if (!localtime_r(&t, &local)) return 0;
  return int(local.tm_gmtoff);
}

}  // namespace

int cameraZoneRead(const char* text, cameraZone* zone) {
  int offset = 0;
  if (text[0] == '+' || text[0] == '-') {
    const char* end = readUtcOffset(text, &offset);
    if (!end || *end != '\0') return zoneBadText;
    zone->offset = offset;
    zone->name[0] = '\0';
    return zoneOk;
  }
  if (std::strcmp(text, "Z") == 0 || std::strcmp(text, "UTC") == 0) {
    zone->offset = 0;
    zone->name[0] = '\0';
    return zoneOk;
  }
  if (!plausibleZoneName(text)) return zoneBadText;
  if (!zoneDataHolds(text)) return zoneUnknown;
  zone->offset = 0;
  std::snprintf(zone->name, sizeof zone->name, "%s", text);
  useZone(zone->name);
  return zoneOk;
}

int cameraZoneToUtc(const cameraZone* zone, std::uint32_t local, std::uint32_t* utc) {
  if (zone->name[0]) useZone(zone->name);
  // Every UTC instant u with u + offset(u) == local. Around one change of
  // offset the offsets in force a day before and a day after are the only
  // candidates: a reading that fits both happened twice, one that fits
  // neither never happened.
  const long long l = local;
  const int before = offsetAt(zone, l - zoneSearchSeconds);
  const int after = offsetAt(zone, l + zoneSearchSeconds);
  const bool fitsBefore = offsetAt(zone, l - before) == before;
  const bool fitsAfter = before != after && offsetAt(zone, l - after) == after;
  long long u;
  int result = zoneOk;
  if (fitsBefore && fitsAfter) {
    u = l - (before > after ? before : after);
    result = zoneAmbiguous;
  } else if (fitsAfter) {
    u = l - after;
  } else {
    u = l - before;
    if (!fitsBefore) result = zoneSkipped;
  }
  if (u < 0 || u >= (long long)zeruBadTime) return zoneOutOfRange;
  *utc = std::uint32_t(u);
  return result;
}

int cameraTimeToUtc(std::uint32_t local, const int* ownOffset, const cameraZone* zone,
                    std::uint32_t* utc) {
  if (zone) return cameraZoneToUtc(zone, local, utc);
  const long long u = (long long)local - (ownOffset ? *ownOffset : 0);
  if (u < 0 || u >= (long long)zeruBadTime) return zoneOutOfRange;
  *utc = std::uint32_t(u);
  return zoneOk;
}

int cameraStampToUtc(const char* stamp, const cameraZone* zone, std::uint32_t* utc) {
  char text[64];
  if (std::strlen(stamp) >= sizeof text) return zoneBadText;
  std::strcpy(text, stamp);
  // The offset stands after the time of day: past the 'T' or blank that
  // ends the date, the first sign.
  char* time = std::strpbrk(text, "T ");
  char* sign = time ? std::strpbrk(time, "+-") : nullptr;
  int own = 0;
  if (sign) {
    const char* end = readUtcOffset(sign, &own);
    if (!end) return zoneBadText;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return zoneBadText;
    *sign = '\0';
  }
  const std::uint32_t local = gpxTimeToSecs(text);
  if (local == zeruBadTime) return zoneBadText;
  return cameraTimeToUtc(local, sign ? &own : nullptr, zone, utc);
}
