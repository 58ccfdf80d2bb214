// tools/phototag/gpstags.cpp -- EXIF GPS tags through libexiv2.
#include "gpstags.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <exiv2/exiv2.hpp>

#include "zerutime.h"

namespace {

// Every tag that a written position consists of. A replaced position loses
// all of them first: an error estimate of the old position must not stay
// beside a new one that has none.
const char* const positionKeys[] = {
    "Exif.GPSInfo.GPSVersionID",   "Exif.GPSInfo.GPSLatitudeRef",  "Exif.GPSInfo.GPSLatitude",
    "Exif.GPSInfo.GPSLongitudeRef", "Exif.GPSInfo.GPSLongitude",   "Exif.GPSInfo.GPSAltitudeRef",
    "Exif.GPSInfo.GPSAltitude",    "Exif.GPSInfo.GPSTimeStamp",    "Exif.GPSInfo.GPSDateStamp",
    "Exif.GPSInfo.GPSMapDatum",    "Exif.GPSInfo.GPSHPositioningError",
};

// The library reports through exceptions and, unless told otherwise,
// writes its own warnings to standard error; the tool reports for it.
Exiv2::Image::AutoPtr openPhoto(const char* file, std::size_t size) {
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  const Exiv2::byte* bytes = reinterpret_cast<const Exiv2::byte*>(file);
  if (Exiv2::ImageFactory::getType(bytes, long(size)) != Exiv2::ImageType::jpeg)
    throw Exiv2::Error(Exiv2::kerNotAnImage, "JPEG");
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(bytes, long(size));
  image->readMetadata();
  return image;
}

bool hasKey(Exiv2::ExifData& exif, const char* key) {
  return exif.findKey(Exiv2::ExifKey(key)) != exif.end();
}

// Removes those of keys that data holds: Exiv2::ExifData with ExifKey, or
// Exiv2::XmpData with XmpKey (the two containers look keys up alike).
template <class KeyType, class Data, std::size_t N>
void eraseKeys(Data& data, const char* const (&keys)[N]) {
  for (const char* key : keys) {
    auto found = data.findKey(KeyType(key));
    if (found != data.end()) data.erase(found);
  }
}

// Degrees as degrees, minutes and seconds rationals. The value is rounded
// once, to whole millionths of a second of arc, and then split, so that
// the seconds can never round up to 60.
Exiv2::URationalValue arcValue(double degrees) {
  const std::int64_t unitsPerMinute = 60LL * gpsArcSecondDenominator;
  std::int64_t total = std::llround(std::fabs(degrees) * 3600.0 * gpsArcSecondDenominator);
  Exiv2::URationalValue v;
  v.value_.push_back({std::uint32_t(total / (60 * unitsPerMinute)), 1});
  v.value_.push_back({std::uint32_t(total / unitsPerMinute % 60), 1});
  v.value_.push_back({std::uint32_t(total % unitsPerMinute), gpsArcSecondDenominator});
  return v;
}

Exiv2::URationalValue metreValue(double metres) {
  Exiv2::URationalValue v;
  v.value_.push_back({std::uint32_t(std::llround(std::fabs(metres) * gpsMetreDenominator)),
                      gpsMetreDenominator});
  return v;
}

Exiv2::DataValue byteValue(const Exiv2::byte* bytes, long count) {
  Exiv2::DataValue v(Exiv2::unsignedByte);
  v.read(bytes, count);
  return v;
}

// The calendar fields of a time: year, month 1..12, day 1..31, and the
// time of day.
struct utcFields {
  int year, month, day;
  std::uint32_t hour, minute, second;
};

utcFields utcFieldsOf(std::uint32_t t) {
  utcFields f;
  daysToDate(int(t / 86400) + zeruEpochDay, &f.year, &f.month, &f.day);
  f.year += 1900;
  ++f.month;
  ++f.day;
  f.hour = t % 86400 / 3600;
  f.minute = t % 3600 / 60;
  f.second = t % 60;
  return f;
}

void setPosition(Exiv2::ExifData& exif, const gpsFix& fix) {
  const Exiv2::byte version[4] = {2, 3, 0, 0};
  exif["Exif.GPSInfo.GPSVersionID"] = byteValue(version, 4);
  exif["Exif.GPSInfo.GPSLatitudeRef"] = Exiv2::AsciiValue(fix.latLon[0] < 0 ? "S" : "N");
  exif["Exif.GPSInfo.GPSLatitude"] = arcValue(fix.latLon[0]);
  exif["Exif.GPSInfo.GPSLongitudeRef"] = Exiv2::AsciiValue(fix.latLon[1] < 0 ? "W" : "E");
  exif["Exif.GPSInfo.GPSLongitude"] = arcValue(fix.latLon[1]);
  // Reference 1: the altitude is below sea level.
  const Exiv2::byte below = fix.altitudeMetres < 0 ? 1 : 0;
  exif["Exif.GPSInfo.GPSAltitudeRef"] = byteValue(&below, 1);
  exif["Exif.GPSInfo.GPSAltitude"] = metreValue(fix.altitudeMetres);

  const utcFields f = utcFieldsOf(fix.utc);
  Exiv2::URationalValue clock;
  clock.value_.push_back({f.hour, 1});
  clock.value_.push_back({f.minute, 1});
  clock.value_.push_back({f.second, 1});
  exif["Exif.GPSInfo.GPSTimeStamp"] = clock;
  char date[40];
  std::snprintf(date, sizeof date, "%04d:%02d:%02d", f.year, f.month, f.day);
  exif["Exif.GPSInfo.GPSDateStamp"] = Exiv2::AsciiValue(date);
  exif["Exif.GPSInfo.GPSMapDatum"] = Exiv2::AsciiValue("WGS-84");
  if (fix.errorMetres >= 0) exif["Exif.GPSInfo.GPSHPositioningError"] = metreValue(fix.errorMetres);
}

// Degrees of a degrees-minutes-seconds value, negative for the ref `minus`;
// false when the value is not three rationals with non-zero denominators.
bool readArc(Exiv2::ExifData& exif, const char* key, const char* refKey, char minus, double* out) {
  auto value = exif.findKey(Exiv2::ExifKey(key));
  auto ref = exif.findKey(Exiv2::ExifKey(refKey));
  if (value == exif.end() || ref == exif.end() || value->count() != 3) return false;
  double degrees = 0, scale = 1;
  for (long i = 0; i < 3; ++i, scale *= 60) {
    Exiv2::Rational r = value->toRational(i);
    if (r.second == 0) return false;
    degrees += double(r.first) / r.second / scale;
  }
  std::string side = ref->toString();
  *out = !side.empty() && side[0] == minus ? -degrees : degrees;
  return true;
}

// The XMP properties of a written position (the exif namespace's forms of
// the EXIF GPS tags), removed together when a position is replaced.
const char* const sidecarKeys[] = {
    "Xmp.exif.GPSLatitude",   "Xmp.exif.GPSLongitude", "Xmp.exif.GPSAltitude",
    "Xmp.exif.GPSAltitudeRef", "Xmp.exif.GPSTimeStamp", "Xmp.exif.GPSVersionID",
    "Xmp.exif.GPSMapDatum",   "Xmp.exif.GPSHPositioningError",
};

// "DDD,MM.mmmmmmR": whole degrees, minutes to a millionth (2e-8 degrees),
// the ref letter. Rounded once in millionths of a minute, then split.
std::string sidecarArc(double degrees, char plus, char minus) {
  const std::int64_t units = std::llround(std::fabs(degrees) * 60e6);
  char text[48];
  std::snprintf(text, sizeof text, "%lld,%02lld.%06lld%c", (long long)(units / 60000000),
                (long long)(units / 1000000 % 60), (long long)(units % 1000000), degrees < 0 ? minus : plus);
  return text;
}

std::string rationalText(double value, std::uint32_t denominator) {
  return std::to_string(std::llround(std::fabs(value) * denominator)) + "/" + std::to_string(denominator);
}

// Degrees of a "DDD,MM.mmmm[NSEW]" value (the "DDD,MM,SS[NSEW]" form too).
// strtod, not scanf: scanf's %lf takes the ref 'E' as the start of an
// exponent and fails on "14,06.829644E".
bool readSidecarArc(Exiv2::XmpData& xmp, const char* key, double* out) {
  auto found = xmp.findKey(Exiv2::XmpKey(key));
  if (found == xmp.end()) return false;
  const std::string text = found->toString();
  const char* p = text.c_str();
  char* end = nullptr;
  double parts[3] = {0, 0, 0};
  int n = 0;
  for (; n < 3; ++n) {
    parts[n] = std::strtod(p, &end);
    if (end == p) return false;
    p = end;
    if (*p != ',') break;
    ++p;
  }
  const char ref = *p;
  if (n == 3 || (ref != 'N' && ref != 'S' && ref != 'E' && ref != 'W') || p[1] != '\0') return false;
  const double degrees = parts[0] + parts[1] / 60 + parts[2] / 3600;
  *out = ref == 'S' || ref == 'W' ? -degrees : degrees;
  return true;
}

Exiv2::Image::AutoPtr openSidecar(const char* file, std::size_t size) {
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  if (!file) return Exiv2::ImageFactory::create(Exiv2::ImageType::xmp);
  const Exiv2::byte* bytes = reinterpret_cast<const Exiv2::byte*>(file);
  if (Exiv2::ImageFactory::getType(bytes, long(size)) != Exiv2::ImageType::xmp)
    throw Exiv2::Error(Exiv2::kerNotAnImage, "XMP sidecar");
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(bytes, long(size));
  image->readMetadata();
  // Reading a sidecar also copies its properties into EXIF and IPTC form,
  // and writing copies them back: dropped here, so that the packet is
  // written from its own properties alone, each as it was.
  image->clearExifData();
  image->clearIptcData();
  return image;
}

// Writes the image's metadata into its memory file and hands out the bytes.
void writeOut(Exiv2::Image& image, std::vector<char>* out) {
  image.writeMetadata();
  Exiv2::BasicIo& io = image.io();
  if (io.open() != 0) throw Exiv2::Error(Exiv2::kerDataSourceOpenFailed, "memory");
  Exiv2::DataBuf data = io.read(long(io.size()));
  io.close();
  if (data.size_ != long(io.size())) throw Exiv2::Error(Exiv2::kerFailedToReadImageData);
  out->assign(reinterpret_cast<const char*>(data.pData_),
              reinterpret_cast<const char*>(data.pData_) + data.size_);
}

}  // namespace

