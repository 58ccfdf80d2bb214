// Inputs cut short at every length, as a copy interrupted or a disk
// damaged leaves them: a database read by geostamp, baseview and basemap,
// and a picture read by photoinfo and clockskew. Each run ends with an
// answer that is right or a clear message, never a crash (the sanitizer
// build maps every file against an inaccessible page, so a read past the
// end stops the tool) and never a wrong answer.
#include <gtest/gtest.h>

#include "faultfixture.h"

namespace {

using testkit::runTool;

TEST(Truncation, DatabaseAtEveryLength) {
  testkit::tempDir dir;
  const std::string db = faults::zeruDatabase();
  const std::string list = dir / "objects.txt", cut = dir / "cut.zeru";
  testkit::writeFile(list, faults::objectList());
  for (std::size_t length = 0; length <= db.size(); ++length) {
    SCOPED_TRACE(length);
    testkit::writeFile(cut, db.substr(0, length));
    const bool whole = length == db.size();
    // baseview's options alternate so that every walk is tried.
    const char* view = length % 3 == 0 ? "-p" : length % 3 == 1 ? "-g" : "-o";
    const struct {
      const char* tool;
      std::vector<std::string> args;
    } rows[] = {
        {"geostamp", {"-x=" + cut, list}},
        {"baseview", {view, cut}},
        {"basemap", {cut}},
        {"tripmap", {cut}},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(row.tool);
      auto r = runTool(row.tool, row.args);
      ASSERT_FALSE(faults::crashed(r)) << r.err;
      if (whole) {
        EXPECT_EQ(r.status, 0) << r.err;
        continue;
      }
      ASSERT_EQ(r.status, 1) << r.err;
      EXPECT_TRUE(faults::fatalOf(r, row.tool)) << r.err;
      // Nothing of the database is shown before it is found broken.
      EXPECT_TRUE(r.out.empty()) << r.out;
    }
  }
}

TEST(Truncation, PictureAtEveryLength) {
  testkit::tempDir dir;
  const std::string jpeg = faults::exifJpeg();
  const std::string cut = dir / "cut.jpg";
  // The APP1 length counts from byte 4: the segment ends at 4 + L.
  const std::size_t segmentEnd = 4 + (std::size_t(std::uint8_t(jpeg[4])) << 8 | std::uint8_t(jpeg[5]));
  const char* lists[] = {"-t", "-c", "-d", "-s", "-u"};
  const char* whole[] = {"cut.jpg \"2014:02:19 13:35:54\"\n", "cut.jpg \"Fault Cam 7\"\n",
                         "cut.jpg \"A truncated picture\"\n", "cut.jpg 3264x2448\n",
                         "cut.jpg \"Lake shore\"\n"};
  for (std::size_t length = 0; length <= jpeg.size(); ++length) {
    SCOPED_TRACE(length);
    testkit::writeFile(cut, jpeg.substr(0, length));

    // photoinfo: one list kind per length, in turn.
    const int kind = int(length % 5);
    auto info = runTool("photoinfo", {lists[kind], cut});
    ASSERT_FALSE(faults::crashed(info)) << info.err;
    if (length == 0 || (length >= 16 && length < segmentEnd)) {
      // Empty (cannot be mapped), or the segment reaches past the end.
      EXPECT_EQ(info.status, 1) << info.err;
      EXPECT_TRUE(faults::fatalOf(info, "photoinfo")) << info.err;
      EXPECT_TRUE(info.out.empty()) << info.out;
    } else if (length < 16) {
      EXPECT_EQ(info.status, 0) << info.err;
      EXPECT_NE(info.err.find("corrupt or missing exif data?"), std::string::npos) << info.err;
      EXPECT_TRUE(info.out.empty()) << info.out;
    } else {
      // The whole segment is there.
      EXPECT_EQ(info.status, 0) << info.err;
      EXPECT_EQ(info.out, whole[kind]);
    }

    auto skew = runTool("clockskew", {cut, "2014-02-19 13:36:04"});
    ASSERT_FALSE(faults::crashed(skew)) << skew.err;
    if (length >= segmentEnd) {
      EXPECT_EQ(skew.status, 0) << skew.err;
      EXPECT_EQ(skew.out, "Camera time delta: 10\n");
    } else {
      // The picture-taken time is the segment's last value: any cut loses it.
      EXPECT_EQ(skew.status, 1) << skew.err;
      EXPECT_TRUE(skew.out.empty()) << skew.out;
      EXPECT_TRUE(faults::fatalOf(skew, "clockskew") ||
                  skew.err.find("Unable to extract camera time from [") != std::string::npos)
          << skew.err;
    }
  }
}

}  // namespace
