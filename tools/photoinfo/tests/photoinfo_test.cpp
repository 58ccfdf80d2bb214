// Whole-tool tests of photoinfo: lists of small JPEG files built in the
// test, the directory walk, messages and failures, names that need quotes
// in the object list, and a comparison with exiftool / exiv2 on the
// sample pictures.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "exif.h"
#include "jpegfixture.h"
#include "toolrun.h"

using namespace jpegfixture;
using testkit::runTool;

namespace {

std::string picture(bool intel, const std::string& date, const std::string& model, unsigned x, unsigned y,
                    bool shortSizes = true) {
  builder f(intel);
  f.ascii(ifd0, exifTagModel, model)
      .ascii(ifd0, exifTagImageDescription, "Lake " + model)
      .ascii(exifIfd, exifTagDateTimeOriginal, date)
      .undefined(exifIfd, exifTagUserComment, std::string("ASCII\0\0\0", 8) + "note " + model + "   ");
  if (shortSizes)
    f.shortValue(exifIfd, exifTagPixelXDimension, x).shortValue(exifIfd, exifTagPixelYDimension, y);
  else
    f.longValue(exifIfd, exifTagPixelXDimension, x).longValue(exifIfd, exifTagPixelYDimension, y);
  return f.build().bytes;
}

// The picture with a JFIF APP0 segment before its EXIF segment, as many
// cameras and editors write it.
std::string jfifFirst(bool intel, const std::string& date, const std::string& model) {
  std::string s = picture(intel, date, model, 640, 480);
  return s.substr(0, 2) + std::string("\xFF\xE0\x00\x10JFIF\0\1\1\0\0\1\0\1\0\0", 18) + s.substr(2);
}

// APP0 where the EXIF segment was: no EXIF data at all.
std::string jfif() {
  std::string s = picture(true, "2014:02:19 13:35:54", "X", 1, 1);
  s[3] = '\xE0';
  return s;
}

std::string unlined(const std::string& s) {
  return std::regex_replace(s, std::regex("Error photoinfo\\.cpp\\([0-9]+\\): "), "Error photoinfo.cpp(N): ");
}

const char usage[] =
    "Usage: photoinfo [options] inputDir/File [options]\n"
    "  inputDir/File: .jpg file or a directory with a collection of .jpg files\n"
    "Options:\n"
    " -t create a list of \"picture taken\" times (dafault)\n"
    " -c create a list of camera models\n"
    " -d create a list of image descriptions\n"
    " -s create a list of image sizes\n"
    " -u create a list of user coments\n"
    "\n"
    " -h (help) to print this usage help and exit\n"
    " -v (version) to print version information and exit\n";

}  // namespace

TEST(Photoinfo, DirectoryLists) {
  testkit::tempDir tmp;
  std::string d = tmp / "pics";
  testkit::makeDir(d);
  testkit::writeFile(d + "/b.jpg", picture(false, "2014:02:19 13:35:54", "Kodak", 1280, 960));
  testkit::writeFile(d + "/A.JPG", picture(true, "2014:02:19 09:05:03", "Canon", 3264, 2448, false));
  testkit::writeFile(d + "/c.d.jpg", picture(false, "2014:02:20 10:00:00", "Fuji", 2400, 1800, false));
  testkit::writeFile(d + "/j1.jpg", jfif());
  testkit::writeFile(d + "/j2.jpg", jfif());
  testkit::writeFile(d + "/notes.txt", picture(true, "2000:01:01 00:00:00", "no", 1, 1));
  testkit::writeFile(d + "/old.jpg.bak", picture(true, "2000:01:01 00:00:00", "no", 1, 1));
  const std::string closing = "Warning [" + d + "//j1.jpg]: corrupt or missing exif data?\n"
                              "Warning [" + d + "//j2.jpg]: corrupt or missing exif data?\n"
                              "Finished traverse of 3 files in [" + d + "/]\n"
                              "2 file(s) corrupt or missing exif data\n";
  struct { std::vector<std::string> opts; std::string out; } const rows[] = {
      {{}, "A.JPG \"2014:02:19 09:05:03\"\nb.jpg \"2014:02:19 13:35:54\"\nc.d.jpg \"2014:02:20 10:00:00\"\n"},
      {{"-c"}, "A.JPG \"Canon\"\nb.jpg \"Kodak\"\nc.d.jpg \"Fuji\"\n"},
      {{"-d"}, "A.JPG \"Lake Canon\"\nb.jpg \"Lake Kodak\"\nc.d.jpg \"Lake Fuji\"\n"},
      {{"-c", "-s"}, "A.JPG 3264x2448\nb.jpg 1280x960\nc.d.jpg 2400x1800\n"},  // last kind wins
      {{"-u"}, "A.JPG \"note Canon\"\nb.jpg \"note Kodak\"\nc.d.jpg \"note Fuji\"\n"},
      {{"-s", "-t"}, "A.JPG \"2014:02:19 09:05:03\"\nb.jpg \"2014:02:19 13:35:54\"\nc.d.jpg \"2014:02:20 10:00:00\"\n"},
  };
  for (const auto& r : rows) {
    std::vector<std::string> args = {d + "/"};
    args.insert(args.end(), r.opts.begin(), r.opts.end());  // options after the argument
    SCOPED_TRACE(args.size() > 1 ? args[1] : "default");
    auto res = runTool("photoinfo", args);
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, r.out);
    EXPECT_EQ(res.err, closing);
  }
}

