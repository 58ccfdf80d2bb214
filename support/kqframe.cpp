// kqframe.cpp -- the frame of every tool.
#include "kqframe.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kqstring.h"

namespace {

// Both cursors start at the word after the program name and only move
// forward, so options and positional arguments can be mixed freely.
int optionCursor = 1;
int argumentCursor = 1;

const char emptyValue[] = "";
const char* lastOptionWord = "";  // the word of the last option letter, for usage errors

const int kqVersion = 20;  // 0.20

}  // namespace

// Private layouts, defined in kqmap.cpp; the platform check compares them
// with the public sizes.
extern const unsigned kqMapStateSize;
extern const unsigned kqWalkStateSize;

int kqGetOption(int count, char* const* words, const char** value) {
  if (value) *value = emptyValue;
  while (optionCursor < count) {
    const char* word = words[optionCursor++];
    if (!word || word[0] != '-') continue;
    lastOptionWord = word;
    int letter = static_cast<unsigned char>(word[1]);
    if (letter != 0 && value) {
      if (word[2] == '=') {
        if (word[3]) *value = word + 3;
      } else if (word[2]) {
        *value = word + 2;
      }
    }
    return letter;
  }
  return -1;
}

const char* kqNextArgument(int count, char* const* words) {
  while (argumentCursor < count) {
    const char* word = words[argumentCursor++];
    if (word && word[0] != '-') return word;
  }
  return nullptr;
}

void kqFatal(const char* module, int line, const char* format, ...) {
  char file[256];
  std::fprintf(stderr, "Error %s(%d): ", kqModuleFileName(module, file), line);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::exit(1);
}

void kqAssertFailed(const char* module, int line) {
  char file[256];
  std::fprintf(stderr, "Error %s(%d): failed assertion, aborting.\n",
               kqModuleFileName(module, file), line);
  std::exit(1);
}

int kqPlatformCheck() {
  // Every file format of the suite is little-endian and read in place.
  const std::uint16_t probe = 1;
  unsigned char low;
  std::memcpy(&low, &probe, 1);
  if (low != 1) return -1;
  // Never true where kqmap.cpp compiled (its static_asserts); checked all
  // the same, as the banner's codes promise.
  if (kqWalkStateSize > 1600) return -6;
  if (kqMapStateSize > 64) return -11;
  return kqVersion;
}

void kqPrintUsage(const kqToolInfo& info, const char* message) {
  char name[256];
  if (message) std::fprintf(stderr, "Error: %s\n", message);
  std::fprintf(stderr, info.usage, kqModuleName(info.sourcePath, name));
  std::exit(message ? 1 : 0);
}

namespace {

// The stream of one banner line. Standard output is flushed after each of
// its lines so that the two streams keep the banner's order on a terminal.
void bannerLine(const kqToolInfo& info, unsigned line, const char* format, ...) {
  FILE* out = info.outLines & line ? stdout : stderr;
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
  if (out == stdout) std::fflush(stdout);
}

}  // namespace

void kqPrintVersion(const kqToolInfo& info) {
  char name[256];
  bannerLine(info, kqLineVersion, "%s, version: %d.%d\n", kqModuleName(info.sourcePath, name),
             info.major, info.minor);
  bannerLine(info, kqLineAuthor, "Author: %s\n", "Orlind");
  bannerLine(info, kqLineBuilt, "Built on: %s\n", info.buildDate ? info.buildDate : "");
  int kq = kqPlatformCheck();
  if (kq < 0) KQ_FATAL("KQ platform check error: %d\n", -kq);
  bannerLine(info, kqLineKq, "KQ library version: %d.%d\n", kq / 100, kq % 100);
  if (info.tzCheck != kqNoTerranum) {
    if (info.tzCheck < 0) KQ_FATAL("TZ platform check error: %d\n", -info.tzCheck);
    bannerLine(info, kqLineTz, "Terranum library version:  %d.%d\n", info.tzCheck / 100,
               info.tzCheck % 100);
  }
  KQ_CHECK_OUTPUT();
  std::exit(0);
}

