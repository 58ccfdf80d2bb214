// trackdata/objectlist.h -- reading the lists of located objects that
// geostamp writes and pinmap and tripmap read, and the coordinates of the
// point lists that markconv reads.
//
// A located line is the object's name, then its location text, quoted as a
// whole: latitude and longitude, and optionally elevation, separated by
// blanks or commas; geostamp adds its elevation and error estimate after
// the location. A location text that begins with "unknown" (any case) marks
// an object that could not be placed.
//
// Coordinates are decimal degrees (south and west negative), or whole
// degrees and decimal minutes as geostamp -m writes them ("46:07.407",
// "-0:30.000"). A coordinate field must be a number as a whole: a field
// with anything after its number is no coordinate. Nothing here converts
// between datums or needs the geodesy library.
#ifndef SOLVANE_OBJECTLIST_H
#define SOLVANE_OBJECTLIST_H

#include <string>

// readDegrees results.
enum : int {
  degreesOk = 0,
  degreesNotNumber = 1,   // empty, or not a number as a whole
  degreesOutOfRange = 2,  // beyond +-limit
};

// Reads one coordinate field into *degrees (unwritten on failure); limit is
// 90 for a latitude, 180 for a longitude.
int readDegrees(const char* field, double limit, double* degrees);

// One located line, as readLocatedLine fills it.
struct locatedLine {
  std::string name;          // the object's name, quotes removed
  std::string location;      // the location text as it stands
  double lat = 0, lon = 0;   // degrees
  double elevation = 0;      // metres: the location's third field (lenient), 0 when absent
  bool hasEstimate = false;  // geostamp's two numbers after the location were read
  double estimateElevation = 0, estimateError = 0;  // metres; the error is negative across a gap
};

// readLocatedLine results. Only locatedOk fills all of *out; the others
// fill what was read before the line was refused.
enum : int {
  locatedOk = 0,
  locatedBlank = 1,       // no graphic character, or a comment ('#' first)
  locatedUnknown = 2,     // the location text begins with "unknown"
  locatedNoPosition = 3,  // latitude or longitude missing
  locatedNotNumber = 4,   // latitude or longitude is not a number
  locatedOutOfRange = 5,  // latitude beyond +-90 or longitude beyond +-180
};

// Reads one line (without or with its line end) of a located list.
int readLocatedLine(const char* line, locatedLine* out);

#endif
