// The element scan and scanTrackPoint jump between '<' characters and read
// plain decimals without strtod. These tests hold them to a plain reference
// that compares at every byte and reads every number with strtod: the same
// elements, offsets, codes and records, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "exactbytes.h"
#include "gpxscan.h"
#include "kqstring.h"
#include "zerutime.h"

namespace {

// ---- The reference: every byte compared, every number through strtod ----

bool refKeywordAt(const char* text, const char* end, const char* keyword, int n, int fold) {
  return text < end && end - text >= n && kqStrNCmp(text, keyword, n, fold) == 0;
}


const char* refCopyValue(const char* value, const char* limit, const char* end, const char* endTag,
                         int endTagLength, char* dst) {
  const long room = limit - value;
  for (int k = 0; k < gpxValueWindow && k < room; ++k) {
    if (refKeywordAt(value + k, end, endTag, endTagLength, 1)) {
      std::memcpy(dst, value, size_t(k));
      dst[k] = '\0';
      return value + k + endTagLength;
    }
  }
  return nullptr;
}

int refScanTrackPoint(const char* element, int length, const char* end, gpsLoc* point) {
  char lat[256] = "", lon[256] = "", ele[gpxValueWindow] = "", time[gpxValueWindow] = "";
  const char* limit = element + length;
  const char* p = element + 6;
  while (p < limit) {
    if (refKeywordAt(p, end, "lat=", 4, 1)) {
      if (!(p = kqNextFieldN(p + 4, end, lat, sizeof lat))) return gpxLatAtLineEnd;
    } else if (refKeywordAt(p, end, "lon=", 4, 1)) {
      if (!(p = kqNextFieldN(p + 4, end, lon, sizeof lon))) return gpxLonAtLineEnd;
    } else if (refKeywordAt(p, end, "<ele>", 5, 1)) {
      if (!(p = refCopyValue(p + 5, limit, end, "</ele>", 6, ele))) return gpxPointBad;
    } else if (refKeywordAt(p, end, "<time>", 6, 1)) {
      if (!(p = refCopyValue(p + 6, limit, end, "</time>", 7, time))) return gpxPointBad;
    } else {
      ++p;
    }
  }
  if (!lat[0] || !lon[0] || !time[0]) return gpxPointBad;
  const double la = std::strtod(lat, nullptr), lo = std::strtod(lon, nullptr);
  if (!(std::fabs(la) <= 90.0) || !(std::fabs(lo) <= 180.0)) return gpxPointBad;
  const double cm = std::trunc((std::strtod(ele, nullptr) + 0.005) * 100);
  if (!(cm >= -2147483648.0 && cm <= 2147483647.0)) return gpxPointBad;
  const double radians[2] = {la * 0.017453292519943295, lo * 0.017453292519943295};
  tzLatLonToPacked(tzDefaultEllipsoid(), radians, &point->position, nullptr);
  point->elevation = std::int32_t(cm);
  point->time = gpxTimeToSecs(time);
  return point->time == zeruBadTime ? gpxPointBad : gpxPointOk;
}

struct found {
  int rc, offset, code;
  gpsLoc point;  // meaningful for points only
};

std::vector<found> refScan(const exactBytes& bytes, int variant) {
  std::vector<found> out;
  const bool exact = variant == gpxScanExactTag;
  const char* const end = bytes.end();
  const char* p = bytes.begin();
  while (p < end) {
    if (!refKeywordAt(p, end, exact ? "<trkpt " : "<trkpt", exact ? 7 : 6, !exact)) {
      ++p;
      continue;
    }
    const long room = end - p;
    found f{};
    f.offset = int(p - bytes.begin());
    // An empty element (its start tag closed by "/>", no '<' before it)
    // ends there.
    int close = 1;
    while (close < gpxElementWindow && close < room && p[close] != '>' && p[close] != '<') ++close;
    if (close < gpxElementWindow && close < room && p[close] == '>' && p[close - 1] == '/') {
      f.code = refScanTrackPoint(p, close - 1, end, &f.point);
      f.rc = f.code == gpxPointOk ? gpxScanPoint : gpxScanFailed;
      out.push_back(f);
      p += close + 1;
      continue;
    }
    // Otherwise it ends at "</trkpt>", unless the window, the file or the
    // next start tag comes first.
    int i = 1;
    bool ended = false;
    for (; i < gpxElementWindow && i < room; ++i) {
      if (refKeywordAt(p + i, end, "</trkpt>", 8, 1)) {
        ended = true;
        break;
      }
      if (refKeywordAt(p + i, end, exact ? "<trkpt " : "<trkpt", exact ? 7 : 6, !exact)) break;
    }
    f.code = ended ? refScanTrackPoint(p, i, end, &f.point) : gpxNoEndTag;
    f.rc = f.code == gpxPointOk ? gpxScanPoint : gpxScanFailed;
    out.push_back(f);
    p += ended ? i + 8 : exact ? 7 : 6;
  }
  return out;
}

std::vector<found> scan(const exactBytes& bytes, int variant) {
  std::vector<found> out;
  gpxScan s;
  gpxScanStart(&s, bytes.begin(), bytes.size, variant);
  found f{};
  while ((f.rc = gpxNextElement(&s, tzDefaultEllipsoid(), &f.point, &f.offset, &f.code)) !=
         gpxScanEnd)
    out.push_back(f);
  return out;
}

void expectSame(const std::vector<found>& got, const std::vector<found>& want,
                const std::string& text) {
  ASSERT_EQ(got.size(), want.size()) << text;
  for (size_t k = 0; k < got.size(); ++k) {
    EXPECT_EQ(got[k].rc, want[k].rc) << k << ": " << text;
    EXPECT_EQ(got[k].offset, want[k].offset) << k << ": " << text;
    EXPECT_EQ(got[k].code, want[k].code) << k << ": " << text;
    if (want[k].rc == gpxScanPoint) {
      EXPECT_EQ(std::memcmp(&got[k].point, &want[k].point, sizeof(gpsLoc)), 0) << k << ": " << text;
    }
  }
}

std::string element(const std::string& lat, const std::string& lon, const std::string& ele) {
  return "<trkpt lat=\"" + lat + "\" lon=\"" + lon + "\"><ele>" + ele +
         "</ele><time>2014-02-19T13:35:54Z</time></trkpt>\n";
}

}  // namespace