void kqToolOption(const kqToolInfo& info, int letter) {
  if (letter == 'h') kqPrintUsage(info, nullptr);
  if (letter == 'v') kqPrintVersion(info);
  // The word as given: its letter alone could be half of a UTF-8 character.
  char message[320];
  std::snprintf(message, sizeof message, "unexpected option [%.280s]", lastOptionWord);
  kqPrintUsage(info, message);
}

namespace {

// Length of the valid UTF-8 sequence at p (1 for ASCII), 0 when p starts
// none: a stray continuation byte, an overlong form, a surrogate, a value
// above U+10FFFF, or a sequence cut short. The terminator is no
// continuation byte, so no test reads past it.
int utf8Length(const unsigned char* p) {
  auto tail = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  const unsigned char b = p[0];
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return tail(p[1]) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    bool overlong = b == 0xE0 && p[1] < 0xA0, surrogate = b == 0xED && p[1] >= 0xA0;
    return tail(p[1]) && tail(p[2]) && !overlong && !surrogate ? 3 : 0;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    bool overlong = b == 0xF0 && p[1] < 0x90, tooLarge = b == 0xF4 && p[1] >= 0x90;
    return tail(p[1]) && tail(p[2]) && tail(p[3]) && !overlong && !tooLarge ? 4 : 0;
  }
  return 0;
}

}  // namespace

void kqFputXml(const char* text, FILE* out) {
  if (!text) return;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    const unsigned char b = p[0];
    const int seq = utf8Length(p);
    const bool control = b < 0x20 && b != '\t' && b != '\n' && b != '\r';
    const bool nonCharacter = seq == 3 && b == 0xEF && p[1] == 0xBF && p[2] >= 0xBE;
    if (control || nonCharacter) {
      std::fputs("\xEF\xBF\xBD", out);  // U+FFFD
      p += nonCharacter ? 3 : 1;
    } else if (seq == 1) {
      switch (b) {
        case '&': std::fputs("&amp;", out); break;
        case '<': std::fputs("&lt;", out); break;
        case '>': std::fputs("&gt;", out); break;
        case '"': std::fputs("&quot;", out); break;
        default: std::fputc(b, out); break;
      }
      ++p;
    } else if (seq > 1) {
      std::fwrite(p, 1, std::size_t(seq), out);
      p += seq;
    } else {
      std::fputc(0xC0 | b >> 6, out);  // Latin-1 byte as its UTF-8 pair
      std::fputc(0x80 | (b & 0x3F), out);
      ++p;
    }
  }
}

void kqFputJson(const char* text, FILE* out) {
  std::fputc('"', out);
  const auto* p = reinterpret_cast<const unsigned char*>(text ? text : "");
  while (*p) {
    const unsigned char b = p[0];
    const int seq = utf8Length(p);
    // U+2028 and U+2029 end a line in older script parsers.
    const bool lineSeparator = seq == 3 && b == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9);
    if (seq == 1 && b == '"') {
      std::fputs("\\\"", out);
    } else if (seq == 1 && b == '\\') {
      std::fputs("\\\\", out);
    } else if (seq == 1 && (b < 0x20 || b == '<' || b == '>' || b == '&')) {
      std::fprintf(out, "\\u%04x", b);
    } else if (lineSeparator) {
      std::fprintf(out, "\\u%04x", 0x2000 | (p[2] - 0x80));
    } else if (seq > 0) {
      std::fwrite(p, 1, std::size_t(seq), out);
    } else {
      std::fprintf(out, "\\u%04x", b);  // Latin-1 byte: U+0080 to U+00FF
    }
    p += seq > 0 ? seq : 1;
  }
  std::fputc('"', out);
}

void kqCheckOutput(const char* module, int line) {
  errno = 0;
  int flushed = std::fflush(stdout);
  int error = errno;
  if (flushed == 0 && !std::ferror(stdout)) return;
  if (flushed != 0 && error != 0)
    kqFatal(module, line, "write error on standard output: %s\n", std::strerror(error));
  kqFatal(module, line, "write error on standard output\n");
}
