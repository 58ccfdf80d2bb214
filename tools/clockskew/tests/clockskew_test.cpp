// Whole-tool tests of clockskew on small JPEG files built in the test.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "exif.h"
#include "jpegfixture.h"
#include "toolrun.h"

using namespace jpegfixture;
using testkit::runTool;

namespace {

// Builds a JPEG with a Model tag in IFD0 and the camera time as DateTimeOriginal in the EXIF IFD.
// intel picks the byte order, which the JfifFirst trace calls intel or motorola.
std::string picture(const std::string& cameraTime, bool intel = true) {
  builder f(intel);
  f.ascii(ifd0, exifTagModel, "Camera").ascii(exifIfd, exifTagDateTimeOriginal, cameraTime);
  return f.build().bytes;
}

// Fatal lines carry the source line of the call: compare without it.
std::string unlined(const std::string& s) {
  // Without the multiline flag, ^ matches only at the start of the text, so only a fatal message
  // that begins the string gets its line number replaced. The caller passes just the last line.
  return std::regex_replace(s, std::regex("^Error clockskew\\.cpp\\([0-9]+\\): "), "Error clockskew.cpp(N): ");
}

// clockskew has no options of its own, so the usage lists only -h and -v.
const char usage[] =
    "Usage: clockskew [options] inputFile \"true-time\" [options]\n"
    "  inputFile:  .jpg file\n"
    "  \"true-time\" quote string, (UTC) date and time\n"
    "Options:\n"
    " -h (help) to print this usage help and exit\n"
    " -v (version) to print version information and exit\n";

}  // namespace

TEST(Clockskew, Delta) {
  testkit::tempDir dir;
  // The delta is true time minus camera time in seconds. 12:35:54Z against 13:35:54 gives -3600.
  // 23:59:50 on 28 February 2014 to 00:00:10 on 1 March gives 20, as 2014 has no 29 February.
  // 15:36:04+02:00 is 13:36:04 UTC, so 10. The 1990-to-2125 row gives 4291833599, which only fits
  // because the difference is printed in 64 bits.
  struct { const char* camera; const char* truth; const char* delta; bool intel; } const rows[] = {
      {"2014:02:19 13:35:54", "2014-02-19 13:36:04", "10", true},
      {"2014:02:19 13:35:54", "2014-02-19T12:35:54Z", "-3600", false},  // clock an hour ahead
      {"2014:02:28 23:59:50", "2014:03:01 00:00:10", "20", true},       // month end, EXIF form
      {"1990:01:01 00:00:00", "2125-12-31T23:59:59Z", "4291833599", false},  // beyond 32 signed bits
      {"2014:02:19 13:35:54", " 2014-2-19T13:36:4.75Z ", "10", true},  // short fields, a fraction, blanks
      {"2016:02:29 10:00:00", "2016-02-29 10:00:01", "1", true},       // a leap day exists
      {"2014:02:19 13:35:54", "2014-02-19T15:36:04+02:00", "10", true},  // local time and its zone
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.truth);
    // The same file is rewritten for each row before the run.
    testkit::writeFile(dir / "p.jpg", picture(r.camera, r.intel));
    // Options may stand after the positional arguments.
    auto res = runTool("clockskew", {dir / "p.jpg", r.truth});
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, std::string("Camera time delta: ") + r.delta + "\n");
    // Both times are echoed exactly as given, including the blanks around the short-field time.
    EXPECT_EQ(res.err, std::string("Camera time: [") + r.camera + "]\nGiven UTC time: [" + r.truth + "]\n");
  }
}

