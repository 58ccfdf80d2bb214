// trackdata/gpxscan.h -- GPX track points by keyword, over a mapped file.
//
// GPX is not parsed as XML: the scan looks for "<trkpt" elements in the
// mapped bytes and picks the lat= and lon= attributes and the <ele> and
// <time> child elements out of each by keyword, case-folded. The mapped
// bytes are not zero-terminated: every compare and every value stops at
// the end of the mapping as at a line end.
#ifndef SOLVANE_GPXSCAN_H
#define SOLVANE_GPXSCAN_H

#include <cstdint>

#include "terranum.h"
#include "zerudb.h"

// The end tag "</trkpt>" must begin less than this many bytes after the
// start of "<trkpt": the bound of one element, for every reader of track
// points. Real points run from 60 bytes to about 600 with device
// extension data (heart rate, cadence, power, temperature); 64 KiB leaves
// room for any of them while a file cut off inside an element, or an
// element whose end tag is lost, costs at most one window of search.
constexpr int gpxElementWindow = 65536;

// Elevation and time values hold at most 63 characters (the suite's buffer
// for values taken out of GPX): their end tag must begin within this many
// positions after the opening tag. A time with microseconds and a zone
// offset, 2014-02-19T13:35:54.123456+01:00, is 32 characters.
constexpr int gpxValueWindow = 64;

// True when the n bytes of keyword stand at text and all of them lie before
// end (fold: compare ASCII letters without regard to case). A keyword that
// would run past end never matches.
bool gpxKeywordAt(const char* text, const char* end, const char* keyword, int n, int fold);

// The first place in [from, end) where the n bytes of keyword stand whole
// before end, or null: the finder of elements by their tag (logscan's
// items; the track-point scan finds its tags by word compares). keyword[0]
// must be no letter ('<' in every tag), so that folding leaves it alone.
const char* gpxFindKeyword(const char* from, const char* end, const char* keyword, int n, int fold);

// Reads the plain decimal at p: a sign, then digits with at most one point,
// up to the first other byte or end (null: p is zero-terminated). When there
// are 1 to 19 digits and they make an integer m of at most 2^53, m and
// 10^k (k digits after the point) are exact doubles and the one division
// m / 10^k is rounded correctly: *value is the correctly rounded value that
// strtod gives for the same digits (Clinger's fast path), and the result
// is the position just past them. Otherwise null, *value unwritten.
// Whether the text goes on as a number (an exponent, a hexadecimal prefix)
// is the caller's test. gpxReadDecimal (end not null) reads 8 bytes at a
// time where they lie before end; gpxReadDecimalPlain is the byte-by-byte
// reading it must agree with.
const char* gpxReadDecimal(const char* p, const char* end, double* value);
const char* gpxReadDecimalPlain(const char* p, const char* end, double* value);

// scanTrackPoint results.
enum : int {
  gpxPointOk = 0,
  gpxLatAtLineEnd = 1,  // the lat= value is the last field of its line
  gpxLonAtLineEnd = 2,  // the same for lon=
  gpxPointBad = 3,      // lat, lon or time missing or invalid; a number out of
                        // range; or an <ele>/<time> value without its end tag
                        // within gpxValueWindow positions inside the
                        // element
};

// Fills *point from one element. element points at the '<' of "<trkpt",
// length is the offset of the "</trkpt>" that ends it, end is the end of the
// mapping (values may run past length up to their line end, never past end).
// Latitude and longitude are degrees (finite, within [-90, 90] and
// [-180, 180]), packed with the given ellipsoid; the elevation is optional
// (0 when absent) and becomes trunc((metres + 0.005) * 100) centimetres,
// which must fit in 32 bits; the time goes through gpxTimeToSecs. A later
// keyword overwrites an earlier one. On a non-zero result the record may be
// partly written (position and elevation of this element) and must not be
// used.
int scanTrackPoint(const tzEllipsoid* ellipsoid, const char* element, int length, const char* end,
                   gpsLoc* point);

// ---- The element scan shared by the tools ------------------------------------

// Variants of the element scan.
enum : int {
  // trailbase: elements open with "<trkpt" in any case; a failed element is
  // counted and the scan goes on past its "</trkpt>", or at the next
  // "<trkpt" for an element without an end.
  gpxScanAnyCase = 0,
  // logaudit: elements open with "<trkpt " exactly (lower case, the blank
  // included); the tool stops at the first failed element.
  gpxScanExactTag = 1,
};

// Why an element failed, finer than its code: for the messages that sum a
// run's failures up. gpxNextElement leaves it in gpxScan::cause.
enum : int {
  gpxCauseNone = 0,
  gpxCauseNoTime = 1,        // no <time>, or an empty one
  gpxCauseBadTime = 2,       // a time text that is not a valid time
  gpxCauseBadPosition = 3,   // lat or lon missing, or out of range
  gpxCauseBadElevation = 4,  // an elevation whose centimetres do not fit 32 bits
  gpxCauseBadValue = 5,      // lat/lon at a line end, <ele>/<time> without its end tag
  gpxCauseNoEndTag = 6,      // no "</trkpt>" within the window
  gpxCauseCount = 7,
};

// Cursor of one scan over one mapped file; the caller owns it.
struct gpxScan {
  const char* base;  // first byte of the mapping
  const char* end;   // one past its last byte
  const char* next;  // where the search for the next element starts
  int variant;       // gpxScanAnyCase or gpxScanExactTag
  int cause;         // why the last failed element failed (a gpxCause)
  bool plainOnly;    // false (gpxScanStart): whole elements are read in one
                     // pass where they allow it; true: every element the
                     // plain way, which the one pass must agree with (for
                     // the tests and fuzz targets that compare the two)
};

// gpxNextElement results.
enum : int {
  gpxScanEnd = 0,     // no further element
  gpxScanPoint = 1,   // *point is a complete point
  gpxScanFailed = 2,  // an element that failed (see *code)
};

// Code of a failed element when its end tag is not within the window.
constexpr int gpxNoEndTag = 4;

void gpxScanStart(gpxScan* scan, const char* base, int size, int variant);

// Finds the next element and scans it. *offset receives the byte offset of
// its "<trkpt" from the file's first byte; *code the scanTrackPoint result,
// or gpxNoEndTag when "</trkpt>" does not begin within the window, before
// the end of the file and before the next element's start tag (the variant's
// "<trkpt" or "<trkpt "), where the next search then begins. Both are
// written for gpxScanPoint and gpxScanFailed.
// *point is complete only for gpxScanPoint.
int gpxNextElement(gpxScan* scan, const tzEllipsoid* ellipsoid, gpsLoc* point, int* offset,
                   int* code);

#endif
