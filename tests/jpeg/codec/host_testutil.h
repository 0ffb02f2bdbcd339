// A host-callback table over a temporary folder for the JPEG codec tests:
// files are host files below the folder, handles are heap records. The host
// counts its calls and can be told to deliver short reads or short writes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "jpeg/base/tav_qjx_environment.h"

namespace tavtest {

struct Host {
  std::string dir;           // the temporary folder
  int creates = 0, destroys = 0, opens = 0, closes = 0, reads = 0, writes = 0, seeks = 0;
  int32_t readCap = -1;      // >= 0: at most this many bytes per read call
  int32_t writeCap = -1;     // >= 0: at most this many bytes per write call
  int failOpens = 0;         // the next n opens fail
  std::vector<int32_t> readSizes;   // byte counts asked by each read call
  std::vector<int32_t> seekTargets;

  Host();
  ~Host();
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;

  // Fills env's callback slots (after constructing it) with this host.
  void install(tav_qjx_Environment *env);
  std::string path(const std::string &name) const;
  void writeFile(const std::string &name, const std::vector<uint8_t> &bytes) const;
  std::vector<uint8_t> readFile(const std::string &name) const;
  void resetCounts();
};

// Deterministic test bytes.
std::vector<uint8_t> patternBytes(size_t n, uint32_t seed);

}  // namespace tavtest