// Texts made of the scanner's keywords, '<' and '>' in many places, values
// and arbitrary bytes, in both scan variants.
TEST(GpxScanReference, SameElementsOnRandomText) {
  const std::vector<std::string> pieces = {
      "<trkpt", "<trkpt ", "</trkpt>", "<TRKPT ", "</TrkPt>", "</trkpt", "lat=", "lon=", "LAT=",
      "Lon=", "l", "L", "\"", "'", "<ele>", "</ele>", "<ELE>", "</ele", "<time>", "</time>",
      "</TIME>", "<", "<<", ">", "2014-02-19T13:35:54Z", "2014:02:19 13:35:54", "46.05", "-14.5",
      "1e2", "0x10", "nan", " ", ",", "\n", "\r", "0", "12345678901234567890", ".", "-0.0",
      "<trkpt lat=\"1\" lon=\"2\">", "/>", "/", "<trkpt lat=\"3\" lon=\"4\"/>",
      std::string(300, 'x')};
  std::mt19937 rng(20140219);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const unsigned count = rng() % 80;
    for (unsigned k = 0; k < count; ++k) {
      const unsigned pick = rng() % 56;
      text += pick < pieces.size() ? pieces[pick] : std::string(1, char(rng()));
    }
    exactBytes bytes(text);
    for (int variant : {gpxScanAnyCase, gpxScanExactTag}) {
      expectSame(scan(bytes, variant), refScan(bytes, variant), text);
    }
  }
}

