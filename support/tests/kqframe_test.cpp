// Tool frame: option and argument cursors, fatal messages, banners.
#include "kqframe.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

struct childResult {
  int status = -1;
  std::string out, err;
};

std::string slurp(FILE* f) {
  std::string s;
  std::rewind(f);
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  std::fclose(f);
  return s;
}

// Runs body in a forked child with both streams captured, so that the
// process-wide cursors start fresh and exits can be observed. A body that
// returns ends the child with status 0. outPath, when given, replaces
// standard output (for example /dev/full).
childResult inChild(const std::function<void()>& body, const char* outPath = nullptr) {
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  childResult r;
  if (!out || !err) return r;
  // Flushes every open stream before the fork, so output still buffered in the parent is not
  // copied into the child and written a second time into the captured files.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (outPath) {
      // Exit code 126 marks a replacement standard output that could not be opened, apart from the
      // 0 and 1 that the bodies in these tests end with.
      if (!std::freopen(outPath, "w", stdout)) _exit(126);
    } else {
      dup2(fileno(out), 1);
    }
    dup2(fileno(err), 2);
    body();
    // std::exit rather than _exit, so that the child's stdio buffers are flushed into the captured
    // file; output left in a buffer would otherwise never reach the parent.
    std::exit(0);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  // A child killed by a signal reports 128 plus the signal number, so a crash never reads as exit
  // code 0 or 1.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  // The child wrote through descriptors duplicated from out and err, so the bytes sit in these
  // same files and slurp reads them back from the start.
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

// Drains the options, then the arguments, of one command line and
// transcribes what the two cursors gave, with one extra call past each end.
std::string transcribe(std::vector<const char*> words) {
  int count = static_cast<int>(words.size());
  // count, not a terminating null entry, bounds both cursors: the vector carries no null after its
  // last word.
  char* const* argv = const_cast<char* const*>(words.data());
  std::string t;
  const char* value = nullptr;
  for (int letter; (letter = kqGetOption(count, argv, &value)) >= 0;) {
    // A letter of 0 (the lone "-" in the first row) is written as "0", and a null value as
    // "(null)", so every call leaves a mark in the transcript.
    t += letter ? std::string(1, char(letter)) : std::string("0");
    t += value ? "[" + std::string(value) + "] " : "(null) ";
  }
  // One call past the last option must give -1 again rather than wrap around or restart.
  t += "-1 " + std::to_string(kqGetOption(count, argv, &value)) + " |";
  while (const char* a = kqNextArgument(count, argv)) t += " [" + std::string(a) + "]";
  // Likewise one call past the last argument must give null again.
  t += kqNextArgument(count, argv) ? " more" : " null";
  return t;
}

TEST(KqFrame, OptionsAndArgumentsHaveIndependentCursors) {
  // In the first row "-d=120" and "-d120" both give 120, "-d=" and "-d" both give an empty value,
  // "-" gives letter 0, and "-Ab" gives A with value b; options are taken wherever they stand, and
  // arguments keep their order around them.
  struct { std::vector<const char*> words; const char* want; } const rows[] = {
    {{"tool", "-d=120", "in.txt", "-d120", "-d=", "-d", "abc", "-", "-Ab", "db.zeru"},
     "d[120] d[120] d[] d[] 0[] A[b] -1 -1 | [in.txt] [abc] [db.zeru] null"},
    {{"tool", "x", "y", "-v"}, "v[] -1 -1 | [x] [y] null"},  // -v after the arguments
    {{"tool"}, "-1 -1 | null"},
    {{"tool", "-d=a=b", ""}, "d[a=b] -1 -1 | [] null"},  // an empty word is an argument
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.want);
    // Each row runs in its own child, because the cursors are process-wide and start fresh only in
    // a new process.
    childResult c = inChild([&] { std::fputs(transcribe(r.words).c_str(), stdout); });
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.out, r.want);
  }
  // value may be null.
  childResult c = inChild([] {
    const char* words[] = {"tool", "-q7", "arg"};
    // With a null value pointer the option is still consumed: 113 is 'q' and the 7 is dropped; the
    // second call gives -1 because "arg" is not an option.
    int first = kqGetOption(3, const_cast<char* const*>(words), nullptr);
    int second = kqGetOption(3, const_cast<char* const*>(words), nullptr);
    std::printf("%d %d", first, second);
  });
  EXPECT_EQ(c.out, "113 -1");
}

