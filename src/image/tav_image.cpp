// Image record: sizes, plane layout, (re)initialisation, format names and
// format predicates.
#include "image/tav_image.h"

#include "image/tav_image_layout.h"

extern "C" {

// Indexed by format code, so the order is fixed: the predicates and size functions below test
// these positions as plain numbers. For example, 15 to 22 are the interleaved 4:2:2 formats and 36
// to 55 the Bayer ones.
const char* const tav_ImageFormatStrings[TAV_FMT_COUNT] = {
    "RGB565",
    "RGB888",
    "BGR888",
    "BGRA8888",
    "BRGA8888",
    "GBRA8888",
    "GRBA8888",
    "RBGA8888",
    "RGBA8888",
    "ABGR8888",
    "ABRG8888",
    "AGBR8888",
    "AGRB8888",
    "ARBG8888",
    "ARGB8888",
    "YUV422_YUYV",
    "YUV422_YVYU",
    "YUV422_YYUV",
    "YUV422_YYVU",
    "YUV422_VYUY",
    "YUV422_UYVY",
    "YUV422_VUYY",
    "YUV422_UVYY",
    "YUV422_PLANAR",
    "YUV422_SEMIPLANAR",
    "YUV420_PLANAR",
    "YUV420_SEMIPLANAR",
    "YVU422_SEMIPLANAR",
    "YVU420_SEMIPLANAR",
    "YUV444_YUV",
    "YUV444_YVU",
    "YUV444_UYV",
    "YUV444_VYU",
    "YUV444_UVY",
    "YUV444_VUY",
    "YUV444_PLANAR",
    "BAYER8_RGGB",
    "BAYER8_GRBG",
    "BAYER8_GBRG",
    "BAYER8_BGGR",
    "BAYER10_UNPACKED_RGGB",
    "BAYER10_UNPACKED_GRBG",
    "BAYER10_UNPACKED_GBRG",
    "BAYER10_UNPACKED_BGGR",
    "BAYER10_M8L2PACKED_RGGB",
    "BAYER10_M8L2PACKED_GRBG",
    "BAYER10_M8L2PACKED_GBRG",
    "BAYER10_M8L2PACKED_BGGR",
    "BAYER12_UNPACKED_RGGB",
    "BAYER12_UNPACKED_GRBG",
    "BAYER12_UNPACKED_GBRG",
    "BAYER12_UNPACKED_BGGR",
    "BAYER16_RGGB",
    "BAYER16_GRBG",
    "BAYER16_GBRG",
    "BAYER16_BGGR",
    "UINT8",
    "INT32",
    "HSV",
    "LAB",
    "UINT16",
    "RGB161616",
    "FLOAT",
};

static inline int32_t inRange(uint32_t f, uint32_t lo, uint32_t hi) { return f >= lo && f <= hi; }

int32_t tav_Image_isRgb(uint32_t f) { return f <= 2; }
int32_t tav_Image_isUint8888(uint32_t f) { return inRange(f, 3, 14); }
int32_t tav_Image_isYuv422Interleaved(uint32_t f) { return inRange(f, 15, 22); }
int32_t tav_Image_isYuv422(uint32_t f) { return inRange(f, 15, 24); }
int32_t tav_Image_isYvu422(uint32_t f) { return f == 27; }
int32_t tav_Image_isYuv420(uint32_t f) { return f == 25 || f == 26; }
int32_t tav_Image_isYvu420(uint32_t f) { return f == 28; }
int32_t tav_Image_isYuv444Interleaved(uint32_t f) { return inRange(f, 29, 34); }
int32_t tav_Image_isYuv444(uint32_t f) { return inRange(f, 29, 35); }
int32_t tav_Image_isYuv(uint32_t f) { return inRange(f, 15, 35); }
int32_t tav_Image_isYuvPlanar(uint32_t f) {
  // Ones stand at 23, 25 and 35, the three formats with two separate chroma planes.
  static const uint32_t planar[13] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};  // codes 23..35
  return inRange(f, 23, 35) ? (int32_t)planar[f - 23] : 0;
}
int32_t tav_Image_isYuvSemiplanar(uint32_t f) { return f == 24 || f == 26; }
int32_t tav_Image_isYvuSemiplanar(uint32_t f) { return f == 27 || f == 28; }
int32_t tav_Image_isBayer8(uint32_t f) { return inRange(f, 36, 39); }
int32_t tav_Image_isBayer10Unpacked(uint32_t f) { return inRange(f, 40, 43); }
int32_t tav_Image_isBayer10M8L2Packed(uint32_t f) { return inRange(f, 44, 47); }
int32_t tav_Image_isBayer12Unpacked(uint32_t f) { return inRange(f, 48, 51); }
int32_t tav_Image_isBayer16(uint32_t f) { return inRange(f, 52, 55); }
// Two ranges, because the packed 10-bit codes 44 to 47 lie between them; 48 to 55 joins the 12-bit
// and 16-bit codes.
int32_t tav_Image_isBayerUnpacked(uint32_t f) { return inRange(f, 40, 43) || inRange(f, 48, 55); }

}  // extern "C"

