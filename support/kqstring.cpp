// kqstring.cpp -- bounded single-byte strings and path names.
#include "kqstring.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The space class of the "C" locale, without a locale lookup.
constexpr bool isBlank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr bool isLineEnd(int c) { return c == 0 || c == '\n' || c == '\r'; }

bool isSeparator(int c) { return c == '/' || c == '\\'; }

// Length of the text in dst, but never more than cap: an unterminated
// buffer is treated as full instead of being read past its end.
int boundedLength(const char* dst, int cap) {
  const void* z = std::memchr(dst, 0, static_cast<size_t>(cap));
  return z ? static_cast<int>(static_cast<const char*>(z) - dst) : cap;
}

char moduleBuffer[256];  // shared by kqModuleName and kqModuleFileName

// The byte at p, or 0 (a line end) at the bound; end null means unbounded.
int byteAt(const char* p, const char* end) {
  if (end && p >= end) return 0;
  return static_cast<unsigned char>(*p);
}

// Skips blanks up to the line end without crossing it, so that a returned
// position always lies on the same line.
const char* skipBlanksInLine(const char* p, const char* end) {
  for (int c = byteAt(p, end); !isLineEnd(c) && isBlank(c); c = byteAt(p, end)) ++p;
  return p;
}

// Bytes that end a run of field characters, as bit masks: 1 a line end
// (NUL, LF, CR), 2 a double quote, 4 a single quote, 8 a separator of an
// unquoted field (a blank or ',').
constexpr unsigned char stopBits(int c) {
  return static_cast<unsigned char>((isLineEnd(c) ? 1 : 0) | (c == '"' ? 2 : 0) |
                                    (c == '\'' ? 4 : 0) | (isBlank(c) || c == ',' ? 8 : 0));
}
struct stopTable {
  unsigned char bits[256] = {};
  constexpr stopTable() {
    for (int c = 0; c < 256; ++c) bits[c] = stopBits(c);
  }
};
constexpr stopTable fieldStops;

const char* nextField(const char* text, const char* end, char* dst, int size) {
  if (dst && size > 0) dst[0] = 0;
  if (!text || !dst || size <= 0) return nullptr;
  const char* p = text;
  for (int c = byteAt(p, end); c != 0 && isBlank(c); c = byteAt(p, end)) ++p;
  int quote = byteAt(p, end);
  if (quote == '"' || quote == '\'')
    ++p;
  else
    quote = 0;
  int n = 0;
  // The bytes before the first one that can end the field are copied in a
  // tight run; that byte, the bound or a full buffer is dealt with below.
  const unsigned char stops = quote == '"' ? 1 | 2 : quote == '\'' ? 1 | 4 : 1 | 8;
  long run = size - 1;  // without a bound, the terminator (a line end) stops the run
  if (end && end - p < run) run = end - p;
  long k = 0;
  while (k < run && !(fieldStops.bits[static_cast<unsigned char>(p[k])] & stops)) {
    dst[k] = p[k];
    ++k;
  }
  p += k;
  n = int(k);
  for (;;) {
    int c = byteAt(p, end);
    if (isLineEnd(c)) {
      dst[n] = 0;
      return nullptr;
    }
    if (quote ? c == quote : (isBlank(c) || c == ',')) {
      dst[n] = 0;
      ++p;
      if (quote) {
        c = byteAt(p, end);
        if (isLineEnd(c)) return nullptr;
        if (c == ',') ++p;
      }
      p = skipBlanksInLine(p, end);
      return isLineEnd(byteAt(p, end)) ? nullptr : p;
    }
    if (n == size - 1) {  // the field does not fit: cut, and end the line
      dst[n] = 0;
      return nullptr;
    }
    dst[n++] = static_cast<char>(c);
    ++p;
  }
}

}  // namespace

int kqStrNCmp(const char* a, const char* b, int n, int fold) {
  if (n == 0) {
    size_t la = std::strlen(a), lb = std::strlen(b);
    n = static_cast<int>((la < lb ? la : lb) + 1);
  }
  for (int i = 0; i < n; ++i) {
    int ca = static_cast<unsigned char>(a[i]);
    int cb = static_cast<unsigned char>(b[i]);
    if (fold) {
      if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
      if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
    }
    if (ca != cb) return ca - cb;
  }
  return 0;
}

int kqStrCopy(char* dst, int size, const char* src) {
  if (size == 0) return 1;
  int cap = size < 0 ? -size : size;
  int len = size < 0 ? 0 : boundedLength(dst, cap);
  if (len >= cap) return src ? static_cast<unsigned char>(*src) : -1;
  if (!src) {
    dst[len] = 0;
    return -1;
  }
  while (len < cap - 1 && *src) dst[len++] = *src++;
  dst[len] = 0;
  return static_cast<unsigned char>(*src);
}

int kqCharAppend(char* dst, int size, int ch) {
  if (size == 0) return 1;
  int cap = size < 0 ? -size : size;
  int len = size < 0 ? 0 : boundedLength(dst, cap);
  if (len >= cap) return len + 2 - cap;
  if (len + 1 < cap) dst[len++] = static_cast<char>(ch);
  dst[len] = 0;
  return len + 1 < cap ? 0 : len + 2 - cap;
}

