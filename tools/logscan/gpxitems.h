// gpxitems.h -- logscan's view of a GPX file: tracks, track points and
// waypoints found as the bytes between a fixed start tag and the next fixed
// end tag, and the three makers that turn one such item into a text line.
//
// Nothing here parses XML. Tags and attribute names are matched byte-exact
// and case-sensitive. Every read stays inside the bytes handed in: an item
// span is never read beyond its last byte, a file never beyond its length.
#pragma once

#include <cstdio>
#include <string>

// Dump kinds, as chosen by logscan's options -t -p -g -w -u.
enum : int {
  gpxKindTracks = 0,          // <trk> ... </trk>, inventory line
  gpxKindPointsClean = 1,     // <trkpt  ... </trkpt>, clean line
  gpxKindPointsGpx = 2,       // <trkpt  ... </trkpt>, gpx-like line
  gpxKindWaypointsClean = 3,  // <wpt  ... </wpt>, clean line
  gpxKindWaypointsGpx = 4,    // <wpt  ... </wpt>, gpx-like line
  gpxKindCount = 5
};

// The kind's title for logscan's "Extracting %s" line; null for a kind
// outside 0..4.
const char* gpxItemTitle(int kind);

// Scans `length` bytes for the items of `kind` and writes one line per item
// to `out`. Items are found with the element finder of the GPX scan. An item runs from its start tag to the first end tag after it;
// an empty element (<trkpt lat=".." lon=".."/>, whose start tag closes
// with "/>") is an item of its own. Warnings go to `warn`:
//   "Warning: can't find closing XML tag of [%.6s]\n" for an item whose end
//   tag is missing (the rest of the bytes are skipped: this is also how a
//   file cut off inside an item is reported), and
//   "Warning: error (%d) in gpx file at character %d [%.20s...]\n" for an
//   item that its line maker refuses (the offset counts from 0).
// The quoted texts are cut at the end of the bytes. Returns the number of
// items written without error; 0 for a kind outside 0..4.
int scanGpxItems(const char* bytes, int length, int kind, FILE* out, FILE* warn);

// Line makers. Each gets an item span (its first byte and its length, the
// item's own end tag included), puts one line, '\n' included, into *line
// (replacing what it held) and returns 0, or returns a non-zero code and
// leaves *line empty.

// Track inventory: first and last lat/lon and time, "<trkseg>" and "<trkpt "
// counts, and the first name:
//   "%10.6f %11.6f to %10.6f %11.6f \"first\" to \"last\" %d/%d \"name\"\n"
// (a missing time prints UNKNOWN, a missing name prints nothing, missing
// coordinates print as zeros). Never fails.
int trackToInventory(const char* item, int length, std::string* line);

// Clean line of a track point or waypoint (an item or an empty element):
//   "%10.6f %11.6f %7.1f \"time\" \"name\"\n"
// with UNKNOWN for a missing elevation or time, and the name only when there
// is one. Returns 1 when latitude or longitude is missing (or the walk ended
// before both were read), 9 when the item begins with neither "<wpt " nor
// "<trkpt ".
int itemToCleanLine(const char* item, int length, std::string* line);

// GPX-like line: the item's bytes without carriage returns and line feeds
// and without the blanks that stand outside a tag (between a '>' and the
// next '<'); tabs are kept. Never fails.
int itemToGpxLine(const char* item, int length, std::string* line);
