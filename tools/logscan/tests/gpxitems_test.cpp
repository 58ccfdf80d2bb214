#include "gpxitems.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Collects what a maker or the scan writes to a stream.
struct capture {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* stream = ::open_memstream(&text, &size);
  std::string take() {
    std::fflush(stream);
    std::string s(text, size);
    std::fclose(stream);
    std::free(text);
    stream = nullptr;
    return s;
  }
  ~capture() {
    if (stream) take();
  }
};

// An exact-size heap copy, so that the sanitizer build catches any read
// beyond the last byte.
std::unique_ptr<char[]> exactCopy(const std::string& bytes) {
  std::unique_ptr<char[]> copy(new char[bytes.size() ? bytes.size() : 1]);
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  return copy;
}

using maker = int (*)(const char*, int, std::string*);

struct made {
  int code;
  std::string line;
};

made make(maker m, const std::string& item) {
  auto bytes = exactCopy(item);
  std::string line = "left over";
  int code = m(bytes.get(), int(item.size()), &line);
  return {code, line};
}

}  // namespace

TEST(GpxItems, CleanLine) {
  struct {
    const char* item;
    int code;
    const char* line;
  } const rows[] = {
      {"<trkpt lat=\"46.05\" lon=\"14.51\"><ele>123.4</ele><time>2014-02-19T13:35:54Z</time></trkpt>",
       0, " 46.050000   14.510000   123.4 \"2014-02-19T13:35:54Z\"\n"},
      // no ele: UNKNOWN; the name follows the time
      {"<wpt lat=\"46.1\" lon=\"14.2\"><time>T</time><name>Bled Castle</name></wpt>", 0,
       " 46.100000   14.200000 UNKNOWN \"T\" \"Bled Castle\"\n"},
      {"<wpt lon='-1.5' lat=2.25 ><ele>-0.114</ele></wpt>", 0,
       "  2.250000   -1.500000    -0.1 UNKNOWN\n"},  // lon first, single quotes, unquoted
      {"<wpt lat=\"1\" lon=\"2\"><ele>5</ele><ele>7</ele><name>a</name><name>b</name></wpt>", 0,
       "  1.000000    2.000000     5.0 UNKNOWN \"a\"\n"},  // first occurrence wins
      {"<wpt lat=\"1\" lon=\"2\"><ele>5</wpt>", 0,
       "  1.000000    2.000000 UNKNOWN UNKNOWN\n"},  // ele without end: the walk ends
      {"<wpt lat=\"1\" lon=\"x\"></wpt>", 0, "  1.000000    0.000000 UNKNOWN UNKNOWN\n"},
      {"<trkpt lat=\"46.06\"\n lon=\"14.52\"></trkpt>", 1, ""},  // lat ends its line
      {"<trkpt lat=\"46.06\"\r\n lon=\"14.52\"></trkpt>", 1, ""},
      {"<trkpt lat=\"1\"></trkpt>", 1, ""},                     // no lon
      {"<wpt lon=\"1\"><ele>2</ele></wpt>", 1, ""},             // no lat
      {"<wpt ><desc>lat=\"1\" lon=\"2\"</desc></wpt>", 0,       // keywords anywhere
       "  1.000000    2.000000 UNKNOWN UNKNOWN\n"},
      {"<trkpt lon=2 lat=1/>", 0, "  1.000000    2.000000 UNKNOWN UNKNOWN\n"},  // empty element
      {"<rtept lat=\"1\" lon=\"2\"></rtept>", 9, ""},
      {"<wpt", 9, ""},
      {"", 9, ""},
      // spans that end inside a value (direct callers): bounded by the span
      {"<wpt lat=\"1\" lon=\"2", 1, ""},
      {"<wpt lat=\"1\" lon=\"2\" <ele>3</e", 0, "  1.000000    2.000000 UNKNOWN UNKNOWN\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.item);
    made m = make(itemToCleanLine, r.item);
    EXPECT_EQ(m.code, r.code);
    EXPECT_EQ(m.line, r.line);
  }
}

TEST(GpxItems, Inventory) {
  std::string twoSegments = "<trk>\n <name>Day out</name>\n <trkseg>\n";
  for (int k = 0; k < 150; ++k) {
    if (k == 100) twoSegments += " </trkseg>\n <trkseg>\n";
    char point[160];
    std::snprintf(point, sizeof point,
                  "  <trkpt lat=\"%d.5\" lon=\"-%d.25\"><time>2014-02-19T13:%02d:%02dZ</time>"
                  "<name>p%d</name></trkpt>\n",
                  k % 90, k, k / 60, k % 60, k);
    twoSegments += point;
  }
  twoSegments += " </trkseg>\n</trk>";
  struct {
    std::string item;
    const char* line;
  } const rows[] = {
      {twoSegments,
       "  0.500000   -0.250000 to  59.500000 -149.250000 \"2014-02-19T13:00:00Z\" to "
       "\"2014-02-19T13:02:29Z\" 2/150 \"Day out\"\n"},
      // no name: the line ends after the counts
      {"<trk><trkseg><trkpt lat=\"1\" lon=\"2\"></trkpt></trkseg></trk>",
       "  1.000000    2.000000 to   1.000000    2.000000 UNKNOWN to UNKNOWN 1/1\n"},
      {"<trk><name>empty</name></trk>",
       "  0.000000    0.000000 to   0.000000    0.000000 UNKNOWN to UNKNOWN 0/0 \"empty\"\n"},
      // a time without its end tag ends the walk: later points are not counted
      {"<trk><trkpt lat=\"1\" lon=\"2\"><time>T</trkpt><trkpt lat=\"3\" lon=\"4\"></trkpt></trk>",
       "  1.000000    2.000000 to   1.000000    2.000000 UNKNOWN to UNKNOWN 0/1\n"},
      {"<trk", "  0.000000    0.000000 to   0.000000    0.000000 UNKNOWN to UNKNOWN 0/0\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.item.substr(0, 60));
    made m = make(trackToInventory, r.item);
    EXPECT_EQ(m.code, 0);
    EXPECT_EQ(m.line, r.line);
  }
}

TEST(GpxItems, GpxLine) {
  struct {
    const char* item;
    const char* line;
  } const rows[] = {
      {"<trkpt lat=\"1\"  lon=\"2\">\r\n   <ele> 3 </ele>\n   <name>two words</name>\r\n</trkpt>",
       "<trkpt lat=\"1\"  lon=\"2\"><ele>3</ele><name>twowords</name></trkpt>\n"},
      {"<wpt lat=\"1\"\tlon=\"2\">\t<name>a\tb</name></wpt>",  // tabs are kept everywhere
       "<wpt lat=\"1\"\tlon=\"2\">\t<name>a\tb</name></wpt>\n"},
      {"<wpt a=\"x > y\" b=\"1\">", "<wpt a=\"x >y\"b=\"1\">\n"},  // a '>' in a value ends the tag
      {"", "\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.item);
    made m = make(itemToGpxLine, r.item);
    EXPECT_EQ(m.code, 0);
    EXPECT_EQ(m.line, r.line);
  }
}

TEST(GpxItems, ScanFindsItemsBetweenTags) {
  const std::string file =
      "<wpt lat=\"1\" lon=\"2\"></wpt>"
      "<wpt lat=\"3\" lon=\"4\"><wpt lat=\"5\" lon=\"6\"></wpt>"  // first end tag missing
      "<WPT lat=\"7\" lon=\"8\"></WPT>"                          // case-sensitive
      "<wpt lat=\"9\"></wpt>"                                    // no lon: error 1
      "<wpt lat=\"10\" lon=\"11\"></wpt>";
  auto bytes = exactCopy(file);
  capture out, warn;
  EXPECT_EQ(scanGpxItems(bytes.get(), int(file.size()), gpxKindWaypointsClean, out.stream,
                         warn.stream),
            3);
  EXPECT_EQ(out.take(),
            "  1.000000    2.000000 UNKNOWN UNKNOWN\n"
            "  3.000000    4.000000 UNKNOWN UNKNOWN\n"
            " 10.000000   11.000000 UNKNOWN UNKNOWN\n");
  EXPECT_EQ(warn.take(), "Warning: error (1) in gpx file at character " +
                             std::to_string(file.find("<wpt lat=\"9")) +
                             " [<wpt lat=\"9\"></wpt><...]\n");

  capture none;
  EXPECT_EQ(scanGpxItems(bytes.get(), int(file.size()), -1, none.stream, none.stream), 0);
  EXPECT_EQ(scanGpxItems(bytes.get(), int(file.size()), gpxKindCount, none.stream, none.stream), 0);
  EXPECT_EQ(none.take(), "");
  EXPECT_EQ(gpxItemTitle(gpxKindCount), nullptr);
  EXPECT_STREQ(gpxItemTitle(gpxKindPointsGpx), "Track points (gpx-like lines)");
}

// Empty elements have no end tag: each is an item of its own, and the
// element after one keeps its own position and time.
TEST(GpxItems, EmptyElementsAreItems) {
  const std::string file =
      "<trkseg><trkpt lat=\"1\" lon=\"2\"/>\n"
      "<trkpt lat=\"3\" lon=\"4\"><time>T</time></trkpt>\n"
      "<trkpt lat=\"5\" lon=\"6\" />";
  auto bytes = exactCopy(file);
  capture clean, gpxLike, warn;
  EXPECT_EQ(scanGpxItems(bytes.get(), int(file.size()), gpxKindPointsClean, clean.stream,
                         warn.stream),
            3);
  EXPECT_EQ(scanGpxItems(bytes.get(), int(file.size()), gpxKindPointsGpx, gpxLike.stream,
                         warn.stream),
            3);
  EXPECT_EQ(clean.take(),
            "  1.000000    2.000000 UNKNOWN UNKNOWN\n"
            "  3.000000    4.000000 UNKNOWN \"T\"\n"
            "  5.000000    6.000000 UNKNOWN UNKNOWN\n");
  EXPECT_EQ(gpxLike.take(),
            "<trkpt lat=\"1\" lon=\"2\"/>\n"
            "<trkpt lat=\"3\" lon=\"4\"><time>T</time></trkpt>\n"
            "<trkpt lat=\"5\" lon=\"6\" />\n");
  EXPECT_EQ(warn.take(), "");
}

// Every prefix of a file, under every kind, through exact-size buffers: no
// read beyond the last byte (the sanitizer build stops at the first), and
// never more items than the whole file has.
TEST(GpxItems, TruncatedFilesStayInBounds) {
  const std::string file =
      "<gpx><wpt lat=\"46.1\" lon=\"14.2\"><ele>300.5</ele><time>2014-02-19T10:00:00Z</time>"
      "<name>Bled</name></wpt>\n<trk><name>Day</name><trkseg>\n"
      "<trkpt lat=\"46.05\" lon=\"14.51\"><ele>295.4</ele><time>2014-02-19T13:35:54Z</time></trkpt>\n"
      "<trkpt lat=46.06 lon=14.52><time>2014-02-19T13:36:04Z</time></trkpt>"
      "</trkseg></trk></gpx>";
  for (int kind = 0; kind < gpxKindCount; ++kind) {
    capture whole;
    const int all = scanGpxItems(file.data(), int(file.size()), kind, whole.stream, whole.stream);
    EXPECT_GT(all, 0) << kind;
    for (std::size_t cut = 0; cut <= file.size(); ++cut) {
      auto bytes = exactCopy(file.substr(0, cut));
      capture out, warn;
      const int items = scanGpxItems(bytes.get(), int(cut), kind, out.stream, warn.stream);
      ASSERT_LE(items, all) << kind << " " << cut;
      for (maker m : {trackToInventory, itemToCleanLine, itemToGpxLine}) {
        std::string line;
        m(bytes.get(), int(cut), &line);
      }
    }
  }
}
