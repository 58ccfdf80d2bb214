// benchgen -- writes a reproducible benchmark data set: many GPX track logs
// and a list of photo times for them.
//
//   benchgen <outdir> <files> <points-per-file> <objects> [seed]
//
// Writes <outdir>/gpx/log_NNNNN.gpx, one log per day from 2014-01-01, and
// <outdir>/objects.txt. Each log is a random walk somewhere in Slovenia at
// steps of 1 to 6 s, with a pause of 301 to 1200 s about every 600 points
// (so trailbase splits it into tracks); 10000 points span about 13 hours,
// so logs of that size do not overlap in time. Of the objects, nine in ten
// fall inside a random log's time span, the rest anywhere from a day before
// the first log to a day after the last; a quarter of them carry the EXIF
// form of the time-stamp, in quotes. The same seed gives the same bytes on
// every machine: the generator uses its own integer random numbers, not the
// standard library's distributions.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct rng {
  std::uint64_t s;
  std::uint64_t next() {  // splitmix64
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double unit() { return (next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
};

// Unix time of 2014-01-01 00:00:00 UTC.
constexpr long long dayOne = 1388534400;

// Civil date of a Unix day number (days since 1970-01-01), proleptic Gregorian.
void civil(long long days, int* y, int* m, int* d) {
  days += 719468;
  long long era = (days >= 0 ? days : days - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(days - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

void stamp(long long unixTime, bool exif, char* out) {
  long long days = unixTime / 86400, sec = unixTime % 86400;
  int y, m, d;
  civil(days, &y, &m, &d);
  std::sprintf(out, exif ? "%04d:%02d:%02d %02d:%02d:%02d" : "%04d-%02d-%02dT%02d:%02d:%02dZ", y, m,
               d, static_cast<int>(sec / 3600), static_cast<int>(sec / 60 % 60),
               static_cast<int>(sec % 60));
}

[[noreturn]] void die(const char* what, const std::string& path) {
  std::fprintf(stderr, "benchgen: %s [%s]: %s\n", what, path.c_str(), std::strerror(errno));
  std::exit(1);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: benchgen <outdir> <files> <points-per-file> <objects> [seed]\n");
    return 1;
  }
  const std::string outDir = argv[1];
  const long files = std::atol(argv[2]), perFile = std::atol(argv[3]), objects = std::atol(argv[4]);
  rng r{argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 20140219ull};
  if (files < 1 || perFile < 1 || objects < 0) {
    std::fprintf(stderr, "benchgen: counts must be positive\n");
    return 1;
  }
  ::mkdir(outDir.c_str(), 0755);
  const std::string gpxDir = outDir + "/gpx";
  if (::mkdir(gpxDir.c_str(), 0755) != 0 && errno != EEXIST) die("cannot create", gpxDir);

  std::vector<long long> spanStart(files), spanEnd(files);
  std::vector<char> buf(1 << 20);
  char line[256], when[32];
  for (long f = 0; f < files; ++f) {
    char name[64];
    std::snprintf(name, sizeof name, "/log_%05ld.gpx", f);
    const std::string path = gpxDir + name;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) die("cannot create", path);
    std::setvbuf(out, buf.data(), _IOFBF, buf.size());
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<gpx version=\"1.1\" creator=\"solvane benchgen\">\n <trk>\n  <trkseg>\n", out);
    double lat = 45.5 + 1.3 * r.unit(), lon = 13.5 + 3.0 * r.unit(), ele = 200 + 1500 * r.unit();
    long long t = dayOne + 86400LL * f + 6 * 3600 + r.below(3 * 3600);
    spanStart[f] = t;
    for (long i = 0; i < perFile; ++i) {
      if (i > 0) t += (r.below(600) == 0) ? 301 + r.below(900) : 1 + r.below(6);
      lat += (r.unit() - 0.5) * 2e-4;
      lon += (r.unit() - 0.5) * 3e-4;
      ele += (r.unit() - 0.5) * 2.0;
      stamp(t, false, when);
      int n = std::snprintf(line, sizeof line,
                            "   <trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele><time>%s</time></trkpt>\n",
                            lat, lon, ele, when);
      if (std::fwrite(line, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) die("cannot write", path);
    }
    spanEnd[f] = t;
    std::fputs("  </trkseg>\n </trk>\n</gpx>\n", out);
    if (std::fclose(out) != 0) die("cannot write", path);
  }

  const std::string listPath = outDir + "/objects.txt";
  FILE* list = std::fopen(listPath.c_str(), "wb");
  if (!list) die("cannot create", listPath);
  std::setvbuf(list, buf.data(), _IOFBF, buf.size());
  const long long first = spanStart[0] - 86400, last = spanEnd[files - 1] + 86400;
  for (long k = 0; k < objects; ++k) {
    long long t;
    if (r.below(10) != 0) {
      long f = static_cast<long>(r.below(static_cast<std::uint32_t>(files)));
      t = spanStart[f] + static_cast<long long>(r.unit() * static_cast<double>(spanEnd[f] - spanStart[f] + 1));
    } else {
      t = first + static_cast<long long>(r.unit() * static_cast<double>(last - first));
    }
    bool exif = r.below(4) == 0;
    stamp(t, exif, when);
    if (exif) std::fprintf(list, "IMG_%07ld.JPG \"%s\"\n", k, when);
    else std::fprintf(list, "IMG_%07ld.JPG %s\n", k, when);
  }
  if (std::fclose(list) != 0) die("cannot write", listPath);
  std::printf("%ld files, %ld points, %ld objects in %s\n", files, files * perFile, objects,
              outDir.c_str());
  return 0;
}
