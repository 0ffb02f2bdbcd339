// Choice of the inverse DCT and of the output functions when a decode
// begins. Pixel formats whose output functions this build does not carry are
// refused with 0x80000010 instead of producing an empty picture; coefficient
// decoding (format 255) needs none.
#include "jpeg/codec/tav_qjx_jpeg_dec.h"
#include "jpeg/codec/tav_qjx_jpeg_idct.h"

extern "C" {

tav_qjx_Status tav_qjx_JpegDec_selectIDCT(tav_qjx_JpegDec *dec, uint32_t scale) {
  static const tav_qjx_JpegDecIDCTFunc kIdct[4] = {
      tav_qjx_JpegDecFunc_inverseDCT8x8NEON, tav_qjx_JpegDecFunc_inverseDCT4x4NEON,
      tav_qjx_JpegDecFunc_inverseDCT2x2NEON, tav_qjx_JpegDecFunc_inverseDCT1x1NEON};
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
  return TAV_QJX_E_UNSUPPORTED;
}

}  // extern "C"
