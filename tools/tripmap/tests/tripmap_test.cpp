// tripmap as a whole program: the page it writes for the example day, the
// names that must stay text, the size bound, the refusals; and the page as
// headless Chromium runs it, with the network off.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolrun.h"

namespace {

using testkit::runTool;
using testkit::tempDir;

// Names that must reach the page as text, in the list forms geostamp writes.
const char oddNames[] =
    "\"</script><b>x</b>\" \" 46.362000   14.090000\"  480.0  5.0\n"
    "'say \"cheese\".jpg' \" 46.363000   14.091000\"  480.0  -12.5\n"
    "\"Tom & Jerry <3>.jpg\" \"unknown (Time after the last track)\"\n"
    "\"Caf\xC3\xA9 \xE2\x98\x95 \xE2\x80\xA8.jpg\" \" 46.364000   14.092000\"  480.0  5.0\n"
    "\"Latin \xE9t\xE9.jpg\" \"unknown (</script><b>x</b>)\"\n";

struct example {
  tempDir dir;
  std::string db = dir / "day.zeru";
  std::string list = dir / "located.txt";
  example() {
    testkit::toolResult built =
        runTool("trailbase", {std::string(SOLVANE_SOURCE_DIR) + "/examples/gpx/", db});
    EXPECT_EQ(built.status, 0) << built.err;
    testkit::writeFile(list, testkit::readFile(std::string(SOLVANE_SOURCE_DIR) +
                                               "/examples/expected/located.txt") +
                                 oddNames);
  }
};

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The coordinates the page draws for the whole database, as "lat,lon" pairs.
int drawn(const std::string& err) {
  std::size_t at = err.find("drawn: ");
  return at == std::string::npos ? -1 : std::atoi(err.c_str() + at + 7);
}

}  // namespace

TEST(Tripmap, PageOfTheExampleDay) {
  example ex;
  testkit::toolResult r = runTool("tripmap", {"-n=Lake Bled & <friends>", ex.db, ex.list});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "Object names and locations from [" + ex.list + "]\n"
            "Tracks: 3, points: 4203, drawn: " + std::to_string(drawn(r.err)) +
            " (tolerance 2.0 m)\n"
            "Photos: 8 located, 5 not located, 0 lines skipped\n"
            "Page of " + std::to_string(r.out.size()) + " bytes written\n");
  EXPECT_EQ(r.out.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_EQ(r.out.substr(r.out.size() - 8), "</html>\n");
  EXPECT_NE(r.out.find("{\"title\":\"Lake Bled \\u0026 \\u003cfriends\\u003e\""), std::string::npos);
  // Start and end in Unix seconds, points, metres, day; then 6 decimals.
  EXPECT_NE(r.out.find("\n[1718438400,1718443800,1081,6032,0,[46.362814,14.082701,"),
            std::string::npos);
  EXPECT_NE(r.out.find("[\"IMG_0103.jpg\",46.362790,14.082701,478.4,-26.2]"), std::string::npos);
  EXPECT_NE(r.out.find("[\"IMG_0105.jpg\",\"Between tracks, large gap\"]"), std::string::npos);

  // Every name is a JSON string that no text can end early: the page holds
  // only its own script and markup closers, the names their escaped forms.
  EXPECT_EQ(count(r.out, "</script>"), 4);
  EXPECT_EQ(count(r.out, "<b>"), 0);
  EXPECT_NE(r.out.find("[\"\\u003c/script\\u003e\\u003cb\\u003ex\\u003c/b\\u003e\",46.362000,"),
            std::string::npos);
  EXPECT_NE(r.out.find("[\"say \\\"cheese\\\".jpg\",46.363000,14.091000,480.0,-12.5]"),
            std::string::npos);
  EXPECT_NE(r.out.find("[\"Tom \\u0026 Jerry \\u003c3\\u003e.jpg\",\"Time after the last track\"]"),
            std::string::npos);
  EXPECT_NE(r.out.find("[\"Caf\xC3\xA9 \xE2\x98\x95 \\u2028.jpg\","), std::string::npos);
  EXPECT_NE(r.out.find("[\"Latin \\u00e9t\\u00e9.jpg\",\"\\u003c/script\\u003e"), std::string::npos);

  // Without a list: the tracks alone, named after the database file.
  testkit::toolResult bare = runTool("tripmap", {ex.db});
  ASSERT_EQ(bare.status, 0) << bare.err;
  EXPECT_NE(bare.out.find("{\"title\":\"day.zeru\""), std::string::npos);
  EXPECT_NE(bare.out.find("\"photos\":[],\n\"unlocated\":[]}"), std::string::npos);
  EXPECT_EQ(bare.err.find("Photos:"), std::string::npos);
}

