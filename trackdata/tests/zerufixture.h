// Small .zeru databases built in memory for the reader and search tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "zerudb.h"

namespace fixture {

// Bytes of a database with the given tracks; each track's points follow in
// order, and pointBase/pointCount and the header are derived as trailbase
// writes them.
inline std::string database(const std::vector<std::vector<gpsLoc>>& tracks) {
  zeruFileHdr header{};
  std::memcpy(header.magic, "zeru", 4);
  header.version = zeruVersion;
  header.timeEpoch = 32872;
  header.startTime = 0xFFFFFFFFu;
  header.trackTable = 72;
  header.trackCount = int(tracks.size());
  header.pointTable = 72 + 48 * int(tracks.size());
  std::vector<gpsTrack> table;
  std::string points;
  for (const auto& run : tracks) {
    gpsTrack track{};
    track.startTime = run.front().time;
    track.endTime = run.back().time;
    track.pointBase = header.pointCount;
    track.pointCount = int(run.size());
    header.pointCount += track.pointCount;
    if (track.startTime < header.startTime) header.startTime = track.startTime;
    if (track.endTime > header.endTime) header.endTime = track.endTime;
    table.push_back(track);
    points.append(reinterpret_cast<const char*>(run.data()), run.size() * sizeof(gpsLoc));
  }
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.append(reinterpret_cast<const char*>(table.data()), table.size() * sizeof(gpsTrack));
  return bytes + points;
}

inline gpsLoc point(std::int32_t w0, std::int32_t w1, std::int32_t elevation, std::uint32_t time) {
  gpsLoc p;
  p.position = {w0, w1};
  p.elevation = elevation;
  p.time = time;
  return p;
}

// Writes a 32-bit field of a record at a byte offset of the database.
inline void poke32(std::string& bytes, std::size_t offset, std::int32_t value) {
  std::memcpy(&bytes[offset], &value, 4);
}

}  // namespace fixture
