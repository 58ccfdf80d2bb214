// phototag on the real sample JPEGs: the positions it writes are geostamp's
// for the same UTC times, as exiftool and exiv2 read them back; the image
// data and every other tag stay; photos it does not write stay byte for
// byte; a write that fails part-way leaves the photo and no temporary file.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpxfixture.h"
#include "toolrun.h"

namespace {

using gpxfix::pt;
using testkit::readFile;
using testkit::runShell;
using testkit::runTool;
using testkit::writeFile;

std::string jpgDir() { return testkit::samplesDir() + "/jpg/"; }

// The sample JPEGs and the UTC time of each (DateTimeOriginal, less its
// OffsetTimeOriginal where it has one), or "" where phototag must refuse it.
struct sample {
  const char* file;
  const char* utc;
  const char* note;
};
const sample samples[] = {
    {"exifsamples_67-0_length_string.jpg", "", "DateTimeOriginal present but empty"},
    {"exifsamples_Canon_40D.jpg", "2008-05-30T15:56:01Z", "II, JFIF APP0 first"},
    {"exifsamples_DSCN0010.jpg", "2008-10-22T16:28:39Z", "II, Nikon maker notes, GPS already"},
    {"exifsamples_canon-ixus.jpg", "2001-06-09T15:17:32Z", "II, Canon maker notes"},
    {"exifsamples_fujifilm-finepix40i.jpg", "2000-08-04T18:22:57Z", "MM, FujiFilm maker notes"},
    {"exifsamples_kodak-dc240.jpg", "1999-05-25T21:00:09Z", "MM"},
    {"exifsamples_long_description.jpg", "", "no DateTimeOriginal"},
    {"exifsamples_nikon-e950.jpg", "2001-04-06T11:51:40Z", "II, JFIF APP0 first, Nikon maker notes"},
    {"exifsamples_olympus-d320l.jpg", "", "no EXIF at all"},
    {"exiftool_Apple.jpg", "2016-09-28T18:18:05Z", "MM, GPS already"},
    {"exiftool_Canon.jpg", "2003-12-04T06:46:52Z", "II"},
    {"exiftool_GE.jpg", "2008-09-17T04:18:57Z", "MM, APP0 first"},
    {"exiftool_Google.jpg", "2023-10-06T20:53:51Z", "own offset +02:00, EXIF before JFIF"},
    {"exiftool_Kodak.jpg", "2002-05-01T10:22:28Z", "MM"},
    {"exiftool_NikonD2Hs.jpg", "2005-03-18T02:55:18Z", "MM, Nikon preview image"},
    {"exiftool_NikonD70.jpg", "2005-01-14T08:57:59Z", "MM, APP0 first"},
    {"gpscorrelate_withtz.jpg", "2012-11-22T19:35:20Z", "own offset -07:00, GPS already"},
    {"libexif_olympus_makernote_variant_4.jpg", "", "DateTimeOriginal 0000:00:00 00:00:00"},
    {"libexif_pentax_makernote_variant_2.jpg", "2009-10-10T18:46:42Z", "MM, Casio maker notes"},
};

std::uint32_t utcSecs(const char* iso) {
  int y, mo, d, h, mi, s;
  std::sscanf(iso, "%d-%d-%dT%d:%d:%dZ", &y, &mo, &d, &h, &mi, &s);
  return gpxfix::secs(y, mo, d, h, mi, s);
}

// A log with one short track around each photo's time, each somewhere else
// on Earth; the first lies below sea level. The photo's time falls between
// two points, so its position is a blend.
void buildLog(const testkit::tempDir& tmp, const std::vector<std::uint32_t>& times) {
  std::vector<std::uint32_t> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  std::vector<pt> points;
  for (size_t k = 0; k < sorted.size(); ++k)
    for (int i = 0; i <= 120; ++i)
      points.push_back({-60.0 + 7.3 * k + 0.0001 * i, -170.0 + 19.1 * k + 0.00013 * i,
                        (k == 0 ? -25.0 : 300.0 * k) + 0.7 * i, sorted[k] - 603 + 10 * i});
  testkit::makeDir(tmp / "logs");
  writeFile(tmp / "logs/day.gpx", gpxfix::doc(points));
  auto r = runTool("trailbase", {"logs/", "day.zeru"}, "", "", tmp.path());
  ASSERT_EQ(r.status, 0) << r.err;
}

// The image: every segment before the scan other than application and
// comment segments (tables, frame), then every byte from the start of the
// scan on. Metadata segments may move (libexiv2 writes XMP up front); these
// bytes may not change at all.
std::string imageData(const std::string& jpeg) {
  std::string image;
  size_t at = 2;
  while (at + 4 <= jpeg.size() && (unsigned char)jpeg[at] == 0xFF) {
    const unsigned marker = (unsigned char)jpeg[at + 1];
    if (marker == 0xDA) return image + jpeg.substr(at);
    const size_t length = 2 + ((unsigned char)jpeg[at + 2] << 8 | (unsigned char)jpeg[at + 3]);
    if (!(marker >= 0xE0 && marker <= 0xEF) && marker != 0xFE) image += jpeg.substr(at, length);
    at += length;
  }
  return image + jpeg.substr(std::min(at, jpeg.size()));
}

// geostamp's line for each name and UTC time.
std::map<std::string, std::string> geostampLines(const testkit::tempDir& tmp,
                                                 const std::vector<std::string>& listLines) {
  std::string list;
  for (const auto& l : listLines) list += l + "\n";
  writeFile(tmp / "utc.txt", list);
  auto r = runTool("geostamp", {"-x=day.zeru", "utc.txt"}, "", "", tmp.path());
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines[line.substr(1, line.find('"', 1) - 1)] = line;
  return lines;
}

// "lat lon alt" of a geostamp line.
void parseLine(const std::string& line, double v[3]) {
  std::string rest = line.substr(line.find("\" \"") + 3);
  std::sscanf(rest.c_str(), "%lf %lf\" %lf", &v[0], &v[1], &v[2]);
}

// File name -> exiftool's JSON of every tag of the photos in `dir`, one
// "group:tag": value per line, sorted, without the tags that a position
// write changes by design: GPS tags, offsets and starts of data blocks,
// the file system's facts.
std::map<std::string, std::vector<std::string>> otherTags(const std::string& dir) {
  std::string json = runShell("exiftool -j -a -G1 -u '" + dir + "' 2>/dev/null");
  std::map<std::string, std::vector<std::string>> tags;
  std::vector<std::string>* kept = nullptr;
  std::istringstream in(json);
  for (std::string line; std::getline(in, line);) {
    if (line.find("\"SourceFile\"") != std::string::npos) {
      const size_t end = line.rfind('"'), slash = line.rfind('/', end);
      kept = &tags[line.substr(slash + 1, end - slash - 1)];
      continue;
    }
    if (!kept || line.find("GPS") != std::string::npos || line.find("Offset") != std::string::npos ||
        line.find("ImageStart") != std::string::npos || line.find("\"System:") != std::string::npos ||
        line.find("\"File:") != std::string::npos || line.find("\"Composite:") != std::string::npos ||
        line.find("\"ExifTool:ExifToolVersion") != std::string::npos ||
        // The Nikon maker note of DSCN0010 points at an empty scan IFD by a
        // plain offset that libexiv2 cannot know to move; nothing is lost.
        line.find("Bad NikonScanIFD directory") != std::string::npos)
      continue;
    if (!line.empty() && line.back() == ',') line.pop_back();
    if (line.find('"') == std::string::npos) continue;  // the brackets between the files' objects
    kept->push_back(line);
  }
  for (auto& t : tags) std::sort(t.second.begin(), t.second.end());
  return tags;
}

// File name -> latitude, longitude, altitude as the program `reader`
// reads them from the photos in `dir`: exiftool's numbers, or exiv2's
// rationals summed as degrees, minutes and seconds with the signs of the
// refs left to the caller.
std::map<std::string, std::vector<double>> readBack(const std::string& reader, const std::string& dir) {
  std::map<std::string, std::vector<double>> values;
  if (reader == "exiftool") {
    std::istringstream in(runShell("exiftool -n -T -filename -GPSLatitude -GPSLongitude -GPSAltitude '" + dir +
                                   "' 2>/dev/null"));
    for (std::string name; in >> name;) {
      std::vector<double>& v = values[name];
      for (std::string field, rest; v.size() < 3 && in >> field;) v.push_back(std::atof(field.c_str()));
    }
    return values;
  }
  const char* keys[] = {"Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSAltitude"};
  for (int k = 0; k < 3; ++k) {
    std::istringstream in(runShell("cd '" + dir + "' && exiv2 -q -Pkv -K " + keys[k] + " *.jpg 2>/dev/null"));
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::string name, key;
      fields >> name >> key;
      double sum = 0, scale = 1;
      for (std::string r; fields >> r; scale *= 60) {
        double num = 0, den = 1;
        std::sscanf(r.c_str(), "%lf/%lf", &num, &den);
        sum += num / den / scale;
      }
      values[name].resize(3);
      values[name][k] = sum;
    }
  }
  return values;
}

