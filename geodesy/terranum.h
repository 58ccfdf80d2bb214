// geodesy/terranum.h -- Terranum, the geodesy library of Solvane.
//
// The Earth is an ellipsoid of revolution; every position is a geocentric
// unit vector (Ivek8: the direction from the ellipsoid's centre toward the
// surface point, axes fixed to the Earth: x toward latitude 0 / longitude 0,
// y toward latitude 0 / longitude +pi/2, z toward the north pole). Angles
// are radians, lengths are in the unit of the ellipsoid's axes (metres for
// the suite's ellipsoid), vectors are dimensionless.
//
// Latitude/longitude pairs are double[2], latitude first; plane vectors
// (local directions east, north) are double[2] as well.
//
// Every function works on records the caller owns and allocates nothing.
// Outputs are left unwritten exactly in the failure cases stated below.
#ifndef SOLVANE_TERRANUM_H
#define SOLVANE_TERRANUM_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Library version as major * 100 + minor (printed as 0.20).
constexpr int tzVersion = 20;

// The library's single test for zero: squared lengths, denominators and
// components below this count as 0.
constexpr double tzEpsilon = 2.46e-22;

// Result of tzPseudoAngle and tzCircumcircle when the value is undefined.
constexpr double tzUndefined = -1.79769313486231e308;

// The suite's ellipsoid axes, in metres.
constexpr double tzSuiteA = 6378137.0;
constexpr double tzSuiteB = 6356752.31414;

// Angles: radians inside, degrees only in text.
constexpr double tzPi = 3.141592653589793;
constexpr double tzDegreesPerRadian = 57.29577951308232;     // 180 / pi
constexpr double tzRadiansPerDegree = 0.017453292519943295;  // pi / 180

// Filled once by tzEllipsoidInit and only read afterwards.
struct tzEllipsoid {
  double a;          // semi-major (equatorial) axis
  double b;          // semi-minor (polar) axis
  double a2;         // a * a
  double b2;         // b * b
  double a2MinusB2;  // (a + b) * (a - b)
  double a2OverB2;   // a2 / b2
  double halfArea;   // area of one hemisphere (unit of the axes, squared)
  double quadrant;   // meridian arc from the equator to a pole
};
static_assert(sizeof(tzEllipsoid) == 64, "tzEllipsoid is eight float64");

struct Ivek8 {
  double x, y, z;
};
static_assert(sizeof(Ivek8) == 24 && offsetof(Ivek8, y) == 8 && offsetof(Ivek8, z) == 16,
              "Ivek8 is three float64 x, y, z");

// Packed position: a unit vector in 8 bytes, stored in this exact layout in
// the track database (little-endian words). k is the index of the dropped
// component (the one of largest magnitude), i1 = (k+1)%3, i2 = (k+2)%3.
//   w0: bits 31..2 component i1 in steps of 4/2147483640, bits 1..0 = k+1
//   w1: bits 31..2 component i2, bit 1 set when component k is negative,
//       bit 0 always 0
// w0 with low bits 00 holds no position; all zero is the suite's "no
// position". One step is about 1.86e-9 of the unit radius (1.2 cm).
struct tzPacked {
  std::int32_t w0;
  std::int32_t w1;
};
static_assert(sizeof(tzPacked) == 8 && offsetof(tzPacked, w1) == 4, "packed position is two int32");
static_assert(std::is_trivially_copyable_v<tzPacked>, "packed positions are read in place");

// False for the words of "no position" (w0 low bits 00), which unpack to
// nothing.
inline bool tzHasPosition(tzPacked packed) { return (packed.w0 & 3) != 0; }

// Bounding circle of a track, as stored in the track database.
struct extent {
  tzPacked centre;  // packed centre; all zero when the circle is the whole sphere
  double radius;    // chord of the unit sphere, 0 to 2; 0 for a single point
};
static_assert(sizeof(extent) == 16 && offsetof(extent, centre) == 0 && offsetof(extent, radius) == 8,
              "extent is a packed centre and a float64 chord");
static_assert(std::is_trivially_copyable_v<extent>, "extents are read in place");

// ---- Ellipsoid and position vectors ---------------------------------------

// Fills *ellipsoid from the two axes. Returns 0, or 1 when a < 1.0 or
// b < 1.0 (the record is then left untouched). Nothing requires a >= b.
int tzEllipsoidInit(double a, double b, tzEllipsoid* ellipsoid);