TEST(Tripmap, ToleranceThinsTheTracks) {
  example ex;
  int last = 4204;
  for (const char* s : {"-s=0", "-s=2", "-s=10", "-s=100"}) {
    testkit::toolResult r = runTool("tripmap", {s, ex.db});
    ASSERT_EQ(r.status, 0) << s << r.err;
    const int n = drawn(r.err);
    EXPECT_LT(n, last) << s;
    EXPECT_GE(n, 6) << s;  // both ends of each track stay
    last = n;
  }
  // With no tolerance, only points on the line between their neighbours go.
  EXPECT_LT(drawn(runTool("tripmap", {"-s=100", ex.db}).err), 200);
  EXPECT_GT(drawn(runTool("tripmap", {"-s0", ex.db}).err), 4000);
}

TEST(Tripmap, TracksColouredByTheDaysThatHaveTracks) {
  // Tracks on 1, 1 (later) and 9 June: day numbers 0, 0, 1, so two days
  // listed one after the other never share a colour, however far apart.
  tempDir dir;
  std::string gpx = "<gpx><trk><trkseg>\n";
  for (const char* start : {"2024-06-01T08:00", "2024-06-01T15:00", "2024-06-09T08:00"})
    for (int s = 0; s < 3; ++s)
      gpx += "<trkpt lat=\"46.3\" lon=\"14." + std::to_string(s) + "\"><time>" + start + ":0" +
             std::to_string(s) + "Z</time></trkpt>\n";
  testkit::writeFile(dir / "days.gpx", gpx + "</trkseg></trk></gpx>\n");
  ASSERT_EQ(runTool("trailbase", {dir / "days.gpx", dir / "days.zeru"}).status, 0);
  testkit::toolResult r = runTool("tripmap", {dir / "days.zeru"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n[1717228800,1717228802,3,"), std::string::npos);
  EXPECT_EQ(count(r.out, ",0,[46.300000,14.000000,"), 2);
  EXPECT_EQ(count(r.out, ",1,[46.300000,14.000000,"), 1);
}

TEST(Tripmap, PageStaysSmallForAHugeTrack) {
  // 400,000 points of a random walk, every one of them a corner: the
  // tolerance must rise until the page fits its budget.
  tempDir dir;
  std::string gpx = "<gpx><trk><trkseg>\n";
  unsigned long long s = 12345;
  double lat = 46.3, lon = 14.1;
  char line[160];
  for (int i = 0; i < 400000; ++i) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    lat += (static_cast<int>(s >> 33 & 0x7FF) - 1024) * 1e-7;
    lon += (static_cast<int>(s >> 13 & 0x7FF) - 1024) * 1e-7;
    std::snprintf(line, sizeof line,
                  "<trkpt lat=\"%.7f\" lon=\"%.7f\"><time>2024-06-%02dT%02d:%02d:%02dZ</time></trkpt>\n",
                  lat, lon, 1 + i / 86400, i / 3600 % 24, i / 60 % 60, i % 60);
    gpx += line;
  }
  gpx += "</trkseg></trk></gpx>\n";
  testkit::writeFile(dir / "walk.gpx", gpx);
  testkit::toolResult built = runTool("trailbase", {dir / "walk.gpx", dir / "walk.zeru"});
  ASSERT_EQ(built.status, 0) << built.err;
  testkit::toolResult r = runTool("tripmap", {dir / "walk.zeru"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Tracks: 1, points: 400000, drawn: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(", raised to keep the page small)"), std::string::npos) << r.err;
  EXPECT_LE(r.out.size(), 4000000u);
  EXPECT_GT(r.out.size(), 3000000u);  // and uses the budget, not far less
}

TEST(Tripmap, Refusals) {
  example ex;
  testkit::writeFile(ex.dir / "bad.txt",
                     "# comment\n\n"
                     "\"a.jpg\" \" 46.1 nonsense\" 1.0 5.0\n"
                     "\"b.jpg\" \" 146.1 14.0\" 1.0 5.0\n"
                     "\"c.jpg\"\n"
                     "\"d.jpg\" \" 46.1 14.0\" 1.0 5.0\n"
                     "\"m.jpg\" \" 46:22.132   -14:05.546\"  480.2  5.0\n" +  // geostamp -m
                     std::string(5000, 'x') + "\n");
  testkit::toolResult partly = runTool("tripmap", {ex.db, ex.dir / "bad.txt"});
  EXPECT_EQ(partly.status, 0) << partly.err;
  for (int line : {3, 4, 5})
    EXPECT_NE(partly.err.find("] line " + std::to_string(line) + ": no name and location, skipped"),
              std::string::npos) << partly.err;
  EXPECT_NE(partly.err.find("] line 8: line too long, skipped"), std::string::npos) << partly.err;
  EXPECT_NE(partly.err.find("Photos: 2 located, 0 not located, 4 lines skipped"), std::string::npos);
  EXPECT_NE(partly.out.find("[\"m.jpg\",46.368867,-14.092433,480.2,5.0]"), std::string::npos);

  testkit::writeFile(ex.dir / "text.zeru", "not a database at all, not a database at all\n");
  // The object list geostamp reads, given by mistake.
  testkit::writeFile(ex.dir / "times.txt", testkit::readFile(std::string(SOLVANE_SOURCE_DIR) +
                                                             "/examples/expected/photos.txt"));
  // Track 1 made to start one point early, at track 0's last point, with
  // its start time to match: a table the checked reader takes, but two
  // tracks that share a point.
  std::string shared = testkit::readFile(ex.db);
  const std::int32_t base = 1080, points = 1022;
  shared.replace(72 + 48 + 8, 4, shared.substr(72 + 12, 4));
  shared.replace(72 + 48 + 32, 4, reinterpret_cast<const char*>(&base), 4);
  shared.replace(72 + 48 + 36, 4, reinterpret_cast<const char*>(&points), 4);
  testkit::writeFile(ex.dir / "shared.zeru", shared);
  struct {
    std::vector<std::string> args;
    std::string message;
  } const rows[] = {
      {{}, "No input file name given"},
      {{"-s=abc", ex.db}, "Invalid tolerance [-s=abc]"},
      {{"-s=-1", ex.db}, "Invalid tolerance [-s=-1]"},
      {{"-s=2m", ex.db}, "Invalid tolerance [-s=2m]"},
      {{"-s=1e300", ex.db}, "Invalid tolerance [-s=1e300]"},
      {{"-s=nan", ex.db}, "Invalid tolerance [-s=nan]"},
      {{ex.dir / "none.zeru"}, "mapping error"},
      {{ex.dir / "text.zeru"}, "appears not to be a zeru database"},
      {{ex.dir / "shared.zeru"}, "is a damaged zeru database: its tracks share points"},
      {{ex.db, ex.dir / "none.txt"}, "open error"},
      {{ex.db, ex.dir / "times.txt"}, "holds no located or unknown object lines"},
      {{ex.db, ex.dir.path() + "/"}, "open error"},
      {{"-q", ex.db}, "Error: unexpected option"},
  };
  for (const auto& row : rows) {
    testkit::toolResult r = runTool("tripmap", row.args);
    EXPECT_EQ(r.status, 1) << row.message;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << row.message;  // no half page
  }
}

// The page in a real browser: headless Chromium with every connection sent
// to a closed port, so the tiles fail as they would offline. One browser
// run (Chromium is heavy): the DOM after the scripts ran.
TEST(Tripmap, ChromiumShowsTracksAndPhotosOffline) {
  std::string chromium;
  for (const char* name : {"chromium", "chromium-browser", "google-chrome"})
    if (testkit::haveProgram(name)) {
      chromium = name;
      break;
    }
  if (chromium.empty()) GTEST_SKIP() << "Chromium is not installed (Debian: apt-get install chromium): page not run in a browser";

  example ex;
  const std::string page = ex.dir / "trip.html";
  testkit::toolResult r = runTool("tripmap", {ex.db, ex.list}, "", page);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string browser = chromium +
                              " --headless --no-sandbox --disable-gpu --no-first-run"
                              " --disable-extensions --disable-background-networking"
                              " --proxy-server=127.0.0.1:9 --user-data-dir='" + ex.dir.path() +
                              "/profile' --window-size=1000,700 ";
  int status = -1;
  const std::string dom =
      testkit::runShell(browser + "--dump-dom 'file://" + page + "' 2>/dev/null", &status);
  ASSERT_EQ(status, 0);
  ASSERT_NE(dom.find("data-ready=\"yes\""), std::string::npos) << "the page script did not finish";
  EXPECT_NE(dom.find("<pre id=\"errors\" hidden=\"\"></pre>"), std::string::npos)
      << "script errors: " << dom.substr(dom.find("<pre id=\"errors\""), 400);
  // One line per track of the database, one marker per located line.
  EXPECT_EQ(count(dom, "class=\"trip-track "), 3);
  EXPECT_EQ(count(dom, "class=\"trip-photo "), 8);
  EXPECT_EQ(count(dom, "class=\"trip-error\""), 8);
  // The names are text: the markup they hold is escaped in the DOM, never
  // an element of it.
  EXPECT_EQ(count(dom, "<b>x</b>"), 0);
  EXPECT_EQ(count(dom, "<li class=\"place\">&lt;/script&gt;&lt;b&gt;x&lt;/b&gt;</li>"), 1);
  EXPECT_EQ(count(dom, "<span class=\"reason\">&lt;/script&gt;&lt;b&gt;x&lt;/b&gt;</span>"), 1);
  EXPECT_NE(dom.find("<li class=\"place\">say \"cheese\".jpg</li>"), std::string::npos);
  EXPECT_NE(dom.find("<li>Tom &amp; Jerry &lt;3&gt;.jpg <span"), std::string::npos);
  EXPECT_NE(dom.find("Caf\xC3\xA9 \xE2\x98\x95"), std::string::npos);
  EXPECT_NE(dom.find("Latin \xC3\xA9t\xC3\xA9.jpg"), std::string::npos);
  EXPECT_NE(dom.find("Not located (5)"), std::string::npos);

  // TRIPMAP_SCREENSHOT=file.png: also a picture of the example day's page
  // (the README's, remade with this).
  if (const char* shot = std::getenv("TRIPMAP_SCREENSHOT")) {
    testkit::writeFile(ex.list, testkit::readFile(std::string(SOLVANE_SOURCE_DIR) +
                                                  "/examples/expected/located.txt"));
    ASSERT_EQ(runTool("tripmap", {"-n=Lake Bled, 15 June 2024", ex.db, ex.list}, "", page).status, 0);
    testkit::runShell(browser + "--hide-scrollbars --screenshot='" + shot + "' 'file://" + page +
                      "' 2>/dev/null", &status);
    EXPECT_EQ(status, 0);
  }
}
