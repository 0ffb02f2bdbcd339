// Colour conversions, luminance shrinks and Bayer mosaics (being filled in).
#include "jpeg/base/tav_qjx_image_helpers.h"

extern "C" {

tav_qjx_Status tav_qjx_ImageYuv420Semiplanar_toRgb888(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageYuv420Semiplanar_toUint8888(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageYuv422Semiplanar_toRgb888(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageYuv422Semiplanar_toUint8888(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageYuv422Interleaved_toRgb888(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageYuv422Interleaved_toUint8888(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageYuv444Interleaved_toRgb888(tav_qjx_Image *dst, const tav_qjx_Image *src,                                                        const tav_qjx_Rect *rect) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageUint8888_toRgb888(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageUint8888_toRgb565(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageRgb888_toUint8888(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageRgb888_toRgb565(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageUint8888_toYuv422Interleaved(tav_qjx_Image *dst, const tav_qjx_Image *src,                                                          const tav_qjx_Rect *rect) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageRgb888_toYuv422Interleaved(tav_qjx_Image *dst, const tav_qjx_Image *src,                                                        const tav_qjx_Rect *rect) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageUint8888_toYuv422Planar(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageUint8888_toYuv422Semiplanar(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageUint8888_toYvu422Semiplanar(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageUint8888_toYuv420Planar(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageUint8888_toYuv420Semiplanar(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageUint8888_toYvu420Semiplanar(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageUint8888_toYuv444Interleaved(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageUint8888_toYuv444Planar(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageRgb888_toYuv422Planar(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageRgb888_toYuv422Semiplanar(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageRgb888_toYvu422Semiplanar(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageRgb888_toYuv420Planar(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageRgb888_toYuv420Semiplanar(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageRgb888_toYvu420Semiplanar(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageRgb888_toYuv444Interleaved(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageRgb888_toYuv444Planar(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageRgb888_toYUint8Shrink(tav_qjx_Image *dst, const tav_qjx_Image *src,                                                   const tav_qjx_Rect *rect, int32_t f) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageUint8888_toYUint8Shrink(tav_qjx_Image *dst, const tav_qjx_Image *src,                                                     const tav_qjx_Rect *rect, int32_t f) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageYuv422Interleaved_toYUint8Shrink(tav_qjx_Image *dst,                                                              const tav_qjx_Image *src,                                                              const tav_qjx_Rect *rect, int32_t f) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageYuv444Interleaved_toYUint8Shrink(tav_qjx_Image *dst,                                                              const tav_qjx_Image *src,                                                              const tav_qjx_Rect *rect, int32_t f) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageRgb888_toBayer8(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }
tav_qjx_Status tav_qjx_ImageYuv444Interleaved_toBayer8(tav_qjx_Image *dst, const tav_qjx_Image *src) { return TAV_QJX_E_UNSUPPORTED; }

}  // extern "C"
