// kqframe.h -- the frame of every tool: options, positional arguments,
// located fatal messages, usage and version banners, checked output.
#pragma once

#include <climits>
#include <cstdio>

// Returns the next option letter (0 for a lone "-"), or -1 when no option
// is left. Options are words that start with '-'; their value follows the
// letter directly (-d120) or after '=' (-d=120), never in the next word.
// value, when given, always receives a non-null text ("" when none).
// A process-wide cursor starts at word 1 and only moves forward.
int kqGetOption(int count, char* const* words, const char** value);

// Returns the next word that does not start with '-', or null when the
// words are exhausted. Its own cursor, independent of kqGetOption's.
const char* kqNextArgument(int count, char* const* words);

// Writes "Error <file>(<line>): " and the printf-style message to standard
// error and exits with status 1 (buffered output is flushed). module is
// __FILE__ or any path: only its file name with extension is printed.
[[noreturn]] void kqFatal(const char* module, int line, const char* format, ...);
#define KQ_FATAL(...) kqFatal(__FILE__, __LINE__, __VA_ARGS__)

// "Error <file>(<line>): failed assertion, aborting.\n", exit status 1.
[[noreturn]] void kqAssertFailed(const char* module, int line);

// The library's version as major * 100 + minor (20: 0.20), or -1 when the
// machine is not little-endian. The codes -6 (the walk state does not fit
// kqDirWalk) and -11 (the mapped-file state does not fit kqMappedFile) are
// kept for the banner's sake but cannot be returned from a build that
// compiled: kqmap.cpp static_asserts both fits.
int kqPlatformCheck();

// Banner lines of kqPrintVersion, as bits of kqToolInfo::outLines.
enum : unsigned { kqLineVersion = 1, kqLineAuthor = 2, kqLineBuilt = 4, kqLineKq = 8, kqLineTz = 16 };
// The tool's own three lines (name and version, author, build date).
const unsigned kqLinesOfTool = kqLineVersion | kqLineAuthor | kqLineBuilt;

// The option lines of -h and -v in every usage text.
#define KQ_USAGE_HELP " -h (help) to print this usage help and exit\n"
#define KQ_USAGE_VERSION " -v (version) to print version information and exit\n"

// tzCheck of the tools that do not link the geodesy library.
const int kqNoTerranum = INT_MIN;

// Each tool declares one constant record of this kind, beside its usage
// text, and hands every option letter it does not know to kqToolOption:
//   const kqToolInfo tool = {__FILE__, __DATE__, 0, 20, usageText,
//                            kqLineKq, tzPlatformCheck(nullptr)};
struct kqToolInfo {
  const char* sourcePath;  // __FILE__ of the tool's main module: gives its name
  const char* buildDate;   // __DATE__ of that module ("Feb 19 2014" form)
  int major, minor;        // tool version
  const char* usage;       // whole usage text; its only conversion is one %s, the program name
  unsigned outLines;       // banner lines that go to standard output (others to standard error)
  int tzCheck;             // result of tzPlatformCheck(nullptr), or kqNoTerranum
};

// message null: the usage text on standard error, exit 0. Otherwise
// "Error: <message>\n" first, then the usage text, exit 1.
[[noreturn]] void kqPrintUsage(const kqToolInfo& info, const char* message);

// The version banner: tool version, author, build date, KQ library
// version, Terranum version (unless tzCheck is kqNoTerranum), each line on
// the stream outLines names; exit 0. A negative platform check is fatal,
// located in this library's banner code.
[[noreturn]] void kqPrintVersion(const kqToolInfo& info);

// The frame's part of every option loop, for the letters the tool does not
// take itself: 'h' prints the usage, 'v' the version banner, and any other
// letter (0 for a lone "-") is the usage error "unexpected option [%s]"
// naming the word it came from (-q, -qvalue, -).
[[noreturn]] void kqToolOption(const kqToolInfo& info, int letter);

// Writes text as character data of a UTF-8 XML document, well-formed
// whatever the text holds: & < > " escaped as &amp; &lt; &gt; &quot;; valid
// UTF-8 kept; a byte that starts no valid UTF-8 sequence taken as Latin-1
// (names from Windows systems, "Caf\xE9"); what XML 1.0 does not allow at
// all (C0 controls other than tab and line ends, U+FFFE, U+FFFF) written as
// U+FFFD.
void kqFputXml(const char* text, FILE* out);

// Writes text as one JSON string, quotes included, that is safe inside an
// HTML script element whatever the text holds: " and \ escaped, control
// characters, < > & and U+2028/U+2029 written as \uXXXX (so "</script>" or
// "<!--" never appear), valid UTF-8 kept, a byte that starts no valid UTF-8
// sequence taken as Latin-1 (as kqFputXml does) and written as \u00XX. A
// null text writes "".
void kqFputJson(const char* text, FILE* out);

// Flushes standard output; a write error on it is fatal (status 1), so
// that a tool writing to a full disk or a closed pipe does not report
// success. Tools call KQ_CHECK_OUTPUT() just before returning 0.
void kqCheckOutput(const char* module, int line);
#define KQ_CHECK_OUTPUT() kqCheckOutput(__FILE__, __LINE__)
