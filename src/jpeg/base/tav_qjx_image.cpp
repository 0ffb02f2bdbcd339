/*
 * Manages an image's geometry, pitches and pixel memory, and copies rectangles between images of
 * the same format. The format predicates test 64-bit masks built at compile time from the format
 * class table, and sizeOf turns format, width and height into the byte, row and pitch figures that
 * allocation and plane placement rely on. Both init entry points run through initImpl, which
 * either adopts caller memory or keeps one malloc block that planes 1 and 2 point into.
 * Construction comes first, since init reads the old planes, size and format to decide what to
 * free.
 */
#include "jpeg/base/tav_qjx_image.h"

#include <cstdlib>

#include "jpeg/base/tav_qjx_format_class.h"
#include "jpeg/base/tav_qjx_util.h"

namespace {

enum Layout { kPacked = 1, kSemiplanar = 2, kPlanar = 3 };

const tav_qjx_FormatClass &classOf(uint32_t f) { return *tav_qjx_FormatClass_of(f); }

// The codes whose class passes p, as one bit per code: the predicates below
// are asked per row, and a bit test is what the ranges of codes cost.
template <class P>
constexpr uint64_t codesWhere(P p) {
  // A 65th code would have no bit in the mask, so growing the numbering past 64 must stop the
  // build here.
  static_assert(TAV_QJX_FORMAT_COUNT <= 64);
  uint64_t m = 0;
  for (uint32_t f = 0; f < TAV_QJX_FORMAT_COUNT; ++f)
    if (p(tav_qjx_format_classes::kTable.c[f])) m |= uint64_t(1) << f;
  return m;
}
// Codes of 64 and up, such as 255 for no format, belong to no set. The range test comes before the
// shift because shifting a 64-bit value by 64 or more is undefined.
constexpr bool inSet(uint64_t codes, uint32_t f) { return f < 64 && ((codes >> f) & 1) != 0; }

using FC = tav_qjx_FormatClass;
constexpr uint64_t k420 = codesWhere([](const FC &c) { return c.chroma == TAV_QJX_CHROMA_420; });
constexpr uint64_t k422 = codesWhere([](const FC &c) { return c.chroma == TAV_QJX_CHROMA_422; });
constexpr uint64_t k444 = codesWhere([](const FC &c) { return c.chroma == TAV_QJX_CHROMA_444; });
constexpr uint64_t kThreePlanes = codesWhere([](const FC &c) { return c.planes == 3; });
constexpr uint64_t kSemi = codesWhere([](const FC &c) { return c.planes == 2; });
constexpr uint64_t kVu = codesWhere([](const FC &c) { return c.vuOrder != 0; });
constexpr uint64_t kOnePlane = codesWhere([](const FC &c) { return c.planes == 1; });
// The size limit keeps four-byte pixels of the RGB model out of this set.
constexpr uint64_t kRgb = codesWhere([](const FC &c) { return c.model == TAV_QJX_MODEL_RGB && c.bytesPerPixel < 4; });
constexpr uint64_t kUint8888 = codesWhere([](const FC &c) { return c.family == TAV_QJX_FAMILY_UINT8888; });
constexpr uint64_t kYuv = codesWhere([](const FC &c) { return c.model == TAV_QJX_MODEL_YUV; });
constexpr uint64_t kBayer = codesWhere([](const FC &c) { return c.model == TAV_QJX_MODEL_BAYER; });

bool is420(uint32_t f) { return inSet(k420, f); }
bool is422(uint32_t f) { return inSet(k422, f); }
bool is444(uint32_t f) { return inSet(k444, f); }
bool isPlanar(uint32_t f) { return inSet(kThreePlanes, f); }
bool isSemi(uint32_t f) { return inSet(kSemi, f); }

// The returned value equals the number of planes, and initImpl uses it as a loop bound. A code in
// neither plane set, 255 included, counts as packed.
Layout layoutOf(uint32_t f) {
  if (isPlanar(f)) return kPlanar;
  if (isSemi(f)) return kSemiplanar;
  return kPacked;
}

// Sizes in 64 bits, so that init can tell when a 32-bit size has wrapped.
// YUV444_PLANAR uses a pitch of w for every plane, so that every plane holds
// exactly rows x pitch bytes at any width.
uint64_t sizeOf(int32_t width, int32_t height, uint32_t f, uint32_t kind) {
  // Negative arguments turn into large unsigned values here, so initImpl refuses them before it
  // asks for a size.
  const uint64_t w = uint32_t(width), h = uint32_t(height);
  // Rounds up to even: 5 gives 6 and 4 stays 4. A subsampled chroma sample covers two columns (and
  // two rows in 4:2:0), so an odd edge still needs a full sample.
  const uint64_t W2 = (w + 1) & ~uint64_t(1), H2 = (h + 1) & ~uint64_t(1);
  switch (kind) {
    case TAV_QJX_SIZE_TOTAL:
      // The total has to equal the sum of the plane sizes below. For 5 x 3 in 4:2:2 it is 2 * 6 *
      // 3 = 36, which is 18 bytes of Y and 9 each of U and V.
      if (is422(f)) return 2 * W2 * h;
      // For 5 x 3 the rounded size is 6 x 4, giving 24 bytes of Y plus 12 of chroma, 36 in all.
      if (is420(f)) return W2 * H2 + (W2 * H2) / 2;
      if (is444(f)) return 3 * w * h;
      return classOf(f).bytesPerPixel * w * h;
    case TAV_QJX_SIZE_ROWS:
    case TAV_QJX_SIZE_Y_ROWS:
      return is420(f) ? H2 : h;
    case TAV_QJX_SIZE_Y_BYTES:
      if (!isPlanar(f) && !isSemi(f)) return 0;
      return (is444(f) ? w : W2) * (is420(f) ? H2 : h);
    case TAV_QJX_SIZE_Y_PITCH:
      if (!isPlanar(f) && !isSemi(f)) return 0;
      return is444(f) ? w : W2;
    case TAV_QJX_SIZE_U_BYTES:
    case TAV_QJX_SIZE_V_BYTES:
      if (!isPlanar(f)) return 0;
      if (is422(f)) return (W2 * h) / 2;
      if (is420(f)) return (W2 * H2) / 4;
      return w * h;
    case TAV_QJX_SIZE_U_ROWS:
    case TAV_QJX_SIZE_V_ROWS:
    case TAV_QJX_SIZE_UV_ROWS:
      // Rounds up, so 3 luma rows need 2 chroma rows. Unlike the byte and pitch kinds, the row
      // kinds do not turn to 0 for packed formats.
      return is420(f) ? (h + 1) / 2 : h;
    case TAV_QJX_SIZE_U_PITCH:
    case TAV_QJX_SIZE_V_PITCH:
      if (!isPlanar(f)) return 0;
      return is444(f) ? w : W2 / 2;
    case TAV_QJX_SIZE_UV_BYTES:
      if (!isSemi(f)) return 0;
      return is420(f) ? (W2 * H2) / 2 : W2 * h;
    case TAV_QJX_SIZE_UV_PITCH:
      // One U and one V byte serve two columns, so an interleaved chroma row is as long as a
      // rounded luma row: 5 columns make 3 pairs, or 6 bytes.
      return isSemi(f) ? W2 : 0;
    default:
      return 0;
  }
}

bool ownsBlock(const tav_qjx_Image *im) { return im->external == 0 && im->plane0 != nullptr; }

void dropPlanes(tav_qjx_Image *im) {
  im->plane0 = im->plane1 = im->plane2 = nullptr;
  im->external = 0;
}

// One free is enough because planes 1 and 2 lie inside the block that plane 0 starts. Caller
// memory is only forgotten, and the image ends up with no planes in both cases.
void freeOwned(tav_qjx_Image *im) {
  if (ownsBlock(im)) std::free(im->plane0);
  dropPlanes(im);
}

// The procedure shared by init (descriptor == nullptr, pixels used) and
// initWithPitch (withPitch, descriptor used).
tav_qjx_Status initImpl(tav_qjx_Image *im, int32_t width, int32_t height, void *pixels,
                        const void *descriptor, bool withPitch, uint32_t format) {
  im->allocWidth = uint32_t(width);
  im->allocHeight = uint32_t(height);
  if ((is422(format) || is420(format)) && (im->allocWidth & 1)) im->allocWidth++;
  if (is420(format) && (im->allocHeight & 1)) im->allocHeight++;
  const Layout layout = layoutOf(format);
  if (width < 0 || height < 0) return TAV_QJX_E_ARG;

  const uint64_t newSize64 = sizeOf(width, height, format, TAV_QJX_SIZE_TOTAL);
  const uint32_t newSize = uint32_t(newSize64);
  // Computed from what the previous init recorded, which is why width, height and format are
  // overwritten only at the end.
  const uint32_t oldSize = uint32_t(sizeOf(im->width, im->height, im->format, TAV_QJX_SIZE_TOTAL));
  // An owned block survives when the byte count is unchanged, even if the shape differs: 4 x 6 and
  // 6 x 4 at one byte per pixel are both 24 bytes. Caller memory is let go in any case, so a later
  // NULL request gets a block of its own. Going to 0 x 0 changes the size and thereby releases the
  // block.
  if (im->external == 1 || (ownsBlock(im) && newSize != oldSize)) freeOwned(im);

  // Planes that the layout does not have keep a pitch of 0.
  uint32_t pitch[3] = {0, 0, 0};
  if (withPitch) {
    if (descriptor == nullptr) return TAV_QJX_E_ARG;
    // No reuse on this path: the size here depends on the caller's pitches, which the comparison
    // above does not look at. The old block is gone before the new pointers are stored, so the
    // descriptor must not point into it.
    freeOwned(im);
    uint8_t *planes[3] = {nullptr, nullptr, nullptr};
    if (layout == kPacked) {
      auto *d = static_cast<const tav_qjx_PlanesPacked *>(descriptor);
      planes[0] = d->plane0;
      pitch[0] = d->pitch0;
    } else if (layout == kSemiplanar) {
      auto *d = static_cast<const tav_qjx_PlanesSemiplanar *>(descriptor);
      planes[0] = d->plane0;
      planes[1] = d->plane1;
      pitch[0] = d->pitch0;
      pitch[1] = d->pitch1;
    } else {
      auto *d = static_cast<const tav_qjx_PlanesPlanar *>(descriptor);
      planes[0] = d->plane0;
      planes[1] = d->plane1;
      planes[2] = d->plane2;
      pitch[0] = d->pitch0;
      pitch[1] = d->pitch1;
      pitch[2] = d->pitch2;
    }
    // Row counts do not depend on the width, so 1 is passed. For 4:2:0 a height of 5 gives 6 luma
    // rows and 3 chroma rows.
    const uint64_t rows0 = sizeOf(1, height, format, TAV_QJX_SIZE_Y_ROWS);
    const uint64_t rows1 = sizeOf(1, height, format, layout == kPlanar ? TAV_QJX_SIZE_U_ROWS
                                                                       : TAV_QJX_SIZE_UV_ROWS);
    const uint64_t rows2 = sizeOf(1, height, format, TAV_QJX_SIZE_V_ROWS);
    uint64_t need = rows0 * pitch[0];
    if (layout != kPacked) need += rows1 * pitch[1];
    if (layout == kPlanar) need += rows2 * pitch[2];
    if (planes[0] != nullptr) {
      // With a plane 0 supplied, the other planes and the pitches are taken as given; the minimum
      // pitch test applies only to blocks allocated here.
      im->plane0 = planes[0];
      im->plane1 = planes[1];
      im->plane2 = planes[2];
      im->external = 1;
    } else if (need != 0) {
      if (need > 0xffffffffu) return TAV_QJX_E_ARG;
      // A block of ours must hold every row: no pitch below the format's own.
      const uint32_t kinds[3] = {layout == kPacked ? uint32_t(TAV_QJX_SIZE_TOTAL) : TAV_QJX_SIZE_Y_PITCH,
                                 layout == kPlanar ? TAV_QJX_SIZE_U_PITCH : TAV_QJX_SIZE_UV_PITCH,
                                 TAV_QJX_SIZE_V_PITCH};
      // For planar 4:2:0 at width 5 the smallest accepted pitches are 6, 3 and 3.
      for (int p = 0; p < int(layout); p++)
        if (pitch[p] < sizeOf(width, 1, format, kinds[p])) return TAV_QJX_E_ARG;
      auto *block = static_cast<uint8_t *>(std::malloc(size_t(need)));
      if (block == nullptr) return TAV_QJX_E_NOMEM;
      im->plane0 = block;
      // Planes follow each other without gaps. Planar 4:2:0 at 5 x 3 with pitches 8, 4 and 4 has 4
      // luma and 2 chroma rows, so plane 1 starts at byte 32, plane 2 at 40, and the block is 48
      // bytes.
      im->plane1 = layout != kPacked ? block + rows0 * pitch[0] : nullptr;
      im->plane2 = layout == kPlanar ? im->plane1 + rows1 * pitch[1] : nullptr;
      im->external = 0;
    }
  } else {
    if (pixels != nullptr) {
      freeOwned(im);
      if (layout == kPacked) {
        im->plane0 = static_cast<uint8_t *>(pixels);
      } else {
        // Non-packed formats pass an array of plane pointers rather than pixels. The third entry
        // is read only for planar formats, so two entries do for semiplanar ones.
        auto **p = static_cast<uint8_t **>(pixels);
        im->plane0 = p[0];
        im->plane1 = p[1];
        im->plane2 = layout == kPlanar ? p[2] : nullptr;
      }
      im->external = 1;
    } else if (!ownsBlock(im) && newSize64 != 0) {
      // A size that does not fit in 32 bits cannot be addressed by the pitches.
      if (newSize64 > 0xffffffffu) return TAV_QJX_E_ARG;
      // The memory is not cleared, and a block that was kept still holds its old bytes; callers
      // have to write the pixels before reading them.
      auto *block = static_cast<uint8_t *>(std::malloc(newSize));
      if (block == nullptr) return TAV_QJX_E_NOMEM;
      im->plane0 = block;
      im->external = 0;
    }
    // Runs for a kept block too, because format or shape may have changed at the same total. At 4
    // x 4, going from semiplanar to planar 4:2:2 leaves plane 1 at byte 16 but adds plane 2 at
    // byte 24.
    if (ownsBlock(im)) {
      im->plane1 = nullptr;
      im->plane2 = nullptr;
      if (layout != kPacked)
        im->plane1 = im->plane0 + sizeOf(width, height, format, TAV_QJX_SIZE_Y_BYTES);
      if (layout == kPlanar)
        im->plane2 = im->plane1 + sizeOf(width, height, format, TAV_QJX_SIZE_U_BYTES);
    }
    if (layout == kPacked) {
      // The pitch of a packed format is the size of a one-row image: at width 5, 15 bytes with 3
      // bytes per pixel, and 12 for interleaved 4:2:2.
      pitch[0] = uint32_t(sizeOf(width, 1, format, TAV_QJX_SIZE_TOTAL));
    } else if (layout == kSemiplanar) {
      pitch[0] = uint32_t(sizeOf(width, 1, format, TAV_QJX_SIZE_Y_PITCH));
      pitch[1] = uint32_t(sizeOf(width, 1, format, TAV_QJX_SIZE_UV_PITCH));
    } else {
      pitch[0] = uint32_t(sizeOf(width, 1, format, TAV_QJX_SIZE_Y_PITCH));
      pitch[1] = uint32_t(sizeOf(width, 1, format, TAV_QJX_SIZE_U_PITCH));
      pitch[2] = uint32_t(sizeOf(width, 1, format, TAV_QJX_SIZE_V_PITCH));
    }
  }
  im->width = width;
  im->height = height;
  im->format = format;
  im->pitch0 = pitch[0];
  im->pitch1 = pitch[1];
  im->pitch2 = pitch[2];
  return TAV_QJX_OK;
}

// Moves only the given bytes of a row, so padding between row end and pitch stays untouched.
// Offsets are formed in size_t so that row times pitch is not cut to 32 bits.
void copyRows(uint8_t *dst, uint32_t dstPitch, const uint8_t *src, uint32_t srcPitch,
              uint32_t bytes, int32_t rows) {
  for (int32_t r = 0; r < rows; r++)
    tav_qjx_custom_memcpy(dst + size_t(r) * dstPitch, src + size_t(r) * srcPitch, bytes);
}

}  // namespace