// ---- sizes, computed exactly in 64 bits ------------------------------------

static inline uint64_t even(uint64_t x) { return (x + 1) & ~uint64_t(1); }

// Bytes of one chroma component. For 4:2:0 the height is first rounded up to even: 6 x 5 gives 6 *
// 6 / 4 = 9. Formats without chroma give 0.
uint64_t tav_image_chromaPlaneSize64(uint64_t w, uint64_t h, uint32_t f) {
  if (inRange(f, 29, 35)) return w * h;
  if (inRange(f, 15, 24) || f == 27) return (w * h) >> 1;
  if (f == 25 || f == 26 || f == 28) return (w * even(h)) >> 2;
  return 0;
}

// The query picks a quantity: 0 the whole image, 2 the first plane, 4 and 6 the two chroma planes
// of planar formats, 8 the shared chroma plane of semiplanar ones, and 1, 3, 5, 7 and 9 row
// counts. With h = 1, queries 2, 4, 6 and 8 give the bytes of one row of their plane, which is how
// the pitches are found.
uint64_t tav_image_size64(uint64_t w, uint64_t h, uint32_t f, uint32_t query) {
  switch (query) {
    case 0:
      // The chroma width is rounded up to even: 5 x 2 takes 2 * (5 + 6) = 22 bytes.
      if (inRange(f, 15, 24) || f == 27) return h * (w + even(w));
      // Both chroma sides are rounded up here, so the total can exceed the sum of the planes:
      // planar 5 x 5 gives 25 + 18 = 43, while the planes take 25 + 7 + 7 = 39.
      if (f == 25 || f == 26 || f == 28) return w * h + ((even(w) * even(h)) >> 1);
      if (inRange(f, 29, 35)) return 3 * w * h;
      if (inRange(f, 36, 39)) return w * h;
      // Four 10-bit pixels share five bytes: 8 x 1 takes 40 / 4 = 10.
      if (inRange(f, 44, 47)) return (5 * w * h) >> 2;
      if (inRange(f, 40, 43) || inRange(f, 48, 55)) return 2 * w * h;
      if (inRange(f, 3, 14)) return 4 * w * h;
      if (f == 0) return 2 * w * h;
      if (f == 1 || f == 2) return 3 * w * h;
      if (f == 56) return w * h;
      if (f == 57) return 4 * w * h;
      return 0;
    case 1:
    case 3:
      return h;
    case 2:
      return (inRange(f, 23, 28) || f == 35) ? w * h : 0;
    case 4:
    case 6:
      return tav_Image_isYuvPlanar(f) ? tav_image_chromaPlaneSize64(w, h, f) : 0;
    case 5:
    case 7:
    case 9:
      return (f == 25 || f == 26 || f == 28) ? (h + 1) >> 1 : h;
    case 8:
      if (f == 24 || f == 27) return w * h;
      // Rounding h matters for single rows: 6 x 1 gives 6 * 2 / 2 = 6, the full interleaved row,
      // where an unrounded height would give 3.
      if (f == 26 || f == 28) return (w * even(h)) >> 1;
      return 0;
    default:
      return 0;
  }
}

