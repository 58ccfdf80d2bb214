// tools/phototag/gpstags.h -- the EXIF GPS tags of a photo, and their XMP
// forms in a sidecar file, written through libexiv2. A photo's position is
// read back with the suite's EXIF reader, a sidecar's through libexiv2.
//
// The photo is handled whole in memory: the caller passes the file's bytes
// and receives the new file's bytes, so that writing it to disk (and
// replacing the old file only when the new one is complete) stays the
// caller's business. libexiv2 keeps the compressed image data, the maker
// notes, the thumbnail and every other tag; the XMP packet is copied as it
// was read, never re-serialised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One position to write, in the units of the EXIF GPS tags.
struct gpsFix {
  double latLon[2];       // degrees, latitude first (north and east positive)
  double altitudeMetres;  // above sea level; negative below
  std::uint32_t utc;      // the time the position belongs to, seconds since 1990-01-01 UTC
  double errorMetres;     // horizontal error estimate; negative: none is written
};

// Rational precision of the written values: seconds of arc in millionths
// (3e-10 degrees, far below the 1e-6 degrees of a printed position), the
// altitude and the error in centimetres.
constexpr std::uint32_t gpsArcSecondDenominator = 1000000;
constexpr std::uint32_t gpsMetreDenominator = 100;

enum gpsTagResult : int {
  gpsTagOk = 0,           // *out holds the new photo
  gpsTagHasPosition = 1,  // the photo has a position and replace was false; *out untouched
  gpsTagFailed = 2,       // the library cannot read or write this photo; *why says why
};

// Builds in *out the photo `file` (size bytes) with the fix's tags:
// GPSVersionID 2.3.0.0, latitude and longitude with their refs (degrees,
// minutes and seconds), altitude and its ref, GPSTimeStamp and GPSDateStamp
// of fix.utc, GPSMapDatum "WGS-84" and, when fix.errorMetres >= 0,
// GPSHPositioningError. With replace, the GPS tags of an earlier position
// are removed first, so none of them outlives the new one. The new photo's
// compressed image data (from the first SOS marker, or the EOI of a file
// without one, to the end) must be the old one's byte for byte, else
// gpsTagFailed.
int gpsTagPhoto(const char* file, std::size_t size, const gpsFix& fix, bool replace,
                std::vector<char>* out, std::string* why);

// Reads the position of the photo `file` (size bytes) back: latitude,
// longitude and altitude into *fix (utc and errorMetres left as they are).
// Returns 0, 1 when it holds no complete position (a latitude or longitude
// that is not three rationals with non-zero denominators, or its ref
// missing), or gpsTagFailed (2) when it is no JPEG.
int gpsReadPosition(const char* file, std::size_t size, gpsFix* fix);

// The picture-taken time of a photo that the suite's EXIF reader does not
// read (a RAW file): DateTimeOriginal (Exif IFD, else IFD0) into *dateTime
// and OffsetTimeOriginal into *offset ("" when absent). Each output may be
// null. hasPosition tells whether the photo's own EXIF holds a latitude. Returns 0, or
// gpsTagFailed with *why set (a format or file the library cannot read).
int gpsPhotoTime(const char* file, std::size_t size, std::string* dateTime, std::string* offset,
                 bool* hasPosition, std::string* why);

// Builds in *out an XMP sidecar holding the fix as the XMP forms of the GPS
// tags (exif:GPSLatitude "DDD,MM.mmmmmmN", exif:GPSLongitude, GPSAltitude
// and its ref, GPSTimeStamp as a UTC date-time, GPSVersionID 2.3.0.0,
// GPSMapDatum, GPSHPositioningError when fix.errorMetres >= 0): a new
// sidecar when `file` is null, else the sidecar `file` (size bytes) with
// every other property kept. Results as gpsTagPhoto.
int gpsTagSidecar(const char* file, std::size_t size, const gpsFix& fix, bool replace,
                  std::vector<char>* out, std::string* why);

// A new sidecar as gpsTagSidecar(nullptr, ...) builds it, but through the
// library's whole sidecar writer, which first converts the (empty) EXIF
// and IPTC data to XMP: the plain path that tests compare it with.
int gpsTagNewSidecarPlain(const gpsFix& fix, std::vector<char>* out, std::string* why);

// Reads the latitude, longitude and altitude of a sidecar back; returns as
// gpsReadPosition.
int gpsReadSidecarPosition(const char* file, std::size_t size, gpsFix* fix);
