// Whole-program tests of markconv: input lines to waypoints, the document and
// the closing counts, the command line, and real GPX readers on its output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "toolrun.h"

namespace {

// Every run's standard output starts with these two lines, so each expected output below is built
// as head, then the waypoint lines, then "</gpx>\n".
const char head[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.0\">\n";
// This is the whole of standard error expected for -h: the tool's usage text with the program name
// in place of %s, followed by the help and version lines.
const char usage[] =
    "Usage: markconv [options] inputFile [options]\n"
    "  inputFile: wpt. (or equivalent) text file of point objects.\n"
    "Options:\n"
    "\n"
    " -h (help) to print this usage help and exit\n"
    " -v (version) to print version information and exit\n";

// Builds standard error for a run that reaches its end. The line naming the input comes first,
// then the count line, and the syntax-error line only when the count is above 0. For example,
// closing(p, 2, 0) gives two lines and closing(p, 2, 4) gives three.
std::string closing(const std::string& path, int written, int syntaxErrors) {
  std::string s = "Object names and locations from [" + path + "]\n" +
                  "gpx-like file of " + std::to_string(written) + " \"waypoints\" created.\n";
  if (syntaxErrors > 0) s += "Points with synax errors:" + std::to_string(syntaxErrors) + ".\n";
  return s;
}

// A regular expression that matches `text` exactly.
std::string literal(const std::string& text) {
  // Puts a backslash before each regular-expression special character; $& in the replacement
  // stands for the matched character. For example, "[-q]" becomes "\[-q\]", so a fixed text can
  // sit inside a pattern that regex_match checks.
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// Writes the text to dir/name and runs markconv on that one path. Rows that share a dir overwrite
// the same file, so each run sees only its own input.
testkit::toolResult convert(const testkit::tempDir& dir, const std::string& text,
                            const std::string& name = "points.txt") {
  testkit::writeFile(dir / name, text);
  return testkit::runTool("markconv", {dir / name});
}

// The expected text of one waypoint. The numbers are passed as text with the exact digits the tool
// prints: six decimals for latitude and longitude, one for elevation.
std::string wpt(const char* lat, const char* lon, const char* ele, const std::string& name) {
  return std::string("<wpt lat=\"") + lat + "\" lon=\"" + lon + "\"><ele>" + ele + "</ele><name>" +
         name + "</name></wpt>\n";
}

// Runs one table of input lines through markconv and checks standard output, exit status and
// standard error for each row.
TEST(MarkconvLines, FieldsToWaypoints) {
  const std::string longName(100, 'n');
  std::string eAcute40;  // 40 times é, 80 bytes
  for (int i = 0; i < 40; ++i) eAcute40 += "\xC3\xA9";
  // A row gives the input file's text, the waypoint lines expected between head and "</gpx>\n",
  // and the number of syntax errors expected. The written count is not stored; it is derived from
  // the expected waypoints.
  struct {
    const char* note;
    std::string input;
    std::string waypoints;
    int syntaxErrors;
  } const rows[] = {
      {"blanks between fields", "46.3698 14.1006 604 Castle\n",
       wpt("46.369800", "14.100600", "604.0", "Castle"), 0},
      {"south and west are negative", "-33.8568,-151.2153,-4.5,Quay\n",
       wpt("-33.856800", "-151.215300", "-4.5", "Quay"), 0},
      {"quoted name keeps blanks and commas, loses its quotes",
       "46.3619 14.0903 480 \"Church island, Bled\"\n",
       wpt("46.361900", "14.090300", "480.0", "Church island, Bled"), 0},
      {"single quotes", "'46.3619' '14.0903' '480' 'Church island'\n",
       wpt("46.361900", "14.090300", "480.0", "Church island"), 0},
      {"elevation rounds to one decimal", "46 14 123.46 A\n", wpt("46.000000", "14.000000", "123.5", "A"), 0},
      {"latitude and longitude only", "46.5 14.25\n", wpt("46.500000", "14.250000", "0.0", ""), 0},
      {"unknown elevation, any case",
       "46 14 unknown a\n46 14 UNKNOWN b\n46 14 Unknown(no-fix) c\n",
       wpt("46.000000", "14.000000", "0.0", "a") + wpt("46.000000", "14.000000", "0.0", "b") +
           wpt("46.000000", "14.000000", "0.0", "c"),
       0},
      // Fault guarded: a position that is no number was written as 0, one
      // out of range copied as it stood.
      {"a latitude or longitude that is no number is a syntax error",
       "north east high X\n46.1 nonsense 100 \"bad\"\n46.5N 14.25E 600m X\nnan inf 1e999 X\n", "", 4},
      {"beyond 90 or 180 is a syntax error", "999 14 1 X\n46 -180.5 1 Y\n90 -180 1 Z\n",
       wpt("90.000000", "-180.000000", "1.0", "Z"), 2},
      {"degrees and decimal minutes", "46:07.500 -13:15.000 1 M\n", wpt("46.125000", "-13.250000", "1.0", "M"), 0},
      {"a byte-order mark before the first line", "\xEF\xBB\xBF" "46 14 1 A\n",
       wpt("46.000000", "14.000000", "1.0", "A"), 0},
      {"comments and blank lines are not counted", "# lat lon ele name\n   # indented\n\n \t \n",
       "", 0},
      {"one number is a syntax error", "46.5\n", "", 1},
      {"blank before a comma leaves the longitude empty", "46.5 ,14.25 10 X\n", "", 1},
      {"comma then blanks is one separator", "46.5, 14.25, 10, X\n",
       wpt("46.500000", "14.250000", "10.0", "X"), 0},
      {"empty quoted latitude is not given", "\"\" 14.25 10 X\n", "", 1},
      {"carriage return ends the line", "46 14 10 X\r\n46 14 11 \"Y\"\r\n",
       wpt("46.000000", "14.000000", "10.0", "X") + wpt("46.000000", "14.000000", "11.0", "Y"), 0},
      {"further fields are ignored", "46 14 10 X extra 1 2\n", wpt("46.000000", "14.000000", "10.0", "X"), 0},
      // Fault guarded: names were cut at 63 bytes.
      {"a long name is kept whole", "46 14 10 " + longName + "\n",
       wpt("46.000000", "14.000000", "10.0", longName), 0},
      {"a long UTF-8 name is kept whole", "46 14 10 " + eAcute40 + "\n",
       wpt("46.000000", "14.000000", "10.0", eAcute40), 0},
      // Fault guarded: the rest of a line longer than 255 characters came
      // back as a line of its own, here a second waypoint "Ghost".
      {"a long line is one line", "46 14 10 X" + std::string(260, ' ') + "47 15 20 Ghost\n",
       wpt("46.000000", "14.000000", "10.0", "X"), 0},
      {"last line without line end", "46 14 10 X", wpt("46.000000", "14.000000", "10.0", "X"), 0},
      // Fault guarded: names went into the document unescaped.
      {"XML specials in names are escaped", "46 14 1 'Tom & \"Jerry\" <3>'\n",
       wpt("46.000000", "14.000000", "1.0", "Tom &amp; &quot;Jerry&quot; &lt;3&gt;"), 0},
      // Fault guarded: a Latin-1 name or a control character made the UTF-8
      // document unreadable.
      {"non-UTF-8 bytes as Latin-1, forbidden controls as U+FFFD", "46 14 1 'Caf\xE9\x0B\xC5\xBE'\n",
       wpt("46.000000", "14.000000", "1.0", "Caf\xC3\xA9\xEF\xBF\xBD\xC5\xBE"), 0},
  };
  // One temporary directory serves every row, since convert rewrites points.txt for each of them.
  testkit::tempDir dir;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    auto res = convert(dir, r.input);
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, head + r.waypoints + "</gpx>\n");
    int written = 0;
    // The written count is the number of "<wpt" in the expected text. ++at after each find moves
    // past that match so it is not counted twice. The "unknown elevation" row, for example, gives
    // 3.
    for (size_t at = 0; (at = r.waypoints.find("<wpt", at)) != std::string::npos; ++at) ++written;
    // The path in the closing lines must be the same dir / "points.txt" that convert wrote and
    // passed to the tool.
    EXPECT_EQ(res.err, closing(dir / "points.txt", written, r.syntaxErrors));
  }
}

TEST(MarkconvLines, CountsOverAFile) {
  testkit::tempDir dir;
  // A line too long to be any list line is refused whole with a warning
  // that names it, never cut into a waypoint.
  auto res = convert(dir, "# places\n46 14 600 A\n46.5\n\n46 , 14 1 B\nx\n46 14 unknown C\n46 14 1 " +
                              std::string(5000, 'n') + "\n");
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(res.out, head + wpt("46.000000", "14.000000", "600.0", "A") +
                         wpt("46.000000", "14.000000", "0.0", "C") + "</gpx>\n");
  // The warning gives the line's number, counting comment and blank lines, and the 4096-character
  // limit.
  const std::string warning = "Warning: line 8 skipped, longer than 4096 characters\n";
  std::string expected = closing(dir / "points.txt", 2, 4);
  // The warning is printed while lines are read, so it goes after the first closing line, which
  // names the input, and before the count line.
  expected.insert(expected.find('\n') + 1, warning);
  EXPECT_EQ(res.err, expected);
}

// An empty input still gives a complete document, with no waypoints, counts of 0 and no
// syntax-error line.
TEST(MarkconvTool, EmptyFile) {
  testkit::tempDir dir;
  auto res = convert(dir, "");
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(res.out, std::string(head) + "</gpx>\n");
  EXPECT_EQ(res.err, closing(dir / "points.txt", 0, 0));
}

// Each row runs markconv with its own arguments. The error pattern must match all of standard
// error, so every byte of it is covered, and the fixed usage text goes in through literal().
TEST(MarkconvTool, CommandLine) {
  testkit::tempDir dir;
  testkit::writeFile(dir / "p.txt", "46 14 1 A\n");
  testkit::makeDir(dir / "sub");
  struct {
    const char* note;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string errPattern;  // regular expression over the whole of standard error
  } const rows[] = {
      {"help", {"-h"}, 0, "", literal(usage)},
      {"unknown letter first decides", {"-q", "-h"}, 1, "",
       "Error: unexpected option \\[-q\\]\n" + literal(usage)},
      {"lone dash", {"-", dir / "p.txt"}, 1, "", "Error: unexpected option \\[-\\]\n(.|\n)*"},
      {"version after the input name", {dir / "p.txt", "-v"}, 0, "KQ library version: 0.20\n",
       "markconv, version: 0\\.20\nAuthor: Orlind\nBuilt on: [A-Z][a-z][a-z] [ 0-9][0-9] [0-9]{4}\n"},
      {"no input name", {}, 1, "", R"(Error markconv\.cpp\(\d+\): No input file name given\n)"},
      {"missing file", {dir / "none.txt"}, 1, "",
       R"(Error markconv\.cpp\(\d+\): Input file \[.*/none\.txt\] open error \(no such file\)\n)"},
      {"a directory is no input file", {dir / "sub"}, 1, "",
       R"(Error markconv\.cpp\(\d+\): Input file \[.*/sub\] open error \(is a directory\)\n)"},
      {"further names are ignored", {dir / "p.txt", dir / "none.txt"}, 0,
       std::string(head) + wpt("46.000000", "14.000000", "1.0", "A") + "</gpx>\n",
       R"(Object names(.|\n)*created\.\n)"},
  };
  // Rows run in order with no state shared between them except the files made above.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    auto res = testkit::runTool("markconv", r.args);
    EXPECT_EQ(res.status, r.status);
    EXPECT_EQ(res.out, r.out);
    // On a mismatch, the actual standard error is printed after the failure.
    EXPECT_TRUE(std::regex_match(res.err, std::regex(r.errPattern))) << res.err;
  }
}


