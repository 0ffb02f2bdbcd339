// Shared fixtures of the decoder output tests: images of every output format
// over exactly sized planes followed by guard bytes, one MCU of sample blocks
// (each block its own 64-byte allocation), and the output class of a format.
#pragma once
#include <cstdint>
#include <vector>

#include "jpeg/base/tav_qjx_environment.h"
#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec_image_func.h"

namespace tavtest {

constexpr int kGuardBytes = 32;
constexpr uint8_t kFill = 0xCD;

struct OutImage {
  tav_qjx_Image img{};
  std::vector<uint8_t> planes[3];
  int rowBytes[3] = {}, rows[3] = {};
  int planeCount = 0;
  OutImage(tav_qjx_Environment *env, uint32_t format, int width, int height);
  bool guardsIntact() const;
  uint8_t *row(int plane, int y) { return planes[plane].data() + size_t(y) * size_t(rowBytes[plane]); }
};

struct Mcu {
  std::vector<uint8_t> blocks[3][4];
  uint8_t *ptr[3][4];
  Mcu();
  void fillRandom(uint32_t seed);
  void fill(uint8_t y, uint8_t cb, uint8_t cr);
};

typedef tav_qjx_Status (*ClearFn)(tav_qjx_Image *, const tav_qjx_Rect *);
typedef tav_qjx_Status (*ToImageFn)(tav_qjx_Image *, uint8_t *const[4], uint8_t *const[4], uint8_t *const[4],
                                   const tav_qjx_Rect *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                   uint32_t, const uint8_t *);
struct OutClass {
  ClearFn clear;
  ToImageFn all, fast, gray;  // gray: the one a grayscale picture gets
};
// The class the decoder installs for a format (format 0: dithered when asked).
OutClass outClassFor(uint32_t format, bool dither);

// The decoder's clamp table and a pointer to its entry for 0.
struct Clamp {
  uint8_t table[1024];
  Clamp();
  const uint8_t *zero() const { return table + 512; }
};

// Neutral tone tables: Q15 for the RGB families, 8-bit for YUV.
void neutralTone(tav_qjx_Environment *env, bool q15);
bool isYuvFormat(uint32_t format);

}  // namespace tavtest
