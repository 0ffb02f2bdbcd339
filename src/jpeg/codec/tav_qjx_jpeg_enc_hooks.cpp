// Not yet tied: the EXIF writer and the index are built separately. Until
// then the encoder writes no EXIF segment and records no index.
#include "jpeg/codec/tav_qjx_jpeg_enc_hooks.h"

extern "C" {

tav_qjx_Status tav_qjx_JpegEnc_writeExif(tav_qjx_JpegEnc *) { return TAV_QJX_OK; }
tav_qjx_Status tav_qjx_JpegEnc_indexHeader(tav_qjx_JpegEnc *, uint32_t, uint32_t) { return TAV_QJX_OK; }
tav_qjx_Status tav_qjx_JpegEnc_indexScan(tav_qjx_JpegEnc *, uint32_t) { return TAV_QJX_OK; }
tav_qjx_Status tav_qjx_JpegEnc_indexBegin(tav_qjx_JpegEnc *) { return TAV_QJX_OK; }
tav_qjx_Status tav_qjx_JpegEnc_indexSave(tav_qjx_JpegEnc *) { return TAV_QJX_OK; }

}  // extern "C"
