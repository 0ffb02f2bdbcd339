/*
 * Supplies the decoder output tests with destination images, sample blocks, function sets and
 * lookup tables. The format number drives most of it: it fixes the plane sizes of an image and,
 * through the same ranges, the group of output functions to call. Planes are prefilled with a
 * known byte and carry a guard tail, which is checked after the functions under test have run.
 */
#include "output_funcs_testutil.h"

#include <random>

namespace tavtest {

OutImage::OutImage(tav_qjx_Environment *env, uint32_t format, int width, int height) {
  // Formats with shared chroma need whole pairs, so a 5x5 picture in format 26 is allocated as
  // 6x6, while width and height keep 5.
  const bool even422 = format >= 15 && format <= 28;
  const bool even420 = format == 25 || format == 26 || format == 28;
  const int aw = even422 ? (width + 1) & ~1 : width, ah = even420 ? (height + 1) & ~1 : height;
  img.width = width;
  img.height = height;
  img.allocWidth = uint32_t(aw);
  img.allocHeight = uint32_t(ah);
  img.format = format;
  img.external = 1;
  img.env = env;
  // Planes must be added in ascending order, because planeCount is taken from the last index.
  auto plane = [&](int i, int bytes, int n) {
    rowBytes[i] = bytes;
    rows[i] = n;
    planes[i].assign(size_t(bytes) * size_t(n) + kGuardBytes, kFill);
    planeCount = i + 1;
  };
  if (format == 0) {
    plane(0, 2 * aw, ah);
  } else if (format <= 2 || format == 29) {
    plane(0, 3 * aw, ah);
  } else if (format <= 14) {
    plane(0, 4 * aw, ah);
  } else if (format <= 22) {
    plane(0, 2 * aw, ah);
  } else if (format == 23 || format == 25) {
    plane(0, aw, ah);
    plane(1, aw / 2, format == 25 ? ah / 2 : ah);
    plane(2, aw / 2, format == 25 ? ah / 2 : ah);
  } else {
    plane(0, aw, ah);
    plane(1, aw, even420 ? ah / 2 : ah);
  }
  // The pitch equals the row size with no padding, so a write past the last row's end lands in the
  // guard bytes.
  uint8_t **p[3] = {&img.plane0, &img.plane1, &img.plane2};
  uint32_t *pitch[3] = {&img.pitch0, &img.pitch1, &img.pitch2};
  for (int i = 0; i < planeCount; ++i) {
    *p[i] = planes[i].data();
    *pitch[i] = uint32_t(rowBytes[i]);
  }
}

bool OutImage::guardsIntact() const {
  for (int i = 0; i < planeCount; ++i)
    for (size_t k = planes[i].size() - kGuardBytes; k < planes[i].size(); ++k)
      if (planes[i][k] != kFill) return false;
  return true;
}

Mcu::Mcu() {
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 4; ++i) {
      blocks[c][i].assign(64, 128);
      ptr[c][i] = blocks[c][i].data();
    }
}

void Mcu::fillRandom(uint32_t seed) {
  std::mt19937 rng(seed);
  for (auto &comp : blocks)
    for (auto &b : comp)
      for (auto &v : b) v = uint8_t(rng());
}

void Mcu::fill(uint8_t y, uint8_t cb, uint8_t cr) {
  const uint8_t v[3] = {y, cb, cr};
  // Assigning 64 entries again fits the capacity each vector already has, so the pointers in ptr
  // stay valid.
  for (int c = 0; c < 3; ++c)
    for (auto &b : blocks[c]) b.assign(64, v[c]);
}

#define TAV_CLASS(cls) OutClass{cls##_clearImage, cls##_toImageAll, cls##_toImageFast, cls##_toImageGray}

// The ranges mirror those of the OutImage constructor and must change together with them; dither
// matters for format 0 alone.
OutClass outClassFor(uint32_t format, bool dither) {
  if (format == 0) return dither ? TAV_CLASS(tav_qjx_JpegDecImageFuncRgb565WithDither) : TAV_CLASS(tav_qjx_JpegDecImageFuncRgb565);
  if (format <= 2) return TAV_CLASS(tav_qjx_JpegDecImageFuncRgb888);
  if (format <= 14) return TAV_CLASS(tav_qjx_JpegDecImageFuncUint8888);
  if (format <= 22) return TAV_CLASS(tav_qjx_JpegDecImageFuncYuv422Interleaved);
  if (format == 23) return TAV_CLASS(tav_qjx_JpegDecImageFuncYuv422Planar);
  if (format == 24 || format == 27) return TAV_CLASS(tav_qjx_JpegDecImageFuncYuv422Semiplanar);
  if (format == 25) return TAV_CLASS(tav_qjx_JpegDecImageFuncYuv420Planar);
  if (format == 26 || format == 28) return TAV_CLASS(tav_qjx_JpegDecImageFuncYuv420Semiplanar);
  return TAV_CLASS(tav_qjx_JpegDecImageFuncYuv444Yuv);
}

Clamp::Clamp() {
  for (int i = 0; i < 1024; ++i) {
    // Entry 512 stands for 0, so the table takes values from -512 to 511: entry 500 is -12 and
    // gives 0, entry 800 is 288 and gives 255.
    const int v = i - 512;
    table[i] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
  }
}

void neutralTone(tav_qjx_Environment *env, bool q15) {
  for (int v = 0; v < 256; ++v) env->toneTable[v] = q15 ? uint32_t(v) * 32768u : uint32_t(v);
}

bool isYuvFormat(uint32_t format) { return format >= 15; }

}  // namespace tavtest