bool haveSamples() { return testkit::exists(jpgDir()); }

}  // namespace

TEST(Phototag, WritesGeostampsPositionIntoTheSamples) {
  if (!haveSamples()) GTEST_SKIP() << "sample JPEGs not found at " << jpgDir();
  testkit::tempDir tmp;
  testkit::makeDir(tmp / "photos");
  std::vector<std::uint32_t> times;
  std::vector<std::string> listLines;
  for (const sample& s : samples) {
    writeFile(tmp / ("photos/" + std::string(s.file)), readFile(jpgDir() + s.file));
    if (s.utc[0]) {
      times.push_back(utcSecs(s.utc));
      listLines.push_back(std::string(s.file) + " " + s.utc);
    }
  }
  buildLog(tmp, times);
  auto expected = geostampLines(tmp, listLines);

  auto r = runTool("phototag", {"-f", "-x=day.zeru", "photos/"}, "", "", tmp.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("written: 15, already tagged: 0, not located: 0, refused: 4"), std::string::npos) << r.err;
  std::map<std::string, std::vector<double>> readers[2];
  std::map<std::string, std::vector<std::string>> tagsBefore, tagsAfter;
  const char* readerNames[2] = {"exiftool", "exiv2"};
  for (int k = 0; k < 2; ++k) {
    if (testkit::haveProgram(readerNames[k])) readers[k] = readBack(readerNames[k], tmp / "photos");
    else std::printf("%s is not installed: its read-back is not checked\n", readerNames[k]);
  }
  if (!readers[0].empty()) {
    tagsBefore = otherTags(jpgDir());
    tagsAfter = otherTags(tmp / "photos");
  }

  for (const sample& s : samples) {
    SCOPED_TRACE(std::string(s.file) + ": " + s.note);
    const std::string before = readFile(jpgDir() + s.file), after = readFile(tmp / ("photos/" + std::string(s.file)));
    if (!s.utc[0]) {
      EXPECT_EQ(after, before) << "a refused photo is left byte for byte";
      EXPECT_NE(r.err.find("Warning [photos//" + std::string(s.file) + "]"), std::string::npos) << r.err;
      continue;
    }
    const std::string& line = expected[s.file];
    ASSERT_FALSE(line.empty());
    EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << "geostamp's line, byte for byte: " << line;
    EXPECT_FALSE(imageData(after).empty());
    EXPECT_TRUE(imageData(after) == imageData(before)) << "the compressed image data and its tables";
    double want[3];
    parseLine(line, want);
    for (int k = 0; k < 2; ++k) {
      if (!testkit::haveProgram(readerNames[k])) continue;
      SCOPED_TRACE(readerNames[k]);
      std::vector<double> v = readers[k][s.file];
      ASSERT_EQ(v.size(), 3u);
      if (k == 1)  // exiv2's values carry no sign: the refs hold it
        for (int i = 0; i < 3; ++i) v[i] = want[i] < 0 ? -v[i] : v[i];
      EXPECT_NEAR(v[0], want[0], 1e-6);
      EXPECT_NEAR(v[1], want[1], 1e-6);
      EXPECT_NEAR(v[2], want[2], 0.1);
    }
    if (!tagsAfter.empty()) {
      EXPECT_FALSE(tagsBefore[s.file].empty());
      EXPECT_EQ(tagsAfter[s.file], tagsBefore[s.file]) << "every tag but GPS and offsets";
    }
  }
}

