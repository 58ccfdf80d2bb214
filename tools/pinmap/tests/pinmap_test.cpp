// Whole-program tests of pinmap: located-object lines to placemarks, the KML
// document, the command line, and real KML readers on its output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "toolrun.h"

namespace {

const char usage[] =
    "Usage: pinmap [options] inputFile [options]\n"
    "  inputFile:  text file of objects and their locations\n"
    "Options:\n"
    " -d=\"Description\"\n"
    "\n"
    " -h (help) to print this usage help and exit\n"
    " -v (version) to print version information and exit\n";

std::string head(const std::string& name, const std::string& description = "") {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
      "<Document>\n"
      "<name>" + name + "</name>\n";
  if (!description.empty()) s += "<description>" + description + "</description>\n";
  return s;
}

const char tail[] = "</Document>\n</kml>\n";

std::string placemark(const std::string& name, const char* coordinates) {
  return "<Placemark>\n<name>" + name + "</name>\n<Point><coordinates>" + coordinates +
         "</coordinates></Point>\n</Placemark>\n";
}

// Standard error of a run: the input line, the warnings, the closing count.
std::string closing(const std::string& path, int placemarks, const std::string& warnings = "",
                    int skipped = 0) {
  return "Object names and locations from [" + path + "]\n" + warnings + "KML-like format file of " +
         std::to_string(placemarks) + " point locations created" +
         (skipped ? ", " + std::to_string(skipped) + " lines skipped" : std::string()) + ".\n";
}

// A regular expression that matches `text` exactly.
std::string literal(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// Runs pinmap on `input` and expects the placemarks, the warnings and the
// count of skipped lines.
void expectPlacemarks(const testkit::tempDir& dir, const std::string& input, const std::string& placemarks,
                      const std::string& warnings = "", int skipped = 0) {
  testkit::writeFile(dir / "located.txt", input);
  auto res = testkit::runTool("pinmap", {dir / "located.txt"});
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(res.out, head("located") + placemarks + tail);
  EXPECT_EQ(res.err, closing(dir / "located.txt", count(placemarks, "<Placemark>"), warnings, skipped));
}

TEST(PinmapLines, LocationsToPlacemarks) {
  const std::string longName(300, 'n');
  struct {
    const char* note;
    std::string input;
    std::string placemarks;
  } const rows[] = {
      {"geostamp's located line: elevation after the location is not read",
       "\"IMG_0100.jpg\" \" 46.362814   14.082701\"  478.3  5.0\n",
       placemark("IMG_0100.jpg", "14.082701,46.362814,0.0")},
      {"longitude before latitude, signs kept", "\"S\" \"-33.8568 -151.2153\"\n",
       placemark("S", "-151.215300,-33.856800,0.0")},
      {"three fields: elevation with one decimal", "\"A\" \"46.5,14.25,512.36\"\n",
       placemark("A", "14.250000,46.500000,512.4")},
      {"comma then blanks is one separator", "\"A\" \"46.5, 14.25, 7\"\n",
       placemark("A", "14.250000,46.500000,7.0")},
      {"blank before a comma leaves the longitude empty", "\"A\" \"46.5 ,14.25\"\n", ""},
      {"quoted name keeps blanks and commas; single quotes",
       "'Lake Bled, west shore' '46.3628 14.0827'\n",
       placemark("Lake Bled, west shore", "14.082700,46.362800,0.0")},
      {"name separated by a comma", "\"A\",\"46 14\"\n", placemark("A", "14.000000,46.000000,0.0")},
      {"unknown locations of geostamp are skipped, in any case",
       "\"a\" \"unknown (Time before the first track)\"\n"
       "\"b\" \"Unknown (Time after the last track)\"\n"
       "\"c\" \"UNKNOWN\"\n"
       "\"d\" \"unknown (Between tracks, large gap)\"\n",
       ""},
      {"name only, and one number, write nothing", "\"a\"\n\"b\" \"46.5\"\n", ""},
      {"unquoted location is its first number only", "a 46.5 14.25\n", ""},
      // Fault guarded: degrees and minutes (geostamp -m) were read as their
      // whole degrees, up to a degree off.
      {"degrees and decimal minutes", "\"M\" \" 46:21.810   14:05.628\"\n",
       placemark("M", "14.093800,46.363500,0.0")},
      {"minutes south and west of less than a degree", "\"M\" \" -0:30.000   -13:15.000\"\n",
       placemark("M", "-13.250000,-0.500000,0.0")},
      {"comments and blank lines", "# name location\n   # \"a\" \"46 14\"\n\n \t\n", ""},
      {"carriage return ends the line", "\"A\" \"46 14 5\"\r\n\"B\" \"47 15\"\r\n",
       placemark("A", "14.000000,46.000000,5.0") + placemark("B", "15.000000,47.000000,0.0")},
      {"last line without line end", "\"A\" \"46 14\"", placemark("A", "14.000000,46.000000,0.0")},
      // Fault guarded: the rest of a line longer than 255 characters came
      // back as a line of its own (a placemark named n" at 46, 14), and a
      // long name cut the location's numbers.
      {"a long line is read whole", "\"" + longName + "\" \"46 14.092434\"\n",
       placemark(longName, "14.092434,46.000000,0.0")},
      {"a byte-order mark before the first line", "\xEF\xBB\xBF\"A\" \"46 14\"\n",
       placemark("A", "14.000000,46.000000,0.0")},
      {"the rest of a long line is dropped",
       "\"A\" \"46 14\"" + std::string(260, ' ') + "\"Ghost\" \"47 15\"\n",
       placemark("A", "14.000000,46.000000,0.0")},
      // Fault guarded: names went into the document unescaped.
      {"XML specials in names are escaped", "'Tom & \"Jerry\" <3>.jpg' \"46 14\"\n",
       placemark("Tom &amp; &quot;Jerry&quot; &lt;3&gt;.jpg", "14.000000,46.000000,0.0")},
      // Fault guarded: bytes that are not UTF-8, and control characters,
      // made the UTF-8 document unreadable.
      {"non-UTF-8 bytes as Latin-1, forbidden controls as U+FFFD, UTF-8 kept",
       "\"Caf\xE9\x01\xEF\xBF\xBE \xC5\xBE" "aga\xED\xA0\x80\" \"46 14\"\n",
       placemark("Caf\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD \xC5\xBE" "aga\xC3\xAD\xC2\xA0\xC2\x80",
                 "14.000000,46.000000,0.0")},
  };
  testkit::tempDir dir;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    expectPlacemarks(dir, r.input, r.placemarks);
  }
}

// Positions that are no numbers or out of range (the object list of
// photoinfo given by mistake, a typing slip) are skipped with a warning
// that names the line, and the closing line counts them.
TEST(PinmapLines, WrongPositionsAreSkippedWithAWarning) {
  const std::string tooLong = "\"A\" \"46 14\" " + std::string(5000, 'x') + "\n";
  struct {
    const char* note;
    std::string input;
    std::string placemarks, warnings;
    int skipped;
  } const rows[] = {
      // Fault guarded: each of these became a placemark at a made-up place.
      {"photoinfo's list: no latitude 2020",
       "IMG_1.jpg \"2020:01:02 10:11:12\"\nIMG_2.jpg \"2020:01:02 10:12:00\"\n", "",
       "Warning: line 1 skipped, latitude or longitude is not a number\n"
       "Warning: line 2 skipped, latitude or longitude is not a number\n",
       2},
      {"words, inf and nan are no numbers", "\"X\" \"north east\"\n# c\n\"Y\" \"nan inf\"\n\"e\" \"unknow 1 2\"\n", "",
       "Warning: line 1 skipped, latitude or longitude is not a number\n"
       "Warning: line 3 skipped, latitude or longitude is not a number\n"
       "Warning: line 4 skipped, latitude or longitude is not a number\n",
       3},
      {"beyond 90 and 180", "\"a\" \"999 14\"\n\"b\" \"46 14\"\n\"c\" \"46 180.5\"\n",
       placemark("b", "14.000000,46.000000,0.0"),
       "Warning: line 1 skipped, latitude or longitude is out of range\n"
       "Warning: line 3 skipped, latitude or longitude is out of range\n",
       2},
      {"a line too long to be a list line", "\"B\" \"1 2\"\n" + tooLong,
       placemark("B", "2.000000,1.000000,0.0"), "Warning: line 2 skipped, longer than 4096 characters\n", 1},
  };
  testkit::tempDir dir;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    expectPlacemarks(dir, r.input, r.placemarks, r.warnings, r.skipped);
  }
}

