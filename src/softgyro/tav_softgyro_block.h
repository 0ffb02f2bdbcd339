// Block aligners of the soft gyro. A tracked point carries a block record
// made from the 7x7 pixels around it in the base image; its aligner finds
// where those pixels went in a new image, starting from a predicted Q15
// position. Three families stand behind one table of five operations:
// - ICIA7x7: inverse-compositional gradient alignment, 1/32-pixel result;
// - BM7x7: exhaustive zero-mean block matching on whole pixels, optionally
//   with a relative score (second best minus best cost);
// - Hybrid: BM7x7 for weak corners, ICIA7x7 for strong ones.
#pragma once
#include <cstdint>

#include "image/tav_image.h"

extern "C" {

typedef uint32_t (*tav_SoftGyroBlock_initFn)(void* block, const tav_Image* image, int32_t x, int32_t y,
                                             int32_t strength);
typedef uint32_t (*tav_SoftGyroBlock_alignmentFn)(void* block, const tav_Image* image, int32_t* x, int32_t* y,
                                                  const int32_t* parameters, int32_t* score);
typedef int32_t (*tav_SoftGyroBlock_getPackedSizeFn)(void);
typedef uint32_t (*tav_SoftGyroBlock_packFn)(const void* block, uint8_t* out, int32_t x, int32_t y,
                                             int32_t score);
typedef uint32_t (*tav_SoftGyroBlock_unpackFn)(void* block, int32_t* x, int32_t* y, int32_t* score,
                                               const uint8_t* in);

// The operation table of one block kind.
struct tav_SoftGyroBlock {
  tav_SoftGyroBlock_initFn init;
  tav_SoftGyroBlock_alignmentFn alignment;
  tav_SoftGyroBlock_getPackedSizeFn getPackedSize;
  tav_SoftGyroBlock_packFn pack;
  tav_SoftGyroBlock_unpackFn unpack;
};

struct tav_SoftGyroBlockICIA7x7 {
  int32_t gradients[98];  // gx, gy per pixel, rows top to bottom
  int32_t cx, cy;         // 32 * sum(g * I)
  int32_t hx, hy;         // sum(g^2) / 2
};

struct tav_SoftGyroBlockBM7x7 {
  uint8_t templ[49];
  uint8_t reserved[3];
  int32_t x, y, score;
  int32_t mean;  // (sum * 1337) >> 16
};

struct tav_SoftGyroBlockHybrid {
  int32_t innerKind;  // 0, 1 or 3
  tav_SoftGyroBlock inner;
  union {
    tav_SoftGyroBlockICIA7x7 icia;
    tav_SoftGyroBlockBM7x7 bm;
  } block;
};

enum : int32_t {
  TAV_SOFTGYRO_PACKED_ICIA = 136,
  TAV_SOFTGYRO_PACKED_BM = 68,
  TAV_SOFTGYRO_PACKED_HYBRID = 140,
};
// Not-tracked and outside-the-image markers of tracked positions.
enum : uint32_t {
  TAV_SOFTGYRO_NOT_TRACKED = 0xc0000000u,
  TAV_SOFTGYRO_OUTSIDE = 0xe0000000u,
};

// Kinds 0 ICIA7x7, 1 BM7x7, 2 Hybrid, 3 BM7x7 with relative score, 4 Hybrid
// with the relative matcher. Other kinds: 0x80000001 and an empty table.
uint32_t tav_SoftGyroBlock_getFuncTbl(tav_SoftGyroBlock* table, int32_t kind);

uint32_t tav_SoftGyroBlockICIA7x7_init(void* block, const tav_Image* image, int32_t x, int32_t y, int32_t strength);
uint32_t tav_SoftGyroBlockICIA7x7_alignment(void* block, const tav_Image* image, int32_t* x, int32_t* y,
                                            const int32_t* parameters, int32_t* score);
int32_t tav_SoftGyroBlockICIA7x7_getPackedSize(void);
uint32_t tav_SoftGyroBlockICIA7x7_pack(const void* block, uint8_t* out, int32_t x, int32_t y, int32_t score);
uint32_t tav_SoftGyroBlockICIA7x7_unpack(void* block, int32_t* x, int32_t* y, int32_t* score, const uint8_t* in);

uint32_t tav_SoftGyroBlockBM7x7_init(void* block, const tav_Image* image, int32_t x, int32_t y, int32_t strength);
uint32_t tav_SoftGyroBlockBM7x7_calcSad(const tav_SoftGyroBlockBM7x7* block, const tav_Image* image, int32_t cx,
                                        int32_t cy, int32_t bound, int32_t* cost);
uint32_t tav_SoftGyroBlockBM7x7_alignment(void* block, const tav_Image* image, int32_t* x, int32_t* y,
                                          const int32_t* parameters, int32_t* score);
uint32_t tav_SoftGyroBlockBM7x7_alignmentWithRel(void* block, const tav_Image* image, int32_t* x, int32_t* y,
                                                 const int32_t* parameters, int32_t* score);
int32_t tav_SoftGyroBlockBM7x7_getPackedSize(void);
uint32_t tav_SoftGyroBlockBM7x7_pack(const void* block, uint8_t* out, int32_t x, int32_t y, int32_t score);
uint32_t tav_SoftGyroBlockBM7x7_unpack(void* block, int32_t* x, int32_t* y, int32_t* score, const uint8_t* in);

uint32_t tav_SoftGyroBlockHybrid_init(void* block, const tav_Image* image, int32_t x, int32_t y, int32_t strength);
uint32_t tav_SoftGyroBlockHybrid_init2(void* block, const tav_Image* image, int32_t x, int32_t y,
                                       int32_t strength);
uint32_t tav_SoftGyroBlockHybrid_alignment(void* block, const tav_Image* image, int32_t* x, int32_t* y,
                                           const int32_t* parameters, int32_t* score);
int32_t tav_SoftGyroBlockHybrid_getPackedSize(void);
uint32_t tav_SoftGyroBlockHybrid_pack(const void* block, uint8_t* out, int32_t x, int32_t y, int32_t score);
uint32_t tav_SoftGyroBlockHybrid_unpack(void* block, int32_t* x, int32_t* y, int32_t* score, const uint8_t* in);

}  // extern "C"

#ifdef __cplusplus
// Square-spiral visiting order around a centre: the centre, then for each
// ring d = 1..r its right column downwards, bottom row leftwards, left column
// upwards and top row rightwards. visit(dx, dy) returns false to stop.
template <class Visit>
inline void tav_SoftGyro_spiral(int32_t r, Visit visit) {
  if (!visit(0, 0)) return;
  for (int32_t d = 1; d <= r; ++d) {
    for (int32_t y = -d + 1; y <= d; ++y)
      if (!visit(d, y)) return;
    for (int32_t x = d - 1; x >= -d; --x)
      if (!visit(x, d)) return;
    for (int32_t y = d - 1; y >= -d; --y)
      if (!visit(-d, y)) return;
    for (int32_t x = -d + 1; x <= d; ++x)
      if (!visit(x, -d)) return;
  }
}
#endif
