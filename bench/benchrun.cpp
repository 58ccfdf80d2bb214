// benchrun -- runs one command and reports its wall time and memory.
//
//   benchrun <stdout-file> <stderr-file> <program> [args...]
//
// Prints one line to standard output:
//   seconds=<wall> maxrss_kb=<peak resident> anon_kb=<peak anonymous> status=<exit>
// maxrss_kb is the kernel's peak resident set (getrusage of the child): it
// counts the pages of mapped files that were touched. anon_kb is the peak of
// RssAnon (heap, stack, private data), sampled from /proc every 10 ms: the
// memory the program itself allocates, which must not grow with the input.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long rssAnonKb(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "RssAnon:", 8) == 0) kb = std::atol(line + 8);
  std::fclose(f);
  return kb;
}

double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: benchrun <stdout-file> <stderr-file> <program> [args...]\n");
    return 2;
  }
  double start = now();
  pid_t pid = ::fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    int out = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) ::_exit(127);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execv(argv[3], argv + 3);
    ::_exit(127);
  }
  long peakAnon = 0;
  int status = 0;
  rusage usage{};
  for (;;) {
    pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0) return 2;
    long kb = rssAnonKb(pid);
    if (kb > peakAnon) peakAnon = kb;
    ::usleep(10000);
  }
  double seconds = now() - start;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("seconds=%.3f maxrss_kb=%ld anon_kb=%ld status=%d\n", seconds, usage.ru_maxrss,
              peakAnon, code);
  return code;
}
