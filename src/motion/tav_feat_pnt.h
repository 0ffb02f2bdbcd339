// Corner feature points of luminance images, kept in a bounded list.
//
// The corner response is computed on a grid of cells `step` pixels apart from
// the 4x4 structure tensor of central differences; a region of the image
// yields its strongest cell as a point; the list keeps the strongest points
// and can split the region of a point into quadrants to find more. Three
// operations prepare UINT8 images for block matching: global contrast
// normalisation, a 2:1 reduction and a local-contrast image.
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"
#include "image/tav_image.h"

extern "C" {

struct tav_FeatPnt {
  int32_t left, top, right, bottom;  // region in which the point was chosen
  int32_t x, y;                      // pixel position: grid cell times step
  int32_t matchedX, matchedY;        // position matched in another image
  int32_t strength;                  // 0..255
  int32_t blockMean;                 // mean of the point's block
  int32_t weight;                    // match weight
};

struct tav_FeatPntList {
  tav_FeatPnt* points;  // capacity records, null for capacity 0
  int32_t count;
  int32_t capacity;
  tav_Environment* arena;
};

// Response image: INT32, ((w - 1) / step + 1) x ((h - 1) / step + 1) cells for
// a w x h UINT8 source; cells outside the computed band stay 0. The window
// must be 4, the step at least 1, the block size at least 2.
uint32_t tav_calcFeatImage(tav_Image* response, const tav_Image* source, int32_t step,
                           int32_t blockSize, int32_t window);

// The grid cells whose response is computed for a block size: columns
// [*colBegin, *colEnd) and rows [*rowBegin, *rowEnd). The band never reaches
// a cell whose 6x6 pixel footprint leaves the source.
void tav_FeatImage_band(int32_t width, int32_t height, int32_t step, int32_t blockSize,
                        int32_t* colBegin, int32_t* colEnd, int32_t* rowBegin, int32_t* rowEnd);

// Fills grid rows [rowBegin, rowEnd) of an initialised response image,
// columns [colBegin, colEnd), from the source. The caller keeps the ranges
// inside tav_FeatImage_band; used by callers that split the rows into bands.
void tav_FeatImage_fillRows(tav_Image* response, const tav_Image* source, int32_t step,
                            int32_t colBegin, int32_t colEnd, int32_t rowBegin, int32_t rowEnd);

// Corner response of one cell from the 4x4 sums of gradient products, never
// negative, saturated at INT32_MAX.
int32_t tav_FeatImage_response(int32_t sxx, int32_t syy, int32_t sxy);

uint32_t tav_construct_FeatPntList(tav_FeatPntList* list, int32_t capacity, tav_Environment* arena);
uint32_t tav_FeatPntList_init(tav_FeatPntList* list);
uint32_t tav_destruct_FeatPntList(tav_FeatPntList* list);

// Copies the point to the end; the result is the new count, or 0x80000002
// when the list is full.
uint32_t tav_FeatPntList_add(tav_FeatPntList* list, const tav_FeatPnt* point);

// Adds the strongest cell of region (left, top, right, bottom) as a point;
// of equal maxima the last in row-by-row order wins. 0x80000002 when the
// region is flat, or (strict) its strength is 5 or less.
uint32_t tav_FeatPntList_addFeatPnt(tav_FeatPntList* list, const int32_t* region,
                                    const tav_Image* response, int32_t step, int32_t strict,
                                    int32_t scale);

// Stable sort by strength, strongest first; the count cut to at most n.
uint32_t tav_FeatPntList_strip(tav_FeatPntList* list, int32_t n);

// Searches the four quadrants of the region of entry `index` (strict), then
// replaces the entry by the last one.
uint32_t tav_FeatPntList_div(tav_FeatPntList* list, int32_t index, const tav_Image* response,
                             int32_t step, int32_t scale);

// Region side and grid step of a w x h source for n points (n >= 1).
void tav_FeatPntList_geometry(int32_t width, int32_t height, int32_t n, int32_t* side,
                              int32_t* step);

// Tiles a w x h source with regions of `side`, takes the strongest cell of
// each, strips to n and, with the refine flag, splits regions until n points
// are found or no pass adds any.
uint32_t tav_FeatPntList_select(tav_FeatPntList* list, const tav_Image* response, int32_t width,
                                int32_t height, int32_t side, int32_t step, int32_t n,
                                int32_t refine, int32_t scale);

// The list filled with at most n points of a UINT8 source.
uint32_t tav_calcFeatPntList(tav_FeatPntList* list, const tav_Image* source, int32_t n,
                             int32_t blockSize, int32_t refine, int32_t scale, int32_t window);

// Mean to 128, two standard deviations to the ends of the range; in place
// when destination and source are the same record.
uint32_t tav_ImageUint8_normForMvecDetect(tav_Image* destination, const tav_Image* source);
// 2:1 reduction to ((w - 2) >> 1) x ((h - 2) >> 1), centred on (2x + 1.5, 2y + 1.5).
uint32_t tav_ImageUint8_shrink2ForMvecDetect(tav_Image* destination, const tav_Image* source);
// Pixel minus the mean of its 5x5 window (clipped at the border), plus 128.
uint32_t tav_ImageUint8_calcLocalY(tav_Image* destination, const tav_Image* source);

}  // extern "C"
