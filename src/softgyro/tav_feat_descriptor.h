// Oriented-gradient descriptors of key points of one 8-bit luminance image.
// Each described point is a tav_FeatVector: 128 gradient values in a 4 x 4
// grid of cells with 8 direction bins, measured in a frame turned to the
// point's dominant gradient direction, and a 1024-bit code of pairwise
// comparisons of those values that lets a matcher reject most candidates by
// population counts before it computes a distance.
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"
#include "image/tav_image.h"

extern "C" {

// One described key point: 170 little-endian int32 words (680 bytes), stored
// unchanged in feature-set blobs, so the layout is a byte format.
enum : int32_t {
  TAV_FEATVEC_VALUES = 0,    // 128 values: row * 32 + column * 8 + bin
  TAV_FEATVEC_CODE = 128,    // 32 words: comparison 32 w + j in bit 31 - j of word w
  TAV_FEATVEC_X = 160,       // Q15 pixel column
  TAV_FEATVEC_Y = 161,       // Q15 pixel row
  TAV_FEATVEC_STATE = 162,   // 1 placed, 2 normalised
  TAV_FEATVEC_W165 = 165,    // 128
  TAV_FEATVEC_W166 = 166,    // 128
  TAV_FEATVEC_SCALE = 167,   // scale given to getFeat6 (converted by the caller)
  TAV_FEATVEC_ORIENT = 169,  // orientation in whole degrees, 0 to 360
  TAV_FEATVEC_WORDS = 170,
};

struct tav_FeatVector {
  int32_t w[TAV_FEATVEC_WORDS];
};

struct tav_FeatDescriptor {
  const tav_Image* image;  // the 8-bit image given to init
  tav_Image* edge;         // 24 w x h summed edge channels (calSumEdgImage only)
  int32_t width, height;
  uint32_t options;
  tav_Image* integral;  // null until the first setImage, then &integralImage
  tav_Image integralImage;
  tav_Image gradients;  // 2 w x h floats: magnitude, direction (0 to 2 pi)
  int32_t gradientFlag;
  tav_Environment* arena;
};

// 1024 pairs (a, b) of value indices, b < a, as 2048 int32.
extern const int32_t tav_FeatDescriptor_pairTable[2048];
// 33 x 33 direction sectors (0..23, 15 degrees) by (dy + 16) * 33 + (dx + 16).
extern const uint8_t tav_FeatDescriptor_directionTable[33 * 33];

uint32_t tav_construct_FeatDescriptor(tav_FeatDescriptor* desc, tav_Environment* arena);
uint32_t tav_destruct_FeatDescriptor(tav_FeatDescriptor* desc);
uint32_t tav_FeatDescriptor_init(tav_FeatDescriptor* desc, const tav_Image* image);
uint32_t tav_FeatDescriptor_setParams(tav_FeatDescriptor* desc, uint32_t bits);
uint32_t tav_FeatDescriptor_setImage(tav_FeatDescriptor* desc, const tav_Image* image);
// Gradients of source into the gradient image; the second argument (the
// edge-channel image, as setImage passes it) is not used.
uint32_t tav_FeatDescriptor_calSumEdgImageO(tav_FeatDescriptor* desc, tav_Image* unused, const tav_Image* source);
uint32_t tav_FeatDescriptor_calcIntegralImage(tav_FeatDescriptor* desc, tav_Image* dst, const tav_Image* src);
uint32_t tav_FeatDescriptor_calSumEdgImage(tav_FeatDescriptor* desc, tav_Image* dst, const tav_Image* src);
// x, y: Q15 pixel position in the init image; scale: blob sigma times 4096.
uint32_t tav_FeatDescriptor_getFeat6(tav_FeatDescriptor* desc, tav_FeatVector* vec, int32_t x, int32_t y,
                                     int32_t scale);
uint32_t tav_FeatVector_normalize(tav_FeatVector* vec);

// Internal.
uint32_t tav_FeatDescriptor_normalizeKernel(float* kernel);  // 41 taps

}  // extern "C"