// Number texts at the edges of the fast decimal path, and many plain
// coordinates: the same packed positions and elevations as strtod gives.
TEST(GpxScanReference, NumbersReadAsStrtodReadsThem) {
  const char* const numbers[] = {
      "0", "-0", "-0.0", "+1", "1.", ".5", "-.5", "00046.0500000", "45.1234567", "-179.9999999",
      "90", "90.0000000000000001", "1234567890123456789", "12345678901234567890",
      "9007199254740992", "9007199254740993", "0.9007199254740993", "4.5e1", "4.5E+1", "0x1A",
      "1e", " 12.5", "12.5 ", "12.5abc", "-", ".", "", "inf", "nan", "0.000000000000000001",
      "1.0000000000000000001", "295.4", "-3.456", "3.456", "8848.86", "0.005", "-0.005"};
  std::string text;
  for (const char* n : numbers) text += element(n, "14.51", n);
  for (const char* n : numbers) text += element("46.05", n, "1");
  std::mt19937 rng(1990);
  char lat[40], lon[40], ele[40];
  for (int k = 0; k < 20000; ++k) {
    const int places = int(rng() % 12);
    std::snprintf(lat, sizeof lat, "%.*f", places, (rng() / 4294967296.0 - 0.5) * 180);
    std::snprintf(lon, sizeof lon, "%.*f", int(rng() % 12), (rng() / 4294967296.0 - 0.5) * 360);
    std::snprintf(ele, sizeof ele, "%.*f", int(rng() % 4), (rng() / 4294967296.0 - 0.2) * 9000);
    text += element(lat, lon, ele);
  }
  exactBytes bytes(text);
  const std::vector<found> got = scan(bytes, gpxScanAnyCase), want = refScan(bytes, gpxScanAnyCase);
  expectSame(got, want, "numbers");
  int points = 0;
  for (const found& f : want) points += f.rc == gpxScanPoint;
  EXPECT_GT(points, 20000);  // the random coordinates all scan
}

namespace {

// Numbers as logs write them, and texts that only start like one.
std::string randomNumber(std::mt19937& rng) {
  static const char* const odd[] = {"", "-", ".", "+.5", "1e3", "4.5E-1", "0x1A", " 12", "12 ",
                                    "nan", "inf", "12345678901234567890", "1.2.3", "--1",
                                    "9007199254740993", "45.<5", "1'", "0000000000000000000045.5"};
  if (rng() % 10 == 0) return odd[rng() % (sizeof odd / sizeof odd[0])];
  std::string text = rng() % 4 == 0 ? "-" : rng() % 20 == 0 ? "+" : "";
  const int whole = int(rng() % 5), fraction = int(rng() % 17);
  for (int k = 0; k < whole; ++k) text += char('0' + rng() % 10);
  if (fraction > 1 || whole == 0) text += '.';
  for (int k = 1; k < fraction; ++k) text += char('0' + rng() % 10);
  return text;
}

std::string randomTime(std::mt19937& rng) {
  static const char* const odd[] = {
      "", "2014-02-19T13:35:54", "2014-02-19T13:35:54.207Z", "2015-12-11T15:43:13.000+01:00",
      "2014:02:19 13:35:54", "1901-12-13T20:45:52Z", "2014-02-19T13:35:5", " 2014-02-19T13:35:54Z",
      "2014-02-19T13:35:54Z and more text, long enough to pass the window"};
  if (rng() % 6 == 0) return odd[rng() % (sizeof odd / sizeof odd[0])];
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", 1988 + int(rng() % 140),
                int(rng() % 14), int(rng() % 33), int(rng() % 25), int(rng() % 61),
                int(rng() % 61));
  return text;
}