// A size that does not fit in 32 bits becomes 0, the same value an empty image gives.
static inline uint32_t fit32(uint64_t v) { return v > 0xFFFFFFFFu ? 0u : (uint32_t)v; }

extern "C" {

uint32_t tav_Image_getSize(uint32_t w, uint32_t h, uint32_t f, uint32_t query) {
  return fit32(tav_image_size64(w, h, f, query));
}

uint32_t tav_Image_getChromaPlaneSize(uint32_t w, uint32_t h, uint32_t f) {
  return fit32(tav_image_chromaPlaneSize64(w, h, f));
}

uint32_t tav_Image_getImageFormat(const char* name) {
  if (!name) return TAV_FMT_NONE;
  for (uint32_t code = 0; code < TAV_FMT_COUNT; ++code) {
    const char* a = tav_ImageFormatStrings[code];
    const char* b = name;
    while (*a && *a == *b) ++a, ++b;
    // Both strings must end together, so YUV422 does not match YUV422_YUYV.
    if (*a == 0 && *b == 0) return code;
  }
  return TAV_FMT_NONE;
}

const char* tav_Image_getImageFormatStr(uint32_t code) {
  return code < TAV_FMT_COUNT ? tav_ImageFormatStrings[code] : nullptr;
}

// Overwrites the fields without freeing anything, and must run before the first init, which reads
// plane0 and externalBuffer to decide what to free.
uint32_t tav_construct_Image(tav_Image* image, tav_Environment* heap) {
  if (!image) return TAV_E_INVALID_ARG;
  image->width = 0;
  image->height = 0;
  image->format = TAV_FMT_NONE;
  image->externalBuffer = 0;
  image->plane0 = nullptr;
  image->pitch0 = 0;
  image->plane1 = nullptr;
  image->pitch1 = 0;
  image->plane2 = nullptr;
  image->pitch2 = 0;
  image->heap = heap;
  return TAV_OK;
}

}  // extern "C"

// Largest byte count an image may span: plane offsets and pitches are i32.
static const uint64_t kMaxImageBytes = 0x7FFFFFFFu;

// Sizes that init can lay out: total bytes and every row fit in an i32.
static bool sizeFits(int32_t w, int32_t h, uint32_t f) {
  uint64_t total = tav_image_size64((uint32_t)w, (uint32_t)h, f, 0);
  // The row is tested apart from the total, which is 0 for h = 0 however wide the image is.
  uint64_t row = tav_image_size64((uint32_t)w, 1, f, 0);
  return total <= kMaxImageBytes && row <= kMaxImageBytes;
}

// Tight pitches, found as the size of an image one row high. Width 6 gives 6, 3, 3 for planar
// 4:2:2 and 6, 6 for semiplanar 4:2:0.
static void setInitPitches(tav_Image* image, int32_t w, uint32_t f, int cls) {
  if (cls == TAV_LAYOUT_PACKED) {
    image->pitch0 = (int32_t)tav_image_size64((uint32_t)w, 1, f, 0);
  } else if (cls == TAV_LAYOUT_PLANAR) {
    image->pitch0 = (int32_t)tav_image_size64((uint32_t)w, 1, f, 2);
    image->pitch1 = (int32_t)tav_image_size64((uint32_t)w, 1, f, 4);
    image->pitch2 = (int32_t)tav_image_size64((uint32_t)w, 1, f, 6);
  } else {
    image->pitch0 = (int32_t)tav_image_size64((uint32_t)w, 1, f, 2);
    image->pitch1 = (int32_t)tav_image_size64((uint32_t)w, 1, f, 8);
  }
}

static void clearPlanes(tav_Image* image, int cls) {
  image->plane0 = nullptr;
  if (cls != TAV_LAYOUT_PACKED) image->plane1 = nullptr;
  if (cls == TAV_LAYOUT_PLANAR) image->plane2 = nullptr;
}

// Bytes of the image's present size and format; 0 while it has no size.
static uint64_t currentSize(const tav_Image* image) {
  if (image->width < 0 || image->height < 0) return 0;
  return tav_image_size64((uint32_t)image->width, (uint32_t)image->height, image->format, 0);
}