TEST(KqFrame, FatalNamesTheSourceFileAndExits) {
  // Only the base name after the last '/' or '\\' appears in the message; the message takes printf
  // arguments and ends with a newline only when the format gives one.
  EXPECT_EXIT(kqFatal("/src/tools/geostamp/geostamp.cpp", 123, "file [%s] mapping error %d\n", "a.zeru", 2),
              ::testing::ExitedWithCode(1),
              ::testing::Eq("Error geostamp.cpp(123): file [a.zeru] mapping error 2\n"));
  EXPECT_EXIT(kqFatal("C:\\src\\trailbase.cpp", 7, "no newline"), ::testing::ExitedWithCode(1),
              ::testing::Eq("Error trailbase.cpp(7): no newline"));
  // The line is taken one line ahead, because the macro on the next line reports the place where
  // it stands.
  const int line = __LINE__ + 1;
  EXPECT_EXIT(KQ_FATAL("x"), ::testing::ExitedWithCode(1), ::testing::Eq("Error kqframe_test.cpp(" + std::to_string(line) + "): x"));
  EXPECT_EXIT(kqAssertFailed("tools/logscan/logscan.cpp", 88), ::testing::ExitedWithCode(1),
              ::testing::Eq("Error logscan.cpp(88): failed assertion, aborting.\n"));

  // The exit is a normal one: output buffered before it still arrives.
  childResult c = inChild([] {
    std::fputs("partial line", stdout);
    kqFatal("t.cpp", 1, "stop\n");
  });
  // Exit code 1, with the buffered "partial line" still delivered and the message alone on
  // standard error.
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.out, "partial line");
  EXPECT_EQ(c.err, "Error t.cpp(1): stop\n");
}

// The %s receives the tool name, taken from the source path below:
// "/src/tools/baseview/baseview.cpp" prints as "baseview".
const char usageText[] =
    "Usage: %s [options] <database>\n"
    "Options:\n"
    " -h (help) to print this usage help and exit\n"
    " -v (version) to print version information and exit\n";

kqToolInfo toolInfo(unsigned outLines, int tzCheck, int minor = 21) {
  // Builds a description from a source path, a build date, major version 0, the minor version, the
  // usage text, a mask of banner lines sent to standard output, and a library check value.
  return kqToolInfo{"/src/tools/baseview/baseview.cpp", "Feb 19 2014", 0, minor, usageText, outLines, tzCheck};
}

TEST(KqFrame, UsageGoesToStandardError) {
  const std::string usage =
      "Usage: baseview [options] <database>\n"
      "Options:\n"
      " -h (help) to print this usage help and exit\n"
      " -v (version) to print version information and exit\n";
  childResult c = inChild([] { kqPrintUsage(toolInfo(0, 107), nullptr); });
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(c.err, usage);
  // With a message, usage becomes an error: an "Error: " line comes first and the process exits
  // with 1 instead of 0.
  c = inChild([] { kqPrintUsage(toolInfo(0, 107), "unexpected option"); });
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(c.err, "Error: unexpected option\n" + usage);
}

TEST(KqFrame, VersionBannerLinesGoWhereTheToolSays) {
  const std::string head = "baseview, version: 0.21\nAuthor: Orlind\nBuilt on: Feb 19 2014\n";
  const std::string kq = "KQ library version: 0.20\n";
  const std::string tz = "Terranum library version:  1.7\n";
  // outLines is a mask of banner lines that go to standard output; each line not in it goes to
  // standard error, and kqNoTerranum leaves out the last library line entirely.
  struct { unsigned outLines; int tzCheck; std::string out, err; } const rows[] = {
    {0, 107, "", head + kq + tz},  // trailbase: all to standard error
    {kqLineVersion | kqLineAuthor | kqLineBuilt, 107, head, kq + tz},
    {kqLineVersion | kqLineAuthor | kqLineBuilt | kqLineKq, 107, head + kq, tz},  // logscan
    {kqLineKq, 107, kq, head + tz},           // geostamp
    {kqLineKq, kqNoTerranum, kq, head},       // markconv, pinmap: no Terranum line
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.outLines);
    childResult c = inChild([&] { kqPrintVersion(toolInfo(r.outLines, r.tzCheck)); });
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ(c.err, r.err);
  }
  // The minor version is a plain integer: 5 prints as 0.5.
  childResult c = inChild([] { kqPrintVersion(toolInfo(kqLineVersion, kqNoTerranum, 5)); });
  EXPECT_EQ(c.out, "baseview, version: 0.5\n");
}

TEST(KqFrame, VersionFailures) {
  // A failed Terranum check is fatal with its code made positive, located
  // in the banner code that found it.
  childResult c = inChild([] { kqPrintVersion(toolInfo(0, -3)); });
  EXPECT_EQ(c.status, 1);
  EXPECT_NE(c.err.find("KQ library version: 0.20\nError kqframe.cpp("), std::string::npos) << c.err;
  EXPECT_NE(c.err.find("): TZ platform check error: 3\n"), std::string::npos) << c.err;
  // The failure ends the banner before its last library line is printed.
  EXPECT_EQ(c.err.find("Terranum library version"), std::string::npos);
  // A banner that cannot be written is no success.
  c = inChild([] { kqPrintVersion(toolInfo(kqLineVersion, 107)); }, "/dev/full");
  EXPECT_EQ(c.status, 1);
  EXPECT_NE(c.err.find("write error on standard output"), std::string::npos) << c.err;
}