TEST(Clockskew, Failures) {
  testkit::tempDir dir;
  std::string good = dir / "good.jpg";
  testkit::writeFile(good, picture("2014:02:19 13:35:54"));
  std::string jfif = picture("2014:02:19 13:35:54");
  jfif[3] = '\xE0';  // APP0 where the EXIF segment was: no EXIF at all
  testkit::writeFile(dir / "jfif.jpg", jfif);
  std::string cut = picture("2014:02:19 13:35:54");
  cut.resize(cut.size() / 2);  // segment length now beyond the file size
  testkit::writeFile(dir / "cut.jpg", cut);
  // This picture has an EXIF segment in big-endian order but no DateTimeOriginal.
  builder noDate(false);
  noDate.ascii(ifd0, exifTagModel, "Camera");
  testkit::writeFile(dir / "nodate.jpg", noDate.build().bytes);
  // An all-zero date is read from EXIF but is no time, so it fails after the camera time line.
  testkit::writeFile(dir / "zero.jpg", picture("0000:00:00 00:00:00"));
  testkit::writeFile(dir / "empty.jpg", "");
  const std::string camLine = "Camera time: [2014:02:19 13:35:54]\n";
  // Expected stderr with the last line's source line number written as N. The 300-digit row checks
  // that the message shows the argument whole, longer than the 256-byte copies. The rows after the
  // comment are texts the time parser would take but read differently, which the field check must
  // refuse.
  struct { const char* note; std::vector<std::string> args; std::string err; } const rows[] = {
      {"no arguments", {}, "Error clockskew.cpp(N): No input file name given\n"},
      {"missing file", {dir / "none.jpg", "2014-02-19 13:36:04"},
       "Error clockskew.cpp(N): file [" + (dir / "none.jpg") + "] mapping error 1 (no such file)\n"},
      {"empty file", {dir / "empty.jpg", "2014-02-19 13:36:04"},
       "Error clockskew.cpp(N): file [" + (dir / "empty.jpg") + "] mapping error 2 (empty file)\n"},
      {"no EXIF", {dir / "jfif.jpg", "2014-02-19 13:36:04"},
       "Error clockskew.cpp(N): file [" + (dir / "jfif.jpg") + "] not a valid .jpg file?\n"},
      {"segment beyond the file", {dir / "cut.jpg", "2014-02-19 13:36:04"},
       "Error clockskew.cpp(N): file [" + (dir / "cut.jpg") + "] not a valid .jpg file?\n"},
      {"no DateTimeOriginal", {dir / "nodate.jpg", "2014-02-19 13:36:04"},
       "Unable to extract camera time from [" + (dir / "nodate.jpg") + "]\n"},
      {"camera time not a time", {dir / "zero.jpg", "2014-02-19 13:36:04"},
       "Camera time: [0000:00:00 00:00:00]\nError clockskew.cpp(N): Invalid camera time string? [0000:00:00 00:00:00]\n"},
      {"no true time", {good}, camLine + "Error clockskew.cpp(N): No UTC time given\n"},
      {"date alone", {good, "2014-02-19"}, camLine + "Error clockskew.cpp(N): Invalid UTC time given [2014-02-19]\n"},
      {"empty true time", {good, ""}, camLine + "Error clockskew.cpp(N): Invalid UTC time given []\n"},
      {"long true time, shown whole", {good, std::string(300, '9')},
       camLine + "Error clockskew.cpp(N): Invalid UTC time given [" + std::string(300, '9') + "]\n"},
      // Texts the time parser would take, read as something else.
      {"letter in the hour", {good, "2014-02-19 1O:36:04"}, camLine + "Error clockskew.cpp(N): Invalid UTC time given [2014-02-19 1O:36:04]\n"},
      {"empty minute", {good, "2014-02-19 13::04"}, camLine + "Error clockskew.cpp(N): Invalid UTC time given [2014-02-19 13::04]\n"},
      {"hour 24", {good, "2014-02-19 24:00:00"}, camLine + "Error clockskew.cpp(N): Invalid UTC time given [2014-02-19 24:00:00]\n"},
      {"seconds 75", {good, "2014-02-19 13:36:75"}, camLine + "Error clockskew.cpp(N): Invalid UTC time given [2014-02-19 13:36:75]\n"},
      {"February 30", {good, "2014-02-30 13:36:04"}, camLine + "Error clockskew.cpp(N): Invalid UTC time given [2014-02-30 13:36:04]\n"},
      {"text after a blank", {good, "2014-02-19 13:36:04 PM"}, camLine + "Error clockskew.cpp(N): Invalid UTC time given [2014-02-19 13:36:04 PM]\n"},
      {"unknown option", {good, "2014-02-19 13:36:04", "-x"}, std::string("Error: unexpected option [-x]\n") + usage},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    auto res = runTool("clockskew", r.args);
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.out, "");
    // Only the last line is a located fatal one.
    std::string err = res.err;
    // The search starts before the final newline so that it finds the end of the line before the
    // last. "A\nB\n" gives from = 2 and the last line "B\n"; a single line gives from = 0.
    std::size_t last = err.rfind('\n', err.size() >= 2 ? err.size() - 2 : 0);
    std::size_t from = last == std::string::npos ? 0 : last + 1;
    // Earlier lines, such as the camera time, are compared as they are. For the usage row the last
    // line is usage text, which unlined leaves unchanged.
    EXPECT_EQ(err.substr(0, from) + unlined(err.substr(from)), r.err);
  }
}

// EXIF after a JFIF segment, in either byte order, is the camera time.
TEST(Clockskew, JfifFirst) {
  testkit::tempDir dir;
  for (bool intel : {true, false}) {
    SCOPED_TRACE(intel ? "intel" : "motorola");
    std::string p = picture("2014:02:19 13:35:54", intel);
    // 18 bytes forming an APP0 JFIF segment are put right after the first two bytes of the
    // picture, so the EXIF segment comes second.
    testkit::writeFile(dir / "p.jpg", p.substr(0, 2) + std::string("\xFF\xE0\x00\x10JFIF\0\1\1\0\0\1\0\1\0\0", 18) + p.substr(2));
    auto res = runTool("clockskew", {dir / "p.jpg", "2014-02-19 13:36:04"});
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "Camera time delta: 10\n");
  }
  // A real one: Nikon D70, EXIF after JFIF.
  std::string nikon = testkit::samplesDir() + "/jpg/exiftool_NikonD70.jpg";
  // The sample picture is optional; the test is skipped when it is absent.
  if (!testkit::exists(nikon)) GTEST_SKIP() << "sample pictures not found: " << nikon;
  // The camera says 08:57:59 and the true time is 08:58:09, so the delta is 10.
  auto res = runTool("clockskew", {nikon, "2005-01-14 08:58:09"});
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(res.out, "Camera time delta: 10\n");
  EXPECT_EQ(res.err, "Camera time: [2005:01:14 08:57:59]\nGiven UTC time: [2005-01-14 08:58:09]\n");
}

TEST(Clockskew, HelpVersionAndOutputErrors) {
  testkit::tempDir dir;
  // -h ends the run with status 0 before -x is looked at.
  auto help = runTool("clockskew", {"-h", "-x"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, usage);
  // -v anywhere prints the banner without touching the (absent) file.
  auto version = runTool("clockskew", {dir / "none.jpg", "2014-02-19 13:36:04", "-v"});
  EXPECT_EQ(version.status, 0);
  // The build date has the __DATE__ shape, with the day padded by a blank, so only its shape is
  // checked.
  EXPECT_TRUE(std::regex_match(version.out, std::regex("clockskew, version: 0\\.10\nAuthor: Orlind\nBuilt on: [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}\n")))
      << version.out;
  // Any version numbers are accepted for the two libraries.
  EXPECT_TRUE(std::regex_match(version.err, std::regex("KQ library version: [0-9]+\\.[0-9]+\nTerranum library version:  [0-9]+\\.[0-9]+\n")))
      << version.err;
}

