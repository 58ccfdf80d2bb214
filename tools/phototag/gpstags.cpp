// tools/phototag/gpstags.cpp -- EXIF GPS tags written through libexiv2,
// read back with the suite's EXIF reader.
#include "gpstags.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <exiv2/exiv2.hpp>

#include "exif.h"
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

// Removes those of keys that the XMP data holds.
template <std::size_t N>
void eraseKeys(Exiv2::XmpData& data, const char* const (&keys)[N]) {
  for (const char* key : keys) {
    auto found = data.findKey(Exiv2::XmpKey(key));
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

// The EXIF keys of positionKeys, made once: a key built from its text is
// parsed each time, and a lookup by key compares the text of every tag.
struct positionKeySet {
  std::vector<Exiv2::ExifKey> keys;
  int gpsIfd;  // the library's number of the GPS IFD
  positionKeySet() : gpsIfd(Exiv2::ExifKey(positionKeys[0]).ifdId()) {
    for (const char* key : positionKeys) keys.emplace_back(key);
  }
};

const positionKeySet& positionKeysMade() {
  static const positionKeySet made;
  return made;
}

constexpr std::size_t positionCount = sizeof positionKeys / sizeof positionKeys[0];

// The first datum of each position key in the photo's EXIF (end() where it
// has none): one pass comparing tag numbers, where a lookup per key would
// compare the text of every tag's key.
void findPositionTags(Exiv2::ExifData& exif, Exiv2::ExifData::iterator (&found)[positionCount]) {
  const positionKeySet& made = positionKeysMade();
  for (auto& f : found) f = exif.end();
  for (auto it = exif.begin(); it != exif.end(); ++it) {
    if (it->ifdId() != made.gpsIfd) continue;
    const std::uint16_t tag = it->tag();
    for (std::size_t k = 0; k < positionCount; ++k)
      if (found[k] == exif.end() && made.keys[k].tag() == tag) found[k] = it;
  }
}

// The fix's value of each position key, in the order of positionKeys; a
// null value where the key gets none (no error estimate).
void positionValues(const gpsFix& fix, Exiv2::Value::AutoPtr (&values)[positionCount]) {
  const Exiv2::byte version[4] = {2, 3, 0, 0};
  // Reference 1: the altitude is below sea level.
  const Exiv2::byte below = fix.altitudeMetres < 0 ? 1 : 0;
  const utcFields f = utcFieldsOf(fix.utc);
  Exiv2::URationalValue clock;
  clock.value_.push_back({f.hour, 1});
  clock.value_.push_back({f.minute, 1});
  clock.value_.push_back({f.second, 1});
  char date[40];
  std::snprintf(date, sizeof date, "%04d:%02d:%02d", f.year, f.month, f.day);
  values[0] = byteValue(version, 4).clone();
  values[1] = Exiv2::AsciiValue(fix.latLon[0] < 0 ? "S" : "N").clone();
  values[2] = arcValue(fix.latLon[0]).clone();
  values[3] = Exiv2::AsciiValue(fix.latLon[1] < 0 ? "W" : "E").clone();
  values[4] = arcValue(fix.latLon[1]).clone();
  values[5] = byteValue(&below, 1).clone();
  values[6] = metreValue(fix.altitudeMetres).clone();
  values[7] = clock.clone();
  values[8] = Exiv2::AsciiValue(date).clone();
  values[9] = Exiv2::AsciiValue("WGS-84").clone();
  if (fix.errorMetres >= 0) values[10] = metreValue(fix.errorMetres).clone();
}

// Sets the position keys: a key the photo has keeps its place and takes
// the new value, a new one is appended (as ExifData's operator[] does).
void setPosition(Exiv2::ExifData& exif, const gpsFix& fix, Exiv2::ExifData::iterator (&found)[positionCount]) {
  Exiv2::Value::AutoPtr values[positionCount];
  positionValues(fix, values);
  const positionKeySet& made = positionKeysMade();
  for (std::size_t k = 0; k < positionCount; ++k) {
    if (!values[k].get()) continue;
    if (found[k] != exif.end()) found[k]->setValue(values[k].get());
    else exif.add(made.keys[k], values[k].get());
  }
}

// Degrees of a degrees-minutes-seconds GPS tag read with the suite's EXIF
// reader, negative for the ref `minus`; false when the value is not three
// rationals with non-zero denominators or the ref is missing.
bool readArc(const char* file, int size, unsigned tag, unsigned refTag, char minus, double* out) {
  exifRational parts[3];
  char side[8];
  if (exifGpsRationals(file, size, tag, parts, 3) != 3 || !exifGpsString(file, size, refTag, side, sizeof side)[0])
    return false;
  double degrees = 0, scale = 1;
  for (const exifRational& r : parts) {
    if (r.den == 0) return false;
    degrees += double(r.num) / r.den / scale;
    scale *= 60;
  }
  *out = side[0] == minus ? -degrees : degrees;
  return true;
}

// The compressed image data, from the first SOS marker (or the EOI of a
// file without one) to the end of the file, is the same in the new photo
// as in the old one: the library only rewrites the segments before it.
bool sameImageData(const char* file, std::size_t size, const std::vector<char>& out) {
  if (size > std::size_t(INT_MAX) || out.size() > std::size_t(INT_MAX)) return false;
  const int was = exifImageStart(file, int(size));
  const int now = exifImageStart(out.data(), int(out.size()));
  return was >= 0 && now >= 0 && size - std::size_t(was) == out.size() - std::size_t(now) &&
         std::memcmp(file + was, out.data() + now, size - std::size_t(was)) == 0;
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

// Writes the image's metadata into its memory file and hands out the bytes
// (copied once, straight from the memory file's own buffer).
void writeOut(Exiv2::Image& image, std::vector<char>* out) {
  image.writeMetadata();
  Exiv2::BasicIo& io = image.io();
  if (io.open() != 0) throw Exiv2::Error(Exiv2::kerDataSourceOpenFailed, "memory");
  const Exiv2::byte* data = io.mmap(false);
  out->assign(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + io.size());
  io.munmap();
  io.close();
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
    Exiv2::ExifData::iterator found[positionCount];
    findPositionTags(exif, found);
    // positionKeys[2] and [4]: latitude and longitude.
    if (found[2] != exif.end() || found[4] != exif.end()) {
      if (!replace) return gpsTagHasPosition;
      for (auto& f : found)
        if (f != exif.end()) exif.erase(f);
      findPositionTags(exif, found);  // a second of a key, if any, takes the new value
    }
    setPosition(exif, fix, found);
    writeOut(*image, out);
    if (!sameImageData(file, size, *out)) {
      *why = "the library did not keep the image data as it was";
      return gpsTagFailed;
    }
    return gpsTagOk;
  } catch (const std::exception& e) {
    // Exiv2::AnyError and the library's allocation failures alike.
    *why = e.what();
    return gpsTagFailed;
  }
}

int gpsReadPosition(const char* file, std::size_t size, gpsFix* fix) {
  if (size < 2 || size > std::size_t(INT_MAX) || std::uint8_t(file[0]) != 0xFF || std::uint8_t(file[1]) != 0xD8)
    return gpsTagFailed;
  const int n = int(size);
  double lat, lon;
  if (!readArc(file, n, exifGpsLatitude, exifGpsLatitudeRef, 'S', &lat) ||
      !readArc(file, n, exifGpsLongitude, exifGpsLongitudeRef, 'W', &lon))
    return 1;
  double altitude = 0;
  exifRational r;
  std::uint32_t below = 0;
  if (exifGpsRationals(file, n, exifGpsAltitude, &r, 1) == 1 && r.den != 0) {
    altitude = double(r.num) / r.den;
    if (exifGpsNumber(file, n, exifGpsAltitudeRef, &below) && below == 1) altitude = -altitude;
  }
  fix->latLon[0] = lat;
  fix->latLon[1] = lon;
  fix->altitudeMetres = altitude;
  return 0;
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

namespace {

// gpsTagSidecar; fromPacket: a new sidecar is written from a packet
// encoded here (else through the library's whole sidecar writer).
int tagSidecar(const char* file, std::size_t size, const gpsFix& fix, bool replace, bool fromPacket,
               std::vector<char>* out, std::string* why) {
  try {
    Exiv2::Image::AutoPtr image = openSidecar(file, size);
    Exiv2::XmpData& xmp = image->xmpData();
    if (xmp.findKey(Exiv2::XmpKey("Xmp.exif.GPSLatitude")) != xmp.end() ||
        xmp.findKey(Exiv2::XmpKey("Xmp.exif.GPSLongitude")) != xmp.end()) {
      if (!replace) return gpsTagHasPosition;
      eraseKeys(xmp, sidecarKeys);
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
    if (!file && fromPacket) {
      // A new sidecar holds these properties alone. Encoded here and written
      // from the packet, as the sidecar writer would encode them, but
      // without its pass converting the (empty) EXIF and IPTC data to XMP
      // first: half of a new sidecar's instructions.
      std::string packet;
      if (Exiv2::XmpParser::encode(packet, xmp, Exiv2::XmpParser::omitPacketWrapper |
                                                    Exiv2::XmpParser::useCompactFormat) != 0)
        throw Exiv2::Error(Exiv2::kerErrorMessage, "cannot encode the XMP packet");
      // Handed over as it is: setXmpPacket would decode it all again.
      image->xmpPacket() = packet;
      image->writeXmpFromPacket(true);
    }
    writeOut(*image, out);
    return gpsTagOk;
  } catch (const std::exception& e) {
    *why = e.what();
    return gpsTagFailed;
  }
}

}  // namespace

int gpsTagSidecar(const char* file, std::size_t size, const gpsFix& fix, bool replace,
                  std::vector<char>* out, std::string* why) {
  return tagSidecar(file, size, fix, replace, true, out, why);
}

int gpsTagNewSidecarPlain(const gpsFix& fix, std::vector<char>* out, std::string* why) {
  return tagSidecar(nullptr, 0, fix, false, false, out, why);
}

int gpsReadSidecarPosition(const char* file, std::size_t size, gpsFix* fix) {
  try {
    // The packet's properties alone: reading it as a sidecar image would
    // also convert them all into EXIF and IPTC form (two thirds of a
    // sidecar's instructions), which this reading never looks at.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    if (Exiv2::ImageFactory::getType(reinterpret_cast<const Exiv2::byte*>(file), long(size)) != Exiv2::ImageType::xmp)
      return gpsTagFailed;
    Exiv2::XmpData xmp;
    if (Exiv2::XmpParser::decode(xmp, std::string(file, size)) != 0) return gpsTagFailed;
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