TEST(PinmapTool, DocumentHead) {
  auto euros = [](int n) {
    std::string s;
    while (n-- > 0) s += "\xE2\x82\xAC";
    return s;
  };
  testkit::tempDir dir;
  const std::string empty = dir / "Tom & Jerry.v2.txt";
  testkit::writeFile(empty, "");
  struct {
    const char* note;
    std::vector<std::string> args;
    std::string description;
  } const rows[] = {
      {"no description", {empty}, ""},
      {"description with blanks", {"-d=Photos of 15 June 2024", empty}, "Photos of 15 June 2024"},
      {"value right after the letter", {empty, "-dBled"}, "Bled"},
      {"-d= and -d give no description", {"-d=x", "-d=", empty}, ""},
      {"a later -d replaces", {"-d=first", "-d", "-d=second", empty}, "second"},
      {"description is escaped", {"-d=<Lake & \"Castle\">", empty},
       "&lt;Lake &amp; &quot;Castle&quot;&gt;"},
      // Fault guarded: a cut inside a three-byte character left two of its
      // bytes, written out as stray characters.
      {"a description cut at 255 bytes keeps whole characters", {"-d=a" + euros(100), empty},
       "a" + euros(84)},
      {"a description that fits keeps its last character", {"-d=" + euros(85), empty}, euros(85)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    auto res = testkit::runTool("pinmap", r.args);
    EXPECT_EQ(res.status, 0);
    // The document is named after the input file, without directory and extension.
    EXPECT_EQ(res.out, head("Tom &amp; Jerry.v2", r.description) + tail);
    EXPECT_EQ(res.err, closing(empty, 0));
  }
}

TEST(PinmapTool, CommandLine) {
  testkit::tempDir dir;
  testkit::writeFile(dir / "p.txt", "\"A\" \"46 14\"\n");
  testkit::makeDir(dir / "sub");
  struct {
    const char* note;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string errPattern;  // regular expression over the whole of standard error
  } const rows[] = {
      {"help", {"-h"}, 0, "", literal(usage)},
      {"unknown letter first decides", {"-q", "-h"}, 1, "", "Error: unexpected option \\[-q\\]\n" + literal(usage)},
      {"help before an unknown letter", {"-h", "-q"}, 0, "", literal(usage)},
      {"version after the input name", {dir / "p.txt", "-v"}, 0, "KQ library version: 0.20\n",
       "pinmap, version: 0\\.20\nAuthor: Orlind\nBuilt on: [A-Z][a-z][a-z] [ 0-9][0-9] [0-9]{4}\n"},
      {"no input name", {"-d=x"}, 1, "", R"(Error pinmap\.cpp\(\d+\): No input file name given\n)"},
      {"missing file", {dir / "none.txt"}, 1, "",
       R"(Error pinmap\.cpp\(\d+\): Input file \[.*/none\.txt\] open error \(no such file\)\n)"},
      {"a directory is no input file", {dir / "sub"}, 1, "",
       R"(Error pinmap\.cpp\(\d+\): Input file \[.*/sub\] open error \(is a directory\)\n)"},
      {"further names are ignored", {dir / "p.txt", dir / "none.txt"}, 0,
       head("p") + placemark("A", "14.000000,46.000000,0.0") + tail, literal(closing(dir / "p.txt", 1))},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    auto res = testkit::runTool("pinmap", r.args);
    EXPECT_EQ(res.status, r.status);
    EXPECT_EQ(res.out, r.out);
    EXPECT_TRUE(std::regex_match(res.err, std::regex(r.errPattern))) << res.err;
  }
}


// --- Real readers of KML on pinmap's output -------------------------------

// A located-object list as geostamp writes it ("\"%s\" \"%s\" %6.1f %4.1f\n"
// with the position as "%10.6f %11.6f"; unknown objects as "\"%s\" \"%s\"\n"),
// plus a hand-written line with a location of three fields and a name that
// holds all of & < > ", and a name in Latin-1 with a control character.
const char located[] =
    "\"IMG_0099.jpg\" \"unknown (Time before the first track)\"\n"
    "\"IMG_0100.jpg\" \" 46.362814   14.082701\"  478.3  5.0\n"
    "\"IMG_0101.jpg\" \" 46.364020   14.096155\"  477.9  6.2\n"
    "\"IMG_0102.jpg\" \" 46.355912   14.076388\"  681.0 -62.5\n"
    "\"IMG_0103.jpg\" \"unknown (Between tracks, large gap)\"\n"
    "\"Tom & Jerry.jpg\" \" 46.391100   14.085000\"  560.0  7.5\n"
    "'<Say \"cheese\">.jpg' \"-33.856800,-151.215300,4.5\"\n"
    "\"Caf\xE9\x1B.jpg\" \" 46.369800   14.100600\"  604.0  5.0\n"
    "\"IMG_0107.jpg\" \"unknown (Time after the last track)\"\n";

struct placed {
  double lat, lon, ele;
  std::string name;
};
const placed expected[] = {
    {46.362814, 14.082701, 0.0, "IMG_0100.jpg"},
    {46.364020, 14.096155, 0.0, "IMG_0101.jpg"},
    {46.355912, 14.076388, 0.0, "IMG_0102.jpg"},
    {46.391100, 14.085000, 0.0, "Tom & Jerry.jpg"},
    {-33.856800, -151.215300, 4.5, "<Say \"cheese\">.jpg"},
    {46.369800, 14.100600, 0.0, "Caf\xC3\xA9\xEF\xBF\xBD.jpg"},  // Latin-1 and ESC made UTF-8
};

// Runs pinmap on `list` and reads its KML back with gpsbabel: the
// placemarks in document order. Failures are reported through gtest.
std::vector<placed> pinmapThroughGpsbabel(const testkit::tempDir& dir, const std::string& list) {
  std::vector<placed> read;
  auto res = testkit::runTool("pinmap", {list});
  EXPECT_EQ(res.status, 0) << res.err;
  testkit::writeFile(dir / "photos.kml", res.out);
  int status = 0;
  std::string csv = testkit::runShell(
      "gpsbabel -i kml -f '" + dir / "photos.kml" + "' -o unicsv -F - 2>&1", &status);
  EXPECT_EQ(status, 0) << csv;
  const auto records = testkit::csvRecords(csv);
  if (records.empty()) return read;
  const auto& header = records[0];
  auto column = [&](const char* name) {
    for (size_t k = 0; k < header.size(); ++k)
      if (header[k] == name) return int(k);
    return -1;
  };
  int lat = column("Latitude"), lon = column("Longitude"), ele = column("Altitude"),
      name = column("Name");
  EXPECT_TRUE(lat >= 0 && lon >= 0 && name >= 0) << csv;
  if (lat < 0 || lon < 0 || name < 0) return read;
  for (size_t i = 1; i < records.size(); ++i) {
    const auto& f = records[i];
    EXPECT_EQ(f.size(), header.size()) << csv;
    if (f.size() != header.size()) continue;
    read.push_back({std::atof(f[lat].c_str()), std::atof(f[lon].c_str()),
                    ele >= 0 ? std::atof(f[ele].c_str()) : 0.0, f[name]});
  }
  return read;
}

TEST(PinmapIntegration, XmllintFindsTheDocumentWellFormed) {
  if (!testkit::haveProgram("xmllint")) GTEST_SKIP() << "xmllint is not installed";
  testkit::tempDir dir;
  testkit::writeFile(dir / "located & <odd>.txt", located);
  auto res = testkit::runTool("pinmap", {"-d=Photos & \"notes\" <15 June>", dir / "located & <odd>.txt"});
  ASSERT_EQ(res.status, 0);
  EXPECT_EQ(count(res.out, "<Placemark>"), int(std::size(expected)));
  testkit::writeFile(dir / "photos.kml", res.out);
  int status = 0;
  std::string lint =
      testkit::runShell("xmllint --noout '" + dir / "photos.kml" + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << lint;
}

TEST(PinmapIntegration, GpsbabelReadsThePositionsBack) {
  if (!testkit::haveProgram("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
  testkit::tempDir dir;
  testkit::writeFile(dir / "located.txt", located);
  auto read = pinmapThroughGpsbabel(dir, dir / "located.txt");
  ASSERT_EQ(read.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_NEAR(read[i].lat, expected[i].lat, 5e-7);
    EXPECT_NEAR(read[i].lon, expected[i].lon, 5e-7);
    EXPECT_NEAR(read[i].ele, expected[i].ele, 0.05);
    EXPECT_EQ(read[i].name, expected[i].name);
  }
}

// The workflow's own pipeline on the example day out: trailbase builds the
// database, geostamp locates a list of photos in decimal degrees and in
// degrees and minutes (-m), pinmap maps both lists, gpsbabel reads them back.
TEST(PinmapIntegration, GeostampPipeline) {
  const std::string gpx = std::string(SOLVANE_SOURCE_DIR) + "/examples/gpx/";
  if (!testkit::exists(gpx)) GTEST_SKIP() << "the example GPX logs are absent: " << gpx;
  if (!testkit::haveProgram("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
  testkit::tempDir dir;
  auto built = testkit::runTool("trailbase", {gpx, dir / "day.zeru"});
  ASSERT_EQ(built.status, 0) << built.err;
  testkit::writeFile(dir / "photos.txt",
                     "\"IMG_0090.jpg\" \"2024-06-15T07:00:00Z\"\n"   // before the first track
                     "\"Tom & Jerry.jpg\" \"2024-06-15T08:10:03Z\"\n"
                     "\"IMG_0092.jpg\" \"2024:06:15 09:42:30\"\n"    // across a short gap
                     "\"IMG_0093.jpg\" \"2024-06-15T13:00:00Z\"\n"   // in a long gap
                     "\"IMG_0094.jpg\" \"2024-06-15T15:00:00Z\"\n"
                     "\"IMG_0095.jpg\" \"2024-06-15T18:00:00Z\"\n");  // after the last track

  // Decimal degrees: the positions geostamp printed come back to the digit.
  auto located = testkit::runTool("geostamp", {"-x=" + dir / "day.zeru", dir / "photos.txt"});
  ASSERT_EQ(located.status, 0) << located.err;
  testkit::writeFile(dir / "located.txt", located.out);
  std::vector<placed> want;
  std::regex line(R"re("([^"]*)" " *(-?[0-9.]+) +(-?[0-9.]+)" .*)re");
  std::istringstream lines(located.out);
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (std::regex_match(l, m, line))
      want.push_back({std::atof(m[2].str().c_str()), std::atof(m[3].str().c_str()), 0.0, m[1]});
  }
  ASSERT_EQ(want.size(), 3u) << located.out;
  auto read = pinmapThroughGpsbabel(dir, dir / "located.txt");
  ASSERT_EQ(read.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_NEAR(read[i].lat, want[i].lat, 5e-7);
    EXPECT_NEAR(read[i].lon, want[i].lon, 5e-7);
    EXPECT_EQ(read[i].name, want[i].name);
  }

  // Degrees and minutes: the same places, to the 0.0005 minute (1e-5 degree)
  // of geostamp's rounding, not just their whole degrees.
  auto minutes = testkit::runTool("geostamp", {"-m", "-x=" + dir / "day.zeru", dir / "photos.txt"});
  ASSERT_EQ(minutes.status, 0) << minutes.err;
  testkit::writeFile(dir / "located-minutes.txt", minutes.out);
  read = pinmapThroughGpsbabel(dir, dir / "located-minutes.txt");
  ASSERT_EQ(read.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_NEAR(read[i].lat, want[i].lat, 1e-5);
    EXPECT_NEAR(read[i].lon, want[i].lon, 1e-5);
    EXPECT_EQ(read[i].name, want[i].name);
  }
}

}  // namespace
