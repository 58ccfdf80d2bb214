// jpegfixture.h -- builds small JPEG files byte by byte for tests: SOI,
// an APP1 segment with a TIFF structure in either byte order (IFD0, an
// optional Exif IFD, IFD1 and an optional GPS IFD), then a few bytes of
// "image" and EOI.
// The layout it reports lets a test damage one field on purpose.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace jpegfixture {

enum ifdId { ifd0 = 0, exifIfd = 1, ifd1 = 2, gpsIfd = 3 };

struct entry {
  unsigned tag, type;
  std::uint32_t count;
  std::string data;  // value bytes already in the file's byte order
  bool raw = false;  // true: `field` is written as the value field as is
  std::uint32_t field = 0;
};

struct built {
  std::string bytes;
  std::size_t ifdAt[4] = {0, 0, 0, 0};   // file offsets, 0 when absent
  std::size_t linkAt[4] = {0, 0, 0, 0};  // file offset of each next-IFD link
  std::map<unsigned, std::size_t> entryAt;  // first entry of a tag, file offset
  std::map<unsigned, std::size_t> dataAt;   // out-of-field data of a tag
  std::map<unsigned, std::size_t> gpsEntryAt, gpsDataAt;  // the same in the GPS IFD
};

class builder {
 public:
  explicit builder(bool intel) : intel_(intel) {}

  std::string u16(unsigned v) const {
    std::string s(2, '\0');
    s[intel_ ? 0 : 1] = char(v & 0xFF);
    s[intel_ ? 1 : 0] = char(v >> 8 & 0xFF);
    return s;
  }
  std::string u32(std::uint32_t v) const {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[intel_ ? i : 3 - i] = char(v >> (8 * i) & 0xFF);
    return s;
  }

  // ASCII with its terminating NUL counted, as cameras write it.
  builder& ascii(ifdId in, unsigned tag, const std::string& text) {
    return add(in, {tag, 2, std::uint32_t(text.size() + 1), text + std::string(1, '\0')});
  }
  builder& shortValue(ifdId in, unsigned tag, unsigned v) { return add(in, {tag, 3, 1, u16(v)}); }
  builder& longValue(ifdId in, unsigned tag, std::uint32_t v) { return add(in, {tag, 4, 1, u32(v)}); }
  builder& rational(ifdId in, unsigned tag, std::int32_t num, std::int32_t den) {
    return add(in, {tag, 5, 1, u32(std::uint32_t(num)) + u32(std::uint32_t(den))});
  }
  // Several RATIONALs, numerator and denominator in turn.
  builder& rationals(ifdId in, unsigned tag, const std::vector<std::uint32_t>& parts) {
    std::string data;
    for (std::uint32_t p : parts) data += u32(p);
    return add(in, {tag, 5, std::uint32_t(parts.size() / 2), data});
  }
  builder& byteValue(ifdId in, unsigned tag, unsigned v) { return add(in, {tag, 1, 1, std::string(1, char(v))}); }
  builder& undefined(ifdId in, unsigned tag, const std::string& bytes) {
    return add(in, {tag, 7, std::uint32_t(bytes.size()), bytes});
  }
  // An entry written exactly as given: type, count and value field.
  builder& rawEntry(ifdId in, unsigned tag, unsigned type, std::uint32_t count, std::uint32_t field) {
    entry e{tag, type, count, std::string()};
    e.raw = true;
    e.field = field;
    return add(in, e);
  }
  builder& add(ifdId in, const entry& e) {
    ifds_[in].push_back(e);
    return *this;
  }
  // Bytes that follow the EXIF segment (the picture itself).
  builder& trailer(const std::string& t) {
    trailer_ = t;
    return *this;
  }