// Photos that a run does not write: a dry run, a photo outside the logs,
// a photo that has a position already (without -f), and what each of
// them counts as.
TEST(Phototag, LeavesUnwrittenPhotosByteForByte) {
  if (!haveSamples()) GTEST_SKIP() << "sample JPEGs not found at " << jpgDir();
  testkit::tempDir tmp;
  testkit::makeDir(tmp / "photos");
  const char* names[] = {"exiftool_Canon.jpg", "exiftool_Kodak.jpg", "exifsamples_DSCN0010.jpg"};
  for (const char* n : names) writeFile(tmp / ("photos/" + std::string(n)), readFile(jpgDir() + n));
  // Canon and DSCN0010 are inside the log, Kodak is not.
  buildLog(tmp, {utcSecs("2003-12-04T06:46:52Z"), utcSecs("2008-10-22T16:28:39Z")});
  struct {
    std::vector<std::string> args;
    const char* counts;
    const char* note;
  } const rows[] = {
      {{"-n", "-f"}, "Finished (dry run, no photo changed), written: 2, already tagged: 0, not located: 1, refused: 0",
       "dry run"},
      {{}, "Finished, written: 1, already tagged: 1, not located: 1, refused: 0", "a real run without -f"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.note);
    std::vector<std::string> args = row.args;
    args.push_back("-x=day.zeru");
    args.push_back("photos/");
    auto r = runTool("phototag", args, "", "", tmp.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(row.counts), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\"exiftool_Kodak.jpg\" \"unknown (Time before the first track)\"\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(readFile(tmp / "photos/exiftool_Kodak.jpg"), readFile(jpgDir() + "exiftool_Kodak.jpg"));
    EXPECT_EQ(readFile(tmp / "photos/exifsamples_DSCN0010.jpg"), readFile(jpgDir() + "exifsamples_DSCN0010.jpg"));
  }
  EXPECT_NE(readFile(tmp / "photos/exiftool_Canon.jpg"), readFile(jpgDir() + "exiftool_Canon.jpg"))
      << "the real run wrote the located photo";
}

// A file-size limit stops the new file's write part-way (the limit is
// below the photo's size): the photo stays as it was, no temporary file is
// left, the refusal names the photo and the run ends with status 1.
TEST(Phototag, AFailedWriteLeavesThePhotoAndNoTemporaryFile) {
  if (!haveSamples()) GTEST_SKIP() << "sample JPEGs not found at " << jpgDir();
  testkit::tempDir tmp;
  testkit::makeDir(tmp / "photos");
  const std::string name = "exifsamples_DSCN0010.jpg";  // 161,713 bytes
  writeFile(tmp / ("photos/" + name), readFile(jpgDir() + name));
  buildLog(tmp, {utcSecs("2008-10-22T16:28:39Z")});
  int status = -1;
  // ulimit -f counts blocks of 512 or 1024 bytes: 64 of either is below the photo.
  std::string err = runShell("cd '" + tmp.path() + "' && ulimit -f 64 && '" + testkit::binPath("phototag") +
                                 "' -f -x=day.zeru photos/ 2>&1 >/dev/null",
                             &status);
  EXPECT_EQ(status, 1) << err;
  EXPECT_NE(err.find("Warning [photos//" + name + "]"), std::string::npos) << err;
  EXPECT_NE(err.find("refused: 1"), std::string::npos) << err;
  EXPECT_EQ(readFile(tmp / ("photos/" + name)), readFile(jpgDir() + name));
  EXPECT_EQ(runShell("ls -A '" + tmp.path() + "/photos'"), name + "\n") << "no temporary file left";
}

// -z: a zone name follows summer time by the photo's date; an offset is
// fixed; either one overrides the photo's own OffsetTimeOriginal.
TEST(Phototag, ZoneOfTheCameraClock) {
  if (!haveSamples()) GTEST_SKIP() << "sample JPEGs not found at " << jpgDir();
  if (!testkit::exists("/usr/share/zoneinfo/Europe/Ljubljana") && !std::getenv("TZDIR"))
    GTEST_SKIP() << "no time zone data on this system";
  struct {
    const char* zone;
    const char* file;
    const char* utc;
    const char* note;
  } const rows[] = {
      {"Europe/Ljubljana", "exiftool_Canon.jpg", "2003-12-04T05:46:52Z", "winter: camera time - 1 h"},
      {"Europe/Ljubljana", "exiftool_Kodak.jpg", "2002-05-01T08:22:28Z", "summer: camera time - 2 h"},
      {"-0530", "exiftool_Canon.jpg", "2003-12-04T12:16:52Z", "a fixed offset west of UTC"},
      {"+05:00", "exiftool_Google.jpg", "2023-10-06T17:53:51Z", "the zone overrides the photo's +02:00"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.note);
    testkit::tempDir tmp;
    writeFile(tmp / row.file, readFile(jpgDir() + row.file));
    buildLog(tmp, {utcSecs(row.utc)});
    auto expected = geostampLines(tmp, {std::string(row.file) + " " + row.utc});
    auto r = runTool("phototag", {"-f", std::string("-z=") + row.zone, "-x=day.zeru", row.file}, "", "", tmp.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected[row.file] + "\n");
    EXPECT_NE(r.err.find("written: 1"), std::string::npos) << r.err;
  }
}

// The frame: required database, bad option values, and what -p, -k and the
// photo's permissions keep.
TEST(Phototag, OptionsAndWhatAWriteKeeps) {
  if (!haveSamples()) GTEST_SKIP() << "sample JPEGs not found at " << jpgDir();
  testkit::tempDir tmp;
  const std::string name = "exiftool_Canon.jpg";
  const std::string original = readFile(jpgDir() + name);
  writeFile(tmp / name, original);
  buildLog(tmp, {utcSecs("2003-12-04T06:46:52Z")});

  struct {
    std::vector<std::string> args;
    const char* err;
  } const fatal[] = {
      {{name}, "No .zeru database name (-x=...?) given\n"},
      {{"-x=day.zeru"}, "No input file or directory name given\n"},
      {{"-z=Mars/Olympus", "-x=day.zeru", name}, "Unknown time zone [Mars/Olympus]\n"},
      {{"-z=2h", "-x=day.zeru", name}, "Invalid zone [2h] (+hh:mm or a zone name)\n"},
      {{"-x=missing.zeru", name}, "file [missing.zeru] mapping error 1 (no such file)\n"},
  };
  for (const auto& f : fatal) {
    SCOPED_TRACE(f.err);
    auto r = runTool("phototag", f.args, "", "", tmp.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(f.err), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("Error phototag.cpp(", 0), 0u) << r.err;
  }
  auto bad = runTool("phototag", {"-d=2h", "-x=day.zeru", name}, "", "", tmp.path());
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(readFile(tmp / name), original) << "no run above touched the photo";

  ::chmod((tmp / name).c_str(), 0640);
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, (tmp / name).c_str(), old, 0);
  auto r = runTool("phototag", {"-p", "-k", "-x=day.zeru", name}, "", "", tmp.path());
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st;
  ASSERT_EQ(::stat((tmp / name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "permissions kept";
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000) << "-p keeps the modification time";
  EXPECT_EQ(readFile(tmp / (name + "_original")), original) << "-k keeps the original";
  EXPECT_NE(readFile(tmp / name), original);

  // A second -k run must not overwrite the kept original.
  auto again = runTool("phototag", {"-f", "-k", "-x=day.zeru", name}, "", "", tmp.path());
  EXPECT_EQ(again.status, 1) << again.err;
  EXPECT_EQ(readFile(tmp / (name + "_original")), original);
}

// RAW files: their positions go into XMP sidecars and the RAW files stay
// byte for byte; an existing sidecar ("name.xmp", here the sample of a
// photo manager's sidecar) is updated with every other property kept; new
// ones are "name.ext.xmp" ("name.xmp" with -b); a CR3 file, which the
// library cannot read, is refused with a warning; -s gives a JPEG a
// sidecar and leaves the JPEG as it was.
TEST(Phototag, RawPhotosGetSidecars) {
  const std::string rawDir = testkit::samplesDir() + "/raw/";
  if (!haveSamples() || !testkit::exists(rawDir)) GTEST_SKIP() << "sample photos not found";
  struct {
    const char* file;
    const char* utc;
    const char* sidecar;
  } const photos[] = {
      {"exiftool_CanonRaw.cr2", "2005-08-03T18:59:18Z", "exiftool_CanonRaw.cr2.xmp"},
      {"exiftool_DNG.dng", "2005-08-03T18:59:18Z", "exiftool_DNG.dng.xmp"},
      {"exiftool_FujiFilm.raf", "2007-05-22T13:58:30Z", "exiftool_FujiFilm.raf.xmp"},
      {"exiftool_Nikon.nef", "2004-06-09T16:02:35Z", "exiftool_Nikon.xmp"},  // the existing one
      {"exiftool_Panasonic.rw2", "2008-08-06T15:21:56Z", "exiftool_Panasonic.rw2.xmp"},
      {"exiftool_CanonRaw.cr3", "", ""},
      {"exiftool_Canon.jpg", "2003-12-04T06:46:52Z", "exiftool_Canon.jpg.xmp"},
  };
  testkit::tempDir tmp;
  testkit::makeDir(tmp / "photos");
  std::vector<std::uint32_t> times;
  std::vector<std::string> listLines;
  for (const auto& p : photos) {
    const std::string from = (std::string(p.file).find(".jpg") != std::string::npos ? jpgDir() : rawDir) + p.file;
    writeFile(tmp / ("photos/" + std::string(p.file)), readFile(from));
    if (p.utc[0]) {
      times.push_back(utcSecs(p.utc));
      listLines.push_back(std::string(p.file) + " " + p.utc);
    }
  }
  const std::string managerSidecar = readFile(rawDir + "exiftool_XMP.xmp");
  writeFile(tmp / "photos/exiftool_Nikon.xmp", managerSidecar);
  buildLog(tmp, times);
  auto expected = geostampLines(tmp, listLines);

  auto r = runTool("phototag", {"-s", "-x=day.zeru", "photos/"}, "", "", tmp.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Warning [photos//exiftool_CanonRaw.cr3]: cannot be read: a format libexiv2 cannot read"),
            std::string::npos) << r.err;
  EXPECT_NE(r.err.find("written: 6, already tagged: 0, not located: 0, refused: 1"), std::string::npos) << r.err;
  EXPECT_FALSE(testkit::exists(tmp / "photos/exiftool_Nikon.nef.xmp")) << "the existing sidecar is used";

  const bool exiftool = testkit::haveProgram("exiftool");
  if (!exiftool) std::printf("exiftool is not installed: the sidecars are not read back\n");
  auto values = exiftool ? readBack("exiftool", tmp / "photos") : std::map<std::string, std::vector<double>>{};
  for (const auto& p : photos) {
    SCOPED_TRACE(p.file);
    const std::string original =
        readFile((std::string(p.file).find(".jpg") != std::string::npos ? jpgDir() : rawDir) + p.file);
    EXPECT_TRUE(readFile(tmp / ("photos/" + std::string(p.file))) == original) << "the photo is never written";
    if (!p.utc[0]) continue;
    EXPECT_NE(r.out.find(expected[p.file] + "\n"), std::string::npos) << expected[p.file];
    ASSERT_TRUE(testkit::exists(tmp / ("photos/" + std::string(p.sidecar))));
    if (!exiftool) continue;
    double want[3];
    parseLine(expected[p.file], want);
    const std::vector<double>& v = values[p.sidecar];
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0], want[0], 1e-6);
    EXPECT_NEAR(v[1], want[1], 1e-6);
    EXPECT_NEAR(v[2], want[2], 0.1);
  }
  if (exiftool) {
    testkit::makeDir(tmp / "before");
    writeFile(tmp / "before/exiftool_Nikon.xmp", managerSidecar);
    auto before = otherTags(tmp / "before"), after = otherTags(tmp / "photos");
    std::vector<std::string> kept;
    for (const auto& line : after["exiftool_Nikon.xmp"])  // the toolkit that wrote the packet changes
      if (line.find("XMP-x:XMPToolkit") == std::string::npos) kept.push_back(line);
    std::vector<std::string> was;
    for (const auto& line : before["exiftool_Nikon.xmp"])
      if (line.find("XMP-x:XMPToolkit") == std::string::npos) was.push_back(line);
    EXPECT_GT(was.size(), 40u);
    std::string lost, added;
    for (const auto& line : was)
      if (std::find(kept.begin(), kept.end(), line) == kept.end()) lost += line + "\n";
    for (const auto& line : kept)
      if (std::find(was.begin(), was.end(), line) == was.end()) added += line + "\n";
    EXPECT_EQ(lost + added, "") << "every other property of the photo manager's sidecar; lost:\n"
                                << lost << "added:\n" << added;
  }

  auto again = runTool("phototag", {"-s", "-x=day.zeru", "photos/"}, "", "", tmp.path());
  EXPECT_NE(again.err.find("written: 0, already tagged: 6"), std::string::npos) << again.err;

  testkit::makeDir(tmp / "base");
  writeFile(tmp / "base/exiftool_Panasonic.rw2", readFile(rawDir + "exiftool_Panasonic.rw2"));
  auto b = runTool("phototag", {"-b", "-x=day.zeru", "base/exiftool_Panasonic.rw2"}, "", "", tmp.path());
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_TRUE(testkit::exists(tmp / "base/exiftool_Panasonic.xmp")) << "-b: name.xmp";
  EXPECT_FALSE(testkit::exists(tmp / "base/exiftool_Panasonic.rw2.xmp"));
}

// Local hours that happen twice or never in a zone with summer time: the
// photo is placed (the earlier instant; the offset before the change) and
// a warning names it. The photos are exiftool_Canon.jpg re-dated in place
// (its time texts have the same length).
TEST(Phototag, AmbiguousAndMissingLocalHoursAreWarned) {
  if (!haveSamples()) GTEST_SKIP() << "sample JPEGs not found at " << jpgDir();
  if (!testkit::exists("/usr/share/zoneinfo/Europe/Ljubljana") && !std::getenv("TZDIR"))
    GTEST_SKIP() << "no time zone data on this system";
  struct {
    const char* local;
    const char* utc;
    const char* warning;
  } const rows[] = {
      {"2024:10:27 02:30:00", "2024-10-27T00:30:00Z", "happened twice in Europe/Ljubljana"},
      {"2024:03:31 02:30:00", "2024-03-31T01:30:00Z", "did not happen in Europe/Ljubljana"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.local);
    testkit::tempDir tmp;
    std::string photo = readFile(jpgDir() + "exiftool_Canon.jpg");
    for (size_t at; (at = photo.find("2003:12:04 06:46:52")) != std::string::npos;)
      photo.replace(at, 19, row.local);
    writeFile(tmp / "redated.jpg", photo);
    buildLog(tmp, {utcSecs(row.utc)});
    auto expected = geostampLines(tmp, {std::string("redated.jpg ") + row.utc});
    auto r = runTool("phototag", {"-n", "-z=Europe/Ljubljana", "-x=day.zeru", "redated.jpg"}, "", "", tmp.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected["redated.jpg"] + "\n");
    EXPECT_NE(r.err.find(std::string("Warning [redated.jpg]: ") + row.local + " " + row.warning), std::string::npos)
        << r.err;
  }
}
