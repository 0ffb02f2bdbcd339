// Choice of the inverse DCT and of the output functions when a decode
// begins; later work calls through the slots without looking at the format.
#include "jpeg/base/tav_qjx_format_class.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec_image_func.h"
#include "jpeg/codec/dct/tav_qjx_jpeg_idct.h"

namespace {

struct OutputClass {
  tav_qjx_JpegDecClearImageFunc clear;
  tav_qjx_JpegDecToImageFunc all, fast, gray;
  tav_qjx_JpegDecToImageRowFunc toImageRow;
  // The row paths of toImageFast write every pixel from its own samples
  // (chroma repeated, never averaged): toImageRow serves every scale, not
  // only 1/8.
  bool rowsAtEveryScale;
};

#define TAV_QJX_OUTPUT_CLASS(cls, every) \
  {cls##_clearImage, cls##_toImageAll, cls##_toImageFast, cls##_toImageGray, cls##_toImageRow, every}
const OutputClass kRgb565 = TAV_QJX_OUTPUT_CLASS(tav_qjx_JpegDecImageFuncRgb565, true);
const OutputClass kRgb565Dither = TAV_QJX_OUTPUT_CLASS(tav_qjx_JpegDecImageFuncRgb565WithDither, false);
const OutputClass kRgb888 = TAV_QJX_OUTPUT_CLASS(tav_qjx_JpegDecImageFuncRgb888, true);
const OutputClass kUint8888 = TAV_QJX_OUTPUT_CLASS(tav_qjx_JpegDecImageFuncUint8888, true);
const OutputClass kYuv422Interleaved = TAV_QJX_OUTPUT_CLASS(tav_qjx_JpegDecImageFuncYuv422Interleaved, false);
const OutputClass kYuv422Planar = TAV_QJX_OUTPUT_CLASS(tav_qjx_JpegDecImageFuncYuv422Planar, false);
const OutputClass kYuv422Semiplanar = TAV_QJX_OUTPUT_CLASS(tav_qjx_JpegDecImageFuncYuv422Semiplanar, false);
const OutputClass kYuv420Planar = TAV_QJX_OUTPUT_CLASS(tav_qjx_JpegDecImageFuncYuv420Planar, false);
const OutputClass kYuv420Semiplanar = TAV_QJX_OUTPUT_CLASS(tav_qjx_JpegDecImageFuncYuv420Semiplanar, false);
const OutputClass kYuv444 = TAV_QJX_OUTPUT_CLASS(tav_qjx_JpegDecImageFuncYuv444Yuv, true);
#undef TAV_QJX_OUTPUT_CLASS

// The class that writes a format code; RGB565 with dither is written by the
// decoder itself only with the direct-output flag, otherwise as RGB888 that
// the caller dithers while scaling.
const OutputClass *classFor(const tav_qjx_JpegDec *dec, uint32_t format) {
  switch (tav_qjx_FormatClass_of(format)->family) {
    case TAV_QJX_FAMILY_RGB565:
      if (dec->ditherAmplitude < 1) return &kRgb565;
      return dec->directOutput == 1 ? &kRgb565Dither : &kRgb888;
    case TAV_QJX_FAMILY_RGB888: return &kRgb888;
    case TAV_QJX_FAMILY_UINT8888: return &kUint8888;
    case TAV_QJX_FAMILY_YUV422_INTERLEAVED: return &kYuv422Interleaved;
    case TAV_QJX_FAMILY_YUV422_PLANAR: return &kYuv422Planar;
    case TAV_QJX_FAMILY_YUV422_SEMIPLANAR: return &kYuv422Semiplanar;
    case TAV_QJX_FAMILY_YUV420_PLANAR: return &kYuv420Planar;
    case TAV_QJX_FAMILY_YUV420_SEMIPLANAR: return &kYuv420Semiplanar;
    case TAV_QJX_FAMILY_YUV444_YUV: return &kYuv444;
    default: return nullptr;
  }
}

}  // namespace

extern "C" {

tav_qjx_Status tav_qjx_JpegDec_selectIDCT(tav_qjx_JpegDec *dec, uint32_t scale) {
  // At 1/8 the closed scalar form (a few multiplies, the same bytes) beats the
  // vector kernel; decodeMCU runs its sample (0, 0) inline rather than through
  // the slot.
  static const tav_qjx_JpegDecIDCTFunc kIdct[4] = {
      tav_qjx_JpegDecFunc_inverseDCT8x8NEON, tav_qjx_JpegDecFunc_inverseDCT4x4NEON,
      tav_qjx_JpegDecFunc_inverseDCT2x2NEON, tav_qjx_JpegDecFunc_inverseDCT1x1Scalar};
  static tav_qjx_Status (*const kGain[4])(uint32_t *, uint32_t) = {
      tav_qjx_JpegDecIDCTFunc8x8_initSharpnessGain, tav_qjx_JpegDecIDCTFunc4x4_initSharpnessGain,
      tav_qjx_JpegDecIDCTFunc2x2_initSharpnessGain, tav_qjx_JpegDecIDCTFunc1x1_initSharpnessGain};
  dec->idct = nullptr;
  if (scale > 3) return TAV_QJX_E_UNSUPPORTED;
  dec->idct = kIdct[scale];
  if (dec->env != nullptr) {
    const int32_t s = dec->env->sharpness;
    kGain[scale](dec->env->sharpnessGain, static_cast<uint32_t>(s < 0 ? 0 : (s > 255 ? 255 : s)));
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDec_selectOutput(tav_qjx_JpegDec *dec, uint32_t format, uint32_t fast) {
  dec->clearImage = nullptr;
  dec->toImage = nullptr;
  dec->toImageRow = nullptr;
  const OutputClass *c = classFor(dec, format);
  if (c == nullptr) return TAV_QJX_E_UNSUPPORTED;
  dec->clearImage = c->clear;
  dec->toImage = !fast ? c->all : (dec->componentCount == 1 ? c->gray : c->fast);
  // Gathered rows write the pixels in another order than MCU by MCU: not for
  // the dither, whose noise follows the order.
  if (fast && c != &kRgb565Dither && (dec->scale == 3 || (dec->scale > 0 && c->rowsAtEveryScale)))
    dec->toImageRow = c->toImageRow;
  return TAV_QJX_OK;
}

}  // extern "C"