int gpsTagPhoto(const char* file, std::size_t size, const gpsFix& fix, bool replace,
                std::vector<char>* out, std::string* why) {
  try {
    Exiv2::Image::AutoPtr image = openPhoto(file, size);
    // The packet is written back as read: re-serialising it would rename its
    // toolkit and drop empty properties.
    image->writeXmpFromPacket(true);
    Exiv2::ExifData& exif = image->exifData();
    if (hasKey(exif, "Exif.GPSInfo.GPSLatitude") || hasKey(exif, "Exif.GPSInfo.GPSLongitude")) {
      if (!replace) return gpsTagHasPosition;
      eraseKeys<Exiv2::ExifKey>(exif, positionKeys);
    }
    setPosition(exif, fix);
    writeOut(*image, out);
    return gpsTagOk;
  } catch (const std::exception& e) {
    // Exiv2::AnyError and the library's allocation failures alike.
    *why = e.what();
    return gpsTagFailed;
  }
}

int gpsReadPosition(const char* file, std::size_t size, gpsFix* fix) {
  try {
    Exiv2::Image::AutoPtr image = openPhoto(file, size);
    Exiv2::ExifData& exif = image->exifData();
    double lat, lon;
    if (!readArc(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S', &lat) ||
        !readArc(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W', &lon))
      return 1;
    double altitude = 0;
    auto found = exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSAltitude"));
    if (found != exif.end() && found->count() == 1 && found->toRational(0).second != 0) {
      Exiv2::Rational r = found->toRational(0);
      altitude = double(r.first) / r.second;
      auto ref = exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSAltitudeRef"));
      if (ref != exif.end() && ref->toLong(0) == 1) altitude = -altitude;
    }
    fix->latLon[0] = lat;
    fix->latLon[1] = lon;
    fix->altitudeMetres = altitude;
    return 0;
  } catch (const std::exception&) {
    return gpsTagFailed;
  }
}

int gpsPhotoTime(const char* file, std::size_t size, std::string* dateTime, std::string* offset,
                 bool* hasPosition, std::string* why) {
  try {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    const Exiv2::byte* bytes = reinterpret_cast<const Exiv2::byte*>(file);
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(bytes, long(size));
    // A format the library does not read as a still image with EXIF (CR3
    // with libexiv2 0.27: an ISO media file, taken for a QuickTime video)
    // holds no time it can give.
    if (image->mimeType().compare(0, 6, "image/") != 0) {
      *why = "a format libexiv2 cannot read (it takes it for " + image->mimeType() + ")";
      return gpsTagFailed;
    }
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    auto time = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
    if (time == exif.end()) time = exif.findKey(Exiv2::ExifKey("Exif.Image.DateTimeOriginal"));
    auto zone = exif.findKey(Exiv2::ExifKey("Exif.Photo.OffsetTimeOriginal"));
    if (dateTime) *dateTime = time == exif.end() ? "" : time->toString();
    if (offset) *offset = zone == exif.end() ? "" : zone->toString();
    if (hasPosition) *hasPosition = hasKey(exif, "Exif.GPSInfo.GPSLatitude");
    return 0;
  } catch (const std::exception& e) {
    *why = e.what();
    return gpsTagFailed;
  }
}

int gpsTagSidecar(const char* file, std::size_t size, const gpsFix& fix, bool replace,
                  std::vector<char>* out, std::string* why) {
  try {
    Exiv2::Image::AutoPtr image = openSidecar(file, size);
    Exiv2::XmpData& xmp = image->xmpData();
    if (xmp.findKey(Exiv2::XmpKey("Xmp.exif.GPSLatitude")) != xmp.end() ||
        xmp.findKey(Exiv2::XmpKey("Xmp.exif.GPSLongitude")) != xmp.end()) {
      if (!replace) return gpsTagHasPosition;
      eraseKeys<Exiv2::XmpKey>(xmp, sidecarKeys);
    }
    xmp["Xmp.exif.GPSVersionID"] = "2.3.0.0";
    xmp["Xmp.exif.GPSLatitude"] = sidecarArc(fix.latLon[0], 'N', 'S');
    xmp["Xmp.exif.GPSLongitude"] = sidecarArc(fix.latLon[1], 'E', 'W');
    xmp["Xmp.exif.GPSAltitudeRef"] = fix.altitudeMetres < 0 ? "1" : "0";
    xmp["Xmp.exif.GPSAltitude"] = rationalText(fix.altitudeMetres, gpsMetreDenominator);
    const utcFields f = utcFieldsOf(fix.utc);
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02u:%02u:%02uZ", f.year, f.month, f.day, f.hour,
                  f.minute, f.second);
    xmp["Xmp.exif.GPSTimeStamp"] = stamp;
    xmp["Xmp.exif.GPSMapDatum"] = "WGS-84";
    if (fix.errorMetres >= 0)
      xmp["Xmp.exif.GPSHPositioningError"] = rationalText(fix.errorMetres, gpsMetreDenominator);
    writeOut(*image, out);
    return gpsTagOk;
  } catch (const std::exception& e) {
    *why = e.what();
    return gpsTagFailed;
  }
}

int gpsReadSidecarPosition(const char* file, std::size_t size, gpsFix* fix) {
  try {
    Exiv2::Image::AutoPtr image = openSidecar(file, size);
    Exiv2::XmpData& xmp = image->xmpData();
    double lat, lon;
    if (!readSidecarArc(xmp, "Xmp.exif.GPSLatitude", &lat) || !readSidecarArc(xmp, "Xmp.exif.GPSLongitude", &lon))
      return 1;
    double altitude = 0;
    auto found = xmp.findKey(Exiv2::XmpKey("Xmp.exif.GPSAltitude"));
    double num = 0, den = 0;
    if (found != xmp.end() && std::sscanf(found->toString().c_str(), "%lf/%lf", &num, &den) == 2 && den != 0) {
      altitude = num / den;
      auto ref = xmp.findKey(Exiv2::XmpKey("Xmp.exif.GPSAltitudeRef"));
      if (ref != xmp.end() && ref->toString() == "1") altitude = -altitude;
    }
    fix->latLon[0] = lat;
    fix->latLon[1] = lon;
    fix->altitudeMetres = altitude;
    return 0;
  } catch (const std::exception&) {
    return gpsTagFailed;
  }
}
