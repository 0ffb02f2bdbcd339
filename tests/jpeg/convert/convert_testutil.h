// Test side of the converter: kinds and byte layouts of the formats, and a
// reference model of every kernel that computes each destination pixel on its
// own from closed forms of the sampling (source column from the walk
// position sx0 + i * step, chroma pair from its own remainder) and the colour
// formulas as stated for each kind.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/convert/tav_qjx_image_converter.h"

namespace conv_test {

enum Kind { kRgb565, kUint888, kUint8888, kYuv422, kYuv420, kYuv444, kIndex8 };

struct Layout {
  int r, g, b, a;  // byte offsets (R/Y, G/U, B/V, alpha); -1 absent
};
Layout layoutOf(uint32_t format);
Kind kindOf(uint32_t format);
std::vector<uint32_t> formatsOf(Kind k);
int bytesOf(Kind k);  // plane-0 bytes per pixel

struct Call {
  int32_t rect[4];
  tav_qjx_ImageConverterTransform t;
  uint32_t rotation;
  int32_t dither;
  uint32_t seed;
  int64_t offX, offY;
  const uint32_t *palette;
};

// Writes into dst what the kernel of (source kind of src, destination kind
// of dst, bilinear, dither) writes; returns the seed after the call.
// With a sink, the truncated 8-bit R, G, B of every upright position go to it
// instead of into dst (RGB and palette sources).
struct Rgb {
  int32_t r, g, b;
};
using Sink = std::function<void(int32_t x, int32_t y, const Rgb &t)>;
uint32_t reference(tav_qjx_Image *dst, const tav_qjx_Image *src, const Call &c, bool bilinear,
                   bool dither, const Sink &sink = nullptr);

// The pair writers from RGB and palette sources into the semiplanar kinds.
void referencePairs(tav_qjx_Image *dst, const tav_qjx_Image *src, const Call &c, bool bilinear);
// YUV sources into the semiplanar kinds.
void referenceYuvPairs(tav_qjx_Image *dst, const tav_qjx_Image *src, const Call &c, bool bilinear);

}  // namespace conv_test
