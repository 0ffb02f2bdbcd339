// The hybrid aligner and the table of block kinds.
#include <cstring>

#include "softgyro/tav_softgyro_block.h"
#include "softgyro/tav_softgyro_bytes.h"

namespace {

// Chooses a plain aligner by corner strength when a point is set up and forwards later calls to it
// through the operation table kept in the block. Init or unpack must succeed before alignment or
// pack, since those two call through that table unchecked. The packed form stores the inner kind
// instead of the function pointers, and unpack rebuilds the table from it.
uint32_t hybridInit(void* block, const tav_Image* image, int32_t x, int32_t y, int32_t strength, int32_t kind) {
  if (!block) return TAV_E_INVALID_ARG;
  tav_SoftGyroBlockHybrid* h = (tav_SoftGyroBlockHybrid*)block;
  uint32_t st = tav_SoftGyroBlock_getFuncTbl(&h->inner, kind);
  h->innerKind = kind;
  return st | h->inner.init(&h->block, image, x, y, strength);
}

}  // namespace

extern "C" {

uint32_t tav_SoftGyroBlock_getFuncTbl(tav_SoftGyroBlock* t, int32_t kind) {
  if (!t) return TAV_E_INVALID_ARG;
  // Clearing first means an unknown kind leaves null pointers, so the status must be checked
  // before an entry is called.
  std::memset(t, 0, sizeof *t);
  switch (kind) {
    case 0:
      *t = {tav_SoftGyroBlockICIA7x7_init, tav_SoftGyroBlockICIA7x7_alignment, tav_SoftGyroBlockICIA7x7_getPackedSize,
            tav_SoftGyroBlockICIA7x7_pack, tav_SoftGyroBlockICIA7x7_unpack};
      return TAV_OK;
    case 1:
    case 3:
      *t = {tav_SoftGyroBlockBM7x7_init,
            kind == 1 ? tav_SoftGyroBlockBM7x7_alignment : tav_SoftGyroBlockBM7x7_alignmentWithRel,
            tav_SoftGyroBlockBM7x7_getPackedSize, tav_SoftGyroBlockBM7x7_pack, tav_SoftGyroBlockBM7x7_unpack};
      return TAV_OK;
    // Kinds 2 and 4 differ only in init: the matcher it picks is remembered in the block, so the
    // other operations can be shared.
    case 2:
    case 4:
      *t = {kind == 2 ? tav_SoftGyroBlockHybrid_init : tav_SoftGyroBlockHybrid_init2,
            tav_SoftGyroBlockHybrid_alignment, tav_SoftGyroBlockHybrid_getPackedSize, tav_SoftGyroBlockHybrid_pack,
            tav_SoftGyroBlockHybrid_unpack};
      return TAV_OK;
    default:
      return TAV_E_INVALID_ARG;
  }
}

uint32_t tav_SoftGyroBlockHybrid_init(void* block, const tav_Image* image, int32_t x, int32_t y, int32_t strength) {
  // Strength 30 gets the block matcher, 31 the gradient aligner. If the chosen init refuses the
  // point, its error is returned and the other aligner is not tried.
  return hybridInit(block, image, x, y, strength, strength < 31 ? 1 : 0);
}

uint32_t tav_SoftGyroBlockHybrid_init2(void* block, const tav_Image* image, int32_t x, int32_t y,
                                       int32_t strength) {
  return hybridInit(block, image, x, y, strength, strength < 51 ? 3 : 0);
}

uint32_t tav_SoftGyroBlockHybrid_alignment(void* block, const tav_Image* image, int32_t* x, int32_t* y,
                                           const int32_t* parameters, int32_t* score) {
  tav_SoftGyroBlockHybrid* h = (tav_SoftGyroBlockHybrid*)block;
  // The caller passes two radii, the gradient aligner's first and the block matcher's second. The
  // inner aligner reads its radius from entry 0, so the right one is moved there.
  const int32_t r[1] = {h->innerKind == 1 || h->innerKind == 3 ? parameters[1] : parameters[0]};
  return h->inner.alignment(&h->block, image, x, y, r, score);
}

int32_t tav_SoftGyroBlockHybrid_getPackedSize(void) { return TAV_SOFTGYRO_PACKED_HYBRID; }

uint32_t tav_SoftGyroBlockHybrid_pack(const void* block, uint8_t* out, int32_t x, int32_t y, int32_t score) {
  if (!block || !out) return TAV_E_INVALID_ARG;
  const tav_SoftGyroBlockHybrid* h = (const tav_SoftGyroBlockHybrid*)block;
  tav_sgPut32(out, (uint32_t)h->innerKind);
  // The inner record follows the 4-byte kind. The gradient aligner fills all 140 bytes; the block
  // matcher ends at byte 72 and leaves the rest of the slot unwritten.
  return h->inner.pack(&h->block, out + 4, x, y, score);
}

uint32_t tav_SoftGyroBlockHybrid_unpack(void* block, int32_t* x, int32_t* y, int32_t* score, const uint8_t* in) {
  if (!block || !in) return TAV_E_INVALID_ARG;
  tav_SoftGyroBlockHybrid* h = (tav_SoftGyroBlockHybrid*)block;
  const int32_t kind = (int32_t)tav_sgGet32(in);
  // Only a plain aligner can sit inside a hybrid: a stored hybrid kind would
  // nest records beyond the block's room.
  if (kind != 0 && kind != 1 && kind != 3) {
    std::memset(&h->inner, 0, sizeof h->inner);
    h->innerKind = kind;
    return TAV_E_INVALID_ARG;
  }
  uint32_t st = tav_SoftGyroBlock_getFuncTbl(&h->inner, kind);
  h->innerKind = kind;
  return st | h->inner.unpack(&h->block, x, y, score, in + 4);
}

}  // extern "C"