// --- Real readers of GPX on markconv's output -----------------------------

const char places[] =
    "# latitude longitude elevation name: places of the day out\n"
    "46.369800 14.100600 604 \"Bled Castle\"\n"
    "46.361900 14.090300 480.26 \"Church island, Bled\"\n"
    "46.391100 14.085000 unknown \"Vintgar gorge\"\n"
    "-33.856800 -151.215300 -4.5 'Tom & \"Jerry\" <3>'\n"
    "46.366500 14.114200 475 'H\xF4tel\x07'\n";

// Skipped when xmllint is not installed. With --noout, xmllint writes nothing for a well-formed
// document, so its exit status decides the test. 2>&1 catches its complaints in lint for the
// failure message.
TEST(MarkconvIntegration, XmllintFindsTheDocumentWellFormed) {
  if (!testkit::haveProgram("xmllint")) GTEST_SKIP() << "xmllint is not installed";
  testkit::tempDir dir;
  testkit::writeFile(dir / "places.txt", places);
  auto res = testkit::runTool("markconv", {dir / "places.txt"});
  ASSERT_EQ(res.status, 0);
  testkit::writeFile(dir / "places.gpx", res.out);
  int status = 0;
  std::string lint =
      testkit::runShell("xmllint --noout '" + dir / "places.gpx" + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << lint;
}

// gpsbabel reads the saved document as GPX and writes unicsv to standard output: a header record,
// then one record per waypoint.
TEST(MarkconvIntegration, GpsbabelReadsTheWaypoints) {
  if (!testkit::haveProgram("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
  testkit::tempDir dir;
  testkit::writeFile(dir / "places.txt", places);
  auto res = testkit::runTool("markconv", {dir / "places.txt"});
  ASSERT_EQ(res.status, 0);
  testkit::writeFile(dir / "places.gpx", res.out);
  int status = 0;
  std::string csv = testkit::runShell(
      "gpsbabel -i gpx -f '" + dir / "places.gpx" + "' -o unicsv -F - 2>&1", &status);
  ASSERT_EQ(status, 0) << csv;

  // The values a reader should get back. 480.26 returns as 480.3 because elevation is written with
  // one decimal, "unknown" returns as 0, and the escaped XML specials return as the plain
  // characters.
  struct {
    double lat, lon, ele;
    const char* name;
  } const expected[] = {
      {46.3698, 14.1006, 604.0, "Bled Castle"},
      {46.3619, 14.0903, 480.3, "Church island, Bled"},
      {46.3911, 14.0850, 0.0, "Vintgar gorge"},
      {-33.8568, -151.2153, -4.5, "Tom & \"Jerry\" <3>"},
      {46.3665, 14.1142, 475.0, "H\xC3\xB4tel\xEF\xBF\xBD"},  // Latin-1 and BEL made UTF-8
  };
  const auto records = testkit::csvRecords(csv);
  // One header record plus one record per place, that is 6 in all. Comment lines in the input give
  // no record.
  ASSERT_EQ(records.size(), 1 + std::size(expected)) << csv;
  const auto& header = records[0];
  // Finds a column by its header name and returns -1 when it is absent, so the test does not
  // depend on gpsbabel's column order.
  auto column = [&](const char* name) {
    for (size_t k = 0; k < header.size(); ++k)
      if (header[k] == name) return int(k);
    return -1;
  };
  int lat = column("Latitude"), lon = column("Longitude"), ele = column("Altitude"),
      name = column("Name");
  ASSERT_TRUE(lat >= 0 && lon >= 0 && ele >= 0 && name >= 0) << csv;
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    const auto& f = records[i + 1];
    ASSERT_EQ(f.size(), header.size());
    // 5e-7 is half a unit in the sixth decimal that the tool writes. 0.05 on the elevation below
    // is half a unit in its one decimal.
    EXPECT_NEAR(std::atof(f[lat].c_str()), expected[i].lat, 5e-7);
    EXPECT_NEAR(std::atof(f[lon].c_str()), expected[i].lon, 5e-7);
    EXPECT_NEAR(std::atof(f[ele].c_str()), expected[i].ele, 0.05);
    EXPECT_EQ(f[name], expected[i].name);
  }
}

}  // namespace
