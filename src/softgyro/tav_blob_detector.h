// Blob key points of an 8-bit luminance image at several scales. A small
// Gaussian scale space is built in 32-bit floats (float images are INT32
// images whose cells hold floats), a scale-weighted Hessian response is
// taken at five scales, strict maxima among their 26 neighbours in position
// and scale are refined to sub-pixel position and sub-scale by a quadratic
// fit, and the strongest are returned.
#pragma once
#include <cstdint>

#include "foundation/tav_array_list.h"
#include "foundation/tav_heap2.h"
#include "image/tav_image.h"

extern "C" {

// One key point: Q15 pixel column and row, the blob's sigma times 8192, and
// the detector response truncated to an integer.
struct tav_BlobKeyPoint {
  int32_t x;
  int32_t y;
  int32_t scale;
  int32_t response;
};

struct tav_BlobDetector {
  tav_Image source;      // copy of the input (UINT8)
  tav_Image base;        // the input as floats, blurred in place by each query
  tav_Image transposed;  // h x w floats, intermediate of every blur
  int32_t width;
  int32_t height;
  int32_t maxPoints;     // cap of tav_BlobDetector_getKeyPointList, 256
  tav_Image* responses;  // ring of three w x h float responses
  tav_Environment* arena;
};

// The six sigmas of the scale space.
extern const float tav_BlobDetector_scales[6];

uint32_t tav_construct_BlobDetector(tav_BlobDetector* det, tav_Environment* arena);
uint32_t tav_destruct_BlobDetector(tav_BlobDetector* det);
// image: 8-bit luminance, one byte per pixel. 0x80000004 when the images
// cannot be made; the detector then finds nothing.
uint32_t tav_BlobDetector_init(tav_BlobDetector* det, const tav_Image* image);
// list: a tav_ArrayList of tav_BlobKeyPoint. Up to maxPoints points,
// strongest first (equal clamped responses: later found first).
uint32_t tav_BlobDetector_getKeyPointList(tav_BlobDetector* det, tav_ArrayList* list);
// Corner-type selection without refinement, at most 31 points in each cell of
// a 16 x 16 grid and 1024 in all.
uint32_t tav_BlobDetector_getKeyPoints(tav_BlobDetector* det, tav_ArrayList* list);

// Internal.
uint32_t tav_BlobDetector_normalizeKernel(float* kernel);  // 43 taps
uint32_t tav_BlobDetector_gaussianBlur(tav_BlobDetector* det, float* dst, const tav_Image* src, float sigma);

}  // extern "C"
