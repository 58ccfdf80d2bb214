// toolrun.h -- run a built program of the suite from a test and capture
// its exit status, standard output and standard error; plus small file
// helpers for fixtures in a private temporary directory.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace testkit {

struct toolResult {
  int status = -1;   // exit status, or 128 + signal number
  std::string out;   // standard output
  std::string err;   // standard error
};

inline std::string binPath(const std::string& tool) {
  return std::string(SOLVANE_BIN_DIR) + "/" + tool;
}

inline std::string samplesDir() { return SOLVANE_SAMPLES_DIR; }

inline bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Runs bin/<tool> with args, feeding `input` on standard input. When
// stdoutPath is not empty, standard output goes to that file instead of
// being captured (for example /dev/full). `cwd` empty keeps the current one.
inline toolResult runTool(const std::string& tool,
                          const std::vector<std::string>& args,
                          const std::string& input = std::string(),
                          const std::string& stdoutPath = std::string(),
                          const std::string& cwd = std::string()) {
  toolResult r;
  int inPipe[2], outPipe[2], errPipe[2];
  if (::pipe(inPipe) || ::pipe(outPipe) || ::pipe(errPipe)) return r;
  std::string path = binPath(tool);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(inPipe[0], 0);
    if (stdoutPath.empty()) {
      ::dup2(outPipe[1], 1);
    } else {
      int fd = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) ::_exit(126);
      ::dup2(fd, 1);
    }
    ::dup2(errPipe[1], 2);
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
      ::close(fd);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  // Feed input and drain both outputs together so that no pipe fills up.
  size_t fed = 0;
  int inFd = inPipe[1];
  if (input.empty()) { ::close(inFd); inFd = -1; }
  int fds[2] = {outPipe[0], errPipe[0]};
  std::string* sinks[2] = {&r.out, &r.err};
  while (fds[0] >= 0 || fds[1] >= 0 || inFd >= 0) {
    pollfd p[3];
    int n = 0;
    for (int k = 0; k < 2; ++k)
      if (fds[k] >= 0) p[n++] = {fds[k], POLLIN, 0};
    if (inFd >= 0) p[n++] = {inFd, POLLOUT, 0};
    if (::poll(p, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (!p[i].revents) continue;
      if (p[i].fd == inFd) {
        ssize_t w = ::write(inFd, input.data() + fed, input.size() - fed);
        if (w > 0) fed += size_t(w);
        if (w < 0 || fed == input.size()) { ::close(inFd); inFd = -1; }
        continue;
      }
      for (int k = 0; k < 2; ++k) {
        if (p[i].fd != fds[k]) continue;
        char buf[65536];
        ssize_t got = ::read(fds[k], buf, sizeof buf);
        if (got > 0) sinks[k]->append(buf, size_t(got));
        else { ::close(fds[k]); fds[k] = -1; }
      }
    }
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

// A fresh directory under TMPDIR (or /tmp), removed with its content when
// the object goes out of scope. path() has no trailing separator.
class tempDir {
 public:
  tempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/solvane-test-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data())) path_ = buf.data();
  }
  ~tempDir() {
    if (!path_.empty()) {
      std::string cmd = "rm -rf '" + path_ + "'";
      if (std::system(cmd.c_str()) != 0) {}
    }
  }
  tempDir(const tempDir&) = delete;
  tempDir& operator=(const tempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void makeDir(const std::string& path) { ::mkdir(path.c_str(), 0755); }

// The names in a directory, "." and ".." left out: what a run left behind.
inline std::set<std::string> dirEntries(const std::string& directory) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(directory.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    ::closedir(d);
  }
  return names;
}

// True when `cmd` names a program on PATH (for optional integration tests).
inline bool haveProgram(const std::string& cmd) {
  std::string probe = "command -v " + cmd + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

// Runs a shell command (another program reading the suite's output) and
// returns its standard output; *status, when given, receives its exit
// status, -1 when it could not run or did not exit.
inline std::string runShell(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buf[4096];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
  int st = ::pclose(p);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

// The records of CSV text as gpsbabel's unicsv writes it, one a line:
// fields separated by commas, quoted fields with doubled quotes inside,
// '\r' dropped. A last line without its '\n' is not a record.
inline std::vector<std::vector<std::string>> csvRecords(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      if (quoted) {
        if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') fields.back() += '"', ++i;
        else if (c == '"') quoted = false;
        else fields.back() += c;
      } else if (c == '"') {
        quoted = true;
      } else if (c == ',') {
        fields.emplace_back();
      } else if (c != '\r') {
        fields.back() += c;
      }
    }
    records.push_back(fields);
  }
  return records;
}

// A directory under root whose path is exactly `length` characters long,
// made of nested directories (each name at most 200 characters).
inline std::string deepDir(const std::string& root, std::size_t length) {
  std::string d = root;
  while (d.size() < length) {
    std::size_t left = length - d.size() - 1;
    std::size_t seg = left < 200 ? left : 200;
    if (left - seg == 1) --seg;  // never leave room for a separator alone
    d += "/" + std::string(seg, 'd');
    makeDir(d);
  }
  return d;
}

}  // namespace testkit
