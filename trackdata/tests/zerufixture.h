// Small .zeru databases for the tests of the readers, the searches and the
// tools that read databases, made by the one database writer.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zerudb.h"
#include "zeruwrite.h"

namespace fixture {

// Bytes of the database the writer makes of these tracks: each inner list
// is one track, its points in order, never split by time steps; tracks
// come out sorted by start time with their bounding circles. Empty when the
// writer fails.
inline std::string database(const std::vector<std::vector<gpsLoc>>& tracks) {
  static zeruWriter w;  // 256 KB of pending points
  if (zeruWriterStart(&w, nullptr, 0) != 0) return {};
  for (const auto& run : tracks) {
    for (const gpsLoc& p : run) zeruWriterAdd(&w, p);
    zeruWriterEndTrack(&w);
  }
  std::string bytes;
  FILE* f = std::tmpfile();
  std::int64_t size = 0;
  if (f && zeruWriterFinish(&w, f, &size) == 0 && std::fflush(f) == 0) {
    bytes.resize(std::size_t(size));
    std::rewind(f);
    if (std::fread(&bytes[0], 1, bytes.size(), f) != bytes.size()) bytes.clear();
  }
  zeruWriterDrop(&w);
  if (f) std::fclose(f);
  return bytes;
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
