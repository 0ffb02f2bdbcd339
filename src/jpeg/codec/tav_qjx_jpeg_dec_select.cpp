// Choice of the inverse DCT and of the output functions when a decode
// begins. This build of the decoder carries no pixel output stages: it
// decodes coefficients (format 255) only, and refuses pixel formats with
// 0x80000010 instead of producing an empty picture.
#include "jpeg/codec/tav_qjx_jpeg_dec.h"

extern "C" {

tav_qjx_Status tav_qjx_JpegDec_selectIDCT(tav_qjx_JpegDec *dec, uint32_t scale) {
  dec->idct = nullptr;
  return scale <= 3 ? TAV_QJX_OK : TAV_QJX_E_UNSUPPORTED;
}

tav_qjx_Status tav_qjx_JpegDec_selectOutput(tav_qjx_JpegDec *dec, uint32_t format, uint32_t fast) {
  dec->clearImage = nullptr;
  dec->toImage = nullptr;
  return TAV_QJX_E_UNSUPPORTED;
}

}  // extern "C"
