// A JPEG decoder over an exactly sized copy of a stream in memory, for tests.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "jpeg/codec/io/tav_qjx_istream_memory.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec.h"

namespace tavtest {

struct MemDecoder {
  tav_qjx_Environment env;
  tav_qjx_IStreamMemory mem;
  tav_qjx_JpegDec dec;
  std::vector<uint8_t> bytes;  // the stream, exactly sized
  tav_qjx_Status headerStatus = 0, scanStatus = 0, beginStatus = 0;

  explicit MemDecoder(const std::vector<uint8_t> &jpeg, uint32_t coefficientMode = 1);
  ~MemDecoder();
  MemDecoder(const MemDecoder &) = delete;
  MemDecoder &operator=(const MemDecoder &) = delete;
  // header, moveToScanHead and begin(255, scale); false when one fails.
  bool open(uint32_t scale = 0);
  // Decodes every MCU in order; fn(mx, my) sees the MCU's coefficient blocks in
  // dec. MCUs for which skip(mx, my) holds are skipped instead (fn not called).
  void eachMcu(const std::function<void(int, int)> &fn, const std::function<bool(int, int)> &skip = nullptr);
};

}  // namespace tavtest