// The constant record of the suite's ellipsoid (a = 6378137.0,
// b = 6356752.31414), equal field for field to what tzEllipsoidInit gives.
const tzEllipsoid* tzDefaultEllipsoid();

// The mean radius (2a + b) / 3 of the ellipsoid, in metres (6371008.77138
// for the suite's): it turns chords and arcs of the unit sphere into metres.
inline double tzMeanRadius(const tzEllipsoid* ellipsoid) {
  return (ellipsoid->a + ellipsoid->a + ellipsoid->b) / 3;
}

// Returns tzVersion (20), or a negative code (-8, -6, -4, -2) when a
// platform assumption of the library fails. When buildText is not null it
// receives the address of the library's build text ("Mmm dd yyyy hh:mm:ss").
int tzPlatformCheck(const char** buildText);

// sin and cos of angle, computed together.
void tzSinCos(double angle, double* sine, double* cosine);

// Geodetic latitude/longitude to the geocentric unit vector.
void tzLatLonToVec(const tzEllipsoid* ellipsoid, const double latLon[2], Ivek8* vector);

// Vector (any length) to geodetic latitude/longitude; latitude in
// [-pi/2, pi/2], longitude in [-pi, pi]. On the polar axis the latitude is
// +pi/2 for z > 0, else -pi/2, and the longitude 0.
void tzVecToLatLon(const tzEllipsoid* ellipsoid, const Ivek8* vector, double latLon[2]);

// Geocentric direction to the unit surface normal there, and back. Output
// must be a different record from the input; on the axis it is a copy.
void tzGeocentricToNormal(const tzEllipsoid* ellipsoid, const Ivek8* vector, Ivek8* normal);
void tzNormalToGeocentric(const tzEllipsoid* ellipsoid, const Ivek8* normal, Ivek8* vector);

// Distance from the centre to the surface in the direction of the unit
// vector, in the unit of the axes (a on the equator, b at the poles).
double tzGeocentricRadius(const tzEllipsoid* ellipsoid, const Ivek8* vector);

// Packs a unit vector. fine may be null; else fine[0] and fine[1] receive
// the fine offsets of components i1 and i2 (units of 2.8e-9 / 127).
// Components beyond the int32 range (not a unit vector) saturate.
void tzVecToPacked(const Ivek8* vector, tzPacked* packed, std::int8_t* fine);

// Unpacks to a unit vector. fine is the two fine-offset bytes read as one
// little-endian 16-bit value (fine[0] the low byte); 0 means none. A packed
// position whose w0 has low bits 00 leaves *vector unwritten.
void tzPackedToVec(tzPacked packed, std::uint16_t fine, Ivek8* vector);

// The two fine-offset bytes of tzVecToPacked as the 16-bit value that
// tzPackedToVec takes.
inline std::uint16_t tzFineValue(const std::int8_t fine[2]) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(fine[0]) |
                                    static_cast<std::uint8_t>(fine[1]) << 8);
}

// tzLatLonToVec followed by tzVecToPacked.
void tzLatLonToPacked(const tzEllipsoid* ellipsoid, const double latLon[2], tzPacked* packed,
                      std::int8_t* fine);

// tzPackedToVec followed by tzVecToLatLon. A position with no value leaves
// latLon unwritten.
void tzPackedToLatLon(const tzEllipsoid* ellipsoid, tzPacked packed, std::uint16_t fine,
                      double latLon[2]);

// ---- Vector operations and distances on the unit sphere -------------------

// Length of src, with dst = src / length. Returns 0 and leaves dst alone when
// the squared length is below tzEpsilon. src and dst may be the same.
double tzNormalize(const Ivek8* src, Ivek8* dst);
double tzNormalize2(const double src[2], double dst[2]);

// Squared chord |b - a|^2.
double tzChordSq(const Ivek8* a, const Ivek8* b);

// out = a x b; out must differ from a and b.
void tzCross(const Ivek8* a, const Ivek8* b, Ivek8* out);

// out = a + b made unit; for opposite points out stays (nearly) zero.
void tzMidpoint(const Ivek8* a, const Ivek8* b, Ivek8* out);

// Local east and north unit vectors at the unit vector v. At a pole east is
// (0, 1, 0) and north (-1, 0, 0) in the north, (1, 0, 0) in the south.
void tzLocalFrame(const Ivek8* v, Ivek8* east, Ivek8* north);

