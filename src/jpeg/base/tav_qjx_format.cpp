/*
 * Translates between format names and codes, and between the raw image records exchanged with
 * callers and the engine's own image records. Size queries turn the name into a code and leave the
 * arithmetic to the image module. Both directions of record translation depend on the plane count
 * in the format class table, which decides how many plane pointers are meaningful. A separate
 * table sorts images into display classes by pixel count.
 */
#include "jpeg/base/tav_qjx_format.h"

#include "jpeg/base/tav_qjx_format_class.h"

namespace {

// The position of a name is its format code, such as 0 for RGB565 and 8 for RGBA8888, so entries
// must not be reordered.
const char *const kNames[TAV_QJX_FORMAT_COUNT] = {
    "RGB565", "RGB888", "BGR888", "BGRA8888", "BRGA8888", "GBRA8888", "GRBA8888", "RBGA8888",
    "RGBA8888", "ABGR8888", "ABRG8888", "AGBR8888", "AGRB8888", "ARBG8888", "ARGB8888",
    "YUV422_YUYV", "YUV422_YVYU", "YUV422_YYUV", "YUV422_YYVU", "YUV422_VYUY", "YUV422_UYVY",
    "YUV422_VUYY", "YUV422_UVYY", "YUV422_PLANAR", "YUV422_SEMIPLANAR", "YUV420_PLANAR",
    "YUV420_SEMIPLANAR", "YVU422_SEMIPLANAR", "YVU420_SEMIPLANAR", "YUV444_YUV", "YUV444_YVU",
    "YUV444_UYV", "YUV444_VYU", "YUV444_UVY", "YUV444_VUY", "YUV444_PLANAR", "BAYER8_RGGB",
    "BAYER8_GRBG", "BAYER8_GBRG", "BAYER8_BGGR", "BAYER10_UNPACKED_RGGB", "BAYER10_UNPACKED_GRBG",
    "BAYER10_UNPACKED_GBRG", "BAYER10_UNPACKED_BGGR", "BAYER10_M8L2PACKED_RGGB",
    "BAYER10_M8L2PACKED_GRBG", "BAYER10_M8L2PACKED_GBRG", "BAYER10_M8L2PACKED_BGGR",
    "BAYER12_UNPACKED_RGGB", "BAYER12_UNPACKED_GRBG", "BAYER12_UNPACKED_GBRG",
    "BAYER12_UNPACKED_BGGR", "BAYER16_RGGB", "BAYER16_GRBG", "BAYER16_GBRG", "BAYER16_BGGR",
    "UINT8", "INT32", "HSV", "LAB", "UINT16", "RGB161616",
};

// Pixel counts in descending order, indexed by display mode. The search in
// tav_qjx_IF_getDisplayMode relies on that order.
const int32_t kDisplayPixels[24] = {
    33177600, 12000000, 10077696, 7990272, 7680000, 5038848, 3981312, 3145728,
    2073600,  1920000,  1470000,  1310720, 1228800, 1049088, 995328,  921600,
    786432,   480000,   307200,   76800,   57600,   25344,   12288,   0,
};

// Walks both strings while the bytes agree and are not NUL, then compares the
// two current bytes.
bool isSameString(const char *a, const char *b) {
  while (*a != 0 && *a == *b) {
    a++;
    b++;
  }
  // Equal only if both strings ended together: RGB888 against RGB8888 stops at NUL versus 8 and
  // fails. Case matters.
  return *a == *b;
}

// A code with no known format has 0 planes, so it fails both tests and is handled like a packed
// format.
bool isPlanar(uint32_t f) { return tav_qjx_FormatClass_of(f)->planes == 3; }
bool isSemi(uint32_t f) { return tav_qjx_FormatClass_of(f)->planes == 2; }

// An unknown or null name is passed on as code 255, not rejected here.
uint32_t sizeByName(uint32_t w, uint32_t h, const char *name, uint32_t kind) {
  return tav_qjx_Image_getSize(int32_t(w), int32_t(h), tav_qjx_IF_getImageFormat(name), kind);
}

}  // namespace

