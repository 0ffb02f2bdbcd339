// A bitmap of one bit per element, rows of whole 32-bit words, with whole-row
// and bit-string shifts.
#include "velti_scope/canvas/tav_panorama4_binary_image.h"

#include <cstddef>

#include "foundation/tav_memory.h"

namespace {

uint32_t* rowOf(tav_Panorama4BinaryImage* b, int32_t y) { return b->bits + (size_t)y * (size_t)b->wordsPerRow; }

}  // namespace

extern "C" {

uint32_t tav_construct_Panorama4BinaryImage(tav_Panorama4BinaryImage* b, tav_Environment* heap) {
  if (!b) return TAV_E_INVALID_ARG;
  tav_custom_memset(b, 0, sizeof(*b));
  b->heap = heap;
  return 0;
}

uint32_t tav_destruct_Panorama4BinaryImage(tav_Panorama4BinaryImage* b) { return tav_Panorama4BinaryImage_memClear(b); }

// Width, height and row length go to zero with the pointer, so a shift on a cleared bitmap returns
// at once. The heap and fill value stay, and init can be called again.
uint32_t tav_Panorama4BinaryImage_memClear(tav_Panorama4BinaryImage* b) {
  if (!b) return TAV_E_INVALID_ARG;
  tav_Heap2_free(b->heap, b->bits);
  b->bits = nullptr;
  b->width = b->height = 0;
  b->wordsPerRow = 0;
  return 0;
}

uint32_t tav_Panorama4BinaryImage_init(tav_Panorama4BinaryImage* b, int32_t width, int32_t height, uint32_t fill) {
  if (!b) return TAV_E_INVALID_ARG;
  tav_Panorama4BinaryImage_memClear(b);
  // The product is formed in 64 bits before the size check, so large sizes cannot wrap. A width of
  // 33 and height of 2 need (33 + 31) / 32 = 2 words per row, 4 words or 16 bytes in all. The old
  // bits are already gone here, so a refused size leaves an empty bitmap.
  const int64_t words = ((int64_t)width + 31) / 32 * (int64_t)height;
  // Negative sizes and word counts past 32-bit byte sizes are refused.
  if (width < 0 || height < 0 || words * 4 > 0xFFFFFFF0ll) return TAV_E_INVALID_ARG;
  b->width = width;
  b->height = height;
  b->fill = fill;
  b->wordsPerRow = (int32_t)(((int64_t)width + 31) >> 5);
  b->bits = static_cast<uint32_t*>(tav_Heap2_malloc(b->heap, (uint32_t)(words * 4)));
  if (!b->bits) {
    b->width = b->height = b->wordsPerRow = 0;
    return TAV_E_NO_MEMORY;
  }
  tav_custom_memset(b->bits, fill ? 255 : 0, (uint32_t)(words * 4));
  return 0;
}

uint32_t tav_Panorama4BinaryImage_shiftX(tav_Panorama4BinaryImage* b, int32_t dx) {
  if (!b) return TAV_E_INVALID_ARG;
  const int32_t W = b->wordsPerRow;
  // A shift by 0 must stop here: the row loops below rely on dx being nonzero only for their
  // direction, and there is nothing to move.
  if (dx == 0 || !b->bits || W == 0) return 0;
  const uint32_t fillWord = b->fill ? 0xFFFFFFFFu : 0u;
  const int64_t total = (int64_t)W * 32;
  for (int32_t y = 0; y < b->height; y++) {
    uint32_t* row = rowOf(b, y);
    // Word k of the new row: bits 32k + dx .. 32k + dx + 31 of the old string.
    auto oldWord = [&](int64_t i) -> uint32_t { return i >= 0 && i < W ? row[i] : fillWord; };
    auto newWord = [&](int64_t k) -> uint32_t {
      const int64_t bit = 32 * k + dx;
      if (bit <= -32 || bit >= total) return fillWord;
      // Division rounds toward minus infinity so that r stays in 0..31. With dx = -5 and k = 0,
      // bit is -5, q is -1 and r is 27: the low 5 bits come from the fill word and the other 27
      // from old word 0.
      const int64_t q = bit >= 0 ? bit / 32 : -((-bit + 31) / 32);
      const int32_t r = (int32_t)(bit - q * 32);
      // A shift of a 32-bit word by 32 is undefined in C++, so whole-word moves leave before the
      // line that shifts by 32 - r.
      if (r == 0) return oldWord(q);
      return (oldWord(q) >> r) | (oldWord(q + 1) << (32 - r));
    };
    // dx > 0 reads words at or after the one written, dx < 0 at or before it.
    if (dx > 0)
      for (int64_t k = 0; k < W; k++) row[k] = newWord(k);
    else
      for (int64_t k = W - 1; k >= 0; k--) row[k] = newWord(k);
  }
  return 0;
}

uint32_t tav_Panorama4BinaryImage_shiftY(tav_Panorama4BinaryImage* b, int32_t dy) {
  if (!b) return TAV_E_INVALID_ARG;
  if (dy == 0 || !b->bits) return 0;
  const int32_t H = b->height;
  const uint32_t rowBytes = (uint32_t)b->wordsPerRow * 4u;
  const int32_t fillByte = b->fill ? 255 : 0;
  // Rows are moved in place, so the walk goes toward the side it reads from: upward indices for dy
  // > 0, downward for dy < 0. The other order would copy rows already overwritten. With dy = 2 and
  // 5 rows, rows 0 to 2 take rows 2 to 4, and rows 3 and 4 are filled.
  if (dy > 0) {
    for (int32_t y = 0; y < H; y++) {
      if ((int64_t)y + dy < H)
        tav_custom_memcpy(rowOf(b, y), rowOf(b, y + dy), rowBytes);
      else
        tav_custom_memset(rowOf(b, y), fillByte, rowBytes);
    }
  } else {
    for (int32_t y = H - 1; y >= 0; y--) {
      if ((int64_t)y + dy >= 0)
        tav_custom_memcpy(rowOf(b, y), rowOf(b, y + dy), rowBytes);
      else
        tav_custom_memset(rowOf(b, y), fillByte, rowBytes);
    }
  }
  return 0;
}

}  // extern "C"