// Spherical (not ellipsoidal) conversions.
void tzSphLatLonToVec(const double latLon[2], Ivek8* v);
void tzVecToSphLatLon(const Ivek8* v, double latLon[2]);

// Central angle of a chord by the series 2 asin(c/2) cut after c^19 (a chord
// of 2 gives about 2.7834, not pi). Odd in c.
double tzChordSqToArc(double chordSq);
double tzChordToArc(double chord);

// out[0] = sin, out[1] = 1 - cos of the central angle of a chord. Return 0,
// or 1 without writing when chord is outside [0, 2] (squared: [0, 4]).
int tzChordToSinVers(double chord, double out[2]);
int tzChordSqToSinVers(double chordSq, double out[2]);

// Clockwise angle from north of the local direction (east, north), [0, 2pi).
double tzAzimuth(const double dir[2]);

// Monotone stand-in for the angle of (a, b) from the a-axis toward the
// b-axis, in [0, 2pi); tzUndefined when |a| + |b| < tzEpsilon.
double tzPseudoAngle(double a, double b);

// Circle through three plane points: returns the radius and writes the
// centre, or returns tzUndefined (centre unwritten) for collinear points.
double tzCircumcircle(const double p1[2], const double p2[2], const double p3[2],
                      double centre[2]);

// Squared straight-line distance between the points at heights ha and hb
// above the sphere of radius r in directions va and vb. Writes the unit
// local directions from each point toward the other into dirA / dirB
// (either may be null); coincident points return 0 and write neither.
double tzSightDirections(double r, const Ivek8* va, double ha, const Ivek8* vb, double hb,
                         double dirA[2], double dirB[2]);

// Unit vector of the point at straight-line distance c from r * v in the
// local direction dir (east, north) on the sphere of radius r. Returns 0, or
// 1 (out unwritten) when c < 0.
int tzDestination(double r, const Ivek8* v, const double dir[2], double c, Ivek8* out);

// ---- Bounding circle of a run of packed positions -------------------------
//
// Position i (from 0) of a run is the 8 bytes at 8 * (first + i * stride)
// bytes from base (first and stride in 8-byte units). For gpsLoc records
// pass the first record, first = 0, stride = 2. Records that hold no
// position (w0 low bits 00) are skipped: they are never chosen and add
// nothing to the centre.

// Index within the run of the point farthest (largest squared chord) from
// the unit vector centre, the first one on ties, with that squared chord in
// *best; -1 with *best = 0 when no point is away from the centre.
int farthestPoint(const void* base, int first, int stride, int count, const Ivek8* centre,
                  double* best);

// Approximate smallest circle holding every point of the run. Returns
//   0  circle found (centre and radius set)
//   1  count < 1 (extent not written)
//   2  all points coincide with the centre as computed (radius 0)
//  -1  points spread too widely (beyond 135 deg): centre zero, radius 2.0
int computeExtent(const void* base, int first, int stride, int count, extent* out);

// ---- Simplification of a line of positions (Douglas-Peucker) --------------
//
// Douglas-Peucker with tolerance t keeps both ends of a line and, within the
// segment between two kept points, the point farthest from it (the first of
// equals) when that distance exceeds t, then looks at the two halves. The
// distance of a point from a segment is measured on the unit sphere: from
// the great circle through the segment's ends (the sine of the angle) when
// the point lies across the segment, else the chord to the nearer end; for
// anything shorter than a few kilometres both are the angle in radians.

// Distances below this (6 mm on the Earth, half a step of the packed
// position) are no detail: see tzSimplifyRanks.
constexpr double tzSimplifyFloor = 1e-9;

// Ranks the points of a line for every tolerance at once: rank[i] receives
// the largest tolerance at which Douglas-Peucker keeps points[i] (unit
// vectors, count >= 0), +infinity for the two ends. Ranks at or below floor
// (a unit-sphere distance; below tzSimplifyFloor it counts as that) are not
// resolved: a segment whose farthest point lies within floor ranks all its
// inner points at that distance at once, since no tolerance from floor up
// keeps any of them. So a receiver that stood still for hours costs one
// pass, and a caller that will never draw below some tolerance saves the
// splits under it. For any tolerance t above floor, the points that
// Douglas-Peucker keeps are exactly those with rank > t (ranks are
// distances rounded to float). Iterative, no recursion and no allocation:
// time O(count log count) for a track, up to O(count^2) for lines whose
// every split cuts off one point.
void tzSimplifyRanks(const Ivek8* points, int count, double floor, float* rank);

#endif
