// The panorama side's image record and the shared pixel-format numbering.
//
// An image knows its size, its format code, up to three planes with their row
// pitches, and the arena it allocates from. Its planes either lie in one block
// that the image owns (plane 0 first, then plane 1, then plane 2), or in caller
// memory that the image only points to and never frees. There is no
// destructor: tav_Image_init(image, 0, 0, nullptr, 255) releases an owned block.
#pragma once
#include <cstdint>
#include "foundation/tav_heap2.h"
#include "foundation/tav_status.h"

extern "C" {

// Pixel-format codes. The names are those of tav_ImageFormatStrings.
enum : uint32_t {
  TAV_FMT_RGB565 = 0,
  TAV_FMT_RGB888 = 1,
  TAV_FMT_BGR888 = 2,
  TAV_FMT_BGRA8888 = 3,
  TAV_FMT_BRGA8888 = 4,
  TAV_FMT_GBRA8888 = 5,
  TAV_FMT_GRBA8888 = 6,
  TAV_FMT_RBGA8888 = 7,
  TAV_FMT_RGBA8888 = 8,
  TAV_FMT_ABGR8888 = 9,
  TAV_FMT_ABRG8888 = 10,
  TAV_FMT_AGBR8888 = 11,
  TAV_FMT_AGRB8888 = 12,
  TAV_FMT_ARBG8888 = 13,
  TAV_FMT_ARGB8888 = 14,
  TAV_FMT_YUV422_YUYV = 15,
  TAV_FMT_YUV422_YVYU = 16,
  TAV_FMT_YUV422_YYUV = 17,
  TAV_FMT_YUV422_YYVU = 18,
  TAV_FMT_YUV422_VYUY = 19,
  TAV_FMT_YUV422_UYVY = 20,
  TAV_FMT_YUV422_VUYY = 21,
  TAV_FMT_YUV422_UVYY = 22,
  TAV_FMT_YUV422_PLANAR = 23,
  TAV_FMT_YUV422_SEMIPLANAR = 24,
  TAV_FMT_YUV420_PLANAR = 25,
  TAV_FMT_YUV420_SEMIPLANAR = 26,
  TAV_FMT_YVU422_SEMIPLANAR = 27,
  TAV_FMT_YVU420_SEMIPLANAR = 28,  // NV21
  TAV_FMT_YUV444_YUV = 29,
  TAV_FMT_YUV444_YVU = 30,
  TAV_FMT_YUV444_UYV = 31,
  TAV_FMT_YUV444_VYU = 32,
  TAV_FMT_YUV444_UVY = 33,
  TAV_FMT_YUV444_VUY = 34,
  TAV_FMT_YUV444_PLANAR = 35,
  TAV_FMT_BAYER8_RGGB = 36,
  TAV_FMT_BAYER8_GRBG = 37,
  TAV_FMT_BAYER8_GBRG = 38,
  TAV_FMT_BAYER8_BGGR = 39,
  TAV_FMT_BAYER10_UNPACKED_RGGB = 40,
  TAV_FMT_BAYER10_UNPACKED_GRBG = 41,
  TAV_FMT_BAYER10_UNPACKED_GBRG = 42,
  TAV_FMT_BAYER10_UNPACKED_BGGR = 43,
  TAV_FMT_BAYER10_M8L2PACKED_RGGB = 44,
  TAV_FMT_BAYER10_M8L2PACKED_GRBG = 45,
  TAV_FMT_BAYER10_M8L2PACKED_GBRG = 46,
  TAV_FMT_BAYER10_M8L2PACKED_BGGR = 47,
  TAV_FMT_BAYER12_UNPACKED_RGGB = 48,
  TAV_FMT_BAYER12_UNPACKED_GRBG = 49,
  TAV_FMT_BAYER12_UNPACKED_GBRG = 50,
  TAV_FMT_BAYER12_UNPACKED_BGGR = 51,
  TAV_FMT_BAYER16_RGGB = 52,
  TAV_FMT_BAYER16_GRBG = 53,
  TAV_FMT_BAYER16_GBRG = 54,
  TAV_FMT_BAYER16_BGGR = 55,
  TAV_FMT_UINT8 = 56,
  TAV_FMT_INT32 = 57,
  TAV_FMT_HSV = 58,
  TAV_FMT_LAB = 59,
  TAV_FMT_UINT16 = 60,
  TAV_FMT_RGB161616 = 61,
  TAV_FMT_FLOAT = 62,
  TAV_FMT_COUNT = 63,
  TAV_FMT_NONE = 255,
};

// Queries of tav_Image_getSize.
enum : uint32_t {
  TAV_IMAGE_SIZE_TOTAL = 0,         // bytes of the whole image as init lays it out
  TAV_IMAGE_SIZE_ROWS0 = 1,         // rows of plane 0 (also 3)
  TAV_IMAGE_SIZE_PLANE0 = 2,        // bytes of plane 0 of a planar/semiplanar image
  TAV_IMAGE_SIZE_PLANE1 = 4,        // bytes of plane 1 of a planar image
  TAV_IMAGE_SIZE_ROWS1 = 5,         // rows of plane 1 (also 7, 9)
  TAV_IMAGE_SIZE_PLANE2 = 6,        // bytes of plane 2 of a planar image
  TAV_IMAGE_SIZE_CHROMA_PLANE = 8,  // bytes of the chroma plane of a semiplanar image
};

struct tav_Image {
  int32_t width;
  int32_t height;
  uint32_t format;
  uint32_t externalBuffer;  // 1: planes lie in caller memory
  uint8_t* plane0;          // packed pixels, or the Y plane; start of an owned block
  int32_t pitch0;
  uint8_t* plane1;          // U plane (planar) or interleaved chroma (semiplanar)
  int32_t pitch1;
  uint8_t* plane2;          // V plane (planar)
  int32_t pitch2;
  tav_Environment* heap;
};

// Plane-buffer descriptors of tav_Image_initWithPitch, by layout class.
struct tav_ImagePackedDesc {
  void* plane0;
  uint32_t pitch0;
};
struct tav_ImagePlanarDesc {
  void* plane0;
  void* plane1;
  void* plane2;
  uint32_t pitch0;
  uint32_t pitch1;
  uint32_t pitch2;
};
struct tav_ImageSemiplanarDesc {
  void* plane0;
  void* plane1;
  uint32_t pitch0;
  uint32_t pitch1;
};

// Format names indexed by code (63 entries).
extern const char* const tav_ImageFormatStrings[TAV_FMT_COUNT];

uint32_t tav_construct_Image(tav_Image* image, tav_Environment* heap);

// buffer: the plane itself (packed), or an array of 3 (planar) or 2
// (semiplanar) plane addresses; null gives an owned block. Sizes whose bytes
// do not fit in 32 bits are refused with 0x80000001.
uint32_t tav_Image_init(tav_Image* image, int32_t width, int32_t height, void* buffer,
                        uint32_t format);
// descriptor: a tav_ImagePackedDesc, tav_ImagePlanarDesc or
// tav_ImageSemiplanarDesc by the format's layout class.
uint32_t tav_Image_initWithPitch(tav_Image* image, int32_t width, int32_t height,
                                 const void* descriptor, uint32_t format);
uint32_t tav_Image_initSemiplanar(tav_Image* image, int32_t width, int32_t height,
                                  const void* buffer, uint32_t withPitch, uint32_t format);

// Byte and row counts (see the TAV_IMAGE_SIZE_* queries). A byte count that
// does not fit in 32 bits gives 0.
uint32_t tav_Image_getSize(uint32_t width, uint32_t height, uint32_t format, uint32_t query);
uint32_t tav_Image_getChromaPlaneSize(uint32_t width, uint32_t height, uint32_t format);

uint32_t tav_Image_getImageFormat(const char* name);
const char* tav_Image_getImageFormatStr(uint32_t code);

int32_t tav_Image_isRgb(uint32_t format);
int32_t tav_Image_isUint8888(uint32_t format);
int32_t tav_Image_isYuv422Interleaved(uint32_t format);
int32_t tav_Image_isYuv422(uint32_t format);
int32_t tav_Image_isYvu422(uint32_t format);
int32_t tav_Image_isYuv420(uint32_t format);
int32_t tav_Image_isYvu420(uint32_t format);
int32_t tav_Image_isYuv444Interleaved(uint32_t format);
int32_t tav_Image_isYuv444(uint32_t format);
int32_t tav_Image_isYuv(uint32_t format);
int32_t tav_Image_isYuvPlanar(uint32_t format);
int32_t tav_Image_isYuvSemiplanar(uint32_t format);
int32_t tav_Image_isYvuSemiplanar(uint32_t format);
int32_t tav_Image_isBayer8(uint32_t format);
int32_t tav_Image_isBayer10Unpacked(uint32_t format);
int32_t tav_Image_isBayer10M8L2Packed(uint32_t format);
int32_t tav_Image_isBayer12Unpacked(uint32_t format);
int32_t tav_Image_isBayer16(uint32_t format);
int32_t tav_Image_isBayerUnpacked(uint32_t format);

// Rectangles are four i32 values: left, top, right, bottom (right and bottom
// exclusive).

// Copies rect of src to (dstX, dstY) of dst, plane by plane; same formats only.
uint32_t tav_Image_partialCopy(tav_Image* dst, const tav_Image* src, int32_t dstX, int32_t dstY,
                               const int32_t* rect);
// Makes dst a copy of src, (re)initialising an owned dst of another size.
uint32_t tav_Image_copy(tav_Image* dst, const tav_Image* src);

// Clear functions: fill every pixel of an image of one format class.
uint32_t tav_ImageUint8_clear(tav_Image* image, uint8_t value);
uint32_t tav_ImageInt32_clear(tav_Image* image, uint32_t value);
uint32_t tav_ImageRgb565_clear(tav_Image* image, uint16_t value);
uint32_t tav_ImageRgb888_clear(tav_Image* image, uint8_t r, uint8_t g, uint8_t b);
uint32_t tav_ImageUint8888_clear(tav_Image* image, uint8_t b, uint8_t g, uint8_t r, uint8_t a);
uint32_t tav_ImageYuv422Interleaved_clear_sub(tav_Image* image, uint8_t b0, uint8_t b1, uint8_t b2,
                                              uint8_t b3);
uint32_t tav_ImageYuv444Interleaved_clear_sub(tav_Image* image, uint8_t b0, uint8_t b1, uint8_t b2);
uint32_t tav_ImageYuv444Planar_clear(tav_Image* image, uint8_t y, uint8_t u, uint8_t v);
uint32_t tav_ImageYuv422Planar_clear(tav_Image* image, uint8_t y, uint8_t u, uint8_t v);
uint32_t tav_ImageYuv420Planar_clear(tav_Image* image, uint8_t y, uint8_t u, uint8_t v);
uint32_t tav_ImageYuv422Semiplanar_clear(tav_Image* image, uint8_t y, uint8_t c0, uint8_t c1);
uint32_t tav_ImageYuv420Semiplanar_clear(tav_Image* image, uint8_t y, uint8_t c0, uint8_t c1);
uint32_t tav_ImageBayerUnpacked_clear(tav_Image* image);

}  // extern "C"
