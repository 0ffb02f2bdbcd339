// Support for the JPEG engine interface tests: a context with the codec
// tests' host files, pictures and their JPEG files made by libjpeg-turbo's
// tools, whole decodes through the exported calls, and picture comparison.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "jpeg/codec/host_testutil.h"
#include "jpeg/interface/tav_qjx_engine.h"

namespace tavtest {

using Bytes = std::vector<uint8_t>;

// One engine context over a host folder (or over no host callbacks at all).
struct Engine {
  Host host;
  JpegEngineCallbacks callbacks{};
  tavrel_JpegEngineHandle h = nullptr;
  tav_qjx_Status initStatus = 0;
  explicit Engine(bool withCallbacks = true);
  ~Engine();
  Engine(const Engine &) = delete;
  Engine &operator=(const Engine &) = delete;
  JpegEngineContext *ctx() const { return h; }
};

// A picture in memory: packed pixels of one format, rows tightly packed.
struct Picture {
  int w = 0, h = 0, channels = 0;
  Bytes data;
  uint8_t *at(int x, int y) { return &data[(size_t(y) * size_t(w) + size_t(x)) * size_t(channels)]; }
  const uint8_t *at(int x, int y) const { return &data[(size_t(y) * size_t(w) + size_t(x)) * size_t(channels)]; }
};

// The oracle tools exist only in native builds.
bool haveTools();
bool haveExiftool();
std::string toolPath(const std::string &name);  // a file in the test program's tool folder
bool runCommand(const std::string &cmd);
Picture readPnm(const std::string &path);
void writePnm(const std::string &path, const Picture &p);
// Four flat quadrants (red, green, blue, grey) or a photograph-like picture.
Picture quadrants(int w, int h, int channels);
Picture photo(int w, int h, uint32_t seed);
// cjpeg of the picture with the given arguments into a file; its bytes.
Bytes cjpeg(const Picture &p, const std::string &args, const std::string &name);
// djpeg -dct fast -nosmooth [extra] of a file.
Picture djpeg(const std::string &jpegPath, const std::string &extra = "");

struct DecodeRun {
  tav_qjx_Status startStatus = 0, lastStatus = 0;
  std::vector<int32_t> progress;  // after every process call
  Picture out;
  int32_t width = 0, height = 0;  // of the frame
};

struct DecodeSetup {
  uint32_t mode = TAVREL_JPEG_ENGINE_FUNCTION_DECODE;
  const char *format = "RGB888";
  JpegEngineDecodeParam param{2, 0, 0, 0, 0, 0};
  int32_t division = 0;
  const int32_t *targetRect = nullptr;
  int outWidth = 0, outHeight = 0;  // 0: the frame's size (swapped for odd rotations)
  const Bytes *map = nullptr;       // JPM1 index in memory
};

// A whole decode of a memory block through the exported calls, the output
// a packed image (3 or 4 bytes per pixel by the format, 2 for RGB565).
DecodeRun decodeMemory(const Bytes &jpeg, const DecodeSetup &setup, Engine *engine = nullptr);

// The JPM1 index of a stream, built by the decoder while it decodes it.
Bytes buildIndex(const Bytes &jpeg);

// Largest absolute difference and PSNR of two pictures of equal geometry.
struct Diff {
  int maxDiff = 0;
  double psnr = 0;
};
Diff compare(const Picture &a, const Picture &b);
Picture rotate90(const Picture &p);  // a quarter turn clockwise

}  // namespace tavtest
