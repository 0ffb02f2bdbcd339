// A bitmap of one bit per element: bit (x, y) is bit x & 31 of word
// y * wordsPerRow + (x >> 5). Bits past the width in a row's last word are
// stored but meaningless.
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"

extern "C" {

struct tav_Panorama4BinaryImage {
  int32_t width;   // bits per row
  int32_t height;  // rows
  uint32_t fill;   // 0 or 1: value of new bits and of bits shifted in
  int32_t wordsPerRow;
  uint32_t* bits;
  tav_Environment* heap;
};

uint32_t tav_construct_Panorama4BinaryImage(tav_Panorama4BinaryImage* bits, tav_Environment* heap);
uint32_t tav_destruct_Panorama4BinaryImage(tav_Panorama4BinaryImage* bits);
uint32_t tav_Panorama4BinaryImage_init(tav_Panorama4BinaryImage* bits, int32_t width, int32_t height,
                                       uint32_t fill);
uint32_t tav_Panorama4BinaryImage_memClear(tav_Panorama4BinaryImage* bits);
// New bit x = old bit x + dx of the row's word string; new row y = old row y + dy.
uint32_t tav_Panorama4BinaryImage_shiftX(tav_Panorama4BinaryImage* bits, int32_t dx);
uint32_t tav_Panorama4BinaryImage_shiftY(tav_Panorama4BinaryImage* bits, int32_t dy);

}  // extern "C"
