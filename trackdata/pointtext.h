// trackdata/pointtext.h -- text formats of points, coordinates and extents.
//
// Each formatter returns its own static buffer, overwritten by its next
// call; copy a result away to hold two at once. Positions are converted with
// the caller's ellipsoid (the suite's: tzSuiteA, tzSuiteB).
// Degrees are radians * tzDegreesPerRadian; elevations are centimetres / 100.
// A packed position that holds no position prints as latitude and
// longitude 0.
#ifndef SOLVANE_POINTTEXT_H
#define SOLVANE_POINTTEXT_H

#include "terranum.h"
#include "zerudb.h"

// "%10.6f %11.6f %7.2f %04d-%02d-%02d %2d:%02d:%02d": latitude, longitude,
// elevation in metres, date and time (hour padded with a blank).
const char* pointToText(const tzEllipsoid* ellipsoid, const gpsLoc* point);

// The text of snprintf(out, 64, "%*.*f", width, decimals, value), byte for
// byte, written without the general float printer for finite values below
// 10^9 in magnitude with 0 to 9 decimals and widths up to 40 (the rest goes
// to snprintf): the exact binary value is rounded to the decimals, an exact
// half to the even neighbour, as the C library does in its default rounding
// mode; a negative value keeps its sign even when it rounds to 0 (-0.0).
// out holds at least 64 bytes, any of which may be written; returns the
// length of the text.
int fixedToText(double value, int width, int decimals, char* out);
// latLon in radians, latitude first. minutes == 0: "%10.6f %11.6f" in
// degrees. Otherwise degrees and decimal minutes in the widths of
// "%3d:%06.3f %4d:%06.3f": whole degrees (truncated, with the value's sign,
// also when they are 0: -0:30.000 for -0.5 deg) and the minutes of the
// absolute value with three decimals (59.9996 prints 60.000, the rounding is
// not carried into the degrees).
const char* latLonToText(const double latLon[2], int minutes);

// The same text written into out, which holds at least latLonTextSize
// bytes (any of them may be written); returns its length.
constexpr int latLonTextSize = 160;
int latLonText(const double latLon[2], int minutes, char* out);

// One GPX-like line that the track-point scan reads back:
// <trkpt lat="%.6f" lon="%.6f"><ele>%.2f</ele><time>%s</time></trkpt>
// with the time as secsToText with 'T' for its blank and 'Z' appended
// (the hour keeps its blank padding: 2014-02-19T 9:05:03Z).
const char* pointToGpx(const tzEllipsoid* ellipsoid, const gpsLoc* point);

// "%10.6f %11.6f %.f": the centre in degrees and the radius in whole metres,
// the arc (tzChordToArc) of the stored chord times the mean radius
// (2a + b) / 3. The whole sphere (radius 2.0) prints 17732997. A centre
// that holds no position (the whole-sphere extent) prints 0.000000 0.000000.
const char* extentToText(const tzEllipsoid* ellipsoid, const extent* extent);

#endif
