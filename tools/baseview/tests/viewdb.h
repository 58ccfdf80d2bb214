// viewdb.h -- small .zeru databases for the tests of the
// database views (baseview, basemap), and the damaged files both must refuse.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "terranum.h"
#include "toolrun.h"
#include "zerudb.h"
#include "zerufixture.h"

namespace viewdb {

// 2014-02-19 13:35:54, the suite's worked example time.
constexpr std::uint32_t t0 = 761664954;

// A point at latitude/longitude in degrees, elevation in centimetres.
inline gpsLoc point(double latDeg, double lonDeg, std::int32_t elevation, std::uint32_t time) {
  const double latLon[2] = {latDeg * 0.017453292519943295, lonDeg * 0.017453292519943295};
  gpsLoc p{};
  tzLatLonToPacked(tzDefaultEllipsoid(), latLon, &p.position, nullptr);
  p.elevation = elevation;
  p.time = time;
  return p;
}

// Bytes of a database holding the tracks (the caller keeps them in
// start-time order), as the database writer lays it out. Without tracks
// the header keeps the writer's start values (start 0xFFFFFFFF, end 0).
inline std::string database(const std::vector<std::vector<gpsLoc>>& tracks) {
  return fixture::database(tracks);
}

// Writes a 32-bit field at a byte offset of the database.
inline void poke32(std::string& bytes, std::size_t offset, std::int32_t value) {
  std::memcpy(&bytes[offset], &value, 4);
}

// Files that are no database or whose tables do not fit the file, with the
// text the tools' fatal message must hold. `name` is the file written in the
// test's directory (empty: the directory itself is given; absent.zeru is
// never written).
struct badFile {
  const char* note;
  std::string name;
  std::string bytes;
  const char* message;
};

inline std::vector<badFile> badFiles() {
  const std::string good = database({{point(46.05, 14.51, 100, t0), point(46.06, 14.52, 200, t0 + 5)},
                                     {point(46.07, 14.53, 300, t0 + 900)}});
  const char* notZeru = "appears not to be a zeru database";
  const char* damaged = "is a damaged zeru database";
  std::vector<badFile> rows;
  rows.push_back({"empty file", "empty.zeru", "", "mapping error 2"});
  rows.push_back({"header cut short", "short.zeru", good.substr(0, 71), notZeru});
  std::string magic = good;
  magic[3] = 'o';
  rows.push_back({"wrong magic", "magic.zeru", magic, notZeru});
  rows.push_back({"GPX text", "text.zeru", "<?xml version=\"1.0\"?>\n<gpx>\n</gpx>\n", notZeru});
  rows.push_back({"last point cut off", "cut.zeru", good.substr(0, good.size() - 16), damaged});
  rows.push_back({"point table cut in the middle of a record", "mid.zeru",
                  good.substr(0, good.size() - 8), damaged});
  rows.push_back({"track table only", "tracks.zeru", good.substr(0, 72 + 48), damaged});
  std::string hugeTracks = good;
  poke32(hugeTracks, 28, 0x7FFFFFFF);
  rows.push_back({"track count beyond the file", "ntracks.zeru", hugeTracks, damaged});
  std::string negTracks = good;
  poke32(negTracks, 28, -1);
  rows.push_back({"negative track count", "negtracks.zeru", negTracks, damaged});
  std::string hugePoints = good;
  poke32(hugePoints, 36, 0x7FFFFFFF);
  rows.push_back({"point count beyond the file", "npoints.zeru", hugePoints, damaged});
  std::string farTable = good;
  poke32(farTable, 32, 0x7FFFFFF8);
  rows.push_back({"point table beyond the file", "ptable.zeru", farTable, damaged});
  std::string movedTracks = good;
  poke32(movedTracks, 24, 0);
  rows.push_back({"track table over the header", "ttable.zeru", movedTracks, damaged});
  std::string farBase = good;
  poke32(farBase, 72 + 48 + 32, 3);  // the second track's one point would lie past the table
  rows.push_back({"track points beyond the point table", "base.zeru", farBase, damaged});
  std::string negBase = good;
  poke32(negBase, 72 + 32, -1);
  rows.push_back({"negative point base", "negbase.zeru", negBase, damaged});
  std::string manyPoints = good;
  poke32(manyPoints, 72 + 36, 0x7FFFFFFF);
  rows.push_back({"track point count overflowing", "count.zeru", manyPoints, damaged});
  std::string noPoints = good;
  poke32(noPoints, 72 + 48 + 36, 0);
  rows.push_back({"track without points", "nopoints.zeru", noPoints, damaged});
  std::string version = good;
  poke32(version, 4, 21);
  rows.push_back({"version other than 20", "version.zeru", version, damaged});
  std::string swapped = good;  // each track still agrees with its points
  swapped.replace(72, 48, good, 120, 48);
  swapped.replace(120, 48, good, 72, 48);
  rows.push_back({"track records swapped", "swapped.zeru", swapped, damaged});
  std::string headerEnd = good;
  poke32(headerEnd, 20, std::int32_t(t0 + 901));
  rows.push_back({"header end after the last track", "hdrend.zeru", headerEnd, damaged});
  rows.push_back({"directory", "", "", "mapping error 1"});
  rows.push_back({"missing file", "absent.zeru", "", "mapping error 1"});
  return rows;
}

// Writes the rows' files into dir and returns the path to give the tool.
inline std::string placeBadFile(const testkit::tempDir& dir, const badFile& row) {
  if (row.name.empty()) return dir.path();
  if (row.name != "absent.zeru") testkit::writeFile(dir / row.name, row.bytes);
  return dir / row.name;
}

}  // namespace viewdb
