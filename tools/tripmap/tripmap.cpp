// tripmap -- writes one self-contained HTML page on standard output that
// shows the tracks of a .zeru database on a map and, when a list of located
// objects is given (geostamp's result lines), a marker for each located
// photo and a side panel of the photos that could not be placed.
//
// The page needs no file beside it: Leaflet's script and style are built
// into the program and written into the page. The map tiles come from
// OpenStreetMap; without a network the tracks and photos still show on a
// plain background.
//
// Size stays bounded whatever the database holds. Every track is simplified
// (Douglas-Peucker on the unit vectors, tolerance -s metres); when the
// points kept at that tolerance would still make the page larger than
// pageTarget bytes, the tolerance is raised until they fit. Coordinates are
// written with 6 decimals (about 0.1 m).
//
// Everything the user or a file supplies (names, reasons, the title) goes
// into the page as JSON strings inside a script element of type
// application/json, written so that no text can close that element, and
// the page shows them through textContent only: a name never becomes markup
// or script.
#include <stdio.h>  // open_memstream (POSIX)

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kqframe.h"
#include "kqinput.h"
#include "kqlist.h"
#include "kqmap.h"
#include "kqstring.h"
#include "leaflet_embed.h"
#include "objectlist.h"
#include "pointtext.h"
#include "terranum.h"
#include "zerudb.h"

