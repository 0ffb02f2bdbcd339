// Running the command-line tools that serve tests as oracles (exiftool,
// xmllint, cjpeg, djpeg) on files in a temporary folder.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace tavtest {

// One folder per test program, made on first use.
inline const std::string &toolDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/tav_tool_XXXXXX";
    const char *d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}

// Standard output of a shell command; *status gets its exit status.
inline std::string runTool(const std::string &cmd, int *status = nullptr) {
  std::string out;
  FILE *f = popen(cmd.c_str(), "r");
  if (f == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const int st = pclose(f);
  if (status != nullptr) *status = st;
  return out;
}

inline std::vector<uint8_t> readToolFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

template <typename Bytes>
void writeToolFile(const std::string &path, const Bytes &bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

}  // namespace tavtest
