// The element scan and scanTrackPoint jump between '<' characters and read
// plain decimals without strtod. These tests hold them to a plain reference
// that compares at every byte and reads every number with strtod: the same
// elements, offsets, codes and records, bit for bit.
#include <gtest/gtest.h>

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