// One track point written in one of the ways that logs and converters
// write them, now and then broken.
std::string randomElement(std::mt19937& rng) {
  static const char* const starts[] = {"<trkpt", "<trkpt", "<trkpt", "<TRKPT", "<TrkPt"};
  static const char* const gaps[] = {" ", " ", "  ", "\t", "\n", ", ", ",", "\r\n", ""};
  static const char* const ends[] = {"</trkpt>", "</trkpt>", "</trkpt>", "</TRKPT>", "</trkpt", ""};
  static const std::string extras[] = {
      "<extensions><gpxtpx:hr>121</gpxtpx:hr><gpxtpx:cad>lol</gpxtpx:cad></extensions>",
      "<sat>7</sat>", "<!-- l<> -->", "<name>Lake Bled</name>", "<trkpt", "<ele>", "</time>",
      "<time>", "lat=\"1\"", "\n      ", "<desc>" + std::string(70, 'l') + "</desc>"};
  auto gap = [&] { return std::string(gaps[rng() % (sizeof gaps / sizeof gaps[0])]); };
  const char quote = rng() % 8 == 0 ? '\'' : rng() % 40 == 0 ? ' ' : '"';
  const std::string lat =
      std::string(rng() % 9 ? "lat=" : "LAT=") + quote + randomNumber(rng) + quote;
  const std::string lon =
      std::string(rng() % 9 ? "lon=" : "Lon=") + quote + randomNumber(rng) + quote;
  std::string e = starts[rng() % (sizeof starts / sizeof starts[0])];
  e += rng() % 12 ? " " : "";
  e += rng() % 4 ? lat + gap() + lon : lon + gap() + lat;
  if (rng() % 15 == 0) e += " src=\"l/>\"";
  e += rng() % 20 == 0 ? "/>" : rng() % 30 == 0 ? "" : ">";
  std::vector<std::string> body;
  if (rng() % 5)
    body.push_back(std::string(rng() % 9 ? "<ele>" : "<ELE>") + randomNumber(rng) + "</ele>");
  if (rng() % 12)
    body.push_back(std::string(rng() % 9 ? "<time>" : "<Time>") + randomTime(rng) + "</time>");
  if (rng() % 4 == 0) body.push_back(extras[rng() % (sizeof extras / sizeof extras[0])]);
  std::shuffle(body.begin(), body.end(), rng);
  for (const std::string& part : body) e += gap() + part;
  e += gap() + ends[rng() % (sizeof ends / sizeof ends[0])] + "\n";
  return e;
}

}  // namespace

// Files of points as real logs hold them, a few of them broken, cut at
// random places and now and then with one byte changed: the scan (its
// one-pass reading of whole elements and the plain reading it leaves the
// rest to) gives what the reference gives, in both variants.
TEST(GpxScanReference, SameElementsOnLogLikeFiles) {
  std::mt19937 rng(46051451);
  for (int round = 0; round < 3000; ++round) {
    std::string text = rng() % 2 ? "<gpx><trk><trkseg>\n" : "";
    const int count = 1 + int(rng() % 12);
    for (int k = 0; k < count; ++k) text += randomElement(rng);
    if (rng() % 2) text += "</trkseg></trk></gpx>\n";
    if (rng() % 3 == 0) text.resize(rng() % (text.size() + 1));
    if (rng() % 4 == 0 && !text.empty()) text[rng() % text.size()] = char(rng());
    exactBytes bytes(text);
    for (int variant : {gpxScanAnyCase, gpxScanExactTag})
      expectSame(scan(bytes, variant), refScan(bytes, variant), text);
  }
}

// The 8-bytes-at-a-time decimal reader against the byte-by-byte one: texts
// of digits, points, signs and other bytes, from every start to every end
// of a block of their exact size.
TEST(GpxScanReference, DecimalReadersAgree) {
  std::mt19937 rng(53);
  const char alphabet[] = "0123456789012345678901234567890123456789..-+e\"<x";
  for (int round = 0; round < 3000; ++round) {
    const int size = int(rng() % 64);
    std::unique_ptr<char[]> bytes(new char[size > 0 ? size : 1]);
    const int letters = 10 + int(rng() % (sizeof alphabet - 11));
    for (int k = 0; k < size; ++k) bytes[k] = alphabet[rng() % letters];
    const char* base = bytes.get();
    for (int from = 0; from <= size; ++from)
      for (int to = from; to <= size; ++to) {
        double fast = -1, plain = -1;
        const char* a = gpxReadDecimal(base + from, base + to, &fast);
        const char* b = gpxReadDecimalPlain(base + from, base + to, &plain);
        ASSERT_EQ(a, b) << std::string(base + from, base + to);
        ASSERT_EQ(std::memcmp(&fast, &plain, sizeof fast), 0)
            << std::string(base + from, base + to);
      }
  }
}