extern "C" {

uint32_t tav_qjx_IF_getImageFormat(const char *name) {
  if (name == nullptr) return TAV_QJX_NONE;
  for (uint32_t i = 0; i < TAV_QJX_FORMAT_COUNT; i++)
    if (isSameString(kNames[i], name)) return i;
  return TAV_QJX_NONE;
}

const char *tav_qjx_IF_getImageFormatStr(int32_t code) {
  if (code < 0 || code >= int32_t(TAV_QJX_FORMAT_COUNT)) return nullptr;
  return kNames[code];
}

uint32_t tav_qjx_IF_getImageSize(uint32_t w, uint32_t h, const char *name) {
  return sizeByName(w, h, name, TAV_QJX_SIZE_TOTAL);
}
uint32_t tav_qjx_IF_getImageSizeY(uint32_t w, uint32_t h, const char *name) {
  return sizeByName(w, h, name, TAV_QJX_SIZE_Y_BYTES);
}
uint32_t tav_qjx_IF_getImageSizeU(uint32_t w, uint32_t h, const char *name) {
  return sizeByName(w, h, name, TAV_QJX_SIZE_U_BYTES);
}
uint32_t tav_qjx_IF_getImageSizeV(uint32_t w, uint32_t h, const char *name) {
  return sizeByName(w, h, name, TAV_QJX_SIZE_V_BYTES);
}
uint32_t tav_qjx_IF_getImageSizeUV(uint32_t w, uint32_t h, const char *name) {
  return sizeByName(w, h, name, TAV_QJX_SIZE_UV_BYTES);
}

tav_qjx_Status tav_qjx_IF_initImage(tav_qjx_Image *image, const RawImage *raw, uint32_t format) {
  void *planes[3] = {raw->plane0, raw->plane1, raw->plane2};
  void *pixels = raw->plane0;
  // A NULL plane 0 asks for an owned block in every layout.
  if ((isPlanar(format) || isSemi(format)) && raw->plane0 != nullptr) pixels = planes;
  return tav_qjx_Image_init(image, int32_t(raw->width), int32_t(raw->height), pixels, format);
}

// The descriptor type must match the plane count of the format, since it is passed by untyped
// address and the format alone tells the callee how to read it.
tav_qjx_Status tav_qjx_IF_initImageEx(tav_qjx_Image *image, const RawImageEx *raw, uint32_t format) {
  const int32_t w = int32_t(raw->width), h = int32_t(raw->height);
  if (isPlanar(format)) {
    const tav_qjx_PlanesPlanar d = {static_cast<uint8_t *>(raw->plane0),
                                    static_cast<uint8_t *>(raw->plane1),
                                    static_cast<uint8_t *>(raw->plane2),
                                    raw->pitch0,
                                    raw->pitch1,
                                    raw->pitch2};
    return tav_qjx_Image_initWithPitch(image, w, h, &d, format);
  }
  if (isSemi(format)) {
    const tav_qjx_PlanesSemiplanar d = {static_cast<uint8_t *>(raw->plane0),
                                        static_cast<uint8_t *>(raw->plane1), raw->pitch0,
                                        raw->pitch1};
    return tav_qjx_Image_initWithPitch(image, w, h, &d, format);
  }
  const tav_qjx_PlanesPacked d = {static_cast<uint8_t *>(raw->plane0), raw->pitch0};
  return tav_qjx_Image_initWithPitch(image, w, h, &d, format);
}

tav_qjx_Status tav_qjx_IF_initImageData(RawImage *raw, const tav_qjx_Image *image) {
  raw->width = uint32_t(image->width);
  raw->height = uint32_t(image->height);
  raw->plane0 = image->plane0;
  // Plane fields the format does not use keep their old contents, so a caller reusing a record
  // must not read plane1 or plane2 for a packed image.
  if (isPlanar(image->format) || isSemi(image->format)) raw->plane1 = image->plane1;
  if (isPlanar(image->format)) raw->plane2 = image->plane2;
  return TAV_QJX_OK;
}

// Picks the first class whose pixel count does not exceed the image's: 1920 x 1080 is 2073600 and
// gives 8, while 2000 x 1000 falls to 1920000 and gives 9. Above the largest entry the result is
// 24, below 12288 it is 23.
int32_t tav_qjx_IF_getDisplayMode(uint32_t width, uint32_t height) {
  const int32_t p = int32_t(width * height);
  if (p > kDisplayPixels[0]) return 24;
  for (int32_t i = 0; i < 23; i++)
    if (kDisplayPixels[i] <= p) return i;
  return 23;
}

// Gives the lower bound of a display class. Modes 23 and 24 have no entry of their own to report
// and return 0, like any value out of range.
int32_t tav_qjx_IF_getPixelSize(int32_t mode) {
  if (mode < 0 || mode > 22) return 0;
  return kDisplayPixels[mode];
}

}  // extern "C"