  built build() const {
    built b;
    bool hasExif = !ifds_[exifIfd].empty();
    bool hasIfd1 = !ifds_[ifd1].empty();
    bool hasGps = !ifds_[gpsIfd].empty();
    std::vector<entry> list0 = ifds_[ifd0];
    if (hasExif) list0.push_back({34665, 4, 1, u32(0)});  // patched below
    if (hasGps) list0.push_back({34853, 4, 1, u32(0)});   // patched below
    auto ifdBytes = [](std::size_t n) { return 2 + 12 * n + 4; };
    // TIFF offsets: header 8 bytes, then IFD0, Exif IFD, IFD1, data.
    std::size_t off0 = 8;
    std::size_t offExif = off0 + ifdBytes(list0.size());
    std::size_t off1 = offExif + (hasExif ? ifdBytes(ifds_[exifIfd].size()) : 0);
    std::size_t offGps = off1 + (hasIfd1 ? ifdBytes(ifds_[ifd1].size()) : 0);
    std::size_t offData = offGps + (hasGps ? ifdBytes(ifds_[gpsIfd].size()) : 0);
    if (hasExif) list0[list0.size() - (hasGps ? 2 : 1)].data = u32(std::uint32_t(offExif));
    if (hasGps) list0.back().data = u32(std::uint32_t(offGps));

    std::string tiff = intel_ ? std::string("II*\0", 4) : std::string("MM\0*", 4);
    tiff += u32(std::uint32_t(off0));
    std::string data;
    const std::vector<entry>* lists[4] = {&list0, &ifds_[exifIfd], &ifds_[ifd1], &ifds_[gpsIfd]};
    std::size_t offs[4] = {off0, offExif, off1, offGps};
    for (int k = 0; k < 4; ++k) {
      if (k == exifIfd && !hasExif) continue;
      if (k == ifd1 && !hasIfd1) continue;
      if (k == gpsIfd && !hasGps) continue;
      b.ifdAt[k] = 12 + offs[k];
      tiff += u16(unsigned(lists[k]->size()));
      for (const entry& e : *lists[k]) {
        if (k != gpsIfd) b.entryAt.emplace(e.tag, 12 + tiff.size());
        else b.gpsEntryAt.emplace(e.tag, 12 + tiff.size());
        tiff += u16(e.tag) + u16(e.type) + u32(e.count);
        if (e.raw) {
          tiff += u32(e.field);
        } else if (e.data.size() <= 4) {
          tiff += e.data + std::string(4 - e.data.size(), '\0');
        } else {
          std::size_t at = offData + data.size();
          (k != gpsIfd ? b.dataAt : b.gpsDataAt).emplace(e.tag, 12 + at);
          tiff += u32(std::uint32_t(at));
          data += e.data;
          if (data.size() % 2) data += '\0';  // word alignment, as TIFF asks
        }
      }
      b.linkAt[k] = 12 + tiff.size();
      tiff += u32(k == ifd0 && hasIfd1 ? std::uint32_t(off1) : 0);
    }
    tiff += data;
    std::size_t length = 2 + 6 + tiff.size();
    b.bytes = std::string("\xFF\xD8\xFF\xE1", 4);
    b.bytes += char(length >> 8 & 0xFF);
    b.bytes += char(length & 0xFF);
    b.bytes += std::string("Exif\0\0", 6) + tiff + trailer_ + std::string("\xFF\xD9", 2);
    return b;
  }

 private:
  bool intel_;
  std::vector<entry> ifds_[4];
  std::string trailer_;
};

// Patches a 16- or 32-bit field of a built file in the given byte order.
inline void put16(std::string& s, std::size_t at, unsigned v, bool intel) {
  s[at + (intel ? 0 : 1)] = char(v & 0xFF);
  s[at + (intel ? 1 : 0)] = char(v >> 8 & 0xFF);
}
inline void put32(std::string& s, std::size_t at, std::uint32_t v, bool intel) {
  for (int i = 0; i < 4; ++i) s[at + (intel ? i : 3 - i)] = char(v >> (8 * i) & 0xFF);
}

// A heap copy of exactly s.size() bytes, so that AddressSanitizer reports
// any read past its end (a std::string may carry spare capacity).
struct exactBytes {
  explicit exactBytes(const std::string& s) : size(int(s.size())), p(new char[s.size() ? s.size() : 1]) {
    if (!s.empty()) std::memcpy(p.get(), s.data(), s.size());
  }
  const char* data() const { return size ? p.get() : nullptr; }
  int size;
  std::unique_ptr<char[]> p;
};

}  // namespace jpegfixture