extern "C" {

// Must run before the first init on raw memory, since init would otherwise read garbage as planes
// to free. It releases nothing itself, so calling it on an image that owns a block loses that
// block.
tav_qjx_Status tav_qjx_construct_Image(tav_qjx_Image *image, tav_qjx_Environment *env) {
  image->width = 0;
  image->height = 0;
  image->allocWidth = 0;
  image->allocHeight = 0;
  image->format = TAV_QJX_NONE;
  image->external = 0;
  image->plane0 = image->plane1 = image->plane2 = nullptr;
  image->pitch0 = image->pitch1 = image->pitch2 = 0;
  image->env = env;
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_Image_init(tav_qjx_Image *image, int32_t width, int32_t height, void *pixels,
                                  uint32_t format) {
  return initImpl(image, width, height, pixels, nullptr, false, format);
}

tav_qjx_Status tav_qjx_Image_initWithPitch(tav_qjx_Image *image, int32_t width, int32_t height,
                                           const void *descriptor, uint32_t format) {
  return initImpl(image, width, height, nullptr, descriptor, true, format);
}

uint32_t tav_qjx_Image_getSize(int32_t width, int32_t height, uint32_t format, uint32_t kind) {
  // Only the low 32 bits are returned: 40000 x 40000 at 3 bytes is 4800000000 and comes back as
  // 505032704.
  return uint32_t(sizeOf(width, height, format, kind));
}

uint32_t tav_qjx_Image_isRgb(uint8_t f) { return inSet(kRgb, f); }
uint32_t tav_qjx_Image_isUint8888(uint8_t f) { return inSet(kUint8888, f); }
uint32_t tav_qjx_Image_isYuv422Interleaved(uint32_t f) { return inSet(k422 & kOnePlane, f); }
// The 422, 420 and 444 predicates look at chroma and, for the first two, at U/V order; they say
// nothing about the number of planes.
uint32_t tav_qjx_Image_isYuv422(uint32_t f) { return inSet(k422 & ~kVu, f); }
uint32_t tav_qjx_Image_isYvu422(uint32_t f) { return inSet(k422 & kVu, f); }
uint32_t tav_qjx_Image_isYuv420(uint32_t f) { return inSet(k420 & ~kVu, f); }
uint32_t tav_qjx_Image_isYvu420(uint32_t f) { return inSet(k420 & kVu, f); }
uint32_t tav_qjx_Image_isYuv444Interleaved(uint32_t f) { return inSet(k444 & kOnePlane, f); }
uint32_t tav_qjx_Image_isYuv444(uint32_t f) { return inSet(k444, f); }
uint32_t tav_qjx_Image_isYuv(uint32_t f) { return inSet(kYuv, f); }
uint32_t tav_qjx_Image_isYuvPlanar(uint32_t f) { return isPlanar(f); }
uint32_t tav_qjx_Image_isYuvSemiplanar(uint32_t f) { return inSet(kSemi & ~kVu, f); }
uint32_t tav_qjx_Image_isYvuSemiplanar(uint32_t f) { return inSet(kSemi & kVu, f); }
uint32_t tav_qjx_Image_isBayer8(uint32_t f) { return inSet(kBayer, f); }

tav_qjx_Status tav_qjx_Image_copy(tav_qjx_Image *dst, const tav_qjx_Image *src) {
  if (dst == src) return TAV_QJX_E_ARG;
  // Only a size difference triggers an init, which also gives dst the format of src. At equal
  // sizes a differing format is left for the partial copy to refuse.
  if (dst->width != src->width || dst->height != src->height) {
    // An init here would swap the caller's memory for an owned block, and the caller would never
    // see the pixels.
    if (dst->external == 1) return TAV_QJX_E_ARG;
    const tav_qjx_Status s = tav_qjx_Image_init(dst, src->width, src->height, nullptr, src->format);
    if (s != TAV_QJX_OK) return s;
  }
  const tav_qjx_Rect all = {0, 0, src->width, src->height};
  return tav_qjx_Image_partialCopy(dst, src, 0, 0, &all);
}

tav_qjx_Status tav_qjx_Image_partialCopy(tav_qjx_Image *dst, const tav_qjx_Image *src, int32_t dstX,
                                         int32_t dstY, const tav_qjx_Rect *rect) {
  const int32_t x0 = rect->x0, y0 = rect->y0, x1 = rect->x1, y1 = rect->y1;
  if (x0 > x1 || y0 > y1 || x0 < 0 || y0 < 0) return TAV_QJX_E_ARG;
  if (x1 > src->width || y1 > src->height || dstX < 0 || dstY < 0) return TAV_QJX_E_ARG;
  const int32_t w = x1 - x0, h = y1 - y0;
  // Added in 64 bits, since dstX near the 32-bit limit plus the width would overflow and could
  // pass the test.
  if (int64_t(dstX) + w > dst->width || int64_t(dstY) + h > dst->height) return TAV_QJX_E_ARG;
  if (dst->format != src->format) return TAV_QJX_E_ARG;
  // An empty rectangle succeeds before a plane pointer is used, so copying between two images
  // without memory works.
  if (w == 0 || h == 0) return TAV_QJX_OK;

  const uint32_t f = src->format;
  const uint32_t uw = uint32_t(w);
  const uint32_t W = (uw + 1) & ~1u;
  auto at = [](const uint8_t *plane, uint32_t pitch, int32_t x, int32_t y, uint32_t bpp) {
    return plane + size_t(y) * pitch + size_t(x) * bpp;
  };
  auto packed = [&](uint32_t bpp) {
    copyRows(const_cast<uint8_t *>(at(dst->plane0, dst->pitch0, dstX, dstY, bpp)), dst->pitch0,
             at(src->plane0, src->pitch0, x0, y0, bpp), src->pitch0, uw * bpp, h);
  };
  // The x offsets and the length are in bytes of plane p, and the rows are rows of that plane, so
  // callers scale them for subsampled chroma first.
  auto plane = [&](int p, int32_t sx, int32_t sy, int32_t dx, int32_t dy, uint32_t bytes,
                   int32_t rows) {
    uint8_t *const dp[3] = {dst->plane0, dst->plane1, dst->plane2};
    const uint8_t *const sp[3] = {src->plane0, src->plane1, src->plane2};
    const uint32_t dpitch[3] = {dst->pitch0, dst->pitch1, dst->pitch2};
    const uint32_t spitch[3] = {src->pitch0, src->pitch1, src->pitch2};
    copyRows(dp[p] + size_t(dy) * dpitch[p] + size_t(dx), dpitch[p],
             sp[p] + size_t(sy) * spitch[p] + size_t(sx), spitch[p], bytes, rows);
  };
  // Both start points must be even where chroma is shared, because an odd start would cut through
  // a chroma sample. An odd width or height is fine, as its last sample is rounded up.
  const bool xEven = (x0 & 1) == 0 && (dstX & 1) == 0;
  const bool yEven = (y0 & 1) == 0 && (dstY & 1) == 0;

  const tav_qjx_FormatClass &fc = classOf(f);
  // One-plane 4:2:2 is kept out because its pixels cannot be addressed singly: two of them share a
  // four-byte group.
  if (fc.planes == 1 && fc.chroma != TAV_QJX_CHROMA_422 && fc.bytesPerPixel > 0) {
    packed(fc.bytesPerPixel);
  } else if (fc.planes == 3 && is444(f)) {
    for (int p = 0; p < 3; p++) plane(p, x0, y0, dstX, dstY, uw, h);
  } else if (fc.planes == 1 && is422(f)) {
    if (!xEven) return TAV_QJX_E_ARG;
    // Works in four-byte groups. With x0 = 6 the copy starts at byte 12, and a width of 5 takes 3
    // groups, or 12 bytes.
    copyRows(dst->plane0 + size_t(dstY) * dst->pitch0 + size_t(dstX / 2) * 4, dst->pitch0,
             src->plane0 + size_t(y0) * src->pitch0 + size_t(x0 / 2) * 4, src->pitch0,
             ((uw + 1) / 2) * 4, h);
  } else if (fc.planes == 3 && is422(f)) {
    if (!xEven) return TAV_QJX_E_ARG;
    plane(0, x0, y0, dstX, dstY, uw, h);
    plane(1, x0 / 2, y0, dstX / 2, dstY, (uw + 1) / 2, h);
    plane(2, x0 / 2, y0, dstX / 2, dstY, (uw + 1) / 2, h);
  } else if (fc.planes == 2 && is422(f)) {
    if (!xEven) return TAV_QJX_E_ARG;
    plane(0, x0, y0, dstX, dstY, uw, h);
    // The x offset is not halved, since two chroma bytes per two columns put the pair for column 6
    // at byte 6.
    plane(1, x0, y0, dstX, dstY, W, h);
  } else if (fc.planes == 3 && is420(f)) {
    if (!xEven || !yEven) return TAV_QJX_E_ARG;
    plane(0, x0, y0, dstX, dstY, uw, h);
    // A 5 x 5 rectangle at column 2, row 4 takes 3 bytes from column 1 in 3 rows starting at
    // chroma row 2.
    plane(1, x0 / 2, y0 / 2, dstX / 2, dstY / 2, (uw + 1) / 2, (h + 1) / 2);
    plane(2, x0 / 2, y0 / 2, dstX / 2, dstY / 2, (uw + 1) / 2, (h + 1) / 2);
  } else if (fc.planes == 2 && is420(f)) {
    if (!xEven || !yEven) return TAV_QJX_E_ARG;
    plane(0, x0, y0, dstX, dstY, W, h);
    plane(1, x0, y0 / 2, dstX, dstY / 2, W, (h + 1) / 2);
  } else {
    return TAV_QJX_E_UNSUPPORTED;
  }
  return TAV_QJX_OK;
}

}  // extern "C"
