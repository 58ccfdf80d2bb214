// Whole-program tests of basemap on small databases written by hand
// (viewdb.h, shared with baseview's tests) and on databases that trailbase
// builds from GPX; real KML readers (xmllint, gpsbabel) read the documents
// back where they are installed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolrun.h"
#include "viewdb.h"
#include "zerudb.h"

using testkit::runTool;
using viewdb::point;
using viewdb::t0;

namespace {

// Two tracks in one database: the first ends at t0 + 100 and the second starts at that same
// second. Elevations are in hundredths of a metre, so 250 is 2.5 m and -1234 is -12.34 m.
std::string touchingTracks() {
  return viewdb::database({{point(0.0, 0.0, 100, t0), point(0.0, 0.02, 250, t0 + 100)},
                           {point(-33.856, -151.215, -1234, t0 + 100)}});
}

// The one fixed style that basemap prints into every document, between the name texts and the
// first Placemark.
const char styleBlock[] =
    "<Style id=\"blueLine\">\n"
    "<LineStyle>\n"
    "<color>6fff0000</color>\n"
    "<width>3</width>\n"
    "</LineStyle>\n"
    "</Style>\n";

// The document's opening lines, which are the same whatever the options and the database hold.
const char docStart[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
    "<Document>\n";

// The lines between <Document> and the style: name and description.
std::string docTexts(const std::string& out) {
  // Cuts out the name and description lines; 11 is the length of "<Document>\n", so the slice
  // starts just after it.
  const std::size_t from = out.find("<Document>\n");
  const std::size_t to = out.find("<Style id=");
  // A missing or misplaced marker yields a text no row expects, so the comparison fails instead of
  // substr throwing.
  if (from == std::string::npos || to == std::string::npos || to < from) return "(no head)";
  return out.substr(from + 11, to - from - 11);
}

// xmllint's exit status 0 means the document parsed; the single quotes keep the shell from
// splitting or interpreting the path.
bool wellFormed(const std::string& path) {
  return std::system(("xmllint --noout '" + path + "'").c_str()) == 0;
}

TEST(Basemap, DocumentOfTwoTracks) {
  testkit::tempDir dir;
  const std::string db = dir / "two.zeru";
  testkit::writeFile(db, touchingTracks());
  // Options are read both before and after the input file, and "-dTwo tracks" shows that a value
  // may follow its letter without '='.
  const auto r = runTool("basemap", {"-n=Day out", db, "-dTwo tracks"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Coordinates are longitude, latitude, elevation: point(0.0, 0.02, 250, ...) prints
  // 0.020000,0.000000,2.5, and -12.34 m prints -12.3 under %.1f.
  EXPECT_EQ(r.out, std::string(docStart) +
                       "<name>Day out</name>\n"
                       "<description>Two tracks</description>\n" +
                       styleBlock +
                       "<Placemark>\n"
                       "<name>Track 0</name>\n"
                       "<description>2014-02-19 13:35:54</description>\n"
                       "<styleUrl>#blueLine</styleUrl>\n"
                       "<LineString>\n"
                       "<coordinates>\n"
                       "0.000000,0.000000,1.0\n"
                       "0.020000,0.000000,2.5\n"
                       "</coordinates>\n"
                       "</LineString>\n"
                       "</Placemark>\n"
                       "<Placemark>\n"
                       "<name>Track 1</name>\n"
                       "<description>2014-02-19 13:37:34</description>\n"
                       "<styleUrl>#blueLine</styleUrl>\n"
                       "<LineString>\n"
                       "<coordinates>\n"
                       "-151.215000,-33.856000,-12.3\n"
                       "</coordinates>\n"
                       "</LineString>\n"
                       "</Placemark>\n"
                       "</Document>\n"
                       "</kml>\n");
  // The count line goes to standard error only: 2 tracks and 1 + 2 points.
  EXPECT_EQ(r.err, "Output of 2 tracks and 3 points completed\n");
}

TEST(Basemap, DatabaseWithoutTracks) {
  testkit::tempDir dir;
  const std::string db = dir / "none.zeru";
  // With no tracks the document still closes; its name falls back to the file name "none", and no
  // description line is written.
  testkit::writeFile(db, viewdb::database({}));
  const auto r = runTool("basemap", {db});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(docStart) + "<name>none</name>\n" + styleBlock +
                       "</Document>\n</kml>\n");
  EXPECT_EQ(r.err, "Output of 0 tracks and 0 points completed\n");
}

TEST(Basemap, NameAndDescriptionOptions) {
  testkit::tempDir dir;
  testkit::makeDir(dir / "sub.d");
  // The dotted directory and file name show that only the directory and the last extension are
  // dropped, giving "my.base".
  const std::string db = dir / "sub.d/my.base.zeru";
  testkit::writeFile(db, touchingTracks());
  struct {
    std::vector<std::string> options;
    const char* texts;
  } const rows[] = {
      {{}, "<name>my.base</name>\n"},  // the file name without directory and extension
      {{"-n="}, "<name>my.base</name>\n"},
      {{"-n"}, "<name>my.base</name>\n"},
      {{"-n=First", "-nSecond"}, "<name>Second</name>\n"},  // the later value wins
      {{"-d"}, "<name>my.base</name>\n"},
      {{"-d="}, "<name>my.base</name>\n"},
      {{"-d=Early", "-d="}, "<name>my.base</name>\n"},  // emptied again: no description
      {{"-d=Lake \"Bled\"", "-n=A"}, "<name>A</name>\n<description>Lake &quot;Bled&quot;</description>\n"},
  };
  // The database path goes after each row's options, so every row is parsed the same way.
  for (const auto& row : rows) {
    std::vector<std::string> args = row.options;
    args.push_back(db);
    SCOPED_TRACE(row.texts);
    const auto r = runTool("basemap", args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(docTexts(r.out), row.texts);
  }
}

// The user's texts and the database's file name go into an XML document
// declared UTF-8: markup characters are escaped, bytes that are no UTF-8
// are read as Latin-1, characters that XML 1.0 cannot hold become U+FFFD,
// and a text cut at its 255 bytes does not end in half a UTF-8 character,
// so the document stays well-formed.
TEST(Basemap, UserTextsKeepTheDocumentWellFormed) {
  testkit::tempDir dir;
  // The fallback name comes from this file name, so its '&', '<' and '>' must be escaped as well.
  const std::string db = dir / "a&b <c>.zeru";
  testkit::writeFile(db, touchingTracks());
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    while (n-- > 0) out += s;
    return out;
  };
  // é takes two bytes and € takes three; the texts hold 255 bytes, so the cut lands mid-character
  // unless 255 is a multiple of the width.
  const std::string e = "\xC3\xA9", euro = "\xE2\x82\xAC";  // é, €
  struct {
    const char* note;
    std::vector<std::string> options;
    std::string texts;
  } const rows[] = {
      {"markup in both texts",
       {"-n=Tom & Jerry <b>\"x\"</b>", "-d=</description><x>"},
       "<name>Tom &amp; Jerry &lt;b&gt;&quot;x&quot;&lt;/b&gt;</name>\n"
       "<description>&lt;/description&gt;&lt;x&gt;</description>\n"},
      {"markup in the file name", {}, "<name>a&amp;b &lt;c&gt;</name>\n"},
      {"two-byte characters cut", {"-n=" + repeat(e, 200)}, "<name>" + repeat(e, 127) + "</name>\n"},
      {"three-byte characters cut", {"-n=a" + repeat(euro, 100)}, "<name>a" + repeat(euro, 84) + "</name>\n"},
      {"cut on a character's end", {"-n=" + repeat(euro, 100)}, "<name>" + repeat(euro, 85) + "</name>\n"},
      {"Latin-1 bytes as UTF-8, control character and non-character as U+FFFD, four-byte character kept",
       {"-n=Caf\xE9 \x01\xEF\xBF\xBF\t\xF0\x9F\x97\xBB", "-d=\xC3(\xED\xA0\x80"},
       "<name>Caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD\t\xF0\x9F\x97\xBB</name>\n"
       "<description>\xC3\x83(\xC3\xAD\xC2\xA0\xC2\x80</description>\n"},
  };
  const bool haveXmllint = testkit::haveProgram("xmllint");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.note);
    std::vector<std::string> args = row.options;
    args.push_back(db);
    const std::string kml = dir / "doc.kml";
    // The document is written to a file so that xmllint can read it.
    const auto r = runTool("basemap", args, "", kml);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(docTexts(testkit::readFile(kml)), row.texts);
    if (haveXmllint) {
      EXPECT_TRUE(wellFormed(kml));
    }
  }
  // The skip comes after the loop, so the text comparisons run even without xmllint.
  if (!haveXmllint) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed: well-formedness not checked";
}

TEST(Basemap, RefusesFilesThatAreNoSoundDatabase) {
  testkit::tempDir dir;
  for (const auto& row : viewdb::badFiles()) {
    SCOPED_TRACE(row.note);
    const std::string path = viewdb::placeBadFile(dir, row);
    const auto r = runTool("basemap", {path, "-n=x"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    // rfind with position 0 checks that the message starts with the source file's error prefix.
    EXPECT_EQ(r.err.rfind("Error basemap.cpp(", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("file [" + path + "] "), std::string::npos) << r.err;
    // Each bad file gets its own reason, and standard output stays empty, so no partial document
    // is written.
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
  }
}

TEST(Basemap, CommandLine) {
  const char usage[] =
      "Usage: basemap [options] inputFile [options]\n"
      "  inputFile:  .zeru database file\n"
      "Options:\n"
      " -d=\"Description\"\n"
      " -n=\"Name\"\n"
      " -h (help) to print this usage help and exit\n"
      " -v (version) to print version information and exit\n";
  // -h still works after the input file, and it ends the run with status 0 before the absent file
  // is opened.
  auto r = runTool("basemap", {"absent.zeru", "-h"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, usage);

  r = runTool("basemap", {"-p", "absent.zeru"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string("Error: unexpected option [-p]\n") + usage);

  r = runTool("basemap", {"-v", "absent.zeru"});
  EXPECT_EQ(r.status, 0);
  // "0.10" comes from the 0 and 10 in basemap's tool information.
  EXPECT_EQ(r.out.rfind("basemap, version: 0.10\nAuthor: Orlind\nBuilt on: ", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "KQ library version: 0.20\nTerranum library version:  0.20\n");

  r = runTool("basemap", {"-n=x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("): No input file name given\n"), std::string::npos) << r.err;
}

// ---- Read back by a real KML client ----------------------------------------

struct trackPoint {
  // Degrees for lat and lon, metres for ele, in the same units as basemap's output.
  double lat, lon, ele;  // degrees, metres
};

// The database's own points, decoded through the checked reader.
std::vector<std::vector<trackPoint>> databasePoints(const std::string& path) {
  const std::string bytes = testkit::readFile(path);
  // The bytes are copied into 64-bit words because zeruOpen reads the records in place. (n + 7) /
  // 8 rounds up, so 13 bytes take 2 words.
  std::vector<std::uint64_t> aligned((bytes.size() + 7) / 8);  // records are read in place
  std::memcpy(aligned.data(), bytes.data(), bytes.size());
  zeruView view;
  std::vector<std::vector<trackPoint>> tracks;
  // An unreadable database gives no tracks, and the caller's ASSERT_FALSE then fails the test.
  if (zeruOpen(reinterpret_cast<const char*>(aligned.data()), int(bytes.size()), &view) != zeruOk)
    return tracks;
  for (int k = 0; k < view.trackCount; ++k) {
    tracks.emplace_back();
    const gpsLoc* p = zeruTrackPoints(&view, k);
    for (int j = 0; j < view.tracks[k].pointCount; ++j) {
      double latLon[2] = {0, 0};
      tzPackedToLatLon(tzDefaultEllipsoid(), p[j].position, 0, latLon);
      // 57.29577951308232 is degrees per radian, and elevation is divided by 100 as basemap does.
      tracks.back().push_back({latLon[0] * 57.29577951308232, latLon[1] * 57.29577951308232,
                               p[j].elevation / 100.0});
    }
  }
  return tracks;
}

// The tracks that gpsbabel reads from a KML document, from its GPX output.
std::vector<std::vector<trackPoint>> gpsbabelTracks(const std::string& kml, const std::string& gpx) {
  std::vector<std::vector<trackPoint>> tracks;
  // -t asks gpsbabel for tracks only; a failed run returns no tracks, so the size check fails.
  const std::string cmd = "gpsbabel -t -i kml -f '" + kml + "' -o gpx -F '" + gpx + "'";
  if (std::system(cmd.c_str()) != 0) return tracks;
  const std::string text = testkit::readFile(gpx);
  // Looks for key only before limit, the point's closing tag, so a missing field gives NaN and
  // fails EXPECT_NEAR instead of reading the next point's value.
  auto number = [&](std::size_t from, const char* key, std::size_t limit) {
    const std::size_t at = text.find(key, from);
    return at < limit ? std::atof(text.c_str() + at + std::strlen(key)) : NAN;
  };
  for (std::size_t at = text.find("<trk>"); at != std::string::npos; at = text.find("<trk>", at + 1)) {
    const std::size_t end = text.find("</trk>", at);
    tracks.emplace_back();
    // When no further "<trkpt " exists, npos exceeds end and the loop stops; each point is
    // searched only inside its own track.
    for (std::size_t p = text.find("<trkpt ", at); p < end; p = text.find("<trkpt ", p + 1)) {
      const std::size_t close = text.find("</trkpt>", p);
      tracks.back().push_back(
          {number(p, "lat=\"", close), number(p, "lon=\"", close), number(p, "<ele>", close)});
    }
  }
  return tracks;
}

// Databases to map: one written by hand (both hemispheres, below sea level,
// a one-point track) and, where trailbase is built, real GPX logs.
TEST(Basemap, GpsbabelReadsBackEveryPoint) {
  if (!testkit::haveProgram("gpsbabel") || !testkit::haveProgram("xmllint"))
    GTEST_SKIP() << "gpsbabel and xmllint are needed to read the KML back (Debian packages gpsbabel, libxml2-utils)";
  testkit::tempDir dir;
  std::vector<std::string> databases;
  // Southern and western signs, a longitude just short of 180, 884800 hundredths (8848 m), and
  // points 0.000001 degree from zero.
  testkit::writeFile(dir / "hand.zeru",
                     viewdb::database({{point(-45.5, -170.25, -1234, t0), point(-45.50001, -170.25002, -1200, t0 + 5)},
                                       {point(89.9, 179.999999, 884800, t0 + 1000)},
                                       {point(0.000001, -0.000001, 0, t0 + 2000), point(12.345678, 98.765432, 5, t0 + 2001)}}));
  databases.push_back(dir / "hand.zeru");
  std::vector<std::string> inputs = {std::string(SOLVANE_SOURCE_DIR) + "/examples/gpx/"};
  const std::string southWest = testkit::samplesDir() + "/gpx/gpscorrelate_track7.gpx";
  if (testkit::exists(southWest)) inputs.push_back(southWest);
  // The GPX inputs are mapped only when trailbase has been built; otherwise only hand.zeru is
  // checked.
  if (testkit::exists(testkit::binPath("trailbase"))) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const std::string out = dir / ("built" + std::to_string(i) + ".zeru");
      const auto b = runTool("trailbase", {inputs[i], out});
      ASSERT_EQ(b.status, 0) << b.err;
      databases.push_back(out);
    }
  }
  for (const auto& db : databases) {
    SCOPED_TRACE(db);
    const auto expected = databasePoints(db);
    ASSERT_FALSE(expected.empty());
    const std::string kml = db + ".kml";
    const auto r = runTool("basemap", {db}, "", kml);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(wellFormed(kml));
    const auto got = gpsbabelTracks(kml, db + ".gpx");
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      ASSERT_EQ(got[k].size(), expected[k].size()) << "track " << k;
      for (std::size_t j = 0; j < got[k].size(); ++j) {
        SCOPED_TRACE("track " + std::to_string(k) + " point " + std::to_string(j));
        // 1e-6 degree matches basemap's six decimals.
        EXPECT_NEAR(got[k][j].lat, expected[k][j].lat, 1e-6);
        EXPECT_NEAR(got[k][j].lon, expected[k][j].lon, 1e-6);
        // %.1f can round elevation by up to 0.05 m, and 1e-9 absorbs floating error at that exact
        // bound.
        EXPECT_NEAR(got[k][j].ele, expected[k][j].ele, 0.05 + 1e-9);
      }
    }
  }
  // Skipping after the checks keeps the hand-written database's result while reporting that
  // trailbase's databases were not covered.
  if (databases.size() == 1) GTEST_SKIP() << "bin/trailbase is not built: only the hand-written database was read back";
}

}  // namespace
