// faultfixture.h -- small inputs of every kind the tools read, built in
// the test so that each fault test can cut or corrupt them at will.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "toolrun.h"
#include "zerudb.h"
#include "zerufixture.h"

namespace faults {

// Track points every 60 s along a short line, GPX-like text.
inline std::string gpxTrack(int points, int firstMinute = 0) {
  std::string text = "<gpx><trk><trkseg>\n";
  char line[200];
  for (int k = 0; k < points; ++k) {
    int minute = firstMinute + k;
    std::snprintf(line, sizeof line,
                  "<trkpt lat=\"46.%04d\" lon=\"14.%04d\"><ele>%d.5</ele>"
                  "<time>2014-02-19T%02d:%02d:00Z</time></trkpt>\n",
                  3698 + k, 1006 + k, 500 + k, 10 + minute / 60, minute % 60);
    text += line;
  }
  return text + "</trkseg></trk></gpx>\n";
}

// A database of two tracks as trailbase writes it: three points from
// t = 1000 s, a gap of 380 s, then two points (248 bytes).
inline std::string zeruDatabase() {
  const tzEllipsoid* e = tzDefaultEllipsoid();
  const std::vector<std::vector<std::uint32_t>> times = {{1000, 1060, 1120}, {1500, 1560}};
  std::vector<std::vector<gpsLoc>> tracks;
  int index = 0;
  for (const auto& run : times) {
    tracks.emplace_back();
    for (std::uint32_t t : run) {
      gpsLoc p{};
      const double latLon[2] = {(46.3698 + index * 0.0001) * 0.017453292519943295,
                                14.1006 * 0.017453292519943295};
      tzLatLonToPacked(e, latLon, &p.position, nullptr);
      p.elevation = 50000 + index;
      p.time = t;
      tracks.back().push_back(p);
      ++index;
    }
  }
  return fixture::database(tracks);
}

// geostamp's object list for that database: inside a track, at a point,
// in the gap, before and after.
inline std::string objectList() {
  return "in 1990-01-01T00:17:10Z\n"
         "at '1990:01:01 00:17:40'\n"
         "gap 1990-01-01T00:21:40Z\n"
         "before 1990-01-01T00:00:10Z\n"
         "after 1990-01-02T00:00:00Z\n";
}

// A JPEG whose first segment is an Intel-order EXIF segment: Model and
// ImageDescription in IFD0, and an Exif IFD with the pixel sizes, a user
// comment and DateTimeOriginal 2014:02:19 13:35:54, whose text is the
// segment's last 20 bytes (so a file cut inside it still holds the
// segment's length but not the whole text). The end-of-image marker
// follows the segment.
inline std::string exifJpeg() {
  std::string tiff;
  auto u16 = [&tiff](unsigned v) { tiff += char(v & 0xFF); tiff += char(v >> 8); };
  auto u32 = [&u16](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  struct entry { unsigned tag, type; std::uint32_t count, field; };
  const std::string model = std::string("Fault Cam 7") + '\0';
  const std::string description = std::string("A truncated picture") + '\0';
  const std::string comment = std::string("ASCII\0\0\0", 8) + "Lake shore";
  const std::string taken = std::string("2014:02:19 13:35:54") + '\0';
  // TIFF offsets: header 8, IFD0 (3 entries) 8..50, Exif IFD (4) 50..104.
  const std::uint32_t ifd0 = 8, exifIfd = ifd0 + 2 + 3 * 12 + 4;
  const std::uint32_t data = exifIfd + 2 + 4 * 12 + 4;
  const std::uint32_t modelAt = data, descriptionAt = modelAt + std::uint32_t(model.size());
  const std::uint32_t commentAt = descriptionAt + std::uint32_t(description.size());
  const std::uint32_t takenAt = commentAt + std::uint32_t(comment.size());
  tiff += "II*";
  tiff += '\0';
  u32(ifd0);
  const entry first[] = {{270, 2, std::uint32_t(description.size()), descriptionAt},
                         {272, 2, std::uint32_t(model.size()), modelAt},
                         {34665, 4, 1, exifIfd}};
  u16(3);
  for (const entry& x : first) { u16(x.tag); u16(x.type); u32(x.count); u32(x.field); }
  u32(0);
  const entry exif[] = {{36867, 2, std::uint32_t(taken.size()), takenAt},
                        {37510, 7, std::uint32_t(comment.size()), commentAt},
                        {40962, 3, 1, 3264},
                        {40963, 4, 1, 2448}};
  u16(4);
  for (const entry& x : exif) { u16(x.tag); u16(x.type); u32(x.count); u32(x.field); }
  u32(0);
  tiff += model + description + comment + taken;
  const std::size_t length = 2 + 6 + tiff.size();  // APP1 length counts itself
  std::string jpeg = "\xFF\xD8\xFF\xE1";
  jpeg += char(length >> 8);
  jpeg += char(length & 0xFF);
  jpeg += std::string("Exif\0\0", 6) + tiff + "\xFF\xD9";
  return jpeg;
}

// True when a sanitizer or a signal ended the run: a crash, never an answer.
inline bool crashed(const testkit::toolResult& r) {
  return r.status > 128 || r.err.find("AddressSanitizer") != std::string::npos ||
         r.err.find("runtime error") != std::string::npos ||
         r.err.find("LeakSanitizer") != std::string::npos;
}

// The located fatal message of a tool: "Error <tool>.cpp(<line>): ".
inline bool fatalOf(const testkit::toolResult& r, const std::string& tool) {
  return r.err.find("Error " + tool + ".cpp(") != std::string::npos;
}

// A run of a program held at a test point (kqTestHold): start() launches
// it in the background; held() returns once it waits
// at the point (false when it ended before reaching it); release() lets it
// go on; finish() waits for its end. Standard output and error go to files
// beside the FIFO.
struct heldRun {
  pid_t pid = -1;
  int writer = -1;  // write end of the FIFO while the run is held
  std::string fifo, outPath, errPath;

  void start(const std::string& tool, const std::vector<std::string>& args,
             const std::string& point, const std::string& folder, const std::string& tag) {
    fifo = folder + "/" + tag + ".fifo";
    outPath = folder + "/" + tag + ".out";
    errPath = folder + "/" + tag + ".err";
    ::mkfifo(fifo.c_str(), 0600);
    const std::string path = testkit::binPath(tool);
    pid = ::fork();
    if (pid == 0) {
      ::setenv("SOLVANE_TEST_HOLD", point.c_str(), 1);
      ::setenv("SOLVANE_TEST_FIFO", fifo.c_str(), 1);
      int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0) ::_exit(126);
      ::dup2(out, 1);
      ::dup2(err, 2);
      std::vector<char*> argv{const_cast<char*>(tool.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(path.c_str(), argv.data());
      ::_exit(127);
    }
  }

  // Polls for the program's open of the FIFO; the program blocks in that
  // open until this end is opened too. Gives up when the program has ended.
  bool held() {
    for (int tries = 0; tries < 60000; ++tries) {
      writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) return true;
      int status;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return false;
      }
      ::usleep(1000);
    }
    return false;
  }

  void release() {
    if (writer >= 0) ::close(writer);
    writer = -1;
  }

  // Exit status (128 + signal for a signal death) and standard error.
  testkit::toolResult finish() {
    release();
    testkit::toolResult r;
    int st = 0;
    if (pid > 0 && ::waitpid(pid, &st, 0) == pid)
      r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    pid = -1;
    r.out = testkit::readFile(outPath);
    r.err = testkit::readFile(errPath);
    return r;
  }

  ~heldRun() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      release();
      ::waitpid(pid, nullptr, 0);
    }
  }
};

}  // namespace faults
