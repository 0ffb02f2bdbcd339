// Reading the tiled canvas as a whole: the bounding rectangle of whole cells
// around every covered cell, the largest rectangle of whole cells that are
// all full (the panorama's crop without empty corners), and the copy of a
// canvas rectangle into an image at a Q15 scale. Rectangles are canvas
// pixels {x0, y0, x1, y1}, x1 and y1 exclusive, multiples of the cell side.
// Cells are looked up without creating them, one row lock at a time.
#pragma once
#include <cstdint>

#include "canvas_kernels/tav_panorama4_image_records.h"
#include "image/tav_image.h"
#include "velti_scope/canvas/tav_panorama4_binary_image.h"

extern "C" {

uint32_t tav_Panorama4Image_getBoundingRect(tav_Panorama4Image* canvas, int32_t out[4]);
uint32_t tav_Panorama4Image_getClippingRect(tav_Panorama4Image* canvas, int32_t out[4]);
// Output pixel (area x0 + u, area y0 + t) shows canvas point (origin x +
// (u * scale >> 15), origin y + (t * scale >> 15)); scale is Q15 and must be
// a whole number of canvas pixels per output pixel. Defaults: the whole
// image, the bounding cells' top-left.
uint32_t tav_Panorama4Image_getImage(tav_Panorama4Image* canvas, tav_Image* out, const int32_t area[4],
                                     const int32_t origin[2], int32_t scale, tav_Image* countMap,
                                     tav_Panorama4BinaryImage* cellMask, tav_Panorama4BinaryImage* rowMask);

}  // extern "C"
