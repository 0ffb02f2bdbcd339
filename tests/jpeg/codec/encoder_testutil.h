// The baseline encoder over a memory output stream, for tests: encodes a
// whole image and can record every quantised block in coding order.
#pragma once
#include <cstdint>
#include <vector>

#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/codec/encode/tav_qjx_jpeg_enc.h"
#include "jpeg/codec/io/tav_qjx_ostream_memory.h"

namespace tavtest {

struct EncodeSpec {
  uint32_t format = TAV_QJX_RGB888;
  int width = 16, height = 16;
  int mcuWidth = 16, mcuHeight = 16;
  uint32_t components = 3;
  uint32_t quality = 128;
};

using Block = std::vector<int16_t>;  // 64 values, block index order

struct MemEncoder {
  tav_qjx_Environment env;
  tav_qjx_OStreamMemory out;
  std::vector<uint8_t> memory;
  tav_qjx_JpegEnc enc;

  explicit MemEncoder(size_t capacity = size_t(1) << 22);
  ~MemEncoder();
  MemEncoder(const MemEncoder &) = delete;
  MemEncoder &operator=(const MemEncoder &) = delete;

  // begin (status returned) with these settings; the stream is reopened at 0.
  tav_qjx_Status begin(const EncodeSpec &spec);
  // The bytes written since the stream was opened.
  std::vector<uint8_t> bytes() const;
  // begin, header, every MCU from image, end; blocks (when given) receives
  // each coded block in coding order.
  std::vector<uint8_t> encode(const tav_qjx_Image &image, const EncodeSpec &spec, std::vector<Block> *blocks = nullptr);
  // Records blocks coded from now on into *blocks (nullptr: stop).
  void record(std::vector<Block> *blocks);
};

// An owned image of the format with every plane filled from a seed: integer
// ramps plus noise, the same on every platform.
void fillImage(tav_qjx_Image *image, int width, int height, uint32_t format, uint32_t seed);
// A photograph-like RGB888 picture (the decode benchmark's recipe).
std::vector<uint8_t> photoRgb(int width, int height);

}  // namespace tavtest