const char* kqNextField(const char* text, char* dst, int size) {
  return nextField(text, nullptr, dst, size);
}

const char* kqNextFieldN(const char* text, const char* end, char* dst, int size) {
  if (!end) {  // a null bound would mean unbounded: refuse rather than overrun
    if (dst && size > 0) dst[0] = 0;
    return nullptr;
  }
  return nextField(text, end, dst, size);
}

int kqFirstGraphic(const char* text, int n) {
  for (int i = 0; i < n; ++i) {
    int c = static_cast<unsigned char>(text[i]);
    if (c == 0) return 0;
    if (c > ' ' && c < 0x7F) return c;
  }
  return 0;
}

int kqSplitPath(char* path, int* drive, int* dir, int* name, int* ext) {
  int spare[4];
  if (!drive) drive = &spare[0];
  if (!dir) dir = &spare[1];
  if (!name) name = &spare[2];
  if (!ext) ext = &spare[3];
  *drive = *dir = *name = *ext = -1;
  if (!path) return 1;
  int len = static_cast<int>(strnlen(path, 1025));
  if (len == 0 || len > 1024) return 1;
  int start = 0;
  if (len > 1 && path[1] == ':') {
    *drive = 0;
    path[1] = 0;
    if (len == 2) return 0;
    start = 2;
  }
  int lastSep = -1, lastDot = -1;
  for (int i = start; i < len; ++i) {
    if (isSeparator(path[i])) lastSep = i;
    else if (path[i] == '.') lastDot = i;
  }
  if (lastSep < 0) {
    *name = start;
  } else {
    *dir = start;
    *name = lastSep + 1;
  }
  if (lastDot > lastSep && lastDot != *name) {
    path[lastDot] = 0;
    *ext = lastDot + 1;
  }
  return 0;
}

int kqPathParts(const char* path, char* driveLetter, char* dir, char* name, char* ext) {
  char buf[1024];
  kqStrCopy(buf, -1024, path);
  int d, di, n, e;
  if (kqSplitPath(buf, &d, &di, &n, &e)) return 1;
  if (ext) kqStrCopy(ext, -16, e >= 0 ? buf + e : "");
  if (name) kqStrCopy(name, -256, n >= 0 ? buf + n : "");
  if (dir) {
    dir[0] = 0;
    // The directory runs from its start up to the name, which begins right
    // after the last separator.
    for (int i = di; di >= 0 && i < n; ++i) kqCharAppend(dir, 1024, buf[i]);
  }
  if (driveLetter) *driveLetter = d == 0 ? buf[0] : 0;
  return 0;
}

const char* kqModuleName(const char* path, char* out) {
  char name[256];
  if (kqPathParts(path, nullptr, nullptr, name, nullptr)) name[0] = 0;
  if (!out) out = moduleBuffer;
  kqStrCopy(out, -256, name);
  return out;
}

const char* kqModuleFileName(const char* path, char* out) {
  char buf[1024];
  char result[256] = "";
  kqStrCopy(buf, -1024, path);
  int d, di, n, e;
  if (!kqSplitPath(buf, &d, &di, &n, &e)) {
    if (n >= 0) kqStrCopy(result, 256, buf + n);
    if (e >= 0) {
      kqCharAppend(result, 256, '.');
      kqStrCopy(result, 256, buf + e);
    }
  }
  if (!out) out = moduleBuffer;
  kqStrCopy(out, -256, result);
  return out;
}

int kqJoinPath(char* dst, const char* dir, const char* name) {
  dst[0] = 0;
  if (!dir || !name) return -1;
  if (int rc = kqStrCopy(dst, -1024, dir)) return rc;
  size_t len = std::strlen(dst);
  if (len >= 1023) return '/';
  dst[len] = '/';
  dst[len + 1] = 0;
  return kqStrCopy(dst, 1024, name);
}

void kqTrimPartialUtf8(char* text) {
  const int n = static_cast<int>(std::strlen(text));
  int lead = n;  // walk back over at most 3 continuation bytes
  while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80 && n - lead < 3)
    --lead;
  if (lead == 0) return;
  const unsigned char first = static_cast<unsigned char>(text[lead - 1]);
  const int need = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
  if (n - (lead - 1) < need) text[lead - 1] = '\0';
}

const char* kqFindByte4Plain(const char* p, const char* end, char a, char b, char c, char d) {
  while (p < end && *p != a && *p != b && *p != c && *p != d) ++p;
  return p < end ? p : end;
}

const char* kqFindByte4(const char* p, const char* end, char a, char b, char c, char d) {
#ifdef __SSE2__
  // Whole blocks of 16 bytes only, so no load reaches past end; the rest
  // byte by byte.
  const __m128i wantA = _mm_set1_epi8(a), wantB = _mm_set1_epi8(b), wantC = _mm_set1_epi8(c),
                wantD = _mm_set1_epi8(d);
  for (; p < end && end - p >= 16; p += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, wantA), _mm_cmpeq_epi8(block, wantB)),
                                      _mm_or_si128(_mm_cmpeq_epi8(block, wantC), _mm_cmpeq_epi8(block, wantD)));
    if (const int mask = _mm_movemask_epi8(hits)) return p + __builtin_ctz(unsigned(mask));
  }
#endif
  return kqFindByte4Plain(p, end, a, b, c, d);
}