// .jpg and .jpeg in any case are the pictures of a directory, in one
// ascending byte order; EXIF after a JFIF segment is read in either order.
TEST(Photoinfo, ExtensionsAndJfifFirst) {
  testkit::tempDir tmp;
  std::string d = tmp / "pics";
  testkit::makeDir(d);
  testkit::writeFile(d + "/a.jpeg", picture(true, "2014:02:19 10:00:01", "A", 1, 1));
  testkit::writeFile(d + "/B.JPEG", jfifFirst(false, "2014:02:19 10:00:02", "B"));
  testkit::writeFile(d + "/c.Jpg", jfifFirst(true, "2014:02:19 10:00:03", "C"));
  testkit::writeFile(d + "/d.jpe", picture(true, "2000:01:01 00:00:00", "no", 1, 1));
  testkit::writeFile(d + "/e.jpeg.txt", picture(true, "2000:01:01 00:00:00", "no", 1, 1));
  testkit::writeFile(d + "/jpeg", picture(true, "2000:01:01 00:00:00", "no", 1, 1));
  auto res = runTool("photoinfo", {d + "/"});
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(res.out, "B.JPEG \"2014:02:19 10:00:02\"\na.jpeg \"2014:02:19 10:00:01\"\nc.Jpg \"2014:02:19 10:00:03\"\n");
  EXPECT_EQ(res.err, "Finished traverse of 3 files in [" + d + "/]\n");
  auto sizes = runTool("photoinfo", {"-s", d + "/c.Jpg"});
  EXPECT_EQ(sizes.out, "c.Jpg 640x480\n");
  // Cut inside the EXIF segment that follows the JFIF segment: refused as
  // a truncated file, as when the EXIF segment comes first.
  std::string cut = jfifFirst(true, "2014:02:19 10:00:03", "C");
  testkit::writeFile(tmp / "cut.jpg", cut.substr(0, 60));
  auto broken = runTool("photoinfo", {tmp / "cut.jpg"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(unlined(broken.err), "Error photoinfo.cpp(N): file [" + (tmp / "cut.jpg") + "] not a valid .jpg file?\n");
}

// photoinfo reads the head of each picture and more only when the EXIF
// reader asks: EXIF behind two large APP2 segments (an ICC profile) is
// read in several steps and listed as from the whole file.
TEST(Photoinfo, ExifFarIntoTheFile) {
  testkit::tempDir tmp;
  std::string app2 = std::string("\xFF\xE2\xEA\x62", 4) + std::string(60000, 'i');  // length 60002
  for (bool intel : {true, false}) {
    SCOPED_TRACE(intel ? "intel" : "motorola");
    std::string p = picture(intel, "2014:02:19 13:35:54", "Far", 4000, 3000);
    testkit::writeFile(tmp / "far.jpg", p.substr(0, 2) + app2 + app2 + p.substr(2) + std::string(50000, 'd'));
    auto t = runTool("photoinfo", {tmp / "far.jpg"});
    auto c = runTool("photoinfo", {"-c", tmp / "far.jpg"});
    auto sz = runTool("photoinfo", {"-s", tmp / "far.jpg"});
    EXPECT_EQ(t.out + c.out + sz.out, "far.jpg \"2014:02:19 13:35:54\"\nfar.jpg \"Far\"\nfar.jpg 4000x3000\n");
    EXPECT_EQ(t.err + c.err + sz.err, "");
  }
}

// An Exif IFD placed 1.5 MB into the file (valid, if odd): beyond what
// photoinfo reads into memory, so the picture is mapped and read whole.
TEST(Photoinfo, ExifIfdFarPastTheSegment) {
  testkit::tempDir tmp;
  for (bool intel : {true, false}) {
    SCOPED_TRACE(intel ? "intel" : "motorola");
    builder f(intel);
    f.ascii(ifd0, exifTagModel, "Odd").ascii(exifIfd, exifTagDateTimeOriginal, "2014:02:19 13:35:54");
    built b = f.build();
    std::string file = b.bytes + std::string(1500000, 'p');
    std::size_t at = b.ifdAt[exifIfd];
    std::size_t n = intel ? std::uint8_t(file[at]) : std::uint8_t(file[at + 1]);
    std::size_t moved = file.size();
    file += file.substr(at, 2 + 12 * n + 4);  // its values still point into the segment
    put32(file, b.entryAt.at(exifTagExifIfd) + 8, std::uint32_t(moved - 12), intel);
    testkit::writeFile(tmp / "odd.jpg", file);
    auto res = runTool("photoinfo", {tmp / "odd.jpg"});
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "odd.jpg \"2014:02:19 13:35:54\"\n");
    EXPECT_EQ(res.err, "");
  }
}

TEST(Photoinfo, SingleFiles) {
  testkit::tempDir tmp;
  builder bare(true);  // EXIF data without any of the listed tags
  bare.longValue(ifd0, 256, 8);
  testkit::writeFile(tmp / "bare.jpg", bare.build().bytes);
  testkit::writeFile(tmp / "noext", picture(false, "2014:02:19 13:35:54", "K", 1, 2));
  testkit::writeFile(tmp / "j.jpg", jfif());
  struct { const char* note; std::vector<std::string> args; std::string out, err; } const rows[] = {
      {"absent text", {tmp / "bare.jpg"}, "bare.jpg \"\"\n", ""},
      {"absent sizes", {"-s", tmp / "bare.jpg"}, "bare.jpg 0x0\n", ""},
      {"no extension", {tmp / "noext"}, "noext. \"2014:02:19 13:35:54\"\n", ""},
      {"no EXIF", {tmp / "j.jpg"}, "",
       "Warning [" + (tmp / "j.jpg") + "]: corrupt or missing exif data?\n1 file(s) corrupt or missing exif data\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    auto res = runTool("photoinfo", r.args);
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, r.out);
    EXPECT_EQ(res.err, r.err);
  }
  testkit::makeDir(tmp / "empty");
  auto none = runTool("photoinfo", {tmp / "empty/"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "Finished traverse of 0 files in [" + (tmp / "empty/") + "]\n");
}

TEST(Photoinfo, Failures) {
  testkit::tempDir tmp;
  std::string d = tmp / "pics";
  testkit::makeDir(d);
  testkit::writeFile(d + "/a.jpg", picture(true, "2014:02:19 13:35:54", "A", 1, 1));
  std::string cut = picture(true, "2014:02:19 13:35:54", "B", 1, 1);
  cut.resize(40);  // a truncated file: the segment length exceeds its size
  testkit::writeFile(d + "/b.jpg", cut);
  testkit::writeFile(d + "/c.jpg", picture(true, "2014:02:19 13:35:54", "C", 1, 1));
  testkit::writeFile(tmp / "empty.jpg", "");
  struct { const char* note; std::vector<std::string> args; std::string out, err; } const rows[] = {
      {"no argument", {"-c"}, "", "Error photoinfo.cpp(N): No input file or directory name given\n"},
      {"empty argument", {""}, "", "Error photoinfo.cpp(N): Invalid input file or directory name []\n"},
      {"directory without separator", {d}, "", "Error photoinfo.cpp(N): file [" + d + "] mapping error 1 (is a directory: a folder name ends with '/')\n"},
      {"missing directory", {tmp / "none/"}, "", "Error photoinfo.cpp(N): directory [" + (tmp / "none/") + "] traverse init error: 1 (no such file)\n"},
      {"missing file", {tmp / "none.jpg"}, "", "Error photoinfo.cpp(N): file [" + (tmp / "none.jpg") + "] mapping error 1 (no such file)\n"},
      {"empty file", {tmp / "empty.jpg"}, "", "Error photoinfo.cpp(N): file [" + (tmp / "empty.jpg") + "] mapping error 2 (empty file)\n"},
      // The run stops at the truncated file; the line before it stays.
      {"truncated file mid-directory", {d + "/"}, "a.jpg \"2014:02:19 13:35:54\"\n",
       "Error photoinfo.cpp(N): file [" + d + "//b.jpg] not a valid .jpg file?\n"},
      {"unknown option", {"-t", "-q", d + "/"}, "", std::string("Error: unexpected option [-q]\n") + usage},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    auto res = runTool("photoinfo", r.args);
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.out, r.out);
    EXPECT_EQ(unlined(res.err), r.err);
  }
}

TEST(Photoinfo, HelpVersionAndOutputErrors) {
  testkit::tempDir tmp;
  auto help = runTool("photoinfo", {"-h", "-q"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, "");
  EXPECT_EQ(help.err, usage);
  auto version = runTool("photoinfo", {tmp / "none/", "-v"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("photoinfo, version: 0\\.20\nAuthor: Orlind\nBuilt on: [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}\n")))
      << version.out;
  EXPECT_TRUE(std::regex_match(version.err, std::regex("KQ library version: [0-9]+\\.[0-9]+\nTerranum library version:  [0-9]+\\.[0-9]+\n")))
      << version.err;
}

// geostamp reads the -t list with the field reader: names that hold a
// blank, a tab or a comma, or begin with a quote, are written quoted.
TEST(Photoinfo, NamesThatNeedQuotes) {
  testkit::tempDir tmp;
  std::string d = tmp / "q";
  testkit::makeDir(d);
  const char* names[] = {"Holiday 2014 001.jpg", "a,b.jpg", "tab\there.jpg", "'quoted.jpg",
                         "say \"hi\".jpg", "plain'name.jpg", "plain\"name.jpg"};
  for (const char* n : names) testkit::writeFile(d + "/" + n, picture(true, "2014:02:19 13:35:54", "M", 1, 1));
  auto res = runTool("photoinfo", {d + "/"});
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(res.out,
            "\"'quoted.jpg\" \"2014:02:19 13:35:54\"\n"
            "\"Holiday 2014 001.jpg\" \"2014:02:19 13:35:54\"\n"
            "\"a,b.jpg\" \"2014:02:19 13:35:54\"\n"
            "plain\"name.jpg \"2014:02:19 13:35:54\"\n"  // quotes inside a name are ordinary
            "plain'name.jpg \"2014:02:19 13:35:54\"\n"
            "'say \"hi\".jpg' \"2014:02:19 13:35:54\"\n"
            "\"tab\there.jpg\" \"2014:02:19 13:35:54\"\n");
}

namespace {

// log.zeru in tmp: one track 13:35 to 13:37 UTC on 19 February 2014,
// from 46.36, 14.09 a thousandth of a degree north-east each minute.
void buildLog(const testkit::tempDir& tmp) {
  testkit::writeFile(tmp / "log.gpx",
                     "<gpx><trk><trkseg>\n"
                     "<trkpt lat=\"46.3600\" lon=\"14.0900\"><ele>480</ele><time>2014-02-19T13:35:00Z</time></trkpt>\n"
                     "<trkpt lat=\"46.3610\" lon=\"14.0910\"><ele>482</ele><time>2014-02-19T13:36:00Z</time></trkpt>\n"
                     "<trkpt lat=\"46.3620\" lon=\"14.0920\"><ele>484</ele><time>2014-02-19T13:37:00Z</time></trkpt>\n"
                     "</trkseg></trk></gpx>\n");
  auto built = runTool("trailbase", {tmp / "log.gpx", tmp / "log.zeru"});
  ASSERT_EQ(built.status, 0) << built.err;
}

}  // namespace

// The suite's own workflow: photoinfo -t lists a picture whose name holds
// blanks, and geostamp locates it from that list.
TEST(Photoinfo, ListFeedsGeostamp) {
  if (!testkit::exists(testkit::binPath("geostamp")) || !testkit::exists(testkit::binPath("trailbase")))
    GTEST_SKIP() << "geostamp or trailbase not built";
  testkit::tempDir tmp;
  ASSERT_NO_FATAL_FAILURE(buildLog(tmp));
  std::string d = tmp / "pics";
  testkit::makeDir(d);
  testkit::writeFile(d + "/Holiday 2014 001.jpg", picture(true, "2014:02:19 13:35:30", "M", 1, 1));
  testkit::writeFile(d + "/plain.jpg", picture(false, "2014:02:19 13:36:30", "M", 1, 1));
  auto list = runTool("photoinfo", {"-t", d + "/"});
  ASSERT_EQ(list.status, 0) << list.err;
  testkit::writeFile(tmp / "objects.txt", list.out);
  auto located = runTool("geostamp", {"-x=" + (tmp / "log.zeru"), tmp / "objects.txt"});
  ASSERT_EQ(located.status, 0) << located.err;
  std::istringstream lines(located.out);
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_TRUE(std::regex_match(first, std::regex("\"Holiday 2014 001\\.jpg\" \" *46\\.360[0-9]* +14\\.090[0-9]*\" .*")))
      << located.out;
  EXPECT_TRUE(std::regex_match(second, std::regex("\"plain\\.jpg\" \" *46\\.361[0-9]* +14\\.091[0-9]*\" .*")))
      << located.out;
}

// Odd names through the whole list chain: photoinfo -t lists them,
// geostamp locates them and pinmap places them, each name whole. A name
// with a line break cannot stand in a list line: photoinfo leaves it out
// with a warning that names the file, and the run goes on.
TEST(Photoinfo, OddNamesRoundTripThroughGeostampAndPinmap) {
  testkit::tempDir tmp;
  ASSERT_NO_FATAL_FAILURE(buildLog(tmp));
  const std::string long250 = std::string(246, 'L') + ".jpg";
  struct {
    std::string name;     // the file's name
    std::string kmlName;  // as pinmap writes it into the document
  } const rows[] = {
      {"my photo.jpg", "my photo.jpg"},
      {"a,b.jpg", "a,b.jpg"},
      {"#hash.jpg", "#hash.jpg"},  // regression: taken as a comment and dropped
      {"say \"hi\".jpg", "say &quot;hi&quot;.jpg"},  // regression: pinmap dropped the line
      {"it's \"x\" too.jpg", "it's &quot;x&quot; too.jpg"},  // regression: stopped geostamp
      {"'q.jpg", "'q.jpg"},
      {"vt\vtab\there.jpg", "vt\xEF\xBF\xBDtab\there.jpg"},  // regression: stopped geostamp
      {"\xC5\xBD" "aga caf\xC3\xA9.jpg", "\xC5\xBD" "aga caf\xC3\xA9.jpg"},
      {"Caf\xE9.jpg", "Caf\xC3\xA9.jpg"},  // Latin-1
      {long250, long250},  // regression: its located line cut pinmap's numbers
  };
  const std::string d = tmp / "pics";
  testkit::makeDir(d);
  for (const auto& r : rows) testkit::writeFile(d + "/" + r.name, picture(true, "2014:02:19 13:35:30", "M", 1, 1));
  testkit::writeFile(d + "/cr\r.jpg", picture(true, "2014:02:19 13:35:30", "M", 1, 1));

  auto list = runTool("photoinfo", {"-t", d + "/"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.err.find("Warning [" + d + "//cr\r.jpg]: a line break in the name, not listed\n"), std::string::npos)
      << list.err;
  testkit::writeFile(tmp / "objects.txt", list.out);
  auto located = runTool("geostamp", {"-x=" + (tmp / "log.zeru"), tmp / "objects.txt"});
  ASSERT_EQ(located.status, 0) << located.err;
  EXPECT_NE(located.err.find("Finished, located: 10, not located: 0\n"), std::string::npos) << located.err;
  testkit::writeFile(tmp / "located.txt", located.out);
  auto map = runTool("pinmap", {tmp / "located.txt"});
  ASSERT_EQ(map.status, 0) << map.err;
  EXPECT_NE(map.err.find("KML-like format file of 10 point locations created.\n"), std::string::npos) << map.err;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_NE(map.out.find("<name>" + r.kmlName + "</name>\n<Point><coordinates>14.0905"), std::string::npos);
  }
}

namespace {

// What another EXIF reader says about one file: tag name -> value, with
// "" for an absent text tag and "0" for an absent size.
typedef std::map<std::string, std::string> tagTexts;

std::string trimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// exiftool, tab-separated, -f prints '-' for an absent tag, -n plain numbers.
tagTexts byExiftool(const std::string& path) {
  std::string out = testkit::runShell("exiftool -q -T -f -n -EXIF:DateTimeOriginal -EXIF:Model "
                                     "-EXIF:ExifImageWidth -EXIF:ExifImageHeight '" + path + "'");
  out = out.substr(0, out.find('\n'));
  std::vector<std::string> cols;
  std::stringstream ss(out);
  std::string c;
  while (std::getline(ss, c, '\t')) cols.push_back(c == "-" ? "" : c);
  cols.resize(4);
  return {{"t", cols[0]}, {"c", cols[1]}, {"x", cols[2].empty() ? "0" : cols[2]},
          {"y", cols[3].empty() ? "0" : cols[3]}};
}

// exiv2 prints "key  value" per tag found; its values keep trailing blanks.
tagTexts byExiv2(const std::string& path) {
  std::string out = testkit::runShell(
      "exiv2 -q -Pkv -K Exif.Photo.DateTimeOriginal -K Exif.Image.Model "
      "-K Exif.Photo.PixelXDimension -K Exif.Photo.PixelYDimension '" + path + "'");
  tagTexts t = {{"t", ""}, {"c", ""}, {"x", "0"}, {"y", "0"}};
  const std::map<std::string, std::string> keys = {{"Exif.Photo.DateTimeOriginal", "t"}, {"Exif.Image.Model", "c"},
                                                   {"Exif.Photo.PixelXDimension", "x"}, {"Exif.Photo.PixelYDimension", "y"}};
  std::stringstream ss(out);
  std::string line;
  while (std::getline(ss, line)) {
    std::size_t sp = line.find(' ');
    if (sp == std::string::npos) continue;
    std::size_t v = line.find_first_not_of(' ', sp);
    auto k = keys.find(line.substr(0, sp));
    if (k != keys.end()) t[k->second] = v == std::string::npos ? "" : line.substr(v);
  }
  return t;
}

// Whether exiftool (or else exiv2) finds any EXIF tag in the file.
bool hasExif(const std::string& path, bool exiftool) {
  std::string cmd = exiftool ? "exiftool -q -q -s3 -EXIF:all '" + path + "'" : "exiv2 -q -pe '" + path + "' 2>/dev/null";
  return !trimRight(testkit::runShell(cmd)).empty();
}

}  // namespace

TEST(Photoinfo, SamplesMatchOtherReaders) {
  std::string dir = testkit::samplesDir() + "/jpg";
  DIR* dp = ::opendir(dir.c_str());
  if (!dp) GTEST_SKIP() << "sample pictures not found in " << dir;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dp))
    if (std::regex_match(std::string(e->d_name), std::regex(".*\\.jpg"))) names.push_back(e->d_name);
  ::closedir(dp);
  std::sort(names.begin(), names.end());
  bool exiftool = testkit::haveProgram("exiftool"), exiv2 = testkit::haveProgram("exiv2");
  if (!exiftool && !exiv2) GTEST_SKIP() << "neither exiftool nor exiv2 is installed: nothing to compare with";
  int compared = 0;
  for (const auto& n : names) {
    SCOPED_TRACE(n);
    std::string path = dir + "/" + n;
    auto t = runTool("photoinfo", {"-t", path});
    auto c = runTool("photoinfo", {"-c", path});
    auto s = runTool("photoinfo", {"-s", path});
    // EXIF first or after JFIF APP0 alike is listed; a file in which the
    // other reader finds no EXIF tag at all (Olympus D320L keeps its
    // times in APP12) is warned about.
    if (!hasExif(path, exiftool)) {
      EXPECT_EQ(t.out, "");
      EXPECT_NE(t.err.find("corrupt or missing exif data?"), std::string::npos);
      continue;
    }
    ASSERT_EQ(t.status, 0);
    ASSERT_EQ(c.status, 0);
    ASSERT_EQ(s.status, 0);
    std::vector<tagTexts> others;
    if (exiftool) others.push_back(byExiftool(path));
    if (exiv2) others.push_back(byExiv2(path));
    for (std::size_t k = 0; k < others.size(); ++k) {
      SCOPED_TRACE(k == 0 && exiftool ? "exiftool" : "exiv2");
      const tagTexts& o = others[k];
      // exiftool drops trailing blanks of texts; exiv2 and photoinfo keep
      // them (E-PL2 pads its Model with blanks).
      bool trims = k == 0 && exiftool;
      std::string model = trims ? trimRight(c.out) : c.out.substr(0, c.out.size() - 1);
      if (trims && !model.empty() && model.back() == '"') {
        model.pop_back();
        model = trimRight(model) + "\"";
      }
      EXPECT_EQ(t.out, n + " \"" + o.at("t") + "\"\n");
      EXPECT_EQ(model, n + " \"" + o.at("c") + "\"");
      EXPECT_EQ(s.out, n + " " + o.at("x") + "x" + o.at("y") + "\n");
    }
    ++compared;
  }
  EXPECT_GT(compared, 0);
}