// Sets up an image with tight rows, on the caller's memory or on a block of its own. Sizes are
// checked before the image is touched, so a rejected size leaves it as it was.
static uint32_t initCommon(tav_Image* image, int32_t w, int32_t h, const void* buffer, uint32_t f) {
  if (!image || w < 0 || h < 0 || !sizeFits(w, h, f)) return TAV_E_INVALID_ARG;
  const int cls = tav_image_layoutClass(f);
  const uint64_t newSize = tav_image_size64((uint32_t)w, (uint32_t)h, f, 0);
  const uint64_t oldSize = currentSize(image);
  bool retained = false;
  if (image->externalBuffer) {
    image->plane0 = image->plane1 = image->plane2 = nullptr;
  } else if (image->plane0) {
    // An own block is reused when the byte count is equal, even if shape or format differ: 4 x 2
    // in RGB565 and 16 x 1 in UINT8 both take 16 bytes. Its pixels stay as they were.
    if (!buffer && newSize == oldSize) {
      retained = true;
    } else {
      tav_Heap2_free(image->heap, image->plane0);
      image->plane0 = image->plane1 = image->plane2 = nullptr;
    }
  }
  if (!retained) {
    clearPlanes(image, cls);
    image->externalBuffer = 0;
  }

  // For packed formats buffer is the pixel memory itself, for the others an array of two or three
  // plane pointers.
  if (buffer) {
    if (cls == TAV_LAYOUT_PACKED) {
      image->plane0 = (uint8_t*)buffer;
    } else {
      void* const* planes = (void* const*)buffer;
      image->plane0 = (uint8_t*)planes[0];
      image->plane1 = (uint8_t*)planes[1];
      if (cls == TAV_LAYOUT_PLANAR) image->plane2 = (uint8_t*)planes[2];
    }
    // The memory stays the caller's; this flag keeps later inits from freeing it.
    image->externalBuffer = 1;
  } else {
    if (newSize != 0 && !retained) {
      void* block = tav_Heap2_malloc(image->heap, (uint32_t)newSize);
      // plane0 is null at this point, so after a failure the next init has nothing to free.
      if (!block) return TAV_E_NO_MEMORY;
      image->plane0 = (uint8_t*)block;
    }
    // All planes lie in one block, so freeing plane0 frees them all. Planar 4:2:0 at 6 x 4 takes
    // 36 bytes, with plane1 at 24 and plane2 at 24 + 6 = 30.
    if (image->plane0 && cls != TAV_LAYOUT_PACKED) {
      image->plane1 = image->plane0 + tav_image_size64((uint32_t)w, (uint32_t)h, f, 2);
      if (cls == TAV_LAYOUT_PLANAR)
        image->plane2 = image->plane1 + tav_image_size64((uint32_t)w, (uint32_t)h, f, 4);
    }
  }
  image->width = w;
  image->height = h;
  image->format = f;
  setInitPitches(image, w, f, cls);
  return TAV_OK;
}