TEST(KqFrame, CheckOutputCatchesWriteErrors) {
  childResult c = inChild([] {
    std::puts("product");
    // When every write has succeeded, the check prints nothing and returns, so the body ends with
    // status 0.
    KQ_CHECK_OUTPUT();
  });
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.out, "product\n");
  EXPECT_EQ(c.err, "");
  c = inChild([] {
    std::puts("product");
    kqCheckOutput("/src/tools/pinmap/pinmap.cpp", 40);
  }, "/dev/full");
  EXPECT_EQ(c.status, 1);
  // rfind from position 0 asks only that standard error starts with this message; more text may
  // follow it.
  EXPECT_EQ(c.err.rfind("Error pinmap.cpp(40): write error on standard output", 0), 0u) << c.err;
}

// What a text writer puts out for one text.
std::string written(void (*put)(const char*, FILE*), const char* text) {
  char* buf = nullptr;
  std::size_t len = 0;
  // open_memstream writes into a buffer that grows as needed; buf and len are valid only after
  // fclose, and the buffer is freed here.
  FILE* mem = open_memstream(&buf, &len);
  if (!mem) return "(no memory stream)";
  put(text, mem);
  std::fclose(mem);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

TEST(KqFrame, PlatformCheckAndXml) {
  EXPECT_EQ(kqPlatformCheck(), 20);
  childResult c = inChild([] { kqFputXml("Bled & <\"Vintgar\"> 'gorge'", stdout); });
  // Only &, <, > and the double quote are escaped; a single quote passes unchanged.
  EXPECT_EQ(c.out, "Bled &amp; &lt;&quot;Vintgar&quot;&gt; 'gorge'");
}

TEST(KqFrame, XmlTextIsWellFormedUtf8) {
  struct {
    const char* in;
    const char* out;
    const char* note;
  } const rows[] = {
      {"Tom & Jerry.jpg", "Tom &amp; Jerry.jpg", "markup escaped"},
      {"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB7", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB7", "valid UTF-8 kept"},
      {"Caf\xE9", "Caf\xC3\xA9", "a Latin-1 byte becomes its UTF-8 pair"},
      {"a\xC3", "a\xC3\x83", "a sequence cut by the terminator is Latin-1"},
      {"\xC0\xAF", "\xC3\x80\xC2\xAF", "overlong form is not UTF-8"},
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80", "surrogate is not UTF-8"},
      {"bell\x07 tab\t", "bell\xEF\xBF\xBD tab\t", "control characters XML forbids"},
      {"\xEF\xBF\xBE", "\xEF\xBF\xBD", "non-character U+FFFE"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    EXPECT_EQ(written(kqFputXml, r.in), r.out);
  }
}

TEST(KqFrame, JsonTextCannotLeaveItsScriptElement) {
  struct {
    const char* in;
    const char* out;
    const char* note;
  } const rows[] = {
      {"IMG_0101.jpg", "\"IMG_0101.jpg\"", "plain name"},
      {"</script><b>x</b>", "\"\\u003c/script\\u003e\\u003cb\\u003ex\\u003c/b\\u003e\"",
       "markup cannot close the element"},
      {"<!-- & -->", "\"\\u003c!-- \\u0026 --\\u003e\"", "comment opener, ampersand"},
      {"say \"cheese\" 'n' C:\\x", "\"say \\\"cheese\\\" 'n' C:\\\\x\"", "quotes, backslash"},
      {"a\nb\x01", "\"a\\u000ab\\u0001\"", "control characters"},
      {"Caf\xC3\xA9 \xF0\x9F\x93\xB7", "\"Caf\xC3\xA9 \xF0\x9F\x93\xB7\"", "valid UTF-8 kept"},
      {"x\xE2\x80\xA8y\xE2\x80\xA9", "\"x\\u2028y\\u2029\"", "line and paragraph separators"},
      {"Caf\xE9 \xED\xA0\x80", "\"Caf\\u00e9 \\u00ed\\u00a0\\u0080\"", "not UTF-8: Latin-1"},
      {"", "\"\"", "empty"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    EXPECT_EQ(written(kqFputJson, r.in), r.out);
  }
  EXPECT_EQ(written(kqFputJson, nullptr), "\"\"");
}

}  // namespace
