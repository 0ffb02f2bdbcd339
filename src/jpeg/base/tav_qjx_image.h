// The JPEG engine's image record: up to three planes of one pixel format of
// the shared numbering, either one owned block from the system heap (plane 0
// first, the other planes following inside it) or caller memory that is never
// freed. There is no destructor: tav_qjx_Image_init(image, 0, 0, NULL, 255)
// releases an owned block.
#pragma once
#include <cstdint>
#include "jpeg/base/tav_qjx_environment.h"
#include "jpeg/base/tav_qjx_types.h"

extern "C" {

typedef struct tav_qjx_Image {
  int32_t width;
  int32_t height;
  uint32_t allocWidth;   // width rounded up to even for 4:2:2 and 4:2:0 codes
  uint32_t allocHeight;  // height rounded up to even for 4:2:0 codes
  uint32_t format;       // 255 = none
  uint32_t external;     // 1 = planes are caller memory
  uint8_t *plane0;
  uint32_t pitch0;
  uint8_t *plane1;
  uint32_t pitch1;
  uint8_t *plane2;
  uint32_t pitch2;
  tav_qjx_Environment *env;
} tav_qjx_Image;

// Plane descriptors of tav_qjx_Image_initWithPitch, by layout.
typedef struct tav_qjx_PlanesPacked {
  uint8_t *plane0;
  uint32_t pitch0;
} tav_qjx_PlanesPacked;
typedef struct tav_qjx_PlanesSemiplanar {
  uint8_t *plane0;
  uint8_t *plane1;
  uint32_t pitch0;
  uint32_t pitch1;
} tav_qjx_PlanesSemiplanar;
typedef struct tav_qjx_PlanesPlanar {
  uint8_t *plane0;
  uint8_t *plane1;
  uint8_t *plane2;
  uint32_t pitch0;
  uint32_t pitch1;
  uint32_t pitch2;
} tav_qjx_PlanesPlanar;

// Kinds of tav_qjx_Image_getSize.
enum : uint32_t {
  TAV_QJX_SIZE_TOTAL = 0,
  TAV_QJX_SIZE_ROWS = 1,
  TAV_QJX_SIZE_Y_BYTES = 2,
  TAV_QJX_SIZE_Y_ROWS = 3,
  TAV_QJX_SIZE_Y_PITCH = 4,
  TAV_QJX_SIZE_U_BYTES = 5,
  TAV_QJX_SIZE_U_ROWS = 6,
  TAV_QJX_SIZE_U_PITCH = 7,
  TAV_QJX_SIZE_V_BYTES = 8,
  TAV_QJX_SIZE_V_ROWS = 9,
  TAV_QJX_SIZE_V_PITCH = 10,
  TAV_QJX_SIZE_UV_BYTES = 11,
  TAV_QJX_SIZE_UV_ROWS = 12,
  TAV_QJX_SIZE_UV_PITCH = 13,
};

typedef struct tav_qjx_Rect {
  int32_t x0, y0, x1, y1;  // x1 and y1 exclusive
} tav_qjx_Rect;

tav_qjx_Status tav_qjx_construct_Image(tav_qjx_Image *image, tav_qjx_Environment *env);
// pixels: packed formats the pixel memory; semiplanar formats a pointer to two
// plane pointers; planar formats a pointer to three. NULL asks for an owned block.
tav_qjx_Status tav_qjx_Image_init(tav_qjx_Image *image, int32_t width, int32_t height,
                                  void *pixels, uint32_t format);
// descriptor: a tav_qjx_PlanesPacked/Semiplanar/Planar by layout; required.
// A NULL plane 0 in it asks for an owned block of rows x pitch.
tav_qjx_Status tav_qjx_Image_initWithPitch(tav_qjx_Image *image, int32_t width, int32_t height,
                                           const void *descriptor, uint32_t format);
uint32_t tav_qjx_Image_getSize(int32_t width, int32_t height, uint32_t format, uint32_t kind);

uint32_t tav_qjx_Image_isRgb(uint8_t format);
uint32_t tav_qjx_Image_isUint8888(uint8_t format);
uint32_t tav_qjx_Image_isYuv(uint32_t format);
uint32_t tav_qjx_Image_isYuv422Interleaved(uint32_t format);
uint32_t tav_qjx_Image_isYuv444Interleaved(uint32_t format);
uint32_t tav_qjx_Image_isYuv422(uint32_t format);
uint32_t tav_qjx_Image_isYvu422(uint32_t format);
uint32_t tav_qjx_Image_isYuv420(uint32_t format);
uint32_t tav_qjx_Image_isYvu420(uint32_t format);
uint32_t tav_qjx_Image_isYuv444(uint32_t format);
uint32_t tav_qjx_Image_isYuvPlanar(uint32_t format);
uint32_t tav_qjx_Image_isYuvSemiplanar(uint32_t format);
uint32_t tav_qjx_Image_isYvuSemiplanar(uint32_t format);
uint32_t tav_qjx_Image_isBayer8(uint32_t format);

tav_qjx_Status tav_qjx_Image_copy(tav_qjx_Image *dst, const tav_qjx_Image *src);
tav_qjx_Status tav_qjx_Image_partialCopy(tav_qjx_Image *dst, const tav_qjx_Image *src,
                                         int32_t dstX, int32_t dstY, const tav_qjx_Rect *rect);

}  // extern "C"