// Like initCommon, but the pitches come from a descriptor whose type depends on the layout class,
// and they also set the size of an own block.
static uint32_t initPitched(tav_Image* image, int32_t w, int32_t h, const void* desc, uint32_t f) {
  if (!image || w < 0 || h < 0) return TAV_E_INVALID_ARG;
  const int cls = tav_image_layoutClass(f);
  const uint64_t newSize = tav_image_size64((uint32_t)w, (uint32_t)h, f, 0);
  const uint64_t oldSize = currentSize(image);
  if (image->externalBuffer) {
    image->plane0 = image->plane1 = image->plane2 = nullptr;
    image->externalBuffer = 0;
  } else if (image->plane0 && newSize != oldSize) {
    tav_Heap2_free(image->heap, image->plane0);
    image->plane0 = image->plane1 = image->plane2 = nullptr;
  }
  if (!desc) return TAV_E_INVALID_ARG;
  if (image->plane0) {
    // Even a block of matching size goes, because the new pitches may need a different number of
    // bytes.
    tav_Heap2_free(image->heap, image->plane0);
    image->plane0 = image->plane1 = image->plane2 = nullptr;
  }

  void* p[3] = {nullptr, nullptr, nullptr};
  uint32_t pitch[3] = {0, 0, 0};
  if (cls == TAV_LAYOUT_PACKED) {
    const tav_ImagePackedDesc* d = (const tav_ImagePackedDesc*)desc;
    p[0] = d->plane0;
    pitch[0] = d->pitch0;
  } else if (cls == TAV_LAYOUT_PLANAR) {
    const tav_ImagePlanarDesc* d = (const tav_ImagePlanarDesc*)desc;
    p[0] = d->plane0, p[1] = d->plane1, p[2] = d->plane2;
    pitch[0] = d->pitch0, pitch[1] = d->pitch1, pitch[2] = d->pitch2;
  } else {
    const tav_ImageSemiplanarDesc* d = (const tav_ImageSemiplanarDesc*)desc;
    p[0] = d->plane0, p[1] = d->plane1;
    pitch[0] = d->pitch0, pitch[1] = d->pitch1;
  }
  const int planes = cls == TAV_LAYOUT_PACKED ? 1 : cls == TAV_LAYOUT_PLANAR ? 3 : 2;
  for (int i = 0; i < planes; ++i)
    if (pitch[i] > kMaxImageBytes) return TAV_E_INVALID_ARG;

  // A first plane in the descriptor means the caller's memory is used; a null one asks for an own
  // block laid out by the pitches.
  if (p[0]) {
    image->plane0 = (uint8_t*)p[0];
    if (planes > 1) image->plane1 = (uint8_t*)p[1];
    if (planes > 2) image->plane2 = (uint8_t*)p[2];
    image->externalBuffer = 1;
  } else {
    const uint64_t rows0 = (uint32_t)h;
    const uint64_t rows1 = (f == 25 || f == 26 || f == 28) ? ((uint64_t)(uint32_t)h + 1) >> 1 : rows0;
    // Done in 64 bits, where these products cannot wrap. Planar 4:2:0 with h = 4 and pitches 8, 4,
    // 4 puts plane1 at 32 and plane2 at 32 + 2 * 4 = 40, with 48 bytes in all.
    uint64_t off1 = rows0 * pitch[0];
    uint64_t off2 = off1 + (planes > 1 ? rows1 * pitch[1] : 0);
    uint64_t total = off2 + (planes > 2 ? rows1 * pitch[2] : 0);
    if (total > kMaxImageBytes) return TAV_E_INVALID_ARG;
    if (total != 0) {
      uint8_t* block = (uint8_t*)tav_Heap2_malloc(image->heap, (uint32_t)total);
      if (!block) return TAV_E_NO_MEMORY;
      image->plane0 = block;
      if (planes > 1) image->plane1 = block + off1;
      if (planes > 2) image->plane2 = block + off2;
    }
  }
  image->width = w;
  image->height = h;
  image->format = f;
  // The limit checked above keeps this cast from giving a negative pitch.
  image->pitch0 = (int32_t)pitch[0];
  if (planes > 1) image->pitch1 = (int32_t)pitch[1];
  if (planes > 2) image->pitch2 = (int32_t)pitch[2];
  return TAV_OK;
}

extern "C" {

uint32_t tav_Image_initSemiplanar(tav_Image* image, int32_t w, int32_t h, const void* buffer,
                                  uint32_t withPitch, uint32_t f) {
  // withPitch decides how buffer is read: as a pitched descriptor, or as an array of plane
  // pointers, where null asks for an own block.
  return withPitch ? initPitched(image, w, h, buffer, f) : initCommon(image, w, h, buffer, f);
}

uint32_t tav_Image_init(tav_Image* image, int32_t w, int32_t h, void* buffer, uint32_t f) {
  if (tav_image_layoutClass(f) == TAV_LAYOUT_SEMIPLANAR)
    return tav_Image_initSemiplanar(image, w, h, buffer, 0, f);
  return initCommon(image, w, h, buffer, f);
}

uint32_t tav_Image_initWithPitch(tav_Image* image, int32_t w, int32_t h, const void* descriptor,
                                 uint32_t f) {
  if (tav_image_layoutClass(f) == TAV_LAYOUT_SEMIPLANAR)
    return tav_Image_initSemiplanar(image, w, h, descriptor, 1, f);
  return initPitched(image, w, h, descriptor, f);
}

}  // extern "C"
