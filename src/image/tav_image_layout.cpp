// Geometry checks shared by the copy, clear, conversion and shrink operations.
#include "image/tav_image_layout.h"

// Computes the bytes per row and the rows that each plane needs for a format and size, and checks
// images and rectangles against such limits. tav_image_holds builds on the computed needs and
// stops at the first mismatch. For format 25 at 5 x 3, luma needs 3 rows of 5 bytes and each
// chroma plane 2 rows of 3.
tav_ImagePlaneNeeds tav_image_planeNeeds(uint32_t f, uint64_t cols, uint64_t rows) {
  tav_ImagePlaneNeeds n{};
  const uint64_t halfCols = (cols + 1) >> 1;
  const bool halfRows = f == 25 || f == 26 || f == 28;
  switch (tav_image_layoutClass(f)) {
    case TAV_LAYOUT_PLANAR:
      n.planes = 3;
      n.rowBytes[0] = cols;
      n.rowBytes[1] = n.rowBytes[2] = f == 35 ? cols : halfCols;
      n.rows[0] = rows;
      n.rows[1] = n.rows[2] = halfRows ? (rows + 1) >> 1 : rows;
      break;
    case TAV_LAYOUT_SEMIPLANAR:
      n.planes = 2;
      n.rowBytes[0] = cols;
      n.rowBytes[1] = 2 * halfCols;
      n.rows[0] = rows;
      n.rows[1] = halfRows ? (rows + 1) >> 1 : rows;
      break;
    default:
      n.planes = 1;
      // 4:2:2 interleaved rows are whole 4-byte groups.
      n.rowBytes[0] = tav_Image_isYuv422Interleaved(f) ? 4 * halfCols : tav_image_size64(cols, 1, f, 0);
      n.rows[0] = rows;
      break;
  }
  return n;
}

bool tav_image_holds(const tav_Image* image, uint32_t f, int32_t cols, int32_t rows) {
  if (!image || image->format != f || cols < 0 || rows < 0) return false;
  if (image->width < cols || image->height < rows) return false;
  // An empty area needs no planes, so null pointers are accepted here.
  if (cols == 0 || rows == 0) return true;
  // The needs are for the requested cols, which may be less than the image's width.
  const tav_ImagePlaneNeeds n = tav_image_planeNeeds(f, (uint64_t)cols, (uint64_t)rows);
  const uint8_t* planes[3] = {image->plane0, image->plane1, image->plane2};
  const int64_t pitches[3] = {image->pitch0, image->pitch1, image->pitch2};
  for (int i = 0; i < n.planes; ++i) {
    if (!planes[i]) return false;
    // The sign test must come first: a negative pitch cast to unsigned would look huge and pass.
    if (pitches[i] < 0 || (uint64_t)pitches[i] < n.rowBytes[i]) return false;
  }
  return true;
}

bool tav_image_holdsAny(const tav_Image* image, int32_t cols, int32_t rows) {
  return image && tav_image_holds(image, image->format, cols, rows);
}

bool tav_image_rectInside(const int32_t* rect, int32_t width, int32_t height) {
  // Empty rectangles pass, since equal edges are allowed.
  return rect && rect[0] >= 0 && rect[1] >= 0 && rect[0] <= rect[2] && rect[1] <= rect[3] &&
         rect[2] <= width && rect[3] <= height;
}