namespace {

const char usageText[] =
    "Usage: %s [options] zeruFile [locatedFile] [options]\n"
    "  zeruFile:  .zeru database file\n"
    "  locatedFile:  text file of objects and their locations (geostamp's output)\n"
    "Options:\n"
    " -n=\"Name\" page title (default: the database's file name)\n"
    " -s=metres track simplification tolerance (default: 2)\n"
    KQ_USAGE_HELP KQ_USAGE_VERSION;

const kqToolInfo tool = {__FILE__, __DATE__, 0, 10, usageText,
                         kqLinesOfTool, tzPlatformCheck(nullptr)};

constexpr int textSize = 256;
// Database times count from 1990-01-01, the page's from 1970-01-01.
constexpr std::int64_t unixSecondsAt1990 = 631152000;
constexpr std::uint32_t secondsPerDay = 86400;

// The page aims at this size. Tracks take what is left after Leaflet, the
// page's own code and every track's and photo's fixed part; a kept point
// costs about pointBytes ("46.368860,14.092434,").
constexpr long long pageTarget = 4000000;
constexpr long long pageFixedBytes = 12000;
constexpr long long trackBytes = 48;
constexpr long long photoBytes = 48;
constexpr long long pointBytes = 21;

// One line of the located list.
struct photo {
  std::string name;
  bool located;
  double lat, lon;        // degrees
  double elevation;       // metres
  double error;           // metres; negative: bridged across a gap; NAN: none given
  std::string reason;     // not located: why
};

// One track's figures from the first pass over the database.
struct trackInfo {
  double length;  // metres, along every point that holds a position
  int firstRank;  // index of its first point in the rank table
  int ranked;     // points that hold a position
};

// -s: metres, a plain decimal number from 0 to half the Earth's
// circumference (beyond it every track is its two ends anyway).
double tolerance(const char* value) {
  char* end = nullptr;
  errno = 0;
  double metres = std::strtod(value, &end);
  if (end == value || *end != 0 || errno != 0 || !(metres >= 0 && metres <= 2e7))
    KQ_FATAL("Invalid tolerance [-s=%s]: give metres, 0 to 20000000 (-s=2)\n", value);
  return metres;
}

// Reads geostamp's (or phototag's) result lines through the one located-line
// reader. A line that is neither located nor unknown (no position, not a
// number, out of range, too long) gives a warning with its number and is
// left out; blank lines and # comments are skipped.
std::vector<photo> readLocated(const char* path, int* skipped) {
  FILE* in = KQ_OPEN_TEXT_OR_DIE(path);
  std::fprintf(stderr, "Object names and locations from [%s]\n", path);
  std::vector<photo> photos;
  kqListLine line;
  int rc;
  while ((rc = kqReadListLine(in, &line)) == 1) {
    locatedLine read;
    int result = line.tooLong ? locatedNoPosition : readLocatedLine(line.text.c_str(), &read);
    if (result == locatedBlank) continue;
    if (result == locatedUnknown) {
      // "unknown (Time before the first track)": the words in parentheses.
      const std::string& text = read.location;
      std::size_t open = text.find('('), close = text.rfind(')');
      bool inner = open != std::string::npos && close != std::string::npos && close > open;
      photos.push_back({read.name, false, 0, 0, 0, NAN,
                        inner ? text.substr(open + 1, close - open - 1) : text});
      continue;
    }
    if (result != locatedOk) {
      std::fprintf(stderr, "Warning [%s] line %lld: %s, skipped\n", path, line.number,
                   line.tooLong ? "line too long" : "no name and location");
      ++*skipped;
      continue;
    }
    // geostamp's elevation and error follow the location; other lists may
    // carry an elevation inside it and no error.
    photos.push_back({read.name, true, read.lat, read.lon,
                      read.hasEstimate ? read.estimateElevation : read.elevation,
                      read.hasEstimate ? read.estimateError : NAN, ""});
  }
  std::fclose(in);
  if (rc < 0) KQ_FATAL("Input file [%s] read error\n", path);
  // Not one line of it was a result line: the wrong file (such as the
  // object list that geostamp reads), not a list with a few bad lines.
  if (photos.empty() && *skipped > 0)
    KQ_FATAL("Input file [%s] holds no located or unknown object lines (geostamp's output)\n", path);
  return photos;
}

void putText(FILE* page, const char* text) { std::fputs(text, page); }
void putBytes(FILE* page, const unsigned char* bytes) {
  std::fputs(reinterpret_cast<const char*>(bytes), page);
}
void putFixed(FILE* page, double value, int decimals) {
  char text[64];
  std::fwrite(text, 1, static_cast<std::size_t>(fixedToText(value, 0, decimals, text)), page);
}

// Each track's length and the rank of each of its points (tzSimplifyRanks,
// resolved down to floor), in one table for all tracks: track k's ranks
// start at tracks[k].firstRank. A point that holds no position is neither
// drawn nor measured. ranks holds at least the database's point count.
void rankTracks(const zeruView& db, double floor, double meanRadius,
                std::vector<trackInfo>& tracks, std::vector<float>& ranks) {
  std::vector<Ivek8> vectors;
  int next = 0;
  for (int k = 0; k < db.trackCount; ++k) {
    const gpsLoc* points = zeruTrackPoints(&db, k);
    vectors.clear();
    for (int i = 0; i < db.tracks[k].pointCount; ++i) {
      if (!tzHasPosition(points[i].position)) continue;
      Ivek8 v;
      tzPackedToVec(points[i].position, 0, &v);
      vectors.push_back(v);
    }
    trackInfo& info = tracks[static_cast<std::size_t>(k)];
    info.firstRank = next;
    info.ranked = static_cast<int>(vectors.size());
    info.length = 0;
    for (std::size_t i = 1; i < vectors.size(); ++i)
      info.length += std::sqrt(tzChordSq(&vectors[i - 1], &vectors[i]));
    info.length *= meanRadius;
    tzSimplifyRanks(vectors.data(), info.ranked, floor, ranks.data() + next);
    next += info.ranked;
  }
}

const char pageHead[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<meta name=\"generator\" content=\"Solvane tripmap\">\n"
    "<title>tripmap</title>\n"
    "<style>\n";

const char pageStyle[] =
    "</style>\n"
    "<style>\n"
    "html, body { margin: 0; height: 100%; font: 14px/1.4 system-ui, sans-serif; }\n"
    "#map { position: absolute; top: 0; bottom: 0; left: 0; right: 320px; background: #e4e8ec; }\n"
    "#panel { position: absolute; top: 0; bottom: 0; right: 0; width: 320px; overflow: auto;\n"
    "  box-sizing: border-box; padding: 8px 12px; border-left: 1px solid #bbb; background: #fafafa; }\n"
    "#panel h1 { font-size: 18px; margin: 4px 0 6px; word-break: break-word; }\n"
    "#panel h2 { font-size: 15px; margin: 14px 0 4px; }\n"
    "#panel ul { list-style: none; padding: 0; margin: 0; }\n"
    "#panel li { margin: 3px 0; word-break: break-word; }\n"
    "#panel .reason { display: block; color: #a33; }\n"
    "#panel .place { cursor: pointer; color: #1a4f9c; }\n"
    ".swatch { display: inline-block; width: 18px; height: 5px; margin-right: 6px; vertical-align: middle; }\n"
    ".trip-popup b { font-weight: 600; }\n"
    "@media (max-width: 700px) { #map { right: 0; bottom: 40%; }\n"
    "  #panel { top: 60%; left: 0; width: auto; border-left: 0; border-top: 1px solid #bbb; } }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<pre id=\"errors\" hidden></pre>\n"
    // Any script error lands in the page itself, where a test (or a
    // curious user) can read it without a console.
    "<script>window.onerror = function (message, source, line) {\n"
    "  document.getElementById('errors').textContent += message + ' (line ' + line + ')\\n';\n"
    "};</script>\n"
    "<noscript><p>This page draws its map with JavaScript: allow scripts to see it.</p></noscript>\n"
    "<div id=\"map\"></div>\n"
    "<div id=\"panel\"><h1 id=\"title\"></h1><div id=\"summary\"></div>\n"
    "<h2>Days</h2><ul id=\"days\"></ul>\n"
    "<h2 id=\"unlocated-head\">Not located</h2><ul id=\"unlocated\"></ul>\n"
    "<h2 id=\"located-head\">Located</h2><ul id=\"located\"></ul></div>\n"
    "<script>\n";

// data.tracks: [start, end (Unix seconds), points, metres, day number, [lat, lon, ...]]
// data.photos: [name, lat, lon, elevation, error or null]
// data.unlocated: [name, reason]
const char pageScript[] =
    "</script>\n"
    "<script>\n"
    "(function () {\n"
    "  'use strict';\n"
    "  var data = JSON.parse(document.getElementById('trip-data').textContent);\n"
    "  var colours = ['#1f5fd1', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#17becf',\n"
    "                 '#8c564b', '#e377c2', '#7f7f7f', '#bcbd22'];\n"
    "  function el(tag, text, cls) {\n"
    "    var e = document.createElement(tag);\n"
    "    if (text !== undefined) e.textContent = text;\n"
    "    if (cls) e.className = cls;\n"
    "    return e;\n"
    "  }\n"
    "  function when(unix) {\n"
    "    return new Date(unix * 1000).toISOString().replace('T', ' ').replace('.000Z', ' UTC');\n"
    "  }\n"
    "  function day(unix) { return new Date(unix * 1000).toISOString().slice(0, 10); }\n"
    "  function distance(m) { return m < 1000 ? m.toFixed(0) + ' m' : (m / 1000).toFixed(2) + ' km'; }\n"
    "  function popup(title, rows) {\n"
    "    var box = el('div', undefined, 'trip-popup');\n"
    "    box.appendChild(el('b', title));\n"
    "    rows.forEach(function (r) {\n"
    "      var line = el('div');\n"
    "      line.appendChild(document.createTextNode(r[0] + ': ' + r[1]));\n"
    "      box.appendChild(line);\n"
    "    });\n"
    "    return box;\n"
    "  }\n"
    "  document.title = data.title;\n"
    "  document.getElementById('title').textContent = data.title;\n"
    "  var map = L.map('map');\n"
    "  L.tileLayer('https://tile.openstreetmap.org/{z}/{x}/{y}.png', {\n"
    "    maxZoom: 19,\n"
    "    attribution: '&copy; <a href=\"https://www.openstreetmap.org/copyright\">OpenStreetMap</a> contributors'\n"
    "  }).addTo(map);\n"
    "  L.control.scale().addTo(map);\n"
    "  var bounds = L.latLngBounds([]);\n"
    "  var days = {};\n"
    "  data.tracks.forEach(function (t, k) {  // numbered from 0, as baseview and basemap do\n"
    "    var c = t[5], line = [];\n"
    "    for (var i = 0; i + 1 < c.length; i += 2) line.push([c[i], c[i + 1]]);\n"
    "    var colour = colours[t[4] % colours.length];\n"
    "    var path = L.polyline(line, {color: colour, weight: 3, opacity: 0.85, className: 'trip-track'});\n"
    "    path.bindPopup(function () {\n"
    "      return popup('Track ' + k, [['Start', when(t[0])], ['End', when(t[1])],\n"
    "                   ['Points', String(t[2])], ['Length', distance(t[3])]]);\n"
    "    }).addTo(map);\n"
    "    if (line.length) bounds.extend(path.getBounds());\n"
    "    var d = days[t[4]] || (days[t[4]] = {date: day(t[0]), colour: colour, tracks: 0, metres: 0});\n"
    "    d.tracks += 1;\n"
    "    d.metres += t[3];\n"
    "  });\n"
    "  var dayList = document.getElementById('days');\n"
    "  Object.keys(days).sort(function (a, b) { return a - b; }).forEach(function (k) {\n"
    "    var d = days[k], item = el('li');\n"
    "    var swatch = el('span', undefined, 'swatch');\n"
    "    swatch.style.background = d.colour;\n"
    "    item.appendChild(swatch);\n"
    "    item.appendChild(document.createTextNode(d.date + ': ' + d.tracks + (d.tracks === 1 ? ' track, ' : ' tracks, ') + distance(d.metres)));\n"
    "    dayList.appendChild(item);\n"
    "  });\n"
    "  var located = document.getElementById('located');\n"
    "  data.photos.forEach(function (p) {\n"
    "    var at = [p[1], p[2]], error = p[4];\n"
    "    if (error !== null) {\n"
    "      L.circle(at, {radius: Math.abs(error), color: '#c0392b', weight: 1, fillOpacity: 0.08,\n"
    "                    dashArray: error < 0 ? '4 4' : null, interactive: false, className: 'trip-error'}).addTo(map);\n"
    "    }\n"
    "    var rows = [['Position', p[1].toFixed(6) + ', ' + p[2].toFixed(6)], ['Elevation', p[3].toFixed(1) + ' m']];\n"
    "    if (error !== null)\n"
    "      rows.push(['Error', Math.abs(error).toFixed(1) + ' m' + (error < 0 ? ' (bridged a gap between tracks)' : '')]);\n"
    "    var marker = L.circleMarker(at, {radius: 6, color: '#ffffff', weight: 2, fillColor: '#c0392b',\n"
    "                                     fillOpacity: 1, className: 'trip-photo'});\n"
    "    marker.bindPopup(function () { return popup(p[0], rows); }).addTo(map);\n"
    "    bounds.extend(at);\n"
    "    var item = el('li', p[0], 'place');\n"
    "    item.addEventListener('click', function () { map.setView(at, Math.max(map.getZoom(), 16)); marker.openPopup(); });\n"
    "    located.appendChild(item);\n"
    "  });\n"
    "  var unlocated = document.getElementById('unlocated');\n"
    "  data.unlocated.forEach(function (u) {\n"
    "    var item = el('li', u[0] + ' ');\n"
    "    item.appendChild(el('span', u[1], 'reason'));\n"
    "    unlocated.appendChild(item);\n"
    "  });\n"
    "  document.getElementById('unlocated-head').textContent = 'Not located (' + data.unlocated.length + ')';\n"
    "  document.getElementById('located-head').textContent = 'Located (' + data.photos.length + ')';\n"
    "  document.getElementById('summary').textContent = data.tracks.length + ' tracks, ' + data.points +\n"
    "    ' points (' + data.drawn + ' drawn), ' + data.photos.length + ' photos located';\n"
    "  if (bounds.isValid()) map.fitBounds(bounds, {padding: [24, 24], maxZoom: 17});\n"
    "  else map.setView([20, 0], 2);\n"
    "  document.body.setAttribute('data-ready', 'yes');\n"
    "})();\n"
    "</script>\n"
    "</body>\n"
    "</html>\n";

}  // namespace

int main(int argc, char* argv[]) {
  tzEllipsoid ellipsoid;
  tzEllipsoidInit(tzSuiteA, tzSuiteB, &ellipsoid);
  const double meanRadius = tzMeanRadius(&ellipsoid);

  char title[textSize] = "";
  double metres = 2.0;
  int letter;
  const char* value;
  while ((letter = kqGetOption(argc, argv, &value)) != -1) {
    switch (letter) {
      case 'n':
        if (kqStrCopy(title, -textSize, value) != 0) kqTrimPartialUtf8(title);
        break;
      case 's': metres = tolerance(value); break;
      default: kqToolOption(tool, letter);
    }
  }

  const char* dbArgument = kqNextArgument(argc, argv);
  if (!dbArgument) KQ_FATAL("No input file name given\n");
  const char* dbPath = dbArgument;
  const char* listPath = kqNextArgument(argc, argv);

  kqMappedFile mapped;
  zeruView db;
  ZERU_OPEN_OR_DIE(dbPath, &mapped, &db);

  // trailbase stores each point once, in one track. Tracks that share
  // points (a damaged or made-up file) would overrun the rank table.
  long long trackPoints = 0;
  for (int k = 0; k < db.trackCount; ++k) trackPoints += db.tracks[k].pointCount;
  if (trackPoints > db.pointCount)
    KQ_FATAL("file [%s] is a damaged zeru database: its tracks share points\n", dbPath);

  int skipped = 0;
  std::vector<photo> photos;
  if (listPath) photos = readLocated(listPath, &skipped);

  // The points a page can hold besides everything else.
  long long nameBytes = 0;
  for (const photo& p : photos) nameBytes += static_cast<long long>(p.name.size() + p.reason.size());
  const long long budget = (pageTarget - pageFixedBytes - static_cast<long long>(sizeof leafletScript) -
                            static_cast<long long>(sizeof leafletStyle) - trackBytes * db.trackCount -
                            photoBytes * static_cast<long long>(photos.size()) - nameBytes) /
                           pointBytes;

  // Ranks are resolved down to a floor: -s, or, for a database with more
  // points than the page holds, a first guess at the tolerance the budget
  // will force (splits below it are wasted work, and they are most of it).
  // A guess that keeps no more points than the budget was too high: it is
  // lowered toward -s and the ranks made again.
  std::vector<trackInfo> tracks(static_cast<std::size_t>(db.trackCount));
  std::vector<float> ranks(static_cast<std::size_t>(db.pointCount));
  const double leastFloor = metres / meanRadius;
  double floor = leastFloor;
  if (budget > 0 && db.pointCount > budget)
    floor = leastFloor * std::sqrt(static_cast<double>(db.pointCount) / static_cast<double>(budget));
  for (;;) {
    rankTracks(db, floor, meanRadius, tracks, ranks);
    long long above = 0;
    for (float r : ranks) above += r > static_cast<float>(floor);
    if (floor <= leastFloor || above > budget) break;
    floor = std::max(leastFloor, floor / 4);
  }

  // The tolerance: -s, or more when the points it keeps would not fit the
  // page. Ranks are non-negative floats (the two ends of a track infinite),
  // whose bit patterns sort as the values do: their top 16 bits make a
  // histogram of 1/128-octave bins, and the bins taken from the top down
  // until the budget is spent give the smallest tolerance that fits.
  // The ends of the tracks (+infinity) stay whatever -s says.
  float cut = static_cast<float>(std::min(leastFloor, 3.4e38));
  long long kept = 0;
  std::vector<std::uint32_t> bins(65536, 0);
  for (float r : ranks) {
    std::uint32_t bits;
    std::memcpy(&bits, &r, sizeof bits);
    ++bins[bits >> 16];
    kept += r > cut;
  }
  const bool raised = kept > budget;
  if (raised) {
    long long fit = 0;
    std::uint32_t bin = 0xFFFF;
    while (bin > 0 && fit + bins[bin] <= budget) fit += bins[bin--];
    if (bin >= 0x7F80) {
      cut = 3.4e38f;  // even the ends of the tracks overflow the budget: only they stay
    } else {
      std::uint32_t bits = bin << 16 | 0xFFFF;  // the largest float of that bin
      float fits;
      std::memcpy(&fits, &bits, sizeof fits);
      if (fits > cut) cut = fits;
    }
    kept = 0;
    for (float r : ranks) kept += r > cut;
  }

  // The page goes to memory first: its size is reported, and a failed run
  // leaves no half page on standard output.
  char* pageBuffer = nullptr;
  std::size_t pageSize = 0;
  FILE* page = open_memstream(&pageBuffer, &pageSize);
  if (!page) KQ_FATAL("out of memory for the page\n");

  putText(page, pageHead);
  putBytes(page, leafletStyle);
  putText(page, pageStyle);
  putBytes(page, leafletScript);
  putText(page, "</script>\n<script type=\"application/json\" id=\"trip-data\">\n{\"title\":");
  char baseName[textSize];
  kqFputJson(title[0] ? title : kqModuleFileName(dbPath, baseName), page);
  std::fprintf(page, ",\"points\":%d,\"drawn\":%lld,\n\"tracks\":[", db.pointCount, kept);
  // A track's day is the UTC day it starts on, numbered by the days that
  // have tracks (the table is in start order): the page colours by that
  // number, so two days listed one after the other never share a colour.
  int day = -1;
  std::uint32_t lastDay = 0;
  for (int k = 0; k < db.trackCount; ++k) {
    const gpsTrack& track = db.tracks[k];
    const trackInfo& info = tracks[static_cast<std::size_t>(k)];
    if (day < 0 || track.startTime / secondsPerDay != lastDay) {
      ++day;
      lastDay = track.startTime / secondsPerDay;
    }
    std::fprintf(page, "%s\n[%lld,%lld,%d,%.0f,%d,[", k ? "," : "",
                 static_cast<long long>(track.startTime + unixSecondsAt1990),
                 static_cast<long long>(track.endTime + unixSecondsAt1990), track.pointCount,
                 info.length, day);
    const gpsLoc* points = zeruTrackPoints(&db, k);
    const float* rank = ranks.data() + info.firstRank;
    bool first = true;
    for (int i = 0, r = 0; i < track.pointCount; ++i) {
      if (!tzHasPosition(points[i].position)) continue;
      if (rank[r++] <= cut) continue;
      double latLon[2];
      tzPackedToLatLon(&ellipsoid, points[i].position, 0, latLon);
      if (!first) std::fputc(',', page);
      first = false;
      putFixed(page, latLon[0] * tzDegreesPerRadian, 6);
      std::fputc(',', page);
      putFixed(page, latLon[1] * tzDegreesPerRadian, 6);
    }
    putText(page, "]]");
  }
  putText(page, "],\n\"photos\":[");
  int located = 0, unlocated = 0;
  for (const photo& p : photos) {
    if (!p.located) continue;
    putText(page, located++ ? ",\n[" : "\n[");
    kqFputJson(p.name.c_str(), page);
    std::fputc(',', page);
    putFixed(page, p.lat, 6);
    std::fputc(',', page);
    putFixed(page, p.lon, 6);
    std::fputc(',', page);
    putFixed(page, p.elevation, 1);
    std::fputc(',', page);
    if (std::isnan(p.error)) putText(page, "null");
    else putFixed(page, p.error, 1);
    std::fputc(']', page);
  }
  putText(page, "],\n\"unlocated\":[");
  for (const photo& p : photos) {
    if (p.located) continue;
    putText(page, unlocated++ ? ",\n[" : "\n[");
    kqFputJson(p.name.c_str(), page);
    std::fputc(',', page);
    kqFputJson(p.reason.c_str(), page);
    std::fputc(']', page);
  }
  putText(page, "]}\n");
  putText(page, pageScript);
  if (std::fclose(page) != 0 || !pageBuffer) KQ_FATAL("out of memory for the page\n");

  std::fwrite(pageBuffer, 1, pageSize, stdout);
  std::free(pageBuffer);
  // The page is complete: a write error must end the run before the
  // report could call it written.
  KQ_CHECK_OUTPUT();
  kqUnmapFile(&mapped);

  std::fprintf(stderr, "Tracks: %d, points: %d, drawn: %lld (tolerance %.1f m%s)\n",
               db.trackCount, db.pointCount, kept,
               raised ? static_cast<double>(cut) * meanRadius : metres,
               raised ? ", raised to keep the page small" : "");
  if (listPath)
    std::fprintf(stderr, "Photos: %d located, %d not located, %d lines skipped\n", located,
                 unlocated, skipped);
  std::fprintf(stderr, "Page of %zu bytes written\n", pageSize);
  return 0;
}
