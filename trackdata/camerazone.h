// trackdata/camerazone.h -- the zone a camera clock was set to, and the
// camera times read in it as UTC times.
//
// A zone is a fixed offset from UTC (+02:00, -0530) or a zone of the
// system's time zone data (Europe/Ljubljana), whose offset follows the
// date, summer time included. Times are the suite's seconds since
// 1990-01-01; a camera time is the same count of its local clock reading.
#ifndef SOLVANE_CAMERAZONE_H
#define SOLVANE_CAMERAZONE_H

#include <cstdint>

struct cameraZone {
  int offset;      // seconds east of UTC (local minus UTC), when name is empty
  char name[128];  // zone name of the time zone data, or "" for a fixed offset
};

enum cameraZoneResult : int {
  zoneOk = 0,
  zoneAmbiguous = 1,  // the local time happened twice (clocks set back): the earlier instant is given
  zoneSkipped = 2,    // the local time never happened (clocks set forward): read with the offset before the change
  zoneOutOfRange = 3, // the UTC time lies outside the time scale; *utc unwritten
  zoneBadText = 4,    // cameraZoneRead: neither an offset nor a zone name
  zoneUnknown = 5,    // cameraZoneRead: a name that the time zone data does not hold
};

// Reads the text of a zone: an offset as readUtcOffset takes it ("+02:00",
// "-0530", "+02"), "Z" or "UTC" for UTC, or a zone name found as a file
// of the time zone data (under $TZDIR, else /usr/share/zoneinfo). A named
// zone is made the process's local zone (TZ), which the C library's
// conversions then read. Returns zoneOk, zoneBadText or zoneUnknown;
// *zone is written only on success.
int cameraZoneRead(const char* text, cameraZone* zone);

// The UTC time of the local time `local` in the zone. Returns zoneOk,
// zoneAmbiguous or zoneSkipped with *utc written, or zoneOutOfRange.
int cameraZoneToUtc(const cameraZone* zone, std::uint32_t local, std::uint32_t* utc);

// The rule of every tool that turns camera times into UTC: the time's own
// offset (ownOffset, seconds east; null when the time carries none) when
// it has one and no zone is given (zone null); else the zone; else the
// time is taken as UTC. Returns as cameraZoneToUtc.
int cameraTimeToUtc(std::uint32_t local, const int* ownOffset, const cameraZone* zone,
                    std::uint32_t* utc);

// A list's time-stamp turned into UTC by the same rule: a stamp that ends
// in a zone offset (2014-02-19T13:35:54+01:00) carries its own, which -z
// overrides; a stamp without one, or with the 'Z' that every GPX-form
// stamp carries, is a camera time read in the zone (or as UTC without
// one). The stamp forms are gpxTimeToSecs's. Returns as cameraZoneToUtc,
// or zoneBadText when the stamp cannot be read (*utc unwritten).
int cameraStampToUtc(const char* stamp, const cameraZone* zone, std::uint32_t* utc);

#endif
